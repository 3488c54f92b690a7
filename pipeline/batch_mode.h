// Batch mode: one encoding or decoding run from the command-line
// parameters, and the pieces it is made of.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "keybook/master_key.h"
#include "pipeline/cipher_job.h"
#include "pipeline/run_start.h"
#include "pipeline/work_files.h"

// Parameters (parameter 1 at index 0, at least five: the start-up dispatch
// comes here with five or more) with the record already selected in
// active. Returns the exit code: 3, 4 or 2.
int batch_mode(Console& console, const ActiveKey& active,
               const std::vector<std::string>& parameters,
               const WorkFiles& work);

// Parameter number (1 .. 20) is present and is not exactly the text "0".
bool parameter_given(const std::vector<std::string>& parameters, int number);
// The run input of parameters 4 to 20 (at least five parameters): the
// names, the stage texts and the confirmation file.
RunInput batch_run_input(const std::vector<std::string>& parameters);
// Refuses, with a message, personalisation texts that do not fit their
// stage (empty, too long, not longer than the slot's start position) and
// source or destination names over 303 characters. True when all fit.
bool check_batch_parameters(Console& console,
                            const std::vector<std::string>& parameters);
// The batch names tested as the prompts test theirs, after the key display:
// a source that cannot be read is reported with the source prompt's words;
// a destination that is the key book or the confirmation file is refused.
// A refused name leaves its path absent, so the run writes "no procesa" and
// touches no file.
void check_batch_names(Console& console, CipherJob& job,
                       const std::string& key_book,
                       const std::optional<std::string>& confirmation);
