// Names read as words (book names, print file names, the names of a run, the
// confirmation file, the file to erase) and the fields that hold them. Every
// prompt that takes a name follows one rule: the name is kept whole up to
// the longest name the system takes and only whole names are looked up on
// disk; a name longer than a name field goes through the prompt's questions
// as any other and is refused where it would be kept.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/console_texts.h"
#include "console/readers.h"

namespace tarvosen {

// File names are held in fields of 304 bytes: at most 303 characters. The
// characters are counted as the console holds them: on translated input a
// character Windows-1252 lacks is one, whatever the bytes it is held in.
inline constexpr std::size_t kFileNameLength = 303;

// A name typed at a prompt. A name longer than the system takes is kept as
// its beginning only: it can be no file, and is never looked up.
struct TypedName {
  std::string text;        // the whole name, or the beginning of a longer one
  std::size_t length = 0;  // characters typed
  bool whole = true;       // false: longer than the system takes
};

// One word as read_word reads it, as a name.
TypedName read_typed_name(Console& console);
// A name given whole (from the command line, held as console text).
TypedName given_name(const Console& console, const std::string& name);

enum class NameFit { fits, too_long_for_field, too_long_for_system };
NameFit name_fit(const TypedName& name);
// May the name be tested, opened or created? Only a whole name that is not
// empty; any other counts as missing.
bool name_on_disk(const TypedName& name);
// The name as the dialogue's texts show it: whole, or for a name longer
// than the system takes its beginning and "...", its control characters
// escaped (console/visible_text.h).
std::string shown_name(const Console& console, const TypedName& name);

// Where a name would be kept: true when it fits a name field. Otherwise the
// refusal is written on a line of its own (field_refusal for a name too
// long for a field; for one longer than the system takes a line that names
// it by its beginning and its length) and false is returned.
bool keep_name(Console& console, const TypedName& name,
               std::string_view field_refusal = console_texts::kNameTooLong);

// A question whose yes erases the named file, where what follows the name
// on its line stays pending, takes that rest as its answer only when it is
// one: a single word of at most three characters (s, si, no). Anything else
// is a name that went on past a blank: it is dropped, and before the
// question a line names the file the question is about and says that a
// name ends at its first blank; the question then reads the next line.
// The rest is taken right after the name (take_rest_of_line), the line is
// written before the question (note_name_end), and the answer comes from
// erasing_answer.
void note_name_end(Console& console, const TypedName& name,
                   const RestOfLine& rest);
char erasing_answer(Console& console, const RestOfLine& rest);

}  // namespace tarvosen
