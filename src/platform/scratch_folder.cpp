/*
 * Creates a uniquely named directory and deletes it when the object dies. The constructor stores a
 * path only once mkdtemp has succeeded, and the destructor takes an empty path as nothing to
 * remove.
 */
#include "platform/scratch_folder.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include "platform/signal_end.h"

namespace glemu {

ScratchFolder::ScratchFolder(const std::vector<std::string>& parents) {
  for (const std::string& parent : parents) {
    if (parent.empty() || parent.front() != '/') {
      continue;
    }
    std::string pattern = parent;
    // Trailing slashes go but a lone "/" stays: "/tmp//" gives "/tmp/glemu-XXXXXX", "/" gives
    // "/glemu-XXXXXX".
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
    RemoveFolderEntriesNow(fd);
    ::close(fd);
  }
  ::rmdir(path_.c_str());
}

}  // namespace glemu
