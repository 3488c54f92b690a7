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

namespace tarvosen {

// How the exit status of a batch run is told: by the direction that ran
// (3 decoding, 4 encoding, 2 another letter), or, in a strict run, by how
// it ended (strict_exit_status).
enum class BatchStatus { by_direction, strict };

// The exit status of a strict batch run: 0 the run did everything, 1 it was
// refused before stage 1 and touched nothing, 2 it ran and failed (the
// destination as it was).
int strict_exit_status(RunEnd end);

// Parameters (parameter 1 at index 0, five to twenty: the start-up
// dispatch comes here with five or more and ignores those after the
// twentieth) with the record already selected in active. Refuses texts that
// do not fit, else runs the direction's run with the input of the
// parameters (a strict run also refuses a confirmation file that is not
// there). Returns the exit code: 3, 4 or 2, or in a strict run 0, 1 or 2.
int batch_mode(Console& console, const ActiveKey& active,
               const std::vector<std::string>& parameters,
               const WorkFiles& work,
               BatchStatus status = BatchStatus::by_direction);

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

}  // namespace tarvosen
