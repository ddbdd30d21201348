// Preview pictures of every kind, decoded and scaled to a thumbnail size in memory. The first
// byte picks the size; the rest is the picture.
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz_support.h"
#include "preview/area_scale.h"
#include "preview/picture_decode.h"
#include "preview/png_write.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) {
    return 0;
  }
  const std::uint32_t box = 16 + std::uint32_t{data[0]} * 4;
  const std::span<const std::uint8_t> bytes(data + 1, size - 1);
  if (!glemu::fuzz::WorthDecoding(bytes)) {
    return 0;
  }
  const auto picture = glemu::DecodePicture(bytes);
  if (!picture) {
    return 0;
  }
  if (picture->pixels.size() != picture->RowBytes() * picture->height) {
    __builtin_trap();
  }
  const glemu::Picture thumbnail =
      glemu::ScaleDown(*picture, glemu::FitWithin(picture->width, picture->height, box));
  if (thumbnail.width > box || thumbnail.height > box || glemu::EncodePng(thumbnail).empty()) {
    __builtin_trap();
  }
  return 0;
}
