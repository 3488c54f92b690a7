// Two processes on one book: each read-modify-write of the book is one
// locked step, so a record changed by another process while the user typed
// is never overwritten, and a lock another process keeps is reported like a
// failed write. POSIX only (processes, flock).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <istream>
#include <ostream>
#include <streambuf>
#include <string>

#include "console/console.h"
#include "keybook/book_dialogues.h"
#include "keybook/dialogue_test_fixture.h"
#include "keybook/key_record.h"
#include "keybook/keybook_texts.h"
#include "keybook/master_key.h"
#include "platform/book_lock.h"

namespace tarvosen {

namespace {

using namespace dialogue_test;

// Unbuffered streams over a pipe's descriptors, so that every prompt
// reaches the other process as it is written and no answer is read ahead.
struct DescriptorBuffer : std::streambuf {
  int in = -1;
  int out = -1;
  char held = 0;
  int_type underflow() override {
    ssize_t got = 0;
    do {
      got = ::read(in, &held, 1);
    } while (got < 0 && errno == EINTR);
    if (got != 1) return traits_type::eof();
    setg(&held, &held, &held + 1);
    return traits_type::to_int_type(held);
  }
  std::streamsize xsputn(const char* text, std::streamsize size) override {
    std::streamsize done = 0;
    while (done < size) {
      const ssize_t put =
          ::write(out, text + done, static_cast<std::size_t>(size - done));
      if (put <= 0) return done;
      done += put;
    }
    return done;
  }
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return 0;
    const char byte = traits_type::to_char_type(c);
    return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
  }
};

// A dialogue in a child process that reads its answers from a pipe and
// writes its output into another, killed by an alarm if it hangs.
struct PipedDialogue {
  pid_t pid = -1;
  int answers = -1;  // the parent writes here
  int output = -1;   // and reads here
  std::string seen;  // output read so far

  explicit PipedDialogue(const std::function<void(Console&)>& dialogue) {
    int to_child[2];
    int from_child[2];
    if (::pipe(to_child) != 0 || ::pipe(from_child) != 0) return;
    pid = ::fork();
    if (pid == 0) {
      ::alarm(20);
      ::close(to_child[1]);
      ::close(from_child[0]);
      DescriptorBuffer buffer;
      buffer.in = to_child[0];
      buffer.out = from_child[1];
      std::istream in(&buffer);
      std::ostream out(&buffer);
      Console console = make_console(in, out);
      dialogue(console);
      out.flush();
      ::_exit(0);
    }
    ::close(to_child[0]);
    ::close(from_child[1]);
    answers = to_child[1];
    output = from_child[0];
  }

  void answer(const std::string& text) const {
    ASSERT_EQ(::write(answers, text.data(), text.size()),
              static_cast<ssize_t>(text.size()));
  }
  // Reads the child's output until it holds text (blocking reads, no
  // timing); false when the child ended first.
  bool wait_for(const std::string& text) {
    char chunk[512];
    while (seen.find(text) == std::string::npos) {
      const ssize_t got = ::read(output, chunk, sizeof chunk);
      if (got <= 0) return false;
      seen.append(chunk, static_cast<std::size_t>(got));
    }
    return true;
  }
  // Closes the answers, reads the output to its end and waits for the
  // child; true when it ended of itself.
  bool finish() {
    ::close(answers);
    char chunk[512];
    for (ssize_t got; (got = ::read(output, chunk, sizeof chunk)) > 0;) {
      seen.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(output);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
};

std::string records(std::initializer_list<const char*> names) {
  std::string book;
  for (const char* name : names) book += stored_record(name);
  return book;
}

// B, at the book while A waits: deletes record 2 of uno, dos, tres and adds
// a key, which takes slot 2.
void replace_record_two_elsewhere(const std::string& book) {
  ActiveKey b;
  b.book_name = book;
  const DialogueRun deleting = run_dialogue(
      "2\ns\n", [&](Console& console) { delete_command(console, b); });
  EXPECT_TRUE(contains(deleting.output, std::string(keybook_texts::kDeleted)))
      << deleting.output;
  const DialogueRun adding =
      run_dialogue("1\n" + typed_fields("nueva"),
                   [&](Console& console) { add_records(console, b); });
  EXPECT_TRUE(contains(adding.output, "numero :_2 activado satisfactoriamente"))
      << adding.output;
  EXPECT_EQ(read_file(book), records({"uno", "nueva", "tres"}));
}

// A modifies record 2 and waits at the field prompts; meanwhile B deletes
// record 2 and adds a key, which takes slot 2. A's fields then find the
// record changed: nothing is written, A selects nothing, B's key stays.
TEST(BookLock, AModifyOfARecordChangedMeanwhileWritesNothing) {
  TempFolder folder;
  const std::string book = folder.file("libro.tvk");
  write_file(book, records({"uno", "dos", "tres"}));

  ActiveKey a;
  a.book_name = book;
  PipedDialogue modifier([&](Console& console) {
    modify_command(console, a);
    write_text(console, "seleccionado:" + std::to_string(a.record_number));
  });
  ASSERT_GT(modifier.pid, 0);
  modifier.answer("2\ns\n");
  ASSERT_TRUE(modifier.wait_for(std::string(keybook_texts::kNamePrompt)))
      << modifier.seen;

  replace_record_two_elsewhere(book);

  modifier.answer(typed_fields("tardia"));
  ASSERT_TRUE(modifier.finish()) << modifier.seen;
  EXPECT_TRUE(contains(modifier.seen,
                       "\nError el registro 2 ha cambiado mientras se "
                       "modificaba; no se ha modificado\n"))
      << modifier.seen;
  EXPECT_FALSE(contains(modifier.seen, "activado satisfactoriamente"));
  EXPECT_TRUE(contains(modifier.seen, "seleccionado:0")) << modifier.seen;
  EXPECT_EQ(read_file(book), records({"uno", "nueva", "tres"}));
}

// A deletes record 2 and waits at its question; meanwhile B deletes record
// 2 and adds a key, which takes slot 2. A's yes then finds the record
// changed: nothing is deleted, one line says so, and B's key stays. The
// same delete with nobody else at the book deletes the record.
TEST(BookLock, ADeleteOfARecordChangedMeanwhileDeletesNothing) {
  TempFolder folder;
  const std::string book = folder.file("libro.tvk");
  write_file(book, records({"uno", "dos", "tres"}));

  ActiveKey a;
  a.book_name = book;
  PipedDialogue deleter([&](Console& console) {
    delete_command(console, a);
    write_text(console, "fin del borrado");
  });
  ASSERT_GT(deleter.pid, 0);
  deleter.answer("2\n");
  ASSERT_TRUE(
      deleter.wait_for("esta seguro de querer borrar el registro num_ :2"
                       "(s/n): "))
      << deleter.seen;

  replace_record_two_elsewhere(book);

  deleter.answer("s\n");
  ASSERT_TRUE(deleter.finish()) << deleter.seen;
  EXPECT_TRUE(contains(deleter.seen,
                       "(s/n): \nError el registro 2 ha cambiado desde que se "
                       "mostro; no se ha borrado\nfin del borrado"))
      << deleter.seen;
  EXPECT_FALSE(contains(deleter.seen, std::string(keybook_texts::kDeleted)));
  EXPECT_FALSE(contains(deleter.seen, std::string(keybook_texts::kNotDeleted)));
  EXPECT_EQ(read_file(book), records({"uno", "nueva", "tres"}));

  const DialogueRun unchanged = run_dialogue(
      "2\ns\n", [&](Console& console) { delete_command(console, a); });
  EXPECT_TRUE(contains(unchanged.output, std::string(keybook_texts::kDeleted)))
      << unchanged.output;
  EXPECT_EQ(read_file(book), stored_record("uno") + deleted_record_image() +
                                 stored_record("tres"));
}

// The same modify with nobody else at the book writes the record and
// selects it: the re-read under the lock finds what was shown.
TEST(BookLock, AModifyOfAnUnchangedRecordIsWritten) {
  TempFolder folder;
  const std::string book = folder.file("libro.tvk");
  write_file(book, records({"uno", "dos"}));
  ActiveKey active;
  active.book_name = book;
  const DialogueRun run =
      run_dialogue("2\ns\n" + typed_fields("otra"),
                   [&](Console& console) { modify_command(console, active); });
  EXPECT_TRUE(contains(run.output, "numero :_2 activado satisfactoriamente"))
      << run.output;
  EXPECT_EQ(active.record_number, 2);
  EXPECT_EQ(read_file(book), records({"uno", "otra"}));
}

// A lock another process keeps longer than the wait is reported like a
// failed write by every step that writes, and the book keeps its bytes (a
// modify then selects the record as it is stored, as after any failed
// write); once it is given up, each step takes the lock and leaves it free
// again.
TEST(BookLock, ALockKeptElsewhereIsAFailedWrite) {
  TempFolder folder;
  const std::string book = folder.file("libro.tvk");
  const std::string before = records({"uno", "dos"});
  write_file(book, before);
  const ScopedBookLockWait short_wait(std::chrono::milliseconds(100));

  struct Case {
    const char* what;
    std::string input;
    std::function<void(Console&, ActiveKey&)> step;
    const char* refusal;
    const char* selected;  // after the refusal; nullptr: nothing
  };
  const Case cases[] = {
      {"add", "1\n" + typed_fields("nueva"), add_records,
       " Error no se ha abierto el fichero", nullptr},
      {"delete", "1\ns\n", delete_command,
       " Error no se ha abierto el fichero\nno se ha podido eliminar", nullptr},
      {"modify", "1\ns\n" + typed_fields("otra"), modify_command,
       " Error no se ha abierto el fichero",
       "\nNombre de la Clave Maestra: uno\n"},
  };
  for (const Case& c : cases) {
    const int holder = ::open(book.c_str(), O_RDONLY);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    ActiveKey active;
    active.book_name = book;
    const DialogueRun refused = run_dialogue(
        c.input, [&](Console& console) { c.step(console, active); });
    EXPECT_TRUE(contains(refused.output, c.refusal))
        << c.what << refused.output;
    // Another process is named as the reason, on a line of its own just
    // before the refusal.
    EXPECT_TRUE(contains(refused.output,
                         "\nError otro proceso esta usando el libro de claves "
                         "y no lo ha dejado libre a tiempo\n" +
                             std::string(c.refusal)))
        << c.what << refused.output;
    const std::size_t refusal_at = refused.output.find(c.refusal);
    const std::string after_refusal = refusal_at == std::string::npos
                                          ? ""
                                          : refused.output.substr(refusal_at);
    if (c.selected == nullptr) {
      EXPECT_FALSE(contains(refused.output, "activado satisfactoriamente"))
          << c.what;
    } else {
      EXPECT_TRUE(contains(after_refusal, c.selected))
          << c.what << refused.output;
      EXPECT_TRUE(
          contains(after_refusal, "numero :_1 activado satisfactoriamente"))
          << c.what;
    }
    EXPECT_EQ(read_file(book), before) << c.what;
    ::close(holder);

    const DialogueRun done = run_dialogue(
        c.input, [&](Console& console) { c.step(console, active); });
    EXPECT_FALSE(contains(done.output, c.refusal)) << c.what << done.output;
    EXPECT_FALSE(contains(done.output, "otro proceso")) << c.what;
    EXPECT_NE(read_file(book), before) << c.what;
    const int probe = ::open(book.c_str(), O_RDONLY);
    EXPECT_EQ(::flock(probe, LOCK_EX | LOCK_NB), 0) << c.what;
    ::close(probe);
    write_file(book, before);
  }
}

}  // namespace

}  // namespace tarvosen
