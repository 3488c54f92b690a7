// What the interrupt cleanup needs from the operating system
// (interrupt_cleanup_posix.cc, interrupt_cleanup_windows.cc), and the state
// it shares with the handlers there.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdio>
#include <string>

#include "platform/file_system.h"

namespace tarvosen {

namespace interrupt_os {

inline constexpr std::size_t kNameCapacity = 4096;
inline constexpr std::size_t kZeroBlockSize = 64 * 1024;
// Two work files, a work file left behind by a failed clearing, the
// destination's temporary file, and room to spare.
inline constexpr std::size_t kSlotCount = 8;

// A slot is in use while its name is not empty; the handler reads only the
// slots, and they change only while interrupts are held.
extern char guarded[kSlotCount][kNameCapacity];
// The file each slot's name stood for when it was guarded: the handler
// touches a name only while it is still that file (not known: never).
extern FileIdentity guarded_identity[kSlotCount];
// The stream the program holds the slot's file open by (null: none), and
// its descriptor where the system's calls can use it (-1: none): the
// cleanup clears the file through it, whatever its name stands for. The
// descriptor is let go of by one store, with no hold: the handler then
// goes by the name.
extern std::FILE* guarded_stream[kSlotCount];
extern volatile std::sig_atomic_t guarded_descriptor[kSlotCount];
// kZeroBlockSize bytes of '0': what a cleaned-up file is overwritten with.
extern char zero_block[kZeroBlockSize];
// Set while any slot is in use and the handlers have not acted yet.
extern volatile std::sig_atomic_t guard_active;
// Set from begin_finishing to end_finishing: an interrupt is only noted, in
// noted (the first one: a signal number, on Windows the event plus one).
extern volatile std::sig_atomic_t finishing;
extern volatile std::sig_atomic_t noted;

// From the handler: when the guard is active, ends it and cleans up every
// guarded file (clear_and_delete). False when it was not active.
[[nodiscard]] bool clean_up_guarded_files();

// Overwrites the regular file of that name with '0', makes that reach the
// device, cuts it to one byte and deletes it, when it is still the file of
// that identity; nothing for anything else (another file swapped in under
// the name, a link, a folder). With a descriptor (not -1) the program
// holds the file open by, the file of that identity is cleared through it
// whatever the name stands for, and the name then deleted only while it
// stands for that file. Only calls that are safe inside a signal handler.
void clear_and_delete(const char* name, const FileIdentity& identity,
                      int descriptor);
// The descriptor of a stream the program holds a file open by, for the
// cleanup to clear it through (-1 where the cleanup goes by name).
int descriptor_of(std::FILE* held);
// Installs and removes the interrupt handlers; each may be called again.
void install_handlers();
void remove_handlers();
// Ends the process at once as that interrupt (noted as by the handlers).
[[noreturn]] void end_process_as(int noted);
// While interrupts are held: every ending interrupt that arrived meanwhile
// and waits for the hold to end is taken, so that none acts once it ends;
// the first one's number (as the handlers note it), else 0.
int take_waiting_interrupts();
// Keeps interrupts from acting between lock_slots and unlock_slots.
void lock_slots();
void unlock_slots();

}  // namespace interrupt_os

}  // namespace tarvosen
