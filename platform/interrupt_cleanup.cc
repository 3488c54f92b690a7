// Interrupt cleanup of the files a run owns: the guarded names. The handler
// may run at any moment, so it only touches names copied beforehand into
// static buffers; the handlers themselves are in interrupt_cleanup_posix.cc
// and interrupt_cleanup_windows.cc.
#include "platform/interrupt_cleanup.h"

#include <cstring>

#include "platform/file_system.h"
#include "platform/files.h"
#include "platform/interrupt_cleanup_os.h"

namespace tarvosen {

namespace {

// The cleanup of one name on a file system a test put in place of the
// platform's (its files are not the system's, so the system's calls would
// not find them): through the file system's record, with the same checks.
// Not for a signal handler in general; a test's interrupt reaches it as a
// hold ends, between two steps of the program.
void clear_and_delete_in_place_file_system(const char* name,
                                           const FileIdentity& identity,
                                           std::FILE* held) {
  if (name[0] == '\0' || !identity.known) return;
  if (held != nullptr) {
    // The stream the run holds: its file, whatever the name stands for.
    if (!same_identity(file_identity(held), identity)) return;
    (void)clear_open_file(held);
  } else {
    FileHandle file(
        open_own_disk_name(name, FileOpen::regular_update, identity));
    if (file == nullptr) return;  // not a regular file, or not the run's
    // The file is deleted whether or not its clearing held: an interrupt
    // leaves no file of the run behind, and has no one to tell.
    (void)clear_open_file(file.get());
  }
  FileHandle again(open_own_disk_name(name, FileOpen::own_reading, identity));
  const bool still_own = again != nullptr;
  again.reset();
  if (still_own) current_file_system().remove(name);
}

}  // namespace

namespace interrupt_os {

char guarded[kSlotCount][kNameCapacity];
FileIdentity guarded_identity[kSlotCount];
std::FILE* guarded_stream[kSlotCount] = {};
static_assert(kSlotCount == 8, "one -1 for each slot below");
volatile std::sig_atomic_t guarded_descriptor[kSlotCount] = {-1, -1, -1, -1,
                                                             -1, -1, -1, -1};
char zero_block[kZeroBlockSize];
volatile std::sig_atomic_t guard_active = 0;
volatile std::sig_atomic_t finishing = 0;
volatile std::sig_atomic_t noted = 0;

bool clean_up_guarded_files() {
  if (!guard_active) return false;
  guard_active = 0;
  const bool own_calls = &current_file_system() == &platform_file_system();
  for (std::size_t i = 0; i < kSlotCount; ++i) {
    if (own_calls) {
      clear_and_delete(guarded[i], guarded_identity[i], guarded_descriptor[i]);
    } else {
      clear_and_delete_in_place_file_system(guarded[i], guarded_identity[i],
                                            guarded_stream[i]);
    }
  }
  return true;
}

}  // namespace interrupt_os

using namespace interrupt_os;

namespace {

int hold_depth = 0;

bool any_guarded() {
  for (const auto& slot : guarded) {
    if (slot[0] != '\0') return true;
  }
  return false;
}

// Where the handlers stand follows the slots: installed while any is used,
// and while a run finishes.
void follow_slots() {
  guard_active = any_guarded() ? 1 : 0;
  if (guard_active || finishing) {
    install_handlers();
  } else {
    remove_handlers();
  }
}

}  // namespace

InterruptHold::InterruptHold() {
  if (hold_depth++ == 0) lock_slots();
}

InterruptHold::~InterruptHold() {
  if (--hold_depth == 0) unlock_slots();
}

namespace {

// The slot's file is reached by its name alone: the descriptor goes first,
// in one store a handler sees whole.
void forget_stream(std::size_t i) {
  guarded_descriptor[i] = -1;
  guarded_stream[i] = nullptr;
}

}  // namespace

bool guard_file(const std::string& name, const FileIdentity& made,
                std::FILE* held) {
  if (name.empty() || name.size() >= kNameCapacity ||
      name.find('\0') != std::string::npos) {
    return false;
  }
  const InterruptHold hold;
  std::memset(zero_block, '0', sizeof zero_block);
  bool placed = false;
  for (std::size_t i = 0; i < kSlotCount; ++i) {
    char* const slot = guarded[i];
    if (slot[0] == '\0' || std::strcmp(slot, name.c_str()) == 0) {
      std::memcpy(slot, name.c_str(), name.size() + 1);
      guarded_identity[i] = made;
      guarded_stream[i] = held;
      guarded_descriptor[i] = held != nullptr ? descriptor_of(held) : -1;
      placed = true;
      break;
    }
  }
  follow_slots();
  return placed;
}

void release_held_stream(const std::string& name) {
  // No hold: a handler that comes meanwhile finds the descriptor, the file
  // still open, or -1, and then goes by the name.
  for (std::size_t i = 0; i < kSlotCount; ++i) {
    if (std::strcmp(guarded[i], name.c_str()) == 0) forget_stream(i);
  }
}

void unguard_file(const std::string& name) {
  const InterruptHold hold;
  for (std::size_t i = 0; i < kSlotCount; ++i) {
    if (std::strcmp(guarded[i], name.c_str()) == 0) {
      guarded[i][0] = '\0';
      forget_stream(i);
    }
  }
  follow_slots();
}

bool delete_guarded_file(const std::string& name) {
  const InterruptHold hold;
  unguard_file(name);
  return current_file_system().remove(name);
}

void unguard_all_files() {
  // No name held (only this thread changes the slots, and each change was
  // followed): nothing to change, no signal to hold off.
  if (!any_guarded()) return;
  const InterruptHold hold;
  for (std::size_t i = 0; i < kSlotCount; ++i) {
    guarded[i][0] = '\0';
    forget_stream(i);
  }
  follow_slots();
}

void begin_finishing() {
  const InterruptHold hold;
  if (!finishing) noted = 0;
  finishing = 1;
  follow_slots();
}

int end_finishing() {
  const InterruptHold hold;
  int interrupt = 0;
  if (finishing) {
    // One that arrived while this hold is in place came before the end of
    // the finishing too: noted, never acting on its own once the handlers
    // are gone.
    const int waiting = take_waiting_interrupts();
    interrupt = noted != 0 ? static_cast<int>(noted) : waiting;
  }
  finishing = 0;
  noted = 0;
  follow_slots();
  return interrupt;
}

void end_as_interrupted(int interrupt) { end_process_as(interrupt); }

}  // namespace tarvosen
