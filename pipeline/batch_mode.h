// Batch mode: one encoding or decoding run from the command-line
// parameters, and the pieces it is made of.
#pragma once

#include <string>
#include <vector>

#include "console/console.h"
#include "keybook/master_key.h"
#include "pipeline/cipher_job.h"
#include "pipeline/run_start.h"
#include "pipeline/work_files.h"

// Parameters (parameter 1 at index 0, five to twenty: the start-up
// dispatch comes here with five or more and ignores those after the
// twentieth) with the record already selected in active. Refuses texts that
// do not fit, else runs the direction's run with the input of the
// parameters. Returns the exit code: 3, 4 or 2.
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
