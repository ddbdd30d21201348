/*
 * Holds one process-wide work folder as a path and an open descriptor, which OpenWorkFolder sets
 * together. The same privacy check serves other folders, whose descriptors are closed again at
 * once. Nothing here locks the shared pair, so calls that change it must not overlap with other
 * uses.
 */
#include "platform/work_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/env.h"
#include "platform/path.h"

namespace glemu {
namespace {

// The path stays set when opening fails and after RemoveWorkFolder, so only the descriptor tells
// whether the folder is usable.
std::string work_folder_path;
int work_folder_fd = -1;

void CloseDescriptor() {
  if (work_folder_fd >= 0) {
    ::close(work_folder_fd);
    work_folder_fd = -1;
  }
}

// Opens path as a private folder: the check is made on the descriptor, so what is checked is
// what is used. -1 with reason on failure.
int OpenPrivate(const std::string& path, bool create, std::string& reason) {
  // An existing folder is accepted here because the checks below decide whether it is fit.
  if (create && ::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    reason = std::string("cannot be created: ") + std::strerror(errno);
    return -1;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    // Saved first because lstat may overwrite errno.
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
    // Only write permission counts: mode 0755 passes, 0775 does not.
    reason = "is writable by other users";
  } else {
    reason.clear();
    return fd;
  }
  ::close(fd);
  return -1;
}

}  // namespace

const std::string& WorkFolderPath() { return work_folder_path; }

void SetWorkFolderPath(std::string path) {
  // The reason is dropped, so a caller sees failure only as a descriptor of -1.
  std::string reason;
  OpenWorkFolder(std::move(path), false, reason);
}

std::string DeriveWorkFolderPath() {
  // A relative temp folder would make every image source relative to the page's own folder.
  std::string temp = MakeAbsolute(TempFolder());
  // "/tmp//" becomes "/tmp", while a lone "/" is kept and handled below.
  while (temp.size() > 1 && temp.back() == '/') {
    temp.pop_back();
  }
  if (temp == "/") {
    return "/_Glemu";
  }
  return temp + "/_Glemu";
}

bool OpenWorkFolder(std::string path, bool create, std::string& reason) {
  CloseDescriptor();
  work_folder_path = std::move(path);
  if (work_folder_path.empty()) {
    reason = "is not set";
    return false;
  }
  work_folder_fd = OpenPrivate(work_folder_path, create, reason);
  return work_folder_fd >= 0;
}

// The descriptor stays owned here: callers must not close it, and it is valid only until the
// folder is opened anew or removed.
int WorkFolderDescriptor() { return work_folder_fd; }

std::string_view NameInWorkFolder(std::string_view path) {
  const std::string& folder = work_folder_path;
  // With the folder "/t/_Glemu", "/t/_Glemu/a" gives "a"; "/t/_GlemuX/a" fails the slash test, and
  // "/t/_Glemu/" has no name left.
  if (folder.empty() || path.size() <= folder.size() + 1 || !path.starts_with(folder) ||
      path[folder.size()] != '/') {
    return {};
  }
  const std::string_view name = path.substr(folder.size() + 1);
  return name.find('/') == std::string_view::npos ? name : std::string_view{};
}

void RemoveWorkFolder() {
  // The path may name another folder by now, so device and inode must match the held descriptor
  // before anything is removed. rmdir takes only an empty folder, so one with files left in it
  // stays.
  struct stat held {};
  struct stat named {};
  if (work_folder_fd >= 0 && ::fstat(work_folder_fd, &held) == 0 &&
      ::lstat(work_folder_path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
      held.st_ino == named.st_ino) {
    ::rmdir(work_folder_path.c_str());
  }
  CloseDescriptor();
}

// Creates the folder if needed and leaves the shared work folder untouched. The answer describes
// the moment of the call, as no descriptor is kept.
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
