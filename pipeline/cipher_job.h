// Filling the job of one encoding or decoding run (the job itself is the
// stages' own record, stages/stage_job.h).
#pragma once

#include <string>

#include "keybook/master_key.h"
#include "stages/stage_job.h"

namespace tarvosen {

// Empties the book part of active_key (book_name, record_number).
void reset_key_part(CipherJob& job);
// Copies the fields of the selected key into the job.
void load_key(CipherJob& job, const ActiveKey& active);
// Batch form: resets the key part and takes both names as given.
void set_names(CipherJob& job, const std::string& source,
               const std::string& destination);
// Both paths present?
bool names_chosen(const CipherJob& job);

}  // namespace tarvosen
