// The job a stage works on: the copy of the selected key, the source and
// destination names with the paths that are opened, and the input size.
// The runs fill it (pipeline/cipher_job.h); the stages only read and
// measure it.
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
