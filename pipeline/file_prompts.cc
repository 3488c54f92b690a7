// Source and destination prompts of the interactive runs: the source must
// exist and be writable, an existing destination is used only when the user
// agrees, a missing destination is created empty at once, and the key book
// as destination is marked for the stage that writes it to refuse. A name that does not fit the 304-byte
// name field is refused, never cut.
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/name_fields.h"
#include "console/readers.h"
#include "keybook/master_key.h"
#include "pipeline/cipher_job.h"
#include "pipeline/file_prompts.h"
#include "pipeline/pipeline_texts.h"
#include "pipeline/run_start.h"
#include "platform/files.h"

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

// The key book named as destination: never written, so the run does not
// put its ciphertext over the keys.
bool is_key_book(const std::string& destination, const std::string& key_book) {
  return !key_book.empty() && same_file(destination, key_book);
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
  if (source.empty() || !name_fits(console, source, kNameTooLong)) return;
  if (!exists_writable(source)) {
    write_line_break(console);
    write_text(console, kSourceMissingLead);
    write_text(console, source);
    write_text(console, kSourceMissingTail);
    write_line_break(console);
    write_text(console, kSourceNotOpened);
    write_line_break(console);
    return;
  }
  write_line_break(console);
  write_text(console, words.source_accepted);
  write_text(console, source);
  write_line_break(console);
  job.source_name = source;
  job.source_path = job.source_name;

  write_text(console, words.destination_prompt);
  flush_console(console);
  std::string destination = read_name(console);
  if (destination.empty() ||
      !name_fits(console, destination, kNameTooLong)) {
    return;
  }
  bool writable = true;
  if (exists_writable(destination)) {
    write_line_break(console);
    write_text(console, kDestinationExistsLead);
    write_text(console, destination);
    write_text(console, kDestinationExistsTail);
    flush_console(console);
    char answer = read_answer(console);
    if (answer != 's' && answer != 'S') {
      write_line_break(console);
      write_text(console, kNoDestination);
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
  write_text(console, kDestinationAccepted);
  write_text(console, destination);
  write_line_break(console);
  if (!writable) {
    write_text(console, kDestinationNotWritableLead);
    write_text(console, destination);
    write_text(console, kDestinationNotWritableTail);
    write_line_break(console);
  }
  job.destination_name = destination;
  job.destination_path = job.destination_name;
  // The key book is accepted here as any destination (its overwrite
  // question asked when it exists), so the run asks all its questions; the
  // stage that writes the destination refuses it.
  if (is_key_book(destination, key_book)) {
    job.destination_refusal = kDestinationIsKeyBook;
  }
}

}  // namespace

void ask_names_for_encoding(Console& console, CipherJob& job,
                            const std::string& key_book) {
  ask_names(console, job,
            {kEncodingSourcePrompt, kEncodingSourceAccepted,
             kEncodingDestinationPrompt},
            key_book);
}

void ask_names_for_decoding(Console& console, CipherJob& job,
                            const std::string& key_book) {
  ask_names(console, job,
            {kDecodingSourcePrompt, kDecodingSourceAccepted,
             kDecodingDestinationPrompt},
            key_book);
}
