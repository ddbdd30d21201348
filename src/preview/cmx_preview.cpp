// Corel Presentation Exchange thumbnails: a device-independent bitmap without its file header,
// at the offset stored at byte 112, copied out behind a BMP file header.
//
// The pixel bits copied are the image size field's, but never more than the header's width,
// height and bit count need (rows padded to 4 bytes), so a hostile size field cannot make the
// copy larger than the picture; a picture beyond the caps of picture_caps.h raises
// PictureTooLarge before anything is written.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/bmp_headers.h"
#include "platform/files.h"
#include "platform/little_endian.h"
#include "platform/picture_caps.h"
#include "preview/extractors.h"
#include "preview/preview_state.h"  // PreviewFilePath

namespace glemu {
namespace {

constexpr char kExtension[] = ".bmp";
constexpr std::uint64_t kThumbnailOffsetAt = 112;
constexpr std::uint32_t kNoThumbnail = 0xFFFFFFFF;
// Colour tables and pixel bits up to these sizes are written whole, zero-filled where the file
// ends early; larger ones are limited to what the file holds.
constexpr std::uint64_t kFullTable = 1024;
constexpr std::uint64_t kPixelBuffer = 16385;
constexpr std::size_t kCopyChunk = 1 << 20;

// Colour table length by the bitmap rules: 1, 4 and 8 bits have colours-used entries (all
// 2^bits when 0); deeper bitmaps only colours-used entries.
std::uint64_t ColourTableBytes(std::uint16_t bit_count, std::uint32_t colours_used) {
  if (bit_count == 1 || bit_count == 4 || bit_count == 8) {
    const std::uint64_t entries = colours_used != 0 ? colours_used : (1ULL << bit_count);
    return entries * 4;
  }
  return static_cast<std::uint64_t>(colours_used) * 4;
}

// Bytes of the pixel rows of a width x height bitmap: rows of bit_count bits a pixel, padded to
// 4 bytes. A negative height is a top-down bitmap of as many rows; a width of 0 or below has no
// pixels.
std::uint64_t RowBytes(std::int32_t width, std::uint16_t bit_count) {
  if (width <= 0) {
    return 0;
  }
  return (static_cast<std::uint64_t>(width) * bit_count + 31) / 32 * 4;
}

std::uint64_t Rows(std::int32_t height) {
  return static_cast<std::uint64_t>(std::abs(static_cast<std::int64_t>(height)));
}

std::uint64_t Remaining(std::uint64_t size, std::uint64_t offset) {
  return offset < size ? size - offset : 0;
}

}  // namespace

ExtractOutcome ExtractCmxPreview(const std::string& path) {
  const ReadFile file(path);
  const std::uint64_t file_size = file.Size();

  std::array<std::uint8_t, kThumbnailOffsetAt + 4> start{};
  file.ReadAt(0, start);
  const bool riff =
      std::memcmp(start.data(), "RIFF", 4) == 0 || std::memcmp(start.data(), "RIFX", 4) == 0;
  if (!riff || std::memcmp(start.data() + 8, "CMX1", 4) != 0) {
    // Not a CMX drawing (a compiled OCaml interface, say).
    return ExtractOutcome::NoPreview(kExtension);
  }
  const std::uint32_t thumbnail = LoadLe32(start.data() + kThumbnailOffsetAt);
  if (thumbnail == kNoThumbnail || thumbnail >= file_size) {
    return ExtractOutcome::NoPreview(kExtension);
  }

  const std::uint64_t info_at = static_cast<std::uint64_t>(thumbnail) + 12;
  std::array<std::uint8_t, kBmpInfoHeaderSize> info{};
  file.ReadAt(info_at, info);
  if (LoadLe32(info.data()) != kBmpInfoHeaderSize) {
    return ExtractOutcome::NoPreview(kExtension);
  }
  const auto width = static_cast<std::int32_t>(LoadLe32(info.data() + 4));
  const auto height = static_cast<std::int32_t>(LoadLe32(info.data() + 8));
  const std::uint16_t bit_count = LoadLe16(info.data() + 14);
  const std::uint32_t image_size = LoadLe32(info.data() + 20);
  const std::uint32_t colours_used = LoadLe32(info.data() + 32);

  const std::uint64_t table_at = info_at + kBmpInfoHeaderSize;
  std::uint64_t table_bytes = ColourTableBytes(bit_count, colours_used);
  if (table_bytes > kFullTable) {
    table_bytes = std::min(table_bytes, Remaining(file_size, table_at));
  }
  const std::uint64_t pixels_at = table_at + table_bytes;
  std::uint64_t pixel_bytes =
      std::min<std::uint64_t>(image_size, RowBytes(width, bit_count) * Rows(height));
  if (pixel_bytes > kPixelBuffer) {
    pixel_bytes = std::min(pixel_bytes, Remaining(file_size, pixels_at));
  }

  const std::uint64_t bits_offset = kBmpFileHeaderSize + kBmpInfoHeaderSize + table_bytes;
  CheckPictureCaps(width > 0 ? static_cast<std::uint64_t>(width) : 0, Rows(height),
                   bits_offset + pixel_bytes);
  std::array<std::uint8_t, kBmpFileHeaderSize> header{};
  header[0] = 'B';
  header[1] = 'M';
  StoreLe32(header.data() + 2, static_cast<std::uint32_t>(bits_offset + pixel_bytes));
  StoreLe32(header.data() + 10, static_cast<std::uint32_t>(bits_offset));

  WriteFile out(PreviewFilePath(path, kExtension));
  out.Write(header);
  out.Write(info);
  std::vector<std::uint8_t> chunk(
      static_cast<std::size_t>(std::min<std::uint64_t>(table_bytes + pixel_bytes, kCopyChunk)));
  for (std::uint64_t done = 0, total = table_bytes + pixel_bytes; done < total;) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(total - done, chunk.size()));
    file.ReadAt(table_at + done, std::span(chunk.data(), n));
    out.Write(std::span<const std::uint8_t>(chunk.data(), n));
    done += n;
  }
  out.Close();  // a failed write leaves an empty or short file, which the dispatch checks
  return ExtractOutcome::Preview(kExtension, static_cast<std::uint16_t>(width),
                                 static_cast<std::uint16_t>(height));
}

}  // namespace glemu
