// The rule for names typed at the prompts.
#include "console/name_fields.h"

#include <string>

#include "console/visible_text.h"
#include "platform/files.h"

namespace tarvosen {

namespace {

namespace t = console_texts;

// How much of a name longer than the system takes is shown.
constexpr std::size_t kShownBeginning = 40;

}  // namespace

TypedName read_typed_name(Console& console) {
  CountedWord word = read_counted_word(console);
  TypedName name;
  name.whole = word.length <= longest_file_name();
  name.text = std::move(word.text);
  name.length = word.length;
  return name;
}

TypedName given_name(const Console& console, const std::string& name) {
  const std::size_t length = character_count(console, name);
  return TypedName{name, length, length <= longest_file_name()};
}

NameFit name_fit(const TypedName& name) {
  if (!name.whole) return NameFit::too_long_for_system;
  return name.length <= kFileNameLength ? NameFit::fits
                                        : NameFit::too_long_for_field;
}

bool name_on_disk(const TypedName& name) {
  return name.whole && !name.text.empty();
}

std::string shown_name(const Console& console, const TypedName& name) {
  if (name.whole) return visible_text(console, name.text);
  return visible_text(console,
                      first_characters(console, name.text, kShownBeginning)) +
         std::string(t::kNameCut);
}

bool keep_name(Console& console, const TypedName& name,
               std::string_view field_refusal) {
  switch (name_fit(name)) {
    case NameFit::fits:
      return true;
    case NameFit::too_long_for_field:
      write_own_line(console, field_refusal);
      return false;
    case NameFit::too_long_for_system:
      break;
  }
  std::string line(t::kSystemNameLead);
  line += shown_name(console, name);
  line += t::kSystemNameLength;
  line += std::to_string(name.length);
  line += t::kSystemNameLimit;
  line += std::to_string(longest_file_name());
  line += t::kSystemNameTail;
  write_own_line(console, line);
  return false;
}

void note_name_end(Console& console, const TypedName& name,
                   const RestOfLine& rest) {
  if (rest.kind != LineRest::more) return;
  std::string line(t::kNameEndsLead);
  line += shown_name(console, name);
  line += t::kNameEndsTail;
  write_own_line(console, line);
}

char erasing_answer(Console& console, const RestOfLine& rest) {
  if (rest.kind == LineRest::short_word) return rest.answer;
  return read_answer(console);
}

}  // namespace tarvosen
