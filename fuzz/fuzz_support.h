#pragma once
// What several fuzz targets share: a private temporary folder, and a TIFF message box and
// beep that show nothing.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "platform/byte_source.h"
#include "preview/picture_size.h"
#include "tiff/image_file_directory.h"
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

// Under libFuzzer, TIFF pictures above kFuzzPixels are left out before they are painted: a
// 2048 x 2048 picture costs tens of milliseconds under the sanitizers, and a campaign needs
// thousands of executions a second. The caps themselves are covered by the tests; the replay of
// the committed inputs (GLEMU_LIBFUZZER unset) runs every input whatever its size.
inline constexpr std::uint64_t kFuzzPixels = 256 * 256;

inline bool WorthPainting(std::span<const std::uint8_t> tiff) {
#ifdef GLEMU_LIBFUZZER
  const ByteSource source(tiff);
  const TIFD directory(source);
  return std::uint64_t{directory.ImageWidth} * directory.ImageLength <= kFuzzPixels;
#else
  (void)tiff;
  return true;
#endif
}

// The same for a preview picture of any kind, by the size its own header declares.
inline bool WorthDecoding(std::span<const std::uint8_t> picture) {
#ifdef GLEMU_LIBFUZZER
  for (const PictureKind kind :
       {PictureKind::kGif, PictureKind::kJpeg, PictureKind::kPng, PictureKind::kBmp}) {
    if (StartsAsPicture(kind, picture)) {
      const auto size = ReadPictureSize(kind, picture);
      return !size || std::uint64_t{size->width} * size->height <= kFuzzPixels;
    }
  }
  return true;
#else
  (void)picture;
  return true;
#endif
}

class QuietUi final : public TiffUi {
 public:
  void MessageBox(const std::string& /*text*/, const std::string& /*caption*/) override {}
  void Beep() override {}
};

}  // namespace glemu::fuzz
