// Interrupt cleanup of the files a run owns: the guarded names. The handler
// may run at any moment, so it only touches names copied beforehand into
// static buffers; the handlers themselves are in interrupt_cleanup_posix.cc
// and interrupt_cleanup_windows.cc.
#include "platform/interrupt_cleanup.h"

#include <cstring>

#include "platform/file_system.h"
#include "platform/interrupt_cleanup_os.h"

namespace tarvosen {

namespace interrupt_os {

char guarded[kSlotCount][kNameCapacity];
FileIdentity guarded_identity[kSlotCount];
char zero_block[kZeroBlockSize];
volatile std::sig_atomic_t guard_active = 0;

bool clean_up_guarded_files() {
  if (!guard_active) return false;
  guard_active = 0;
  for (std::size_t i = 0; i < kSlotCount; ++i) {
    clear_and_delete(guarded[i], guarded_identity[i]);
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

// Where the handlers stand follows the slots: installed while any is used.
void follow_slots() {
  guard_active = any_guarded() ? 1 : 0;
  if (guard_active) {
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

bool guard_file(const std::string& name) {
  if (name.empty() || name.size() >= kNameCapacity ||
      name.find('\0') != std::string::npos) {
    return false;
  }
  // Taken before the hold: the file was just made by this run.
  const FileIdentity identity = entry_identity(name.c_str());
  const InterruptHold hold;
  std::memset(zero_block, '0', sizeof zero_block);
  bool placed = false;
  for (std::size_t i = 0; i < kSlotCount; ++i) {
    char* const slot = guarded[i];
    if (slot[0] == '\0' || std::strcmp(slot, name.c_str()) == 0) {
      std::memcpy(slot, name.c_str(), name.size() + 1);
      guarded_identity[i] = identity;
      placed = true;
      break;
    }
  }
  follow_slots();
  return placed;
}

void unguard_file(const std::string& name) {
  const InterruptHold hold;
  for (auto& slot : guarded) {
    if (std::strcmp(slot, name.c_str()) == 0) slot[0] = '\0';
  }
  follow_slots();
}

bool delete_guarded_file(const std::string& name) {
  const InterruptHold hold;
  unguard_file(name);
  return current_file_system().remove(name);
}

void unguard_all_files() {
  const InterruptHold hold;
  for (auto& slot : guarded) slot[0] = '\0';
  follow_slots();
}

}  // namespace tarvosen
