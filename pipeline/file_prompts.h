// The source and destination prompts of the interactive runs.
#pragma once

#include <string>

#include "console/console.h"
#include "pipeline/cipher_job.h"

namespace tarvosen {

// Fill the four name fields of the job; a refused name leaves its path
// absent. key_book is the open key book's name: as destination it is
// accepted and marked refused in the job, so the stage that writes the
// destination never opens it.
void ask_names_for_encoding(Console& console, CipherJob& job,
                            const std::string& key_book);
void ask_names_for_decoding(Console& console, CipherJob& job,
                            const std::string& key_book);

}  // namespace tarvosen
