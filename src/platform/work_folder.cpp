/*
 * Holds one process-wide folder open through a descriptor that has passed ownership and mode
 * checks and carries an exclusive lock. OpenWorkFolder is the way in: OpenLocked has OpenPrivate
 * open and check the path, Lock wait for the folder, and SameFile confirm that the path still
 * leads to what was locked. The path, descriptor, generation and wait time are shared by these
 * functions, and RemoveWorkFolder ends the hold. EnsurePrivateFolder and IsPrivateFolder run the
 * same check on other folders, with no lock and no change to that shared state.
 */
#include "platform/work_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/env.h"
#include "platform/path.h"

namespace glemu {
namespace {

std::string work_folder_path;
int work_folder_fd = -1;
std::uint64_t work_folder_generation = 0;
std::chrono::milliseconds lock_wait{30'000};
constexpr std::chrono::milliseconds kLockPoll{20};
// A holder ending removes the folder under a waiter's lock: the waiter opens the new one, a few
// times at most.
constexpr int kLockAttempts = 8;

void CloseDescriptor() {
  if (work_folder_fd >= 0) {
    ::close(work_folder_fd);
    work_folder_fd = -1;
  }
}

// Opens path as a private folder: the check is made on the descriptor, so what is checked is
// what is used. -1 with reason on failure.
int OpenPrivate(const std::string& path, bool create, std::string& reason) {
  // A folder that exists already is no failure here: it goes through the same checks below as a
  // new one.
  if (create && ::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    reason = std::string("cannot be created: ") + std::strerror(errno);
    return -1;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    // Saved at once, because the lstat below may overwrite errno before the message is made.
    const int error = errno;
    struct stat st {};
    if (error == ELOOP || error == ENOTDIR) {
      reason = ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) ? "is a symbolic link"
                                                                      : "is not a directory";
    } else {
      reason = std::string("cannot be opened: ") + std::strerror(error);
    }
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    reason = std::string("cannot be examined: ") + std::strerror(errno);
  } else if (!S_ISDIR(st.st_mode)) {
    reason = "is not a directory";
  } else if (st.st_uid != ::geteuid()) {
    reason = "is owned by another user";
  } else if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    reason = "is writable by other users";
  } else {
    reason.clear();
    return fd;
  }
  ::close(fd);
  return -1;
}

// Compares device and inode, so a folder removed and made again under the same name counts as
// another one. lstat keeps a link at the path from passing for its target.
bool SameFile(int fd, const std::string& path) {
  struct stat held {};
  struct stat named {};
  return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// Takes fd's exclusive lock, waiting for another holder up to lock_wait.
bool Lock(int fd) {
  const auto until = std::chrono::steady_clock::now() + lock_wait;
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      return true;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) {
      return false;
    }
    // Tested after the attempt, so a wait of 0 still tries the lock once.
    if (std::chrono::steady_clock::now() >= until) {
      return false;
    }
    std::this_thread::sleep_for(kLockPoll);
  }
}

// The checked folder at path, locked; -1 with reason on failure.
int OpenLocked(const std::string& path, bool create, std::string& reason) {
  for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
    const int fd = OpenPrivate(path, create, reason);
    if (fd < 0) {
      return -1;
    }
    if (!Lock(fd)) {
      ::close(fd);
      reason = "is in use by another Glemu program";
      return -1;
    }
    // The lock belongs to the opened folder, not to its name: after a wait it may be held on a
    // folder that is no longer at the path, which would exclude nobody.
    if (SameFile(fd, path)) {
      return fd;
    }
    // The holder removed it on its way out.
    ::close(fd);
    if (!create) {
      reason = "cannot be opened: it was removed";
      return -1;
    }
  }
  reason = "is in use by another Glemu program";
  return -1;
}

}  // namespace

std::chrono::milliseconds WorkFolderLockWait() { return lock_wait; }
void SetWorkFolderLockWait(std::chrono::milliseconds wait) { lock_wait = wait; }

const std::string& WorkFolderPath() { return work_folder_path; }

void SetWorkFolderPath(std::string path) {
  std::string reason;
  OpenWorkFolder(std::move(path), false, reason);
}

std::string DeriveWorkFolderPath() {
  // A relative temp folder would make every image source relative to the page's own folder.
  std::string temp = MakeAbsolute(TempFolder());
  while (temp.size() > 1 && temp.back() == '/') {
    temp.pop_back();
  }
  // The loop above leaves "/" whole, and appending to it would give "//_Glemu".
  if (temp == "/") {
    return "/_Glemu";
  }
  return temp + "/_Glemu";
}

bool OpenWorkFolder(std::string path, bool create, std::string& reason) {
  if (work_folder_fd >= 0 && path == work_folder_path && SameFile(work_folder_fd, path)) {
    reason.clear();
    return true;
  }
  // Closed before the new open: flock treats two separate opens of one folder as rivals even
  // within a process, so a descriptor still held could make Lock wait for itself.
  CloseDescriptor();
  work_folder_path = std::move(path);
  if (work_folder_path.empty()) {
    reason = "is not set";
    return false;
  }
  work_folder_fd = OpenLocked(work_folder_path, create, reason);
  // Raised after a failed open too, as the former descriptor is gone by then.
  ++work_folder_generation;
  return work_folder_fd >= 0;
}

int WorkFolderDescriptor() { return work_folder_fd; }

std::uint64_t WorkFolderGeneration() { return work_folder_generation; }

std::string_view NameInWorkFolder(std::string_view path) {
  const std::string& folder = work_folder_path;
  // The length test comes first, so that the index below stays within path. With the folder
  // "/tmp/_Glemu", "/tmp/_Glemu/a" gives "a", while "/tmp/_Glemu2/a" fails on the character at 11
  // and "/tmp/_Glemu/a/b" on its second '/'.
  if (folder.empty() || path.size() <= folder.size() + 1 || !path.starts_with(folder) ||
      path[folder.size()] != '/') {
    return {};
  }
  const std::string_view name = path.substr(folder.size() + 1);
  return name.find('/') == std::string_view::npos ? name : std::string_view{};
}

void RemoveWorkFolder() {
  // Removal comes before the close, while the lock is still held; a waiter that then gets the lock
  // finds by SameFile that its folder is gone. rmdir leaves a folder that still has entries, and
  // the descriptor is closed all the same.
  if (work_folder_fd >= 0 && SameFile(work_folder_fd, work_folder_path)) {
    ::rmdir(work_folder_path.c_str());
  }
  CloseDescriptor();
}

bool EnsurePrivateFolder(const std::string& path, std::string& reason) {
  const int fd = OpenPrivate(path, true, reason);
  if (fd >= 0) {
    ::close(fd);
  }
  return fd >= 0;
}

bool IsPrivateFolder(const std::string& path, std::string& reason) {
  const int fd = OpenPrivate(path, false, reason);
  if (fd >= 0) {
    ::close(fd);
  }
  return fd >= 0;
}

}  // namespace glemu
