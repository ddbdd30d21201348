// `LoadFromTiffBytes` (the whole TIFF load) on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "fuzz_support.h"
#include "platform/picture_caps.h"
#include "tiff/tiff_bitmap.h"
#include "tiff/tiff_ui.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static glemu::fuzz::QuietUi ui;
  glemu::SetTiffUi(&ui);
  static glemu::TTIFFBitMap bitmap;
  if (!glemu::fuzz::WorthPainting(std::span(data, size))) {
    return 0;
  }
  try {
    bitmap.LoadFromTiffBytes(std::span(data, size));
  } catch (const glemu::PictureTooLarge&) {
    return 0;  // beyond the pixel cap: nothing read
  }
  bitmap.ConvertTo8Bit();
  return 0;
}
