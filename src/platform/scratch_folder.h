#pragma once
// A private folder of one's own for the life of one object, removed with what is in it.
#include <string>
#include <vector>

namespace glemu {

class ScratchFolder {
 public:
  // Made with mkdtemp (mode 0700) under the first of parents where that works; path() is
  // empty when none does.
  explicit ScratchFolder(const std::vector<std::string>& parents);
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  // Removes the folder with its files and the files of the folders in it, never following a
  // link.
  ~ScratchFolder();

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace glemu
