#include "platform/picture_caps.h"

#include <string>

namespace glemu {

void CheckPictureCaps(std::uint64_t width, std::uint64_t height, std::uint64_t file_bytes) {
  // Sides are at most 32 bits wide wherever they come from, so the product cannot wrap.
  if (width * height > kMaxPreviewPixels) {
    throw PictureTooLarge("the preview picture is " + std::to_string(width) + " x " +
                          std::to_string(height) + " pixels, more than the " +
                          std::to_string(kMaxPreviewPixels) + " allowed");
  }
  if (file_bytes > kMaxPreviewBytes) {
    throw PictureTooLarge("the preview picture takes " + std::to_string(file_bytes) +
                          " bytes, more than the " + std::to_string(kMaxPreviewBytes) + " allowed");
  }
}

}  // namespace glemu
