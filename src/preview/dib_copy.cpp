/*
 * Turns a headerless bitmap inside a larger file into a BMP file. ReadDibHeader keeps the 40
 * header bytes as stored beside the decoded fields; WriteDibAsBmp writes those raw bytes back
 * behind a new file header, then streams table and pixels. The two lengths are arguments, so the
 * write does not consult TableBytes or PixelBytes itself.
 */
#include "preview/dib_copy.h"

#include <algorithm>
#include <cstdlib>
#include <span>
#include <vector>

#include "platform/files.h"
#include "platform/little_endian.h"
#include "platform/picture_caps.h"

namespace glemu {
namespace {

constexpr std::size_t kCopyChunk = 1 << 20;

}  // namespace

std::uint64_t DibHeader::TableBytes() const {
  if (bit_count == 1 || bit_count == 4 || bit_count == 8) {
    // A zero count at 8 bits gives 256 entries, so 1024 bytes.
    const std::uint64_t entries = colours_used != 0 ? colours_used : (1ULL << bit_count);
    return entries * 4;
  }
  return static_cast<std::uint64_t>(colours_used) * 4;
}

std::uint64_t DibHeader::Rows() const {
  // Widened before abs, since the lowest 32-bit height has no positive 32-bit counterpart.
  return static_cast<std::uint64_t>(std::abs(static_cast<std::int64_t>(height)));
}

// The division rounds each row up to whole 32-bit words: 5 pixels at 24 bits are 120 bits, (120 +
// 31) / 32 = 4 words, 16 bytes a row.
std::uint64_t DibHeader::PixelBytes() const { return (Width() * bit_count + 31) / 32 * 4 * Rows(); }

std::uint64_t DibHeader::Width() const { return width > 0 ? static_cast<std::uint64_t>(width) : 0; }

std::optional<DibHeader> ReadDibHeader(const ReadFile& file, std::uint64_t at) {
  DibHeader dib;
  dib.at = at;
  file.ReadAt(at, dib.bytes);
  const std::uint8_t* info = dib.bytes.data();
  if (LoadLe32(info) != kBmpInfoHeaderSize) {
    return std::nullopt;
  }
  dib.width = static_cast<std::int32_t>(LoadLe32(info + 4));
  dib.height = static_cast<std::int32_t>(LoadLe32(info + 8));
  dib.bit_count = LoadLe16(info + 14);
  dib.compression = LoadLe32(info + 16);
  dib.image_size = LoadLe32(info + 20);
  dib.colours_used = LoadLe32(info + 32);
  return dib;
}

void WriteDibAsBmp(const ReadFile& file, const DibHeader& dib, std::uint64_t table_bytes,
                   std::uint64_t pixel_bytes, const std::string& out) {
  const std::uint64_t bits_offset = kBmpFileHeaderSize + kBmpInfoHeaderSize + table_bytes;
  CheckPictureCaps(dib.Width(), dib.Rows(), bits_offset + pixel_bytes);
  std::array<std::uint8_t, kBmpFileHeaderSize> header{};
  header[0] = 'B';
  header[1] = 'M';
  StoreLe32(header.data() + 2, static_cast<std::uint32_t>(bits_offset + pixel_bytes));
  StoreLe32(header.data() + 10, static_cast<std::uint32_t>(bits_offset));

  WriteFile bmp(out);
  bmp.Write(header);
  bmp.Write(dib.bytes);
  const std::uint64_t from = dib.at + kBmpInfoHeaderSize;
  const std::uint64_t total = table_bytes + pixel_bytes;
  std::vector<std::uint8_t> chunk(
      static_cast<std::size_t>(std::min<std::uint64_t>(total, kCopyChunk)));
  // With a total of 0 the buffer is empty and the loop does not run; otherwise n is at least 1, so
  // done advances.
  for (std::uint64_t done = 0; done < total;) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(total - done, chunk.size()));
    file.ReadAt(from + done, std::span(chunk.data(), n));
    bmp.Write(std::span<const std::uint8_t>(chunk.data(), n));
    done += n;
  }
  bmp.Close();
}

}  // namespace glemu
