#pragma once
// The kinds of preview picture a drawing may carry, and their pixel size read from the picture's
// own header through the library made for each format.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace glemu {

enum class PictureKind : std::uint8_t { kGif, kJpeg, kPng, kBmp };

struct PictureSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The extension a preview of this kind is written under: ".gif", ".jpg", ".png", ".bmp".
std::string_view PictureExtension(PictureKind kind);

// True when bytes begin with the kind's signature ("GIF8", FF D8 FF, the PNG signature, "BM").
bool StartsAsPicture(PictureKind kind, std::span<const std::uint8_t> bytes);

// The picture's size: the GIF logical screen, the JPEG frame header, the PNG IHDR, the BMP
// information header (the height's magnitude for a top-down bitmap). Nothing when the header
// does not parse, or when a side is 0.
std::optional<PictureSize> ReadPictureSize(PictureKind kind, std::span<const std::uint8_t> bytes);

}  // namespace glemu
