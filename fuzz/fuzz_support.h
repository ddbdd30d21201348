#pragma once
// What several fuzz targets share: a private temporary folder, and a TIFF message box and
// beep that show nothing.
#include <stdlib.h>

#include <string>

#include "tiff/tiff_ui.h"

namespace glemu::fuzz {

inline std::string MakeFolder(const char* stem) {
  std::string pattern = std::string("/tmp/") + stem + "-XXXXXX";
  return ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string("/tmp");
}

class QuietUi final : public TiffUi {
 public:
  void MessageBox(const std::string& /*text*/, const std::string& /*caption*/) override {}
  void Beep() override {}
};

}  // namespace glemu::fuzz
