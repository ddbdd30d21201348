// `LoadFromTiffBytes` (the whole TIFF load) on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "tiff/TIFFBMP.h"
#include "tiff/tiff_ui.h"

namespace {

class QuietUi final : public glemu::TiffUi {
 public:
  void MessageBox(const std::string&, const std::string&) override {}
  void Beep() override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static QuietUi ui;
  glemu::SetTiffUi(&ui);
  static glemu::TTIFFBitMap bitmap;
  bitmap.LoadFromTiffBytes(std::span(data, size));
  bitmap.ConvertTo8Bit();
  return 0;
}
