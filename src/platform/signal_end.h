#pragma once
#include <csignal>
// Ends that lose nothing: what a program leaves behind is removed when SIGTERM, SIGHUP or SIGINT
// ends it, from the signal handler itself, before the signal ends the process as it would have.

namespace glemu {

// Installs handlers for SIGTERM, SIGHUP and SIGINT that call cleanup, which must be
// async-signal-safe, then end the process by the signal. A later call replaces cleanup.
void CleanUpOnEndSignals(void (*cleanup)());

// Holds SIGTERM, SIGHUP and SIGINT back for its life, so that what a handler must remove is
// known to it before such a signal is taken.
class EndSignalsHeld {
 public:
  EndSignalsHeld();
  EndSignalsHeld(const EndSignalsHeld&) = delete;
  EndSignalsHeld& operator=(const EndSignalsHeld&) = delete;
  ~EndSignalsHeld();

 private:
  sigset_t before_{};
};

// Async-signal-safe: unlinks every entry of the folder folder_fd is open on, and the entries of
// the folders in it, one level down, never following a link. Nothing is allocated.
void RemoveFolderEntriesNow(int folder_fd);

}  // namespace glemu
