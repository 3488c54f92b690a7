// The encoding and decoding runs in their interactive and batch forms, the
// batch mode that chooses between them, and the name prompts.
#pragma once

#include <string>
#include <vector>

#include "console/console.h"
#include "keybook/master_key.h"
#include "pipeline/cipher_job.h"
#include "pipeline/work_files.h"

// Interactive forms: from the main menu; the names come from the prompts.
void encoding_run(Console& console, const ActiveKey& active,
                  const WorkFiles& work);
void decoding_run(Console& console, const ActiveKey& active,
                  const WorkFiles& work);

// Batch mode: parameters (parameter 1 at index 0, at least five) with the
// record already selected in active. Returns the exit code: 3, 4 or 2.
int batch_mode(Console& console, const ActiveKey& active,
               const std::vector<std::string>& parameters,
               const WorkFiles& work);

// Source and destination prompts: fill the four name fields of the job.
void ask_names_for_encoding(Console& console, CipherJob& job);
void ask_names_for_decoding(Console& console, CipherJob& job);
