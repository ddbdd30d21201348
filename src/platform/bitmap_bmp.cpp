// BMP output: BITMAPFILEHEADER, BITMAPINFOHEADER (positive height), a colour table of 2^bits
// entries for 1, 4 and 8 bits (the palette's entries, unused ones zero; colours used = the
// palette's size), then the rows bottom-up, each padded to 4 bytes.
#include "platform/bitmap.h"
#include "platform/bmp_headers.h"
#include "platform/little_endian.h"

namespace glemu {
namespace {

constexpr std::uint32_t kPixelsPerMetre = 2835;  // 72 dots per inch

void PutU16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  std::uint8_t bytes[2];
  StoreLe16(bytes, static_cast<std::uint16_t>(v));
  out.insert(out.end(), bytes, bytes + 2);
}
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  std::uint8_t bytes[4];
  StoreLe32(bytes, v);
  out.insert(out.end(), bytes, bytes + 4);
}

}  // namespace

std::vector<std::uint8_t> TBitmap::SaveToBytes() const {
  std::vector<std::uint8_t> out = BmpHead();
  if (out.empty()) {
    return out;
  }
  out.reserve(out.size() + stride_ * static_cast<std::size_t>(height_));
  for (int y = height_ - 1; y >= 0 && !pixels_.empty(); --y) {
    const auto row = Row(y);
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

std::vector<std::uint8_t> TBitmap::BmpHead() const {
  const bool empty_picture = width_ == 0 || height_ == 0;
  if (!empty_picture && pixels_.empty()) {
    return {};  // over the pixel cap: nothing to save
  }
  const int bits = BitsPerPixel();
  const std::uint32_t table_entries = bits <= 8 ? 1U << static_cast<unsigned>(bits) : 0;
  PaletteRef palette = palette_;
  if (table_entries > 0 && palette == nullptr) {
    // A palette format without a palette object shows the format's default colours.
    TBitmap probe;
    probe.SetWidth(1);
    probe.SetHeight(1);
    probe.SetPixelFormat(format_);
    palette = probe.Palette();
  }
  const std::uint32_t colours_used =
      table_entries == 0
          ? 0
          : std::min<std::uint32_t>(table_entries,
                                    static_cast<std::uint32_t>(palette->Entries().size()));
  const auto image_size = static_cast<std::uint32_t>(stride_ * static_cast<std::size_t>(height_));
  const std::uint32_t offset = kBmpFileHeaderSize + kBmpInfoHeaderSize + 4 * table_entries;

  std::vector<std::uint8_t> out;
  out.reserve(offset);
  out.push_back('B');
  out.push_back('M');
  PutU32(out, offset + image_size);
  PutU32(out, 0);  // two reserved words
  PutU32(out, offset);

  PutU32(out, kBmpInfoHeaderSize);
  PutU32(out, static_cast<std::uint32_t>(width_));
  PutU32(out, static_cast<std::uint32_t>(height_));
  PutU16(out, 1);  // planes
  PutU16(out, static_cast<std::uint32_t>(bits));
  PutU32(out, 0);  // BI_RGB
  PutU32(out, image_size);
  PutU32(out, kPixelsPerMetre);
  PutU32(out, kPixelsPerMetre);
  PutU32(out, colours_used);
  PutU32(out, 0);  // all colours important

  for (std::uint32_t i = 0; i < table_entries; ++i) {
    if (i < colours_used) {
      const PaletteEntry& e = palette->Entries()[i];
      out.insert(out.end(), {e.blue, e.green, e.red, 0});
    } else {
      out.insert(out.end(), {0, 0, 0, 0});
    }
  }
  return out;
}

}  // namespace glemu
