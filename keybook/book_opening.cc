// Opening a key book by a typed name or by a given one, and creating it
// empty on request. The book is never kept open: only book_name changes.
#include <cstdio>
#include <string>

#include "console/console.h"
#include "console/name_fields.h"
#include "console/readers.h"
#include "console/visible_text.h"
#include "keybook/book_dialogues.h"
#include "keybook/key_record.h"
#include "keybook/keybook_texts.h"
#include "platform/files.h"

namespace tarvosen {

namespace {

namespace t = keybook_texts;

// Creates the book empty. A new file comes from the exclusive creation
// (owner-only where the platform offers it); through a link to a missing
// file, that file is created. Nothing that exists is ever touched. The new
// name is made to reach the device with its folder, so that a book whose
// records were synced is not lost to a power cut with its name.
bool create_book(const std::string& name, FailureReason& why) {
  if (const FileHandle created(create_exclusive(name)); created != nullptr) {
    sync_folder_of(name);
    return true;
  }
  why = last_system_reason();
  if (!create_book_if_missing(name) || !is_regular_target(name)) return false;
  sync_folder_of(name);
  return true;
}

// A message that stands where "el fichero Creado es:_" would: a line break,
// the text, the name and a line break.
void write_book_line(Console& console, std::string_view text,
                     const std::string& name) {
  write_line_break(console);
  write_text(console, text);
  write_visible(console, name);
  write_line_break(console);
}

}  // namespace

bool book_kind_usable(Console& console, const std::string& name) {
  if (is_regular_target(name) || !file_exists(name)) return true;
  write_book_line(console, t::kBookNotRegular, name);
  return false;
}

namespace {

void open_book(Console& console, ActiveKey& active, const TypedName& typed) {
  // A name longer than the book name can hold goes through the dialogue
  // as any other, so that a script of answers stays in step, and is
  // refused where it would be kept: no book is open afterwards, and the
  // console key menu asks for a name again. Only a whole name is looked
  // up: one longer than the system takes is missing.
  const std::string& name = typed.text;
  const bool fits = name_fit(typed) == NameFit::fits;
  active.book_name = fits ? name : std::string();
  if (name_on_disk(typed) && exists_writable(name)) {
    if (!fits) {
      keep_name(console, typed, t::kBookNameTooLong);
    } else if (is_regular_target(name)) {
      write_book_line(console, t::kOpened, name);
    } else {
      // Writable but no regular file (a device, a FIFO with a reader): the
      // name stays, as it would for a book, and every operation on it
      // refuses it at once, never waiting on it.
      write_book_line(console, t::kBookNotRegular, name);
    }
    return;
  }
  // The existence test failed: the book is missing, cannot be written
  // (read-only, locked), or is no regular file. The creation question is
  // asked and read in every case, and the refusal comes only where the
  // book would be created, so that a script of answers stays in step.
  write_text(console, t::kTheFile);
  write_text(console, shown_name(console, typed));
  write_text(console, t::kCreateQuestion);
  flush_console(console);
  const char answer = read_answer(console);
  if (console.ended || !is_yes(answer)) {
    write_text(console, t::kNotOpened);
    active.book_name.clear();
    return;
  }
  if (!keep_name(console, typed, t::kBookNameTooLong)) return;
  // On yes the name stays in every case, as when the book is created; only
  // the message tells what was found.
  FailureReason why;
  if (!name.empty() && create_book(name, why)) {
    write_book_line(console, t::kCreated, name);
  } else if (is_regular_target(name)) {
    if (FileHandle readable(open_for_reading(name)); readable != nullptr) {
      readable.reset();
      write_book_line(console, t::kReadOnlyBook, name);
    } else {
      write_book_line(console, t::kBookUnusable, name);
      write_reason_line(console, open_failure_reason(name));
    }
  } else if (file_exists(name)) {
    write_book_line(console, t::kBookNotRegular, name);
  } else {
    write_book_line(console, t::kNotCreated, name);
    write_reason_line(console, why);
  }
}

}  // namespace

void open_book_prompted(Console& console, ActiveKey& active) {
  write_text(console, t::kOpenPrompt);
  flush_console(console);
  const TypedName name = read_typed_name(console);
  if (console.ended) return;
  discard_line(console);
  open_book(console, active, name);
}

void open_book_named(Console& console, ActiveKey& active,
                     const std::string& name) {
  open_book(console, active, given_name(console, name));
}

}  // namespace tarvosen
