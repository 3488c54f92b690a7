// A run of the built program that is interrupted mid-stage leaves no work
// file behind. Starts the executable (TARVOSEN_EXE, or the program of this
// build, which the build makes before these tests) in a fresh temporary
// directory.
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/ending_signals_test_support.h"
#include "platform/small_disk_test_support.h"
#include "platform/test_support.h"
#include "tests/process/program_under_test.h"

namespace tarvosen {

namespace fs = std::filesystem;
using test_support::kEndingSignals;
using test_support::read_file;

namespace {

// How a child is started besides its parameters.
struct Launch {
  long long file_size_limit = -1;  // bytes (ulimit -f), -1 = as it is
  bool unprivileged = false;       // as user and group 65534 when root
  int output_fd = -1;              // standard output, instead of the file
};

// Starts the program in dir with the parameters, standard input from
// input_file and standard output into output_file. Returns the child's id.
pid_t start(const std::string& program, const fs::path& dir,
            const std::vector<std::string>& parameters,
            const fs::path& input_file, const fs::path& output_file,
            const Launch& launch = Launch{}) {
  std::vector<std::string> words = {program};
  words.insert(words.end(), parameters.begin(), parameters.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const std::string dir_text = dir.string();
  const std::string in_text = input_file.string();
  const std::string out_text = output_file.string();
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(dir_text.c_str()) != 0) _exit(120);
    const int in = open(in_text.c_str(), O_RDONLY);
    const int out =
        launch.output_fd >= 0
            ? launch.output_fd
            : open(out_text.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0) _exit(121);
    dup2(in, 0);
    dup2(out, 1);
    const struct rlimit no_core { 0, 0 };
    setrlimit(RLIMIT_CORE, &no_core);
    // Every signal as a shell started without ignores gives it.
    for (int signal_number : kEndingSignals) signal(signal_number, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (launch.file_size_limit >= 0) {
      const rlim_t limit = static_cast<rlim_t>(launch.file_size_limit);
      const struct rlimit size_limit { limit, limit };
      if (setrlimit(RLIMIT_FSIZE, &size_limit) != 0) _exit(123);
    }
    if (launch.unprivileged && geteuid() == 0) {
      // As setpriv --reuid=65534 --regid=65534 --clear-groups would.
      if (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
          setresuid(65534, 65534, 65534) != 0) {
        _exit(124);
      }
    }
    execv(argv[0], argv.data());
    _exit(122);
  }
  return child;
}

int wait_for(pid_t child) {
  int status = 0;
  // Only an interrupted wait is waited again: a child already waited for
  // would keep the loop going for ever.
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// Stops the child and waits until it is stopped: what it has done is then
// fixed until it is continued. False when it ended instead.
bool freeze(pid_t child) {
  kill(child, SIGSTOP);
  int status = 0;
  while (waitpid(child, &status, WUNTRACED) < 0) {
  }
  return WIFSTOPPED(status);
}

// A child's standard output, read through a pipe while the child writes it:
// the program flushes each line when its output is not a terminal.
struct ChildOutput {
  int fd = -1;
  std::string text;  // everything read so far
};

// Reads until part appears in the output at or after from. Returns the
// position just after it, or npos when the output ended first.
std::size_t read_until(ChildOutput& output, std::string_view part,
                       std::size_t from) {
  for (;;) {
    const std::size_t at = output.text.find(part, from);
    if (at != std::string::npos) return at + part.size();
    char buffer[4096];
    const ssize_t n = read(output.fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::string::npos;
    output.text.append(buffer, static_cast<std::size_t>(n));
  }
}

// Reads the rest of the output, up to its end, and closes the pipe.
void read_rest(ChildOutput& output) {
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(output.fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    output.text.append(buffer, static_cast<std::size_t>(n));
  }
  close(output.fd);
  output.fd = -1;
}

// The line a run writes as it goes into a stage, before the stage opens its
// files (it names the stage alone: "CLAVE 1..." is not "CLAVE 16...").
std::string stage_heading(bool decoding, int stage) {
  return decoding
             ? "Decodificando Clave " + std::to_string(stage) + "\n"
             : "procesando..CODIFICANDO CLAVE " + std::to_string(stage) + "...";
}

// Reads until the stage's own progress line is whole: the stage has opened
// its files and streams. The position after that line, or npos.
std::size_t read_to_stage(ChildOutput& output, bool decoding, int stage) {
  std::size_t at = read_until(output, stage_heading(decoding, stage), 0);
  if (at != std::string::npos) at = read_until(output, " en el Destino ", at);
  if (at != std::string::npos) at = read_until(output, "\n", at);
  return at;
}

// Nothing but line breaks after from: the stage neither reported its end
// nor did the run go on to another step.
bool nothing_after(const std::string& text, std::size_t from) {
  return text.find_first_not_of('\n', from) == std::string::npos;
}

class InterruptedRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    program_ = program_under_test();
    ASSERT_TRUE(fs::exists(program_)) << program_ << " is not there";
    dir_ = test_support::make_temp_folder("tarvosen_interrupt_");
    logs_ = dir_.string() + "_logs";
    fs::create_directories(logs_);
    // A key book with one record through the secondary key menu.
    std::ofstream(logs_ / "book.in")
        << "A\n1\nprimera\nuno\ndos\ntres\ncuatro\ncinco\nseis\nsiete\n"
           "ocho\nnueve\ndiez\n56789.12345\n3.14\nS\n";
    const int status = wait_for(start(program_, dir_, {"libro.key"},
                                      logs_ / "book.in", logs_ / "book.out"));
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 6);
    ASSERT_EQ(fs::file_size(dir_ / "libro.key"), 705u);
    std::ofstream(logs_ / "empty.in");
    // A source that keeps each stage streaming for a few milliseconds:
    // the signals are sent once a stage's progress line is read, and each
    // case checks that the stage had not ended when its signal came.
    std::ofstream source(dir_ / "big.bin", std::ios::binary);
    std::mt19937 generator(7);
    std::string chunk(1 << 20, '\0');
    for (char& c : chunk) c = static_cast<char>(generator());
    for (int i = 0; i < 2; ++i) source << chunk;
  }
  void TearDown() override {
    test_support::remove_temp_folder(dir_);
    test_support::remove_temp_folder(logs_);
  }
  std::vector<std::string> files() const {
    return test_support::sorted_entries(dir_);
  }
  // Entries of the directory that are work files.
  std::vector<std::string> work_files() const {
    std::vector<std::string> names;
    for (const std::string& name : files()) {
      if (name.find("qvt0") != std::string::npos) names.push_back(name);
    }
    return names;
  }
  // Waits until work files are on disk or the child ended; true for the
  // first.
  bool wait_for_work_files(pid_t child, int& status) {
    const auto give_up =
        std::chrono::steady_clock::now() + std::chrono::seconds(300);
    while (std::chrono::steady_clock::now() < give_up) {
      if (!work_files().empty()) return true;
      if (waitpid(child, &status, WNOHANG) == child) return false;
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return false;
  }
  // Starts a batch command with its output into a pipe the test reads.
  pid_t start_reading(const std::vector<std::string>& parameters,
                      ChildOutput& output,
                      const std::string& input = "empty.in") {
    int ends[2];
    // Close-on-exec: the program must not hold the reading end itself.
    if (pipe2(ends, O_CLOEXEC) != 0) {
      ADD_FAILURE() << "no pipe";
      return -1;
    }
    Launch into_pipe;
    into_pipe.output_fd = ends[1];
    const pid_t child = start(program_, dir_, parameters, logs_ / input,
                              logs_ / "unused.out", into_pipe);
    close(ends[1]);
    output.fd = ends[0];
    output.text.clear();
    return child;
  }
  // How one try at stopping a run in a stage went: the signal is sent once
  // the stage's progress line is read; it came within the stage when
  // nothing shows the stage ended first.
  struct StageSignal {
    bool progress = false;  // the stage's progress line was read
    bool in_stage = false;
    bool work_file_seen = false;  // before the signal
    int status = 0;               // how the child ended
    std::string text;             // everything it wrote
  };
  StageSignal signal_in_stage(const std::vector<std::string>& words,
                              bool decoding, int stage, int signal_number) {
    StageSignal tried;
    ChildOutput output;
    const pid_t child = start_reading(words, output);
    if (child <= 0) return tried;
    const std::size_t after = read_to_stage(output, decoding, stage);
    tried.work_file_seen = !work_files().empty();
    if (after != std::string::npos) kill(child, signal_number);
    tried.status = wait_for(child);
    read_rest(output);
    tried.progress = after != std::string::npos;
    tried.in_stage = tried.progress && nothing_after(output.text, after);
    tried.text = output.text;
    return tried;
  }
  // A whole run, which must hold work files at some point. A run of a few
  // bytes can end between two looks at the folder when the machine is busy
  // (the look has then waited for it already): such a run is made again,
  // until one is seen with its work files.
  void whole_run(const std::vector<std::string>& words, int expected_code) {
    bool seen = false;
    for (int attempt = 0; attempt < 20 && !seen; ++attempt) {
      const pid_t child =
          start(program_, dir_, words, logs_ / "empty.in", logs_ / "run.out");
      int status = 0;
      seen = wait_for_work_files(child, status);
      if (seen) {
        status = wait_for(child);
      } else if (waitpid(child, &status, WNOHANG) == 0) {
        kill(child, SIGKILL);  // neither seen nor ended in 300 s
        status = wait_for(child);
      }
      EXPECT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), expected_code);
    }
    EXPECT_TRUE(seen) << "no run was seen with its work files";
  }

  std::string program_;
  fs::path dir_;
  fs::path logs_;
};

TEST_F(InterruptedRunTest, InterruptedRunsLeaveNoWorkFile) {
  // Whole runs first: nothing left but the files named.
  const std::vector<std::string> encode = {"libro.key", "1",       "c",
                                           "big.bin",   "enc.bin", "0"};
  const std::vector<std::string> decode = {"libro.key", "1", "d", "enc.bin",
                                           "dec.bin"};
  whole_run(encode, 4);
  whole_run(decode, 3);
  ASSERT_EQ(files(), (std::vector<std::string>{"big.bin", "dec.bin", "enc.bin",
                                               "libro.key"}));
  ASSERT_EQ(read_file(dir_ / "dec.bin"), read_file(dir_ / "big.bin"));
  fs::remove(dir_ / "dec.bin");
  const std::string enc_bytes = read_file(dir_ / "enc.bin");

  // Early, middle and late stages of each direction, the fattening and
  // column stages among them; each signal the program cleans up after.
  struct Case {
    bool decoding;
    int stage;
    int signal_number;
  };
  const Case cases[] = {{false, 2, SIGINT},  {false, 9, SIGTERM},
                        {false, 16, SIGHUP}, {false, 11, SIGQUIT},
                        {true, 16, SIGINT},  {true, 11, SIGTERM},
                        {true, 3, SIGINT},   {true, 8, SIGQUIT}};
  for (const Case& c : cases) {
    std::vector<std::string> words = c.decoding ? decode : encode;
    words[4] = "out.bin";
    const std::string which =
        (c.decoding ? "decoding in stage " : "encoding in stage ") +
        std::to_string(c.stage);
    // The signal goes once the stage's progress line is read. A stage that
    // ended before the signal came (nothing shows it was still streaming)
    // is tried again; every interrupted attempt must clean up.
    bool in_stage = false;
    for (int attempt = 0; attempt < 10 && !in_stage; ++attempt) {
      const StageSignal tried =
          signal_in_stage(words, c.decoding, c.stage, c.signal_number);
      ASSERT_TRUE(tried.progress) << which << ": no progress line\n"
                                  << tried.text;
      in_stage = tried.in_stage;
      if (in_stage) {
        EXPECT_TRUE(tried.work_file_seen)
            << which << ": no work file before the signal";
        ASSERT_TRUE(WIFSIGNALED(tried.status)) << which;
        EXPECT_EQ(WTERMSIG(tried.status), c.signal_number) << which;
      }
      EXPECT_TRUE(work_files().empty()) << which;
      // Only the destination may have been begun.
      std::error_code error;
      fs::remove(dir_ / "out.bin", error);
      EXPECT_EQ(files(),
                (std::vector<std::string>{"big.bin", "enc.bin", "libro.key"}))
          << which;
      EXPECT_EQ(read_file(dir_ / "enc.bin"), enc_bytes) << which;
    }
    EXPECT_TRUE(in_stage) << which << ": the stage always ended first";
  }
}

TEST_F(InterruptedRunTest, EverySignalThatEndsARunCleansUp) {
  const std::vector<std::string> encode = {"libro.key", "1", "c", "big.bin",
                                           "enc.bin"};
  whole_run(encode, 4);
  const std::string enc_bytes = read_file(dir_ / "enc.bin");
  const std::string earlier = "the earlier destination\n";
  // Each signal in its own stage, encoding and decoding in turn; the run is
  // stopped once the stage's own progress line is whole.
  int index = 0;
  for (const int signal_number : kEndingSignals) {
    const bool decoding = index % 2 == 1;
    const int stage = decoding ? 22 - index : 2 + index;
    ++index;
    const std::string which =
        std::string(strsignal(signal_number)) +
        (decoding ? " decoding in stage " : " encoding in stage ") +
        std::to_string(stage);
    const std::vector<std::string> words = {
        "libro.key", "1", decoding ? "d" : "c",
        decoding ? "enc.bin" : "big.bin", "out.bin"};
    bool in_stage = false;
    for (int attempt = 0; attempt < 10 && !in_stage; ++attempt) {
      std::ofstream(dir_ / "out.bin", std::ios::binary) << earlier;
      const StageSignal tried =
          signal_in_stage(words, decoding, stage, signal_number);
      ASSERT_TRUE(tried.progress) << which << ": no progress line\n"
                                  << tried.text;
      in_stage = tried.in_stage;
      if (in_stage) {
        EXPECT_TRUE(tried.work_file_seen)
            << which << ": no work file before the signal";
        ASSERT_TRUE(WIFSIGNALED(tried.status)) << which;
        EXPECT_EQ(WTERMSIG(tried.status), signal_number) << which;
        EXPECT_EQ(read_file(dir_ / "out.bin"), earlier) << which;
      }
      EXPECT_TRUE(work_files().empty()) << which;
      EXPECT_EQ(files(), (std::vector<std::string>{"big.bin", "enc.bin",
                                                   "libro.key", "out.bin"}))
          << which;
      EXPECT_EQ(read_file(dir_ / "enc.bin"), enc_bytes) << which;
    }
    EXPECT_TRUE(in_stage) << which << ": the stage always ended first";
  }
}

// Waits (polling) until ready() holds or the child ended; true for the first.
bool wait_until(pid_t child, int& status, const std::function<bool()>& ready) {
  const auto give_up =
      std::chrono::steady_clock::now() + std::chrono::seconds(300);
  while (std::chrono::steady_clock::now() < give_up) {
    if (ready()) return true;
    if (waitpid(child, &status, WNOHANG) == child) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return false;
}

bool contains(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

TEST_F(InterruptedRunTest,
       InterruptWhileTheDestinationIsWrittenKeepsTheOldOne) {
  const std::vector<std::string> encode = {"libro.key", "1", "c", "big.bin",
                                           "enc.bin"};
  whole_run(encode, 4);
  const std::string earlier = "the earlier destination\n";
  for (const bool decoding : {false, true}) {
    const std::string which = decoding ? "decoding" : "encoding";
    bool interrupted = false;
    for (int attempt = 0; attempt < 10 && !interrupted; ++attempt) {
      std::ofstream(dir_ / "out.bin", std::ios::binary) << earlier;
      fs::permissions(dir_ / "out.bin", fs::perms(0640));
      const std::vector<std::string> known = files();
      const std::vector<std::string> words = {
          "libro.key", "1", decoding ? "d" : "c",
          decoding ? "enc.bin" : "big.bin", "out.bin"};
      ChildOutput output;
      const pid_t child = start_reading(words, output);
      ASSERT_GT(child, 0);
      // The run reaches the step that writes the destination: decoding
      // streams stage 1 into it, encoding goes into its confirmation stage,
      // which declines and copies.
      std::size_t at = 0;
      if (decoding) {
        at = read_to_stage(output, true, 1);
      } else {
        at = read_until(output, "CONFIRMACION CLAVE 23", 0);
        if (at != std::string::npos) at = read_until(output, "\n", at);
      }
      // The destination is being written when a new file that is not a
      // work file is there beside the untouched earlier destination.
      const auto writing = [&] {
        if (read_file(dir_ / "out.bin") != earlier) return false;
        for (const std::string& name : files()) {
          if (name.find("qvt0") == std::string::npos &&
              std::find(known.begin(), known.end(), name) == known.end()) {
            return true;
          }
        }
        return false;
      };
      int status = 0;
      if (at == std::string::npos) {  // the run ended some other way
        wait_for(child);
        read_rest(output);
        ADD_FAILURE() << which << ": no such step\n" << output.text;
        break;
      }
      if (!wait_until(child, status, writing) || !freeze(child)) {
        read_rest(output);  // it ended first: nothing to see, try again
        continue;
      }
      // Stopped, the run cannot finish the destination before the signal.
      if (!writing()) {
        kill(child, SIGCONT);
        wait_for(child);
        read_rest(output);
        continue;
      }
      kill(child, SIGINT);
      kill(child, SIGCONT);
      status = wait_for(child);
      read_rest(output);
      ASSERT_TRUE(WIFSIGNALED(status)) << which;
      interrupted = true;
      EXPECT_EQ(WTERMSIG(status), SIGINT) << which;
      EXPECT_EQ(read_file(dir_ / "out.bin"), earlier) << which;
      EXPECT_EQ((fs::status(dir_ / "out.bin").permissions() & fs::perms::all),
                fs::perms(0640))
          << which;
      EXPECT_EQ(files(), known) << which;
    }
    EXPECT_TRUE(interrupted) << which << ": never interrupted while writing";
  }
  // Not interrupted, the destination is replaced and keeps its mode.
  whole_run({"libro.key", "1", "d", "enc.bin", "out.bin"}, 3);
  EXPECT_EQ(read_file(dir_ / "out.bin"), read_file(dir_ / "big.bin"));
  EXPECT_EQ((fs::status(dir_ / "out.bin").permissions() & fs::perms::all),
            fs::perms(0640));
}

TEST_F(InterruptedRunTest, DestinationThroughALinkIsReplacedAtItsTarget) {
  std::ofstream(dir_ / "small.bin", std::ios::binary) << "some data to encode";
  fs::create_directories(dir_ / "real");
  std::ofstream(dir_ / "real" / "target.bin") << "old";
  fs::create_symlink("real/target.bin", dir_ / "link.bin");
  whole_run({"libro.key", "1", "c", "small.bin", "link.bin"}, 4);
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.bin"));
  EXPECT_EQ(fs::read_symlink(dir_ / "link.bin"), fs::path("real/target.bin"));
  whole_run({"libro.key", "1", "d", "link.bin", "back.bin"}, 3);
  EXPECT_EQ(read_file(dir_ / "back.bin"), "some data to encode");
  EXPECT_EQ(fs::directory_iterator(dir_ / "real")->path().filename(),
            "target.bin");
}

TEST_F(InterruptedRunTest, ADestinationThatMayNotBeWrittenIsNotReplaced) {
  // As an unprivileged user (root may write any file). Everything the run
  // reads belongs to that user; the folder lets it in and create files.
  std::ofstream(dir_ / "small.bin", std::ios::binary) << "some data to encode";
  whole_run({"libro.key", "1", "c", "small.bin", "enc.bin"}, 4);
  fs::create_directories(dir_ / "locked");
  std::ofstream(dir_ / "locked" / "d.bin") << "keep 1";
  std::ofstream(dir_ / "ro.bin") << "keep 2";
  for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
    ASSERT_EQ(lchown(entry.path().c_str(), 65534, 65534), 0);
  }
  ASSERT_EQ(chown(dir_.c_str(), 65534, 65534), 0);
  ASSERT_EQ(chown((dir_ / "locked").c_str(), 0, 0), 0);
  fs::permissions(dir_ / "locked", fs::perms(0755));
  fs::permissions(dir_ / "ro.bin", fs::perms(0444));
  fs::permissions(logs_, fs::perms(0777));
  Launch as_user;
  as_user.unprivileged = true;

  struct Case {
    const char* direction;
    const char* source;
    const char* destination;
    const char* kept;
    std::string_view message;  // the refusal before stage 1
    int code;
  };
  const Case cases[] = {
      {"c", "small.bin", "ro.bin", "keep 2",
       "\nError el fichero de DESTINO ro.bin no se puede escribir\nno procesa",
       4},
      {"d", "enc.bin", "ro.bin", "keep 2",
       "\nError el fichero de DESTINO ro.bin no se puede escribir\nno procesa",
       3},
      {"c", "small.bin", "locked/d.bin", "keep 1",
       "\nError el fichero de DESTINO locked/d.bin no se puede crear: no se "
       "pueden crear ficheros en su carpeta\nno procesa",
       4},
      {"d", "enc.bin", "locked/d.bin", "keep 1",
       "\nError el fichero de DESTINO locked/d.bin no se puede crear: no se "
       "pueden crear ficheros en su carpeta\nno procesa",
       3},
  };
  for (const Case& c : cases) {
    const std::string which = std::string(c.direction) + " " + c.destination;
    const std::vector<std::string> before = files();
    const int status =
        wait_for(start(program_, dir_,
                       {"libro.key", "1", c.direction, c.source, c.destination},
                       logs_ / "empty.in", logs_ / "user.out", as_user));
    ASSERT_TRUE(WIFEXITED(status)) << which;
    EXPECT_EQ(WEXITSTATUS(status), c.code) << which;
    EXPECT_TRUE(contains(read_file(logs_ / "user.out"), c.message))
        << which << "\n"
        << read_file(logs_ / "user.out");
    EXPECT_EQ(read_file(dir_ / c.destination), c.kept) << which;
    EXPECT_EQ(files(), before) << which;
    EXPECT_EQ(fs::directory_iterator(dir_ / "locked")->path().filename(),
              "d.bin");
  }
}

TEST_F(InterruptedRunTest, AClosedOutputPipeEndsTheRunCleanly) {
  // Long keys and long names: the run's messages fill many output buffers,
  // so writes into the closed pipe come while the work files exist.
  const std::string key(64, 'k');
  std::ofstream(logs_ / "long.in") << "A\n1\nlarga\n"
                                   << key << "\n"
                                   << key << "\n"
                                   << key << "\n"
                                   << key << "\n"
                                   << key << "\n"
                                   << key << "\n"
                                   << key << "\n"
                                   << key << "\n"
                                   << key << "\n"
                                   << key << "\n12345.678\n2.5\nS\n";
  ASSERT_EQ(WEXITSTATUS(wait_for(start(program_, dir_, {"largo.key"},
                                       logs_ / "long.in", logs_ / "book.out"))),
            6);
  // A source of many stages' output, so the reader is gone long before the
  // end.
  const std::string source = std::string(240, 's') + ".bin";
  const std::string destination = std::string(250, 'd');
  fs::create_hard_link(dir_ / "big.bin", dir_ / source);
  const std::vector<std::string> before = files();

  int pipe_ends[2];
  // Close-on-exec: the program must not hold the reading end itself.
  ASSERT_EQ(pipe2(pipe_ends, O_CLOEXEC), 0);
  Launch into_pipe;
  into_pipe.output_fd = pipe_ends[1];
  const pid_t child =
      start(program_, dir_, {"largo.key", "1", "c", source, destination},
            logs_ / "empty.in", logs_ / "unused.out", into_pipe);
  close(pipe_ends[1]);
  // As `| head -c 10`: ten bytes, then the reader is gone.
  char ten[10];
  std::size_t got = 0;
  while (got < sizeof ten) {
    const ssize_t n = read(pipe_ends[0], ten + got, sizeof ten - got);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  EXPECT_EQ(got, sizeof ten);
  // Stopped while the reader goes: all the run wrote so far is in the pipe.
  // Short of its deletion line, the run still writes that line into the
  // closed pipe while its work files exist.
  ASSERT_TRUE(freeze(child));
  ASSERT_EQ(fcntl(pipe_ends[0], F_SETFL, O_NONBLOCK), 0);
  std::string written(ten, got);
  char buffer[4096];
  for (ssize_t n; (n = read(pipe_ends[0], buffer, sizeof buffer)) > 0;) {
    written.append(buffer, static_cast<std::size_t>(n));
  }
  EXPECT_FALSE(contains(written, "Borrando ficheros temporales"))
      << "the run was nearly done";
  close(pipe_ends[0]);
  kill(child, SIGCONT);
  const int status = wait_for(child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 4);
  EXPECT_TRUE(work_files().empty());
  std::vector<std::string> expected = before;
  expected.push_back(destination);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(files(), expected);
  whole_run({"largo.key", "1", "d", destination, "back.bin"}, 3);
  EXPECT_TRUE(read_file(dir_ / "back.bin") == read_file(dir_ / "big.bin"));
}

TEST_F(InterruptedRunTest, AFileSizeLimitIsReportedAndTheWorkFilesRemoved) {
  // ulimit -f: the first work file cannot grow past 1 MiB of the 2 MiB.
  Launch limited;
  limited.file_size_limit = 1 << 20;
  const int status = wait_for(
      start(program_, dir_, {"libro.key", "1", "c", "big.bin", "o.bin"},
            logs_ / "empty.in", logs_ / "run.out", limited));
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 4);
  const std::string out = read_file(logs_ / "run.out");
  EXPECT_TRUE(contains(out, "SE HAN PERDIDO ")) << out.substr(0, 2000);
  EXPECT_TRUE(work_files().empty());
}

TEST_F(InterruptedRunTest, AFullDiskUnderTheDestinationKeepsTheEarlierOne) {
  // The built program on a real file system that fills up: a 1 MiB tmpfs
  // holds the earlier destination, and the 2 MiB encoding cannot fit
  // beside it. Without a confirmation file the last stage copies, so the
  // copy error reports the failure.
  test_support::SmallDisk disk;
  if (!disk.mount(dir_ / "pequeno", "1m")) {
    GTEST_SKIP() << "mounting a tmpfs is not permitted";
  }
  const fs::path destination = disk.path / "salida.bin";
  std::ofstream(destination, std::ios::binary) << "la salida anterior";
  const int status = wait_for(start(
      program_, dir_, {"libro.key", "1", "c", "big.bin", destination.string()},
      logs_ / "empty.in", logs_ / "run.out"));
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 4);
  const std::string out = read_file(logs_ / "run.out");
  EXPECT_TRUE(contains(out, "error copiando ficheros"))
      << out.substr(out.size() > 2000 ? out.size() - 2000 : 0);
  EXPECT_EQ(read_file(destination), "la salida anterior");
  // Neither the destination's temporary file nor a work file is left.
  EXPECT_EQ(std::distance(fs::directory_iterator(disk.path),
                          fs::directory_iterator()),
            1);
  EXPECT_TRUE(work_files().empty());
}

// The strict exit status of runs that start and then fail: 2, the earlier
// destination kept and no work file left; the same runs without the option
// end with the direction's code.
TEST_F(InterruptedRunTest, StrictRunsThatFailMidRunEndWithTwo) {
  whole_run({"libro.key", "1", "c", "big.bin", "enc.bin"}, 4);
  test_support::SmallDisk disk;
  const bool small_disk = disk.mount(dir_ / "pequeno", "1m");
  struct Case {
    const char* what;
    std::vector<std::string> words;
    long long file_size_limit;
    bool on_small_disk;
    int code;
  };
  const std::string full = (disk.path / "salida.bin").string();
  const Case cases[] = {
      {"encoding past the file-size limit",
       {"--estricto", "libro.key", "1", "c", "big.bin", "out.bin"},
       1 << 20,
       false,
       2},
      {"decoding past the file-size limit",
       {"--strict", "libro.key", "1", "d", "enc.bin", "out.bin"},
       1 << 20,
       false,
       2},
      {"without the option",
       {"libro.key", "1", "d", "enc.bin", "out.bin"},
       1 << 20,
       false,
       3},
      {"encoding onto a full disk",
       {"--estricto", "libro.key", "1", "c", "big.bin", full},
       -1,
       true,
       2},
      {"decoding onto a full disk",
       {"--estricto", "libro.key", "1", "d", "enc.bin", full},
       -1,
       true,
       2},
      {"whole, for comparison",
       {"--estricto", "libro.key", "1", "d", "enc.bin", "out.bin"},
       -1,
       false,
       0},
  };
  const std::string earlier = "la salida anterior";
  for (const Case& c : cases) {
    if (c.on_small_disk && !small_disk) continue;  // no tmpfs here
    const fs::path destination =
        c.on_small_disk ? fs::path(full) : dir_ / "out.bin";
    std::ofstream(destination, std::ios::binary) << earlier;
    Launch launch;
    launch.file_size_limit = c.file_size_limit;
    const int status =
        wait_for(start(program_, dir_, c.words, logs_ / "empty.in",
                       logs_ / "run.out", launch));
    ASSERT_TRUE(WIFEXITED(status))
        << c.what << ": ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), c.code) << c.what;
    const std::string out = read_file(logs_ / "run.out");
    if (c.code == 0) {
      EXPECT_EQ(read_file(destination), read_file(dir_ / "big.bin")) << c.what;
    } else {
      EXPECT_TRUE(contains(out, "Error: la operacion no ha terminado bien"))
          << c.what << "\n"
          << out.substr(out.size() > 2000 ? out.size() - 2000 : 0);
      EXPECT_EQ(read_file(destination), earlier) << c.what;
    }
    EXPECT_TRUE(work_files().empty()) << c.what;
  }
  if (!small_disk) GTEST_SKIP() << "mounting a tmpfs is not permitted";
}

TEST_F(InterruptedRunTest, AnotherRunsWorkFileSurvivesThisRunsInterrupt) {
  // Run A ends its encoding: it has discarded its first work file
  // (qvt01.qvt) and clears the second. Run B, on the same source name in the
  // same folder, then takes qvt01.qvt for its own first work file. A is
  // interrupted: its destination has its name, so it finishes its clearing
  // and ends with its own status; B still finishes and its output decodes.
  bool shown = false;
  for (int attempt = 0; attempt < 10 && !shown; ++attempt) {
    const pid_t a =
        start(program_, dir_, {"libro.key", "1", "c", "big.bin", "a.bin"},
              logs_ / "empty.in", logs_ / "a.out");
    int status = 0;
    // A is discarding: its first work file went, its second is still there.
    const bool discarding = wait_until(a, status, [&] {
      return fs::exists(dir_ / "a.bin") && !fs::exists(dir_ / "qvt01.qvt") &&
             fs::exists(dir_ / "qvt02.qvt");
    });
    if (!discarding || !freeze(a)) continue;  // A ended first
    if (!fs::exists(dir_ / "qvt02.qvt")) {    // A was already done
      kill(a, SIGCONT);
      wait_for(a);
      continue;
    }
    const pid_t b =
        start(program_, dir_, {"libro.key", "1", "c", "big.bin", "b.bin"},
              logs_ / "empty.in", logs_ / "b.out");
    const bool claimed =
        wait_until(b, status, [&] { return fs::exists(dir_ / "qvt01.qvt"); }) &&
        freeze(b);
    kill(a, SIGINT);
    kill(a, SIGCONT);
    const int a_status = wait_for(a);
    ASSERT_TRUE(claimed) << "B never claimed qvt01.qvt";
    ASSERT_TRUE(WIFEXITED(a_status)) << "A ended by " << WTERMSIG(a_status);
    EXPECT_EQ(WEXITSTATUS(a_status), 4);
    EXPECT_TRUE(contains(read_file(logs_ / "a.out"),
                         "\nAviso: la interrupcion ha llegado con la "
                         "operacion ya terminada; se ha completado el "
                         "borrado de los ficheros temporales\n"));
    // A's own work file is gone, B's is not.
    EXPECT_FALSE(fs::exists(dir_ / "qvt02.qvt"));
    EXPECT_TRUE(fs::exists(dir_ / "qvt01.qvt"));
    kill(b, SIGCONT);
    const int b_status = wait_for(b);
    ASSERT_TRUE(WIFEXITED(b_status));
    EXPECT_EQ(WEXITSTATUS(b_status), 4);
    EXPECT_TRUE(work_files().empty());
    whole_run({"libro.key", "1", "d", "b.bin", "b.dec"}, 3);
    EXPECT_TRUE(read_file(dir_ / "b.dec") == read_file(dir_ / "big.bin"));
    shown = true;
  }
  EXPECT_TRUE(shown) << "A was never caught while discarding";
}

}  // namespace

namespace {

// The closing line of a run whose destination was kept.
std::string run_failed_line(const std::string& destination) {
  return "Error: la operacion no ha terminado bien; el fichero de destino " +
         destination + " no se ha cambiado";
}

TEST_F(InterruptedRunTest, ASourceCutOrGrownWhileReadFailsTheRun) {
  // The source changes once the stage that reads it has measured it (the
  // progress line of encoding stage 1 is whole): cut to half, or grown by a
  // megabyte. Whenever the change falls, before the run puts the
  // destination in place, the run must fail and keep the earlier
  // destination: never an encoding of part of the source reported whole.
  const std::string source = read_file(dir_ / "big.bin");
  struct Case {
    const char* what;
    bool grow;
  };
  const Case cases[] = {{"source cut", false}, {"source grown", true}};
  const std::string earlier = "la salida anterior";
  for (const Case& c : cases) {
    std::ofstream(dir_ / "out.bin", std::ios::binary) << earlier;
    ChildOutput output;
    const pid_t child = start_reading(
        {"--estricto", "libro.key", "1", "c", "big.bin", "out.bin"}, output);
    ASSERT_GT(child, 0);
    const std::size_t after = read_to_stage(output, false, 1);
    ASSERT_NE(after, std::string::npos) << c.what << "\n" << output.text;
    if (c.grow) {
      std::ofstream(dir_ / "big.bin", std::ios::binary | std::ios::app)
          << std::string(1 << 20, 'x');
    } else {
      fs::resize_file(dir_ / "big.bin", source.size() / 2);
    }
    const int status = wait_for(child);
    read_rest(output);
    ASSERT_TRUE(WIFEXITED(status)) << c.what;
    EXPECT_EQ(WEXITSTATUS(status), 2) << c.what << "\n" << output.text;
    EXPECT_TRUE(
        contains(output.text, "Error: la operacion no ha terminado bien"))
        << c.what;
    EXPECT_EQ(read_file(dir_ / "out.bin"), earlier) << c.what;
    EXPECT_TRUE(work_files().empty()) << c.what;
    std::ofstream(dir_ / "big.bin", std::ios::binary | std::ios::trunc)
        << source;
  }
}

}  // namespace

// What the stopped child has written and the test not read yet.
void read_available(ChildOutput& output) {
  const int flags = fcntl(output.fd, F_GETFL);
  fcntl(output.fd, F_SETFL, flags | O_NONBLOCK);
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(output.fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    output.text.append(buffer, static_cast<std::size_t>(n));
  }
  fcntl(output.fd, F_SETFL, flags);
}

// Someone who may write the folder moves a work file away and puts a link
// (symbolic or hard) to another file in its place while the run streams.
// The run holds its work files open from their making and reads and
// writes them only through those descriptors: nothing is read from the
// link or written through it, the run ends whole with the encoding of its
// source, the swapped-in name is left alone, and the run's own file, under
// the name it was moved to, is cleared to the single byte '0'. The swap is
// made while the program is stopped, right after its own output shows the
// stage that writes the work file, and only when that output shows the
// stage still streaming (else it is tried again).
TEST_F(InterruptedRunTest, AWorkFileSwappedForALinkIsNeverWrittenThrough) {
  {
    // Long enough for a stage to be caught streaming.
    std::ofstream source(dir_ / "large.bin", std::ios::binary);
    const std::string big = read_file(dir_ / "big.bin");
    for (int i = 0; i < 8; ++i) source << big;
  }
  const std::string victim_text = "un fichero de otro que nadie debe tocar";
  const fs::path elsewhere = logs_ / "ajeno.txt";
  for (const bool symbolic : {true, false}) {
    const std::string which = symbolic ? "symbolic link" : "hard link";
    bool swapped = false;
    for (int attempt = 0; attempt < 10 && !swapped; ++attempt) {
      std::ofstream(elsewhere, std::ios::binary | std::ios::trunc)
          << victim_text;
      std::ofstream(dir_ / "out.bin", std::ios::binary | std::ios::trunc)
          << "la salida anterior";
      ChildOutput output;
      // Five parameters: the work files are qvt01.qvt and qvt02.qvt here.
      const pid_t child = start_reading(
          {"libro.key", "1", "c", "large.bin", "out.bin"}, output);
      ASSERT_GT(child, 0);
      // Stage 16 (which transforms with this key) writes the second work
      // file; stages 17 to 23 open it again.
      const std::size_t after = read_to_stage(output, false, 16);
      ASSERT_NE(after, std::string::npos) << which << "\n" << output.text;
      ASSERT_TRUE(freeze(child)) << which;
      read_available(output);
      swapped = nothing_after(output.text, after);
      const fs::path work = dir_ / "qvt02.qvt";
      if (swapped) {
        ASSERT_TRUE(fs::is_regular_file(work)) << which;
        fs::rename(work, dir_ / "movido.qvt");
        if (symbolic) {
          fs::create_symlink(elsewhere, work);
        } else {
          fs::create_hard_link(elsewhere, work);
        }
      }
      kill(child, SIGCONT);
      const int status = wait_for(child);
      read_rest(output);
      ASSERT_TRUE(WIFEXITED(status)) << which;
      EXPECT_EQ(WEXITSTATUS(status), 4) << which;
      EXPECT_EQ(read_file(elsewhere), victim_text) << which;
      if (!swapped) continue;
      EXPECT_FALSE(
          contains(output.text.substr(after),
                   " Error no se ha abierto el archivo para codificar"))
          << which << "\n"
          << output.text.substr(after);
      EXPECT_FALSE(contains(output.text, run_failed_line("out.bin")))
          << which << "\n"
          << output.text.substr(after);
      // The swapped-in name is left alone; the run's own file is cleared.
      EXPECT_EQ(symbolic, fs::is_symlink(work)) << which;
      EXPECT_EQ(read_file(dir_ / "movido.qvt"), "0") << which;
      fs::remove(work);
      fs::remove(dir_ / "movido.qvt");
      // The destination is the whole encoding of the source.
      const int decoded = wait_for(
          start(program_, dir_, {"libro.key", "1", "d", "out.bin", "claro.bin"},
                logs_ / "empty.in", logs_ / "decode.out"));
      ASSERT_TRUE(WIFEXITED(decoded)) << which;
      EXPECT_EQ(WEXITSTATUS(decoded), 3) << which;
      EXPECT_TRUE(read_file(dir_ / "claro.bin") ==
                  read_file(dir_ / "large.bin"))
          << which;
      fs::remove(dir_ / "claro.bin");
    }
    EXPECT_TRUE(swapped) << which << ": the stage always ended first";
    fs::remove(dir_ / "out.bin");
    EXPECT_TRUE(work_files().empty()) << which;
  }
}

// Encoding in place, stopped once the encoded file has taken the name and
// the run discards its work files: an ending signal then lets the run
// finish, one line more says that the interrupt came after the run was
// complete, no work file is left, and the file decodes to what it was. A
// batch run under --estricto ends with its own status 0; at the menu the
// interrupt then ends the program.
TEST_F(InterruptedRunTest, AnInterruptOnceEncodedInPlaceLetsTheRunFinish) {
  const std::string plain = read_file(dir_ / "big.bin");
  const std::string after_line =
      "\nAviso: la interrupcion ha llegado con la operacion ya terminada; se "
      "ha completado el borrado de los ficheros temporales y del texto sin "
      "cifrar\n";
  // At the menu: the book, record 1, then O with the file as source and
  // destination, its overwriting accepted, no confirmation file.
  std::ofstream(logs_ / "menu.in")
      << "C\nlibro.key\nE\n1\nS\nO\ndatos.bin\ndatos.bin\ns\nn\nS\n";
  struct Case {
    bool at_menu;
    int signal_number;
  };
  const Case cases[] = {{false, SIGTERM},
                        {false, SIGINT},
                        {false, SIGHUP},
                        {true, SIGINT},
                        {true, SIGTERM}};
  for (const Case& c : cases) {
    const std::string which = std::string(strsignal(c.signal_number)) +
                              (c.at_menu ? " at the menu" : " in batch mode");
    bool caught = false;
    // The clearing after that line is short (nothing of the work files may
    // have reached the device, then nothing is synced): many tries.
    for (int attempt = 0; attempt < 40 && !caught; ++attempt) {
      fs::copy_file(dir_ / "big.bin", dir_ / "datos.bin",
                    fs::copy_options::overwrite_existing);
      ChildOutput output;
      const pid_t child = c.at_menu
                              ? start_reading({}, output, "menu.in")
                              : start_reading({"--estricto", "libro.key", "1",
                                               "c", "datos.bin", "datos.bin"},
                                              output);
      ASSERT_GT(child, 0);
      const std::size_t at =
          read_until(output, "Borrando ficheros temporales.\n", 0);
      ASSERT_NE(at, std::string::npos) << which << "\n" << output.text;
      if (!freeze(child)) {  // it ended first (and is gone): try again
        read_rest(output);
        EXPECT_TRUE(work_files().empty()) << which;
        continue;
      }
      // Still discarding: the run has not come to its end.
      caught = !work_files().empty();
      if (caught) kill(child, c.signal_number);
      kill(child, SIGCONT);
      const int status = wait_for(child);
      read_rest(output);
      if (caught && c.at_menu) {
        EXPECT_TRUE(WIFSIGNALED(status)) << which << ": " << status;
        EXPECT_EQ(WTERMSIG(status), c.signal_number) << which;
      } else if (!c.at_menu) {
        ASSERT_TRUE(WIFEXITED(status))
            << which << ": ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 0) << which;
      }
      EXPECT_TRUE(work_files().empty()) << which;
      if (!caught) continue;
      EXPECT_EQ(output.text.substr(at, after_line.size()), after_line) << which;
      if (!c.at_menu) {
        EXPECT_EQ(output.text.substr(at), after_line) << which;
      }
    }
    EXPECT_TRUE(caught) << which << ": the run always ended first";
    whole_run({"libro.key", "1", "d", "datos.bin", "vuelta.bin"}, 3);
    EXPECT_TRUE(read_file(dir_ / "vuelta.bin") == plain) << which;
  }
}

// A file-size limit (ulimit -f) that the fattening stage's output crosses:
// that stage reports the bytes it lost, never its completion line with the
// cut size, and the run keeps no destination.
TEST_F(InterruptedRunTest, AStageCutByAFileSizeLimitNeverReportsCompletion) {
  {
    std::ofstream source(dir_ / "s.txt", std::ios::binary);
    // Under the limit, which the filler bytes of this key (about 1 in
    // 3000) take it past.
    source << std::string(901000, 'a');
  }
  Launch limited;
  limited.file_size_limit = 880 * 1024;  // 901120 bytes
  const int status =
      wait_for(start(program_, dir_, {"libro.key", "1", "c", "s.txt", "d.txt"},
                     logs_ / "empty.in", logs_ / "run.out", limited));
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 4);
  const std::string out = read_file(logs_ / "run.out");
  const std::size_t stage = out.find(stage_heading(false, 11));
  const std::size_t next = out.find(stage_heading(false, 12));
  ASSERT_NE(stage, std::string::npos) << out.substr(0, 3000);
  ASSERT_NE(next, std::string::npos) << out.substr(stage, 3000);
  const std::string own = out.substr(stage, next - stage);
  EXPECT_TRUE(contains(own, "SE HAN PERDIDO ")) << own;
  EXPECT_FALSE(contains(own, "\xA1OK!")) << own;
  EXPECT_TRUE(contains(out, run_failed_line("d.txt")));
  EXPECT_FALSE(fs::exists(dir_ / "d.txt"));
  EXPECT_TRUE(work_files().empty());
}

}  // namespace tarvosen
