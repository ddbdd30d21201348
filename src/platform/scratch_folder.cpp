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

ScratchFolder::~ScratchFolder() {
  if (path_.empty()) {
    return;
  }
  const int fd = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
      ::close(fd);
    } else {
      while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
          ::unlinkat(fd, entry->d_name, 0);
        }
      }
      ::closedir(dir);  // closes fd too
    }
  }
  ::rmdir(path_.c_str());
}

}  // namespace glemu
