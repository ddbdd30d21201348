/*
 * Runs one registered cleanup when a termination signal arrives, then lets that signal take its
 * default action. It also empties a folder with direct system calls and a stack buffer, with no
 * heap allocation, so that a cleanup can do so inside the handler. EndSignalsHeld keeps the same
 * signals blocked in the calling thread while it lives.
 */
#include "platform/signal_end.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstddef>
#include <cstring>

namespace glemu {
namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGHUP, SIGINT};
std::atomic<void (*)()> end_cleanup{nullptr};

void OnEndSignal(int signal) {
  // The exchange hands the cleanup to one caller only: a second signal, even on another thread,
  // finds null.
  if (void (*cleanup)() = end_cleanup.exchange(nullptr); cleanup != nullptr) {
    cleanup();
  }
  struct sigaction fallback {};
  // The signal is blocked while its handler runs, so the raised one stays pending and takes effect
  // on return.
  fallback.sa_handler = SIG_DFL;
  ::sigaction(signal, &fallback, nullptr);
  ::raise(signal);
}

// The entry records getdents64 fills in: inode, offset, record length, type, name.
struct DirentRecord {
  std::uint64_t inode;
  std::int64_t offset;
  unsigned short length;
  unsigned char type;
  char name[1];
};

// Unlinks folder_fd's entries; folders among them are emptied first when depth allows, then
// removed.
void RemoveEntries(int folder_fd, int depth) {
  alignas(8) char buffer[4096];
  // Each pass reads from the start again: removing entries moves the others.
  for (int pass = 0; pass < 64; ++pass) {
    if (::lseek(folder_fd, 0, SEEK_SET) != 0) {
      return;
    }
    bool removed = false;
    for (;;) {
      const long got = ::syscall(SYS_getdents64, folder_fd, buffer, sizeof buffer);
      if (got <= 0) {
        break;
      }
      for (long at = 0; at < got;) {
        const auto* entry = reinterpret_cast<const DirentRecord*>(buffer + at);
        // Advanced before the continue below, so that "." and ".." cannot stall the loop.
        at += entry->length;
        const char* name = buffer + (at - entry->length) + offsetof(DirentRecord, name);
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
          continue;
        }
        if (entry->type == DT_DIR) {
          if (depth > 0) {
            const int inner =
                ::openat(folder_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (inner >= 0) {
              RemoveEntries(inner, depth - 1);
              ::close(inner);
            }
          }
          // The call stands left of ||, so it runs even when removed is already true.
          removed = ::unlinkat(folder_fd, name, AT_REMOVEDIR) == 0 || removed;
        } else {
          removed = ::unlinkat(folder_fd, name, 0) == 0 || removed;
        }
      }
    }
    if (!removed) {
      return;
    }
  }
}

}  // namespace

void CleanUpOnEndSignals(void (*cleanup)()) {
  end_cleanup.store(cleanup);
  struct sigaction action {};
  action.sa_handler = OnEndSignal;
  sigemptyset(&action.sa_mask);
  for (const int signal : kEndSignals) {
    sigaddset(&action.sa_mask, signal);
  }
  for (const int signal : kEndSignals) {
    ::sigaction(signal, &action, nullptr);
  }
}

EndSignalsHeld::EndSignalsHeld() {
  sigset_t held;
  sigemptyset(&held);
  for (const int signal : kEndSignals) {
    sigaddset(&held, signal);
  }
  ::pthread_sigmask(SIG_BLOCK, &held, &before_);
}

// Restoring the saved mask lets holds nest: an inner one leaves the signals blocked for the outer.
EndSignalsHeld::~EndSignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &before_, nullptr); }

// Depth 1 empties the folders directly inside; deeper ones go only if already empty.
void RemoveFolderEntriesNow(int folder_fd) { RemoveEntries(folder_fd, 1); }

}  // namespace glemu
