// Corel Presentation Exchange thumbnails: a device-independent bitmap without its file header,
// at the offset stored at byte 112, copied out behind a BMP file header.
//
// The pixel bits copied are the image size field's, but never more than the header's width,
// height and bit count need (rows padded to 4 bytes), so a hostile size field cannot make the
// copy larger than the picture; a picture beyond the caps of picture_caps.h raises
// PictureTooLarge before anything is written.
#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "platform/bmp_headers.h"
#include "platform/files.h"
#include "platform/little_endian.h"
#include "preview/dib_copy.h"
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

  const std::optional<DibHeader> dib =
      ReadDibHeader(file, static_cast<std::uint64_t>(thumbnail) + 12);
  if (!dib) {
    return ExtractOutcome::NoPreview(kExtension);
  }

  const std::uint64_t table_at = dib->at + kBmpInfoHeaderSize;
  std::uint64_t table_bytes = dib->TableBytes();
  if (table_bytes > kFullTable) {
    table_bytes = std::min(table_bytes, Remaining(file_size, table_at));
  }
  const std::uint64_t pixels_at = table_at + table_bytes;
  std::uint64_t pixel_bytes = std::min<std::uint64_t>(dib->image_size, dib->PixelBytes());
  if (pixel_bytes > kPixelBuffer) {
    pixel_bytes = std::min(pixel_bytes, Remaining(file_size, pixels_at));
  }
  WriteDibAsBmp(file, *dib, table_bytes, pixel_bytes, PreviewFilePath(path, kExtension));
  return ExtractOutcome::Preview(kExtension, static_cast<std::uint16_t>(dib->width),
                                 static_cast<std::uint16_t>(dib->height));
}

}  // namespace glemu
