#pragma once
// Device-independent bitmaps stored in drawing files without their file header (the CMX and
// CorelDRAW DISP thumbnails), copied out as BMP files.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/bmp_headers.h"

namespace glemu {

class ReadFile;

// A BITMAPINFOHEADER as stored, and the fields the copy needs.
struct DibHeader {
  std::uint64_t at = 0;  // file offset of the header; the colour table follows it
  std::array<std::uint8_t, kBmpInfoHeaderSize> bytes{};
  std::int32_t width = 0;
  std::int32_t height = 0;  // negative for a top-down bitmap
  std::uint16_t bit_count = 0;
  std::uint32_t compression = 0;
  std::uint32_t image_size = 0;
  std::uint32_t colours_used = 0;

  // Colour table length by the bitmap rules: 1, 4 and 8 bits have colours-used entries (all
  // 2^bits when 0); deeper bitmaps only colours-used entries.
  std::uint64_t TableBytes() const;
  // Rows of the bitmap, whichever way they run.
  std::uint64_t Rows() const;
  // Bytes of the uncompressed pixel rows, each padded to 4 bytes; 0 for a width of 0 or below.
  std::uint64_t PixelBytes() const;
  // Width in pixels, 0 when the header's is 0 or below.
  std::uint64_t Width() const;
};

// The information header at offset; nothing when its size field is not 40 (a later header
// version, or no bitmap at all).
std::optional<DibHeader> ReadDibHeader(const ReadFile& file, std::uint64_t at);

// Writes to out a BMP file header, the information header, and table_bytes + pixel_bytes read
// from the file after the information header (zeros where the file ends). Raises
// PictureTooLarge, before anything is written, for a picture beyond the caps of
// picture_caps.h. A failed write leaves an empty or short file.
void WriteDibAsBmp(const ReadFile& file, const DibHeader& dib, std::uint64_t table_bytes,
                   std::uint64_t pixel_bytes, const std::string& out);

}  // namespace glemu
