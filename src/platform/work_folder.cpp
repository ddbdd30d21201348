#include "platform/work_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/env.h"

namespace glemu {
namespace {
std::string work_folder_path;
}  // namespace

const std::string& WorkFolderPath() { return work_folder_path; }
void SetWorkFolderPath(std::string path) { work_folder_path = std::move(path); }

std::string DeriveWorkFolderPath() {
  std::string temp = TempFolder();
  while (temp.size() > 1 && temp.back() == '/') {
    temp.pop_back();
  }
  if (temp == "/") {
    return "/_Glemu";
  }
  return temp + "/_Glemu";
}

bool EnsurePrivateFolder(const std::string& path, std::string& reason) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    reason = std::string("cannot be created: ") + std::strerror(errno);
    return false;
  }
  return IsPrivateFolder(path, reason);
}

bool IsPrivateFolder(const std::string& path, std::string& reason) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    reason = std::string("cannot be examined: ") + std::strerror(errno);
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    reason = "is not a directory";
    return false;
  }
  if (st.st_uid != ::geteuid()) {
    reason = "is owned by another user";
    return false;
  }
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    reason = "is writable by other users";
    return false;
  }
  reason.clear();
  return true;
}

}  // namespace glemu
