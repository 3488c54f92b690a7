// What a run leaves of the file its destination replaces. Encoding in place
// overwrites the plain text it replaced once no name leads to it, and says
// so when another name (a hard link) still holds it; decoding in place and
// replacing another file clear nothing. A destination whose owner and
// group the new file cannot have is kept, with a line that says so. Seen
// over the memory file system (which keeps the replaced content reachable
// for the test), on the real disk as an unprivileged member of a shared
// folder's group, and on a fresh ext4 image, whose free blocks are searched
// for the plain text.
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/console.h"
#include "pipeline/batch_mode.h"
#include "pipeline/run_test_support.h"
#include "pipeline/secure_clearing.h"
#include "pipeline/work_files.h"
#include "platform/ending_signals_test_support.h"
#include "platform/file_extents.h"
#include "platform/files.h"
#include "platform/memory_file_system.h"
#include "platform/test_support.h"
#include "platform/unprivileged_test_support.h"

namespace tarvosen {

namespace fs = std::filesystem;

namespace {

const std::string kOtherNames =
    "\nAviso: el fichero datos.txt tiene otros nombres (enlaces) que siguen "
    "guardando el texto sin cifrar\n";
const std::string kDeletingLine =
    "\nEspere un momento, Borrando ficheros temporales.\n";

// One batch run over the current file system; its output.
std::string batch_run(const ActiveKey& active, const std::string& direction,
                      const std::string& source, const std::string& destination,
                      const WorkFiles& work, int expected_code) {
  std::istringstream in;
  std::ostringstream out;
  Console console = make_console(in, out);
  const std::vector<std::string> parameters = {"libro.key", "1", direction,
                                               source, destination};
  EXPECT_EQ(batch_mode(console, active, parameters, work), expected_code);
  return out.str();
}

bool ends_with(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// A child run given an ending signal at one step: body runs in the child,
// stops it (SIGSTOP) at that step and returns its exit code and report; the
// stopped child is given the signal and continued.
struct SignalledChild {
  bool was_stopped = false;
  int status = 0;
  std::string report;
};
SignalledChild signalled_while_stopped(
    int signal_number,
    const std::function<std::pair<int, std::string>()>& body) {
  SignalledChild result;
  int report[2];
  if (::pipe(report) != 0) return result;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(report[0]);
    ::alarm(60);
    const auto [code, text] = body();
    (void)!::write(report[1], text.data(), text.size());
    ::_exit(code);
  }
  ::close(report[1]);
  if (child > 0) {
    ::waitpid(child, &result.status, WUNTRACED);
    result.was_stopped = WIFSTOPPED(result.status);
    ::kill(child, signal_number);
    ::kill(child, SIGCONT);
  }
  char buffer[4096];
  for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;) {
    result.report.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(report[0]);
  if (child > 0) ::waitpid(child, &result.status, 0);
  return result;
}

// The child stopped at its step and then ended with status 0, not by the
// signal.
bool ended_with_zero(const SignalledChild& child, const std::string& which) {
  EXPECT_TRUE(child.was_stopped) << which;
  EXPECT_TRUE(WIFEXITED(child.status))
      << which << ": ended by signal " << WTERMSIG(child.status);
  if (!WIFEXITED(child.status)) return false;
  EXPECT_EQ(WEXITSTATUS(child.status), 0) << which;
  return WEXITSTATUS(child.status) == 0;
}

class InPlaceEncodingTest : public ::testing::Test {
 protected:
  void SetUp() override { active_ = sample_active_key("EnSuSitio"); }

  // The disk afresh: the work folder and datos.txt holding plain_.
  void fresh_disk() {
    clear_memory_file_system(memory_);
    put_folder(memory_, "trabajo");
    put_file(memory_, "datos.txt", plain_);
  }

  std::string run(const std::string& direction, const std::string& source,
                  const std::string& destination) {
    return batch_run(active_, direction, source, destination, work_,
                     direction == "c" ? 4 : 3);
  }

  MemoryFileSystem memory_;
  ScopedFileSystem in_place_{memory_};
  ActiveKey active_;
  WorkFiles work_{"trabajo/qvt01.qvt", "trabajo/qvt02.qvt"};
  const std::string plain_ = pattern_bytes(70000, 11);
};

// Encoding in place: the replaced content is all '0' afterwards, and the
// run says nothing more than before.
TEST_F(InPlaceEncodingTest, EncodingInPlaceOverwritesThePlainText) {
  for (const std::string destination : {"datos.txt", "./datos.txt"}) {
    fresh_disk();
    const std::shared_ptr<std::string> replaced =
        memory_.entries.at("datos.txt").content;
    const std::string out = run("c", "datos.txt", destination);
    EXPECT_TRUE(ends_with(out, kDeletingLine)) << destination << out;
    const std::optional<std::string> encoded =
        file_content(memory_, "datos.txt");
    ASSERT_TRUE(encoded.has_value());
    EXPECT_GT(encoded->size(), plain_.size());
    EXPECT_EQ(*replaced, std::string(plain_.size(), '0')) << destination;
    // Decoding in place gives the plain text back and leaves what it
    // replaced (the encoded text) as it was.
    const std::shared_ptr<std::string> replaced_encoded =
        memory_.entries.at("datos.txt").content;
    const std::string decoded = run("d", "datos.txt", destination);
    EXPECT_EQ(decoded.find("Aviso"), std::string::npos) << decoded;
    EXPECT_EQ(decoded.find("Error"), std::string::npos) << decoded;
    EXPECT_TRUE(file_content(memory_, "datos.txt") == plain_);
    EXPECT_TRUE(*replaced_encoded == *encoded);
  }
}

// A second name of the file: the line says that it still holds the plain
// text, which it does, and nothing is overwritten.
TEST_F(InPlaceEncodingTest, AnotherNameKeepsThePlainTextAndIsNamed) {
  fresh_disk();
  memory_.entries["otro.txt"] = memory_.entries.at("datos.txt");
  const std::string out = run("c", "datos.txt", "datos.txt");
  EXPECT_TRUE(ends_with(out, kDeletingLine + kOtherNames)) << out;
  EXPECT_TRUE(file_content(memory_, "otro.txt") == plain_);
  EXPECT_FALSE(file_content(memory_, "datos.txt") == plain_);
}

// Encoding to another file replaces it and clears nothing of it: it never
// held this source's plain text.
TEST_F(InPlaceEncodingTest, ReplacingAnotherFileClearsNothing) {
  fresh_disk();
  put_file(memory_, "salida.bin", "anterior");
  const std::shared_ptr<std::string> replaced =
      memory_.entries.at("salida.bin").content;
  const std::string out = run("c", "datos.txt", "salida.bin");
  EXPECT_TRUE(ends_with(out, kDeletingLine)) << out;
  EXPECT_EQ(*replaced, "anterior");
  EXPECT_TRUE(file_content(memory_, "datos.txt") == plain_);
}

// An ending signal that arrives once the encoded file has taken the plain
// text's name (right after the rename, after the clearing of the replaced
// file, while the work files are discarded) lets the run finish: nothing of
// the plain text is left, the strict status is the run's own (0), and one
// line says that the interrupt came after the run was complete. Each case
// is a child stopped at that exact call of the file system, given the
// signal while stopped, and then continued.
TEST_F(InPlaceEncodingTest,
       AnInterruptOnceTheEncodedFileIsInPlaceLetsItFinish) {
  const std::string after_line =
      "\nAviso: la interrupcion ha llegado con la operacion ya terminada; se "
      "ha completado el borrado de los ficheros temporales y del texto sin "
      "cifrar\n";
  enum class Step { rename, clearing, work_files };
  for (const Step step : {Step::rename, Step::clearing, Step::work_files}) {
    for (const int signal_number : test_support::kEndingSignals) {
      const std::string which = std::string(strsignal(signal_number)) +
                                " at step " +
                                std::to_string(static_cast<int>(step));
      fresh_disk();
      const SignalledChild child = signalled_while_stopped(signal_number, [&] {
        const std::shared_ptr<std::string> replaced =
            memory_.entries.at("datos.txt").content;
        bool renamed = false;
        bool stopped = false;
        memory_.after_call = [&](MemoryFileSystem&, std::string_view call,
                                 const std::string& name) {
          if (stopped) return;
          const bool at_rename = call == "rename" && name == "datos.txt";
          renamed = renamed || at_rename;
          const bool here =
              step == Step::rename ? at_rename
              : step == Step::clearing
                  ? renamed && call == "sync" && name == "datos.txt"
                  : renamed && call == "remove" && name == work_.first;
          if (here) {
            stopped = true;
            ::raise(SIGSTOP);
          }
        };
        std::istringstream in;
        std::ostringstream out;
        Console console = make_console(in, out);
        const int code = batch_mode(
            console, active_, {"libro.key", "1", "c", "datos.txt", "datos.txt"},
            work_, BatchStatus::strict);
        memory_.after_call = nullptr;
        // What is left: the replaced blocks, what cuts freed, the names.
        std::string verdict;
        verdict += stopped ? 'S' : '-';
        verdict += *replaced == std::string(plain_.size(), '0') ? 'Z' : '-';
        verdict +=
            memory_.cut_away.find(plain_.substr(0, 64)) == std::string::npos
                ? 'N'
                : '-';
        verdict += memory_.entries.size() == 2 ? 'F' : '-';
        const std::string back =
            batch_run(active_, "d", "datos.txt", "vuelta.txt", work_, 3);
        verdict += file_content(memory_, "vuelta.txt") == plain_ ? 'D' : '-';
        verdict += "\n" + out.str();
        return std::pair(code, verdict);
      });
      if (!ended_with_zero(child, which)) continue;
      const std::string& text = child.report;
      EXPECT_EQ(text.substr(0, 6), "SZNFD\n") << which;
      // The run's lines as without the interrupt, and then the one line.
      EXPECT_TRUE(ends_with(text, kDeletingLine + after_line))
          << which << "\n"
          << text.substr(text.size() > 500 ? text.size() - 500 : 0);
    }
  }
}

// Every other run stopped at the rename that gives its destination the
// name, then given an ending signal: decoding in place, and encoding and
// decoding onto another file. The run finishes as encoding in place does:
// the strict status is its own (0), one line says the interrupt came after
// the run was complete, no work file is left, and the destination is the
// whole result. Decoding in place ended by the signal would tell a script
// to run it again, which decodes the plain text and replaces it.
TEST_F(InPlaceEncodingTest,
       AnInterruptOnceAnyDestinationHasItsNameLetsItFinish) {
  const std::string after_line =
      "\nAviso: la interrupcion ha llegado con la operacion ya terminada; se "
      "ha completado el borrado de los ficheros temporales\n";
  struct Case {
    const char* direction;
    const char* source;
    const char* destination;
  };
  const Case cases[] = {{"d", "cifrado.bin", "cifrado.bin"},
                        {"c", "datos.txt", "salida.bin"},
                        {"d", "cifrado.bin", "vuelta.txt"}};
  for (const Case& c : cases) {
    for (const int signal_number : test_support::kEndingSignals) {
      const std::string which = std::string(strsignal(signal_number)) + ", " +
                                c.direction + " " + c.source + " " +
                                c.destination;
      fresh_disk();
      run("c", "datos.txt", "cifrado.bin");
      const SignalledChild child = signalled_while_stopped(signal_number, [&] {
        bool stopped = false;
        memory_.after_call = [&](MemoryFileSystem&, std::string_view call,
                                 const std::string& name) {
          if (!stopped && call == "rename" && name == c.destination) {
            stopped = true;
            ::raise(SIGSTOP);
          }
        };
        std::istringstream in;
        std::ostringstream out;
        Console console = make_console(in, out);
        const int code =
            batch_mode(console, active_,
                       {"libro.key", "1", c.direction, c.source, c.destination},
                       work_, BatchStatus::strict);
        memory_.after_call = nullptr;
        // What is left: the names besides the work folder, and the result
        // as plain text (an encoded destination decoded once more).
        std::string verdict = stopped ? "S " : "- ";
        for (const auto& [name, entry] : memory_.entries) {
          if (name != "trabajo") verdict += name + " ";
        }
        if (c.direction == std::string("c")) {
          batch_run(active_, "d", c.destination, "vuelta.txt", work_, 3);
          verdict += file_content(memory_, "vuelta.txt") == plain_ ? "D" : "-";
        } else {
          verdict += file_content(memory_, c.destination) == plain_ ? "D" : "-";
        }
        verdict += "\n" + out.str();
        return std::pair(code, verdict);
      });
      if (!ended_with_zero(child, which)) continue;
      const std::string& text = child.report;
      // Only the files the run was given and made: no work file, no
      // temporary.
      std::string names = "S cifrado.bin datos.txt ";
      if (c.destination != std::string("cifrado.bin")) {
        names += std::string(c.destination) + " ";
      }
      EXPECT_EQ(text.substr(0, text.find('\n')), names + "D") << which;
      EXPECT_TRUE(ends_with(text, after_line))
          << which << "\n"
          << text.substr(text.size() > 500 ? text.size() - 500 : 0);
    }
  }
}

// As a member of a shared folder's group (setgid, 2770), encoding in place
// a file of another user's with group write: the new file could only be the
// runner's own, so the file stays its owner's, with its content, and the run
// says why before its closing line. The runner's own file in the same
// folder is replaced, its group kept.
TEST(InPlaceOwnerTest, AFileWhoseOwnerCannotBeKeptIsKept) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root, to give the file to another user and to "
                    "run the encoding as an unprivileged member of its group";
  }
  constexpr unsigned kGroup = 4242;
  constexpr unsigned kOtherUser = 4243;
  test_support::TempFolder top("tarvosen_owner_");
  ASSERT_EQ(::chmod(top.path.c_str(), 0755), 0);
  const fs::path shared = top.path / "compartida";
  fs::create_directory(shared);
  ASSERT_EQ(::chown(shared.c_str(), 0, kGroup), 0);
  ASSERT_EQ(::chmod(shared.c_str(), 02770), 0);
  const std::string plain = pattern_bytes(50000, 21);
  const ActiveKey active = sample_active_key("Compartida");
  struct Case {
    unsigned owner;
    bool kept;
  };
  for (const Case c :
       {Case{kOtherUser, true}, Case{test_support::kUnprivilegedId, false}}) {
    SCOPED_TRACE(testing::Message() << "owner " << c.owner);
    const std::string name = (shared / "f.txt").string();
    test_support::write_file(name, plain);
    ASSERT_EQ(::chown(name.c_str(), c.owner, kGroup), 0);
    ASSERT_EQ(::chmod(name.c_str(), 0660), 0);
    const std::optional<std::string> out =
        test_support::run_as_member(kGroup, [&] {
          const WorkFiles work{(shared / "qvt01.qvt").string(),
                               (shared / "qvt02.qvt").string()};
          return batch_run(active, "c", name, name, work, 4);
        });
    ASSERT_TRUE(out.has_value())
        << "the child could not become user " << test_support::kUnprivilegedId;
    const std::string failed =
        "\nError el propietario o el grupo del fichero de destino " + name +
        " no se pueden conservar\n"
        "\nError: la operacion no ha terminado bien; el fichero de destino " +
        name + " no se ha cambiado\n";
    EXPECT_EQ(ends_with(*out, failed), c.kept) << *out;
    struct stat after {};
    ASSERT_EQ(::stat(name.c_str(), &after), 0);
    EXPECT_EQ(after.st_uid, c.owner);
    EXPECT_EQ(after.st_gid, kGroup);
    EXPECT_EQ(after.st_mode & 07777, 0660u);
    EXPECT_EQ(test_support::read_file(name) == plain, c.kept);
    // Nothing else is left in the folder: no temporary, no work file.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(shared)) {
      names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"f.txt"});
    fs::remove(name);
  }
}

// Runs a shell command; true when it worked.
bool shell(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// A fresh ext4 file system on a loop-mounted image, unmounted and deleted
// at the end.
struct Ext4Image {
  test_support::TempFolder folder{"tarvosen_ext4_"};
  std::string image = (folder.path / "disco.img").string();
  fs::path mount = folder.path / "montado";
  bool mounted = false;
  std::string why_not;

  Ext4Image() {
    fs::create_directory(mount);
    if (!shell("truncate -s 64M '" + image + "'") ||
        !shell("mkfs.ext4 -q -F -b 4096 '" + image + "'")) {
      why_not = "mkfs.ext4 could not make an image";
    } else if (!shell("mount -o loop '" + image + "' '" + mount.string() +
                      "'")) {
      why_not = "no loop device can be mounted here";
    } else {
      mounted = true;
    }
  }
  bool unmount() {
    if (mounted && shell("umount '" + mount.string() + "'")) mounted = false;
    return !mounted;
  }
  ~Ext4Image() { unmount(); }
};

// The 4 KiB blocks of plain text: each begins its repeated mark with its
// number, so a copy of each can be found anywhere on the image.
std::string marked_blocks(int count) {
  std::string text;
  for (int block = 0; block < count; ++block) {
    char mark[40];
    std::snprintf(mark, sizeof mark, "TEXTO-PLANO-MARCADO-%06d ", block);
    std::string content;
    while (content.size() < 4096) content += mark;
    text += content.substr(0, 4096);
  }
  return text;
}

// The 4 KiB blocks of the image that hold the mark of block 7.
int blocks_with_mark(const std::string& image) {
  std::ifstream in(image, std::ios::binary);
  const std::string mark = "TEXTO-PLANO-MARCADO-000007 ";
  std::vector<char> block(4096);
  int found = 0;
  while (in.read(block.data(), static_cast<std::streamsize>(block.size()))) {
    if (std::string_view(block.data(), block.size()).find(mark) !=
        std::string_view::npos) {
      ++found;
    }
  }
  return found;
}

// Encoding in place with a real key on ext4, which overwrites a file's
// blocks where they are: no block of the image holds the plain text after
// the run; with a second hard link exactly that link's copy stays, and it
// is named.
TEST(InPlaceDiskTest, NoPlainTextIsLeftOnTheImage) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting an ext4 image needs root";
  for (const bool second_name : {false, true}) {
    SCOPED_TRACE(second_name ? "with a hard link" : "one name");
    Ext4Image disk;
    if (!disk.mounted) GTEST_SKIP() << disk.why_not;
    const std::string name = (disk.mount / "datos.txt").string();
    const std::string plain = marked_blocks(256);
    test_support::write_file(name, plain);
    const std::string link = (disk.mount / "otro.txt").string();
    if (second_name) {
      ASSERT_EQ(::link(name.c_str(), link.c_str()), 0);
    }
    ::sync();
    const WorkFiles work{(disk.mount / "qvt01.qvt").string(),
                         (disk.mount / "qvt02.qvt").string()};
    const std::string out =
        batch_run(sample_active_key("Disco"), "c", name, name, work, 4);
    const std::string other_names = "\nAviso: el fichero " + name +
                                    " tiene otros nombres (enlaces) que "
                                    "siguen guardando el texto sin cifrar\n";
    EXPECT_EQ(ends_with(out, kDeletingLine + other_names), second_name) << out;
    EXPECT_NE(test_support::read_file(name), plain);
    if (second_name) {
      EXPECT_EQ(test_support::read_file(link), plain);
    }
    ASSERT_TRUE(disk.unmount());
    EXPECT_EQ(blocks_with_mark(disk.image), second_name ? 1 : 0);
  }
}

// Secure clearing and the cut of a work file sync their '0's only where the
// content may be on the device: a file still waiting for its blocks
// (delayed allocation) is cleared or cut without a sync, and one whose
// blocks hold its text has the '0's put on them before they are freed.
// Either way no block of the image keeps the text once the file is deleted.
TEST(InPlaceDiskTest, ClearingAndCuttingLeaveNoPlainTextSyncedOrNot) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting an ext4 image needs root";
  for (const bool by_cut : {false, true}) {
    for (const bool on_device : {false, true}) {
      SCOPED_TRACE(std::string(by_cut ? "cut" : "cleared") +
                   (on_device ? ", synced before" : ", never synced"));
      Ext4Image disk;
      if (!disk.mounted) GTEST_SKIP() << disk.why_not;
      const std::string name = (disk.mount / "claro.txt").string();
      test_support::write_file(name, marked_blocks(64));
      if (on_device) ::sync();
      {
        const FileHandle file(open_regular_for_update(name));
        ASSERT_NE(file.get(), nullptr);
        EXPECT_EQ(never_reached_device(file.get(), 0, 64 * 4096), !on_device);
        // The cut keeps the first block, which holds no mark 7.
        if (by_cut) {
          ASSERT_TRUE(cut_open_file(file.get(), 4096));
        }
      }
      if (!by_cut) {
        std::istringstream in;
        std::ostringstream out;
        Console console = make_console(in, out);
        ASSERT_TRUE(secure_clear(console, name, nullptr)) << out.str();
        EXPECT_EQ(test_support::read_file(name), "0");
      }
      ASSERT_TRUE(delete_file(name));
      ASSERT_TRUE(disk.unmount());
      EXPECT_EQ(blocks_with_mark(disk.image), 0);
    }
  }
}

}  // namespace

}  // namespace tarvosen
