#include "platform/scratch_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>

namespace glemu {

ScratchFolder::ScratchFolder(const std::vector<std::string>& parents) {
  for (const std::string& parent : parents) {
    if (parent.empty() || parent.front() != '/') {
      continue;
    }
    std::string pattern = parent;
    while (pattern.size() > 1 && pattern.back() == '/') {
      pattern.pop_back();
    }
    pattern += pattern == "/" ? "glemu-XXXXXX" : "/glemu-XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) {
      path_ = std::move(pattern);
      return;
    }
  }
}

namespace {

// Removes what is in the folder open at fd, and the folders in it to the given depth, never
// following a link; closes fd.
void EmptyFolder(int fd, int depth) {
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return;
  }
  while (const dirent* entry = ::readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) {
      continue;
    }
    if (::unlinkat(fd, entry->d_name, 0) == 0 || depth == 0) {
      continue;
    }
    const int sub = ::openat(fd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub >= 0) {
      EmptyFolder(sub, depth - 1);
      ::unlinkat(fd, entry->d_name, AT_REMOVEDIR);
    }
  }
  ::closedir(dir);  // closes fd too
}

}  // namespace

ScratchFolder::~ScratchFolder() {
  if (path_.empty()) {
    return;
  }
  const int fd = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    EmptyFolder(fd, 1);
  }
  ::rmdir(path_.c_str());
}

}  // namespace glemu
