#pragma once
// Sizes of the two fixed headers of a BMP file, shared by every reader and writer of BMP bytes
// (the bitmap's row transfer and BMP output, the TIFF and Illustrator decoders, the thumbnail
// bitmap copy, the preview size reader).
#include <cstdint>

namespace glemu {

// BITMAPFILEHEADER: "BM", file size, two reserved words, offset of the pixels.
inline constexpr std::uint32_t kBmpFileHeaderSize = 14;
// BITMAPINFOHEADER: the information header every bitmap here carries, and the least size a
// later header version has. Its first field holds its own size.
inline constexpr std::uint32_t kBmpInfoHeaderSize = 40;

}  // namespace glemu
