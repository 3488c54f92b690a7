// The object of one encoding or decoding run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "keybook/master_key.h"
#include "platform/clock.h"

struct CipherJob {
  ActiveKey active_key;        // key copy; its book part stays empty
  std::string source_name;     // as shown in messages
  std::optional<std::string> source_path;       // as opened; absent = none
  std::string destination_name;
  std::optional<std::string> destination_path;
  std::uint64_t input_size = 0;  // 64-bit: exact for files of any size
  ClockFunction clock = clock_seconds;  // the fattening stage's clock
};

// Empties the book part of active_key (book_name, record_number).
void reset_key_part(CipherJob& job);
// Copies the fields of the selected key into the job.
void load_key(CipherJob& job, const ActiveKey& active);
// Batch form: resets the key part and takes both names as given.
void set_names(CipherJob& job, const std::string& source,
               const std::string& destination);
// Both paths present?
bool names_chosen(const CipherJob& job);
