#pragma once
// Preview pictures decoded to 8-bit RGB or RGBA pixels: GIF through giflib, JPEG through
// libjpeg-turbo, PNG through libspng, BMP through the reader here. The kind is taken from the
// bytes' own signature, whatever name the file had.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace glemu {

struct Picture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t channels = 3;        // 3: red, green, blue; 4: and alpha (not premultiplied)
  std::vector<std::uint8_t> pixels;  // rows top first, width * channels bytes each

  std::size_t RowBytes() const { return std::size_t{width} * channels; }
};

// Nothing for bytes that begin no known picture, do not decode, are larger than
// kMaxPreviewBytes or hold more than kMaxPreviewPixels. A GIF gives its first frame on its
// logical screen, transparent where the frame leaves it uncovered or shows its transparent
// colour. A picture with no transparent pixel comes back as RGB.
std::optional<Picture> DecodePicture(std::span<const std::uint8_t> bytes);

// The BMP reader alone: BITMAPFILEHEADER and an information header of 40 bytes or more,
// uncompressed (BI_RGB) at 1, 4, 8, 24 or 32 bits, rows bottom-up or top-down.
std::optional<Picture> DecodeBmp(std::span<const std::uint8_t> bytes);

}  // namespace glemu
