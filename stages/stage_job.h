// The job a stage works on: the copy of the selected key, the source and
// destination names with the paths that are opened, and the input size.
// The runs fill it (pipeline/cipher_job.h); the stages only read and
// measure it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "keybook/master_key.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/files_replacement.h"
#include "stages/run_outcome.h"

namespace tarvosen {

// Size of the stream buffers every stage reads and writes through.
inline constexpr std::size_t kStageBufferSize = std::size_t{1} << 20;

// The source as the run first opened it: one that is cut, grows or is
// written again before the run ends makes the run fail.
struct SourceStamp {
  bool taken = false;
  std::int64_t size = 0;
  std::time_t modified = 0;
  std::int64_t modified_nanoseconds = 0;
};

// A file the run made for itself (a work file), as it was made. Held: the
// run keeps the stream it made the file with open, and every stage reads
// and rewrites the file through it, never by its name, so a name swapped
// meanwhile leads nowhere. Not held: a stage opens it again only by this
// name, never through a link, and only while the name still stands for
// this file.
struct OwnFile {
  std::string name;
  FileIdentity identity;
  // The stream the run holds it by (owned by the run, which closes it
  // before the name is deleted); null when the file is opened by name.
  std::FILE* held = nullptr;
  // Bytes it holds, as the run's own writes through held left it; -1 when
  // not known (asked then).
  std::int64_t size = -1;
};

struct CipherJob {
  ActiveKey active_key;     // key copy; its book part stays empty
  std::string source_name;  // as shown in messages
  std::optional<std::string> source_path;  // as opened; absent = none
  std::string destination_name;
  std::optional<std::string> destination_path;
  std::uint64_t input_size = 0;         // 64-bit: exact for files of any size
  ClockFunction clock = clock_seconds;  // the fattening stage's clock
  // How the run went so far: once it is not whole (a file that did not
  // open, lost bytes, a short read, a write or copy error, a changed
  // source) the destination is never replaced, and the run says so at its
  // end. Its refusal: a destination the run must never write (the key
  // book, the confirmation file), never opened.
  RunOutcome outcome;
  SourceStamp source_stamp;
  // Set by the run before its stages: the destination is the source itself
  // (encoding in place), so the file it replaces holds the plain text, which
  // is overwritten once the replacement has taken its name.
  bool clears_replaced = false;
  // The work files of the run, as it claimed them. One the run holds open
  // is read and written through its stream only; for one it does not, a
  // stage file of its name that is a link or another file is a failure of
  // the stage, and nothing is read or written through it.
  std::vector<OwnFile> own_files;
  // The most a stage's stream buffers hold; tests make it small so that
  // small files cross buffer boundaries.
  std::size_t buffer_size = kStageBufferSize;
};

}  // namespace tarvosen
