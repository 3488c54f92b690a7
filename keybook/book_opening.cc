// Opening a key book by a typed name or by a given one, and creating it
// empty on request. The book is never kept open: only book_name changes.
#include <cstdio>
#include <string>

#include "console/console.h"
#include "console/readers.h"
#include "keybook/book_dialogues.h"
#include "keybook/keybook_texts.h"
#include "platform/files.h"

namespace {

namespace t = dialogue_texts;

// Creates the book empty. A new file comes from the exclusive creation
// (owner-only where the platform offers it); an existing name is only
// accepted when it can be opened for appending.
bool create_book(const std::string& name) {
  if (std::FILE* created = create_exclusive(name)) {
    std::fclose(created);
    return true;
  }
  return touch_file(name) && exists_writable(name);
}

}  // namespace

bool name_fits(Console& console, const std::string& name) {
  if (name.size() <= kFileNameLength) return true;
  write_own_line(console, t::kNameTooLong);
  return false;
}

void open_book_prompted(Console& console, ActiveKey& active) {
  write_text(console, t::kOpenPrompt);
  flush_console(console);
  const std::string name = read_word(console);
  if (console.ended) return;
  discard_line(console);
  if (!name_fits(console, name)) return;
  open_book_named(console, active, name);
}

void open_book_named(Console& console, ActiveKey& active,
                     const std::string& name) {
  if (!name_fits(console, name)) return;
  active.book_name = name;
  if (!name.empty() && exists_writable(name)) {
    write_line_break(console);
    write_text(console, t::kOpened);
    write_text(console, name);
    write_line_break(console);
    return;
  }
  write_text(console, t::kTheFile);
  write_text(console, name);
  write_text(console, t::kCreateQuestion);
  flush_console(console);
  const char answer = read_answer(console);
  if ((answer == 's' || answer == 'S') && !console.ended) {
    if (!name.empty() && create_book(name)) {
      write_line_break(console);
      write_text(console, t::kCreated);
      write_text(console, name);
      write_line_break(console);
      return;
    }
    write_text(console, t::kNotCreated);
  }
  write_text(console, t::kNotOpened);
  active.book_name.clear();
}
