// The universal eraser: one file chosen by the user is shown, overwritten
// with '0', cut to one byte and deleted.
#include "eraser/universal_eraser.h"

#include <string>

#include "console/console.h"
#include "console/name_fields.h"
#include "console/readers.h"
#include "console/text_padding.h"
#include "console/visible_text.h"
#include "eraser/eraser_texts.h"
#include "pipeline/secure_clearing.h"
#include "platform/files.h"

namespace tarvosen {

namespace {

namespace t = eraser_texts;

// One listing line: date, size (or the kind of a special entry), name.
void show_entry(Console& console, const EntryInfo& info) {
  std::string size_text;
  if (info.directory) {
    size_text = std::string(t::kDirectoryTag);
  } else if (!info.regular) {
    size_text = std::string(t::kOtherTag);
  } else {
    size_text = std::to_string(info.size) + std::string(t::kBytes);
  }
  write_line_break(console);
  write_text(console, info.modified);
  write_text(console, " ");
  write_text(console, fill_left(size_text, 20, ' '));
  write_text(console, " ");
  write_visible(console, info.name);
  write_line_break(console);
}

// The file's content is shared by its other names (hard links): erasing it
// erases theirs too, although only this name is deleted.
void show_other_names(Console& console, std::uint64_t links) {
  const std::uint64_t others = links - 1;
  write_text(console, t::kOtherNamesHead);
  write_text(console, std::to_string(others));
  write_text(console, others == 1 ? t::kOtherNameTail : t::kOtherNamesTail);
  write_line_break(console);
}

// The entry's listing, or the not-found line.
void show_listing(Console& console, const std::string& name) {
  EntryInfo info;
  if (!describe_entry(name, info)) {
    write_own_line(console, t::kNotFound);
    return;
  }
  show_entry(console, info);
  if (info.regular && info.links > 1) show_other_names(console, info.links);
}

}  // namespace

void erase_a_file(Console& console) {
  write_text(console, t::kNamePrompt);
  flush_console(console);
  const TypedName name = read_typed_name(console);
  if (console.ended || name.text.empty()) return;
  // The rest of the name's line answers the question only when it is an
  // answer; a name that went on past a blank is said so before it.
  const RestOfLine rest = take_rest_of_line(console);

  // Whatever the name turns out to be (too long, a folder, a device, a
  // FIFO, a symbolic link), its listing is shown and the question is asked
  // and answered as for any file, so that a script of answers stays in
  // step. The refusal comes only after a yes, where the erasing would start.
  if (name_on_disk(name)) {
    show_listing(console, name.text);
  } else {
    write_own_line(console, t::kNotFound);
  }
  note_name_end(console, name, rest);

  write_own_line(console, t::kQuestion);
  flush_console(console);
  const char answer = erasing_answer(console, rest);
  if (console.ended) return;
  if (!is_yes(answer)) {
    write_own_line(console, t::kCancelled);
    return;
  }
  // A name too long for the field is refused here, never cut to fit; secure
  // clearing refuses anything that is no regular file itself.
  if (!keep_name(console, name) || !secure_clear(console, name.text)) {
    write_own_line(console, t::kNotErased);
    return;
  }
  write_own_line(console, t::kNoTrace);
  if (!delete_and_unguard(name.text)) write_own_line(console, t::kNotDeleted);
}

}  // namespace tarvosen
