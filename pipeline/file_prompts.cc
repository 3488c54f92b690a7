// Source and destination prompts of the interactive runs: the source must
// exist and be writable, an existing destination is used only when the user
// agrees, a missing destination is created empty at once, and the key book
// as destination is marked for the stage that writes it to refuse. A name that
// does not fit the 304-byte name field is asked about as any other and
// refused where it would be kept, never cut.
#include <optional>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/name_fields.h"
#include "console/readers.h"
#include "console/visible_text.h"
#include "keybook/master_key.h"
#include "pipeline/cipher_job.h"
#include "pipeline/file_prompts.h"
#include "pipeline/pipeline_texts.h"
#include "pipeline/run_names.h"
#include "platform/files.h"
#include "stages/direction.h"

namespace tarvosen {

namespace t = pipeline_texts;

namespace {

struct PromptWording {
  Direction direction;
  std::string_view source_prompt;
  std::string_view source_accepted;
  std::string_view destination_prompt;
};

// One typed name: the word, then the rest of its line is thrown away.
// Empty at end of input.
TypedName read_name(Console& console) {
  TypedName name = read_typed_name(console);
  discard_line(console);
  if (console.ended) return {};
  return name;
}

// The destination prompt and its question. False when the destination is
// refused as the dialogue always refuses it (the overwrite question answered
// no, the input ended): the run then stops at once. Otherwise true, and the
// destination is in the job when keep still holds; keep is made false by a
// name too long for the name field, which is refused where it would be
// kept. A destination is made or accepted only while keep holds.
bool ask_destination(Console& console, CipherJob& job,
                     const PromptWording& words, bool& keep) {
  write_text(console, words.destination_prompt);
  flush_console(console);
  const TypedName typed = read_name(console);
  const std::string& destination = typed.text;
  if (destination.empty()) return false;
  const bool exists = name_on_disk(typed) && exists_writable(destination);
  if (exists) {
    write_line_break(console);
    write_text(console, t::kDestinationExistsLead);
    write_visible(console, destination);
    write_text(console, t::kDestinationExistsTail);
    flush_console(console);
    if (!is_yes(read_answer(console))) {
      write_line_break(console);
      write_text(console, t::kNoDestination);
      write_line_break(console);
      return false;
    }
  }
  if (!keep_name(console, typed, t::kNameTooLong)) keep = false;
  if (!keep) return true;
  // A new destination is created empty at once. A name that cannot be
  // created or written (a read-only file, a folder, a name in a missing or
  // read-only folder) is still accepted, with a warning: the stage that
  // writes the destination reports that it cannot open it, and the
  // confirmation question of the run is asked as for any destination.
  const bool writable = exists || touch_file(destination);
  write_line_break(console);
  write_text(console, t::kDestinationAccepted);
  write_visible(console, destination);
  write_line_break(console);
  if (!writable) {
    write_text(console, t::kDestinationNotWritableLead);
    write_visible(console, destination);
    write_text(console, t::kDestinationNotWritableTail);
    write_line_break(console);
  }
  job.destination_name = destination;
  job.destination_path = job.destination_name;
  return true;
}

void ask_names(Console& console, CipherJob& job, const PromptWording& words,
               const std::string& key_book) {
  job.source_name.clear();
  job.source_path.reset();
  job.destination_name.clear();
  job.destination_path.reset();

  write_text(console, words.source_prompt);
  flush_console(console);
  discard_line(console);  // what is left of the menu letter's line
  const TypedName typed = read_name(console);
  const std::string& source = typed.text;
  if (source.empty()) return;
  if (!name_on_disk(typed)) {
    write_source_missing(console, shown_name(console, typed));
    return;
  }
  if (!accept_source(console, source, SourceCheck::writable)) return;
  // A source there but too long for the name field is refused where it
  // would be kept; the destination and the confirmation question are still
  // asked and read, so that a script of answers stays in step, and the run
  // then writes "no procesa".
  bool keep = keep_name(console, typed, t::kNameTooLong);
  if (keep) {
    write_line_break(console);
    write_text(console, words.source_accepted);
    write_visible(console, source);
    write_line_break(console);
    job.source_name = source;
    job.source_path = job.source_name;
  }

  if (!ask_destination(console, job, words, keep)) return;
  if (!keep) {
    // The question the run would ask at stage 23, read as it would be; no
    // stage runs and no file is touched. A declining answer leaves the
    // line of the question open: "no procesa" follows on a line of its own.
    const ConfirmationChoice choice =
        ask_confirmation_file(console, words.direction);
    if (!choice.name.has_value() && !choice.name_refused) {
      write_line_break(console);
    }
    job.source_name.clear();
    job.source_path.reset();
    job.destination_name.clear();
    job.destination_path.reset();
    return;
  }
  // The key book is accepted here as any destination (its overwrite
  // question asked when it exists), so the run asks all its questions; the
  // stage that writes the destination refuses it.
  mark_refused_destination(job, key_book, std::nullopt);
}

}  // namespace

void ask_names_for_encoding(Console& console, CipherJob& job,
                            const std::string& key_book) {
  ask_names(console, job,
            {Direction::encoding, t::kEncodingSourcePrompt,
             t::kEncodingSourceAccepted, t::kEncodingDestinationPrompt},
            key_book);
}

void ask_names_for_decoding(Console& console, CipherJob& job,
                            const std::string& key_book) {
  ask_names(console, job,
            {Direction::decoding, t::kDecodingSourcePrompt,
             t::kDecodingSourceAccepted, t::kDecodingDestinationPrompt},
            key_book);
}

}  // namespace tarvosen
