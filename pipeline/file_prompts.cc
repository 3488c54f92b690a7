// Source and destination prompts of the interactive runs: the source must
// exist and be writable, an existing destination is used only when the user
// agrees, a missing destination is created empty at once, and the key book
// as destination is marked for the stage that writes it to refuse. A name that
// does not fit the 304-byte name field is refused, never cut.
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

namespace tarvosen {

namespace t = pipeline_texts;

namespace {

struct PromptWording {
  std::string_view source_prompt;
  std::string_view source_accepted;
  std::string_view destination_prompt;
};

// One typed name: the word, then the rest of its line is thrown away.
// Empty at end of input.
std::string read_name(Console& console) {
  std::string name = read_word(console);
  discard_line(console);
  if (console.ended) return {};
  return name;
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
  std::string source = read_name(console);
  if (source.empty() || !name_fits(console, source, t::kNameTooLong)) return;
  if (!accept_source(console, source, SourceCheck::writable)) return;
  write_line_break(console);
  write_text(console, words.source_accepted);
  write_visible(console, source);
  write_line_break(console);
  job.source_name = source;
  job.source_path = job.source_name;

  write_text(console, words.destination_prompt);
  flush_console(console);
  std::string destination = read_name(console);
  if (destination.empty() ||
      !name_fits(console, destination, t::kNameTooLong)) {
    return;
  }
  bool writable = true;
  if (exists_writable(destination)) {
    write_line_break(console);
    write_text(console, t::kDestinationExistsLead);
    write_visible(console, destination);
    write_text(console, t::kDestinationExistsTail);
    flush_console(console);
    char answer = read_answer(console);
    if (answer != 's' && answer != 'S') {
      write_line_break(console);
      write_text(console, t::kNoDestination);
      write_line_break(console);
      return;
    }
  } else {
    // A new destination is created empty at once. A name that cannot be
    // created or written (a read-only file, a folder, a name in a missing
    // or read-only folder) is still accepted, with a warning: the stage
    // that writes the destination reports that it cannot open it, and the
    // confirmation question of the run is asked as for any destination.
    writable = touch_file(destination);
  }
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
  // The key book is accepted here as any destination (its overwrite
  // question asked when it exists), so the run asks all its questions; the
  // stage that writes the destination refuses it.
  mark_refused_destination(job, key_book, std::nullopt);
}

}  // namespace

void ask_names_for_encoding(Console& console, CipherJob& job,
                            const std::string& key_book) {
  ask_names(console, job,
            {t::kEncodingSourcePrompt, t::kEncodingSourceAccepted,
             t::kEncodingDestinationPrompt},
            key_book);
}

void ask_names_for_decoding(Console& console, CipherJob& job,
                            const std::string& key_book) {
  ask_names(console, job,
            {t::kDecodingSourcePrompt, t::kDecodingSourceAccepted,
             t::kDecodingDestinationPrompt},
            key_book);
}

}  // namespace tarvosen
