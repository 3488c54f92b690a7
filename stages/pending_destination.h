// The run's destination as the last stage leaves it: written whole under a
// temporary name beside it, waiting for the run to put it in place. The run
// commits it in its own body once it knows how it went; a destination not
// committed is given up when its scope ends, and the earlier file stays.
#pragma once

#include <optional>
#include <string>

#include "console/console.h"
#include "platform/files_replacement.h"
#include "stages/run_outcome.h"
#include "stages/stage_job.h"

namespace tarvosen {

// What the file system tells of the named file now, links followed.
SourceStamp stamp_of(const std::string& name);
// Does the source still have the size and time of stamp? True when it was
// never stamped or there is none.
bool source_unchanged(const std::optional<std::string>& path,
                      const SourceStamp& stamp);
// Notes in outcome that the run's source (named source) changed: the
// failure, and its words as the trouble.
void note_source_changed(RunOutcome& outcome, const std::string& source);

struct PendingDestination {
  PendingDestination() = default;
  PendingDestination(PendingDestination&& other) noexcept;
  PendingDestination& operator=(PendingDestination&& other) noexcept;
  ~PendingDestination();

  // The open replacement (no file: nothing is pending), with clear_replaced
  // set as the run asked.
  Replacement replacement;
  std::string name;  // the destination as the stage opened it
  // A plain copy made it: a failure to put it in place is the copy's
  // failure and says so.
  bool plain_copy = false;
  // The run's source as it first opened it: a source that changed since
  // keeps the destination from being replaced.
  std::optional<std::string> source_path;
  SourceStamp source_stamp;
};

bool is_pending(const PendingDestination& pending);

// Puts the pending destination in place when the run is whole and its source
// unchanged; else gives it up. A change of the source, or a replacement that
// could not be put in place, is noted in outcome, with the note it had to
// tell.
void commit_destination(Console& console, RunOutcome& outcome,
                        PendingDestination pending);

}  // namespace tarvosen
