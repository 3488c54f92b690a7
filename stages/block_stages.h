// The fattening stage (11), the disorder stage (12) and the column-block
// stages (13 .. 22), in both directions. Each reads one work file and writes
// the other, and returns 1 in every case.
#pragma once

#include <string>

#include "console/console.h"
#include "stages/stage_job.h"

int encode_stage_11(Console& console, CipherJob& job, const std::string& first,
                    const std::string& second);
int decode_stage_11(Console& console, CipherJob& job, const std::string& first,
                    const std::string& second);
int encode_stage_12(Console& console, CipherJob& job, const std::string& first,
                    const std::string& second);
int decode_stage_12(Console& console, CipherJob& job, const std::string& first,
                    const std::string& second);
// stage: 13 .. 22.
int encode_column_block_stage(Console& console, CipherJob& job, int stage,
                              const std::string& first,
                              const std::string& second);
int decode_column_block_stage(Console& console, CipherJob& job, int stage,
                              const std::string& first,
                              const std::string& second);
