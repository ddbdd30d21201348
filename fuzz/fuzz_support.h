#pragma once
// What several fuzz targets share: a private temporary folder, and a TIFF message box and
// beep that show nothing.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "tiff/tiff_ui.h"

namespace glemu::fuzz {

// A new private folder for the files a target writes, removed when the process ends normally
// (a crash leaves it for inspection). It is made in /dev/shm where that can be written: the
// targets write and delete files on every execution, which costs far more on a disk-backed
// /tmp. Otherwise in TMPDIR, or /tmp. Call it once per process and folder, not per execution.
inline std::string MakeFolder(const char* stem) {
  struct Made {
    std::vector<std::string> folders;
    ~Made() {
      for (const std::string& folder : folders) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
      }
    }
  };
  static Made made;
  std::string base = "/tmp";
  if (::access("/dev/shm", W_OK | X_OK) == 0) {
    base = "/dev/shm";
  } else if (const char* tmpdir = ::getenv("TMPDIR"); tmpdir != nullptr && *tmpdir != '\0') {
    base = tmpdir;
  }
  std::string pattern = base + "/" + stem + "-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::perror(pattern.c_str());
    std::abort();
  }
  made.folders.push_back(pattern);
  return pattern;
}

class QuietUi final : public TiffUi {
 public:
  void MessageBox(const std::string& /*text*/, const std::string& /*caption*/) override {}
  void Beep() override {}
};

}  // namespace glemu::fuzz
