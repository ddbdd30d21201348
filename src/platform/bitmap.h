#pragma once
// Stand-in for the platform's device-independent bitmap class.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace glemu {

enum class PixelFormat : std::uint8_t {
  pf1bit = 1,
  pf4bit = 4,
  pf8bit = 8,
  pf24bit = 24,
  pf32bit = 32
};

struct PaletteEntry {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  std::uint8_t flags = 0;
};

// A palette object (the platform's HPALETTE): at most 256 entries.
class TPalette {
 public:
  explicit TPalette(std::vector<PaletteEntry> entries);
  const std::vector<PaletteEntry>& Entries() const { return entries_; }
  // Index of the entry nearest to the colour (least squared distance, lowest index on a tie).
  std::uint8_t Nearest(std::uint8_t red, std::uint8_t green, std::uint8_t blue) const;

 private:
  std::vector<PaletteEntry> entries_;
};
using PaletteRef = std::shared_ptr<const TPalette>;

// LOGPALETTE: version 0x300, entry count, entries. Null for no entries or more than 256.
PaletteRef CreatePalette(std::uint16_t version, std::span<const PaletteEntry> entries);
// The 256-entry halftone palette: the 6 x 6 x 6 cube on levels 0, 51, ..., 255, then 40 greys.
const PaletteRef& HalftonePalette();
// Index of the halftone entry nearest to the colour, by a precomputed lookup.
std::uint8_t HalftoneIndex(std::uint8_t red, std::uint8_t green, std::uint8_t blue);

class TBitmap {
 public:
  TBitmap();
  virtual ~TBitmap();
  TBitmap(const TBitmap&) = delete;
  TBitmap& operator=(const TBitmap&) = delete;

  int Width() const { return width_; }
  int Height() const { return height_; }
  // Sizes are clamped to 0..65535 a side; content is kept where it overlaps.
  void SetWidth(int width);
  void SetHeight(int height);
  PixelFormat GetPixelFormat() const { return format_; }
  // Converts the present pixels to the new format.
  void SetPixelFormat(PixelFormat format);
  bool Monochrome() const { return monochrome_; }
  // True makes the picture black and white at 1 bit per pixel.
  void SetMonochrome(bool monochrome);
  const PaletteRef& Palette() const { return palette_; }
  // Replaces the palette object; stored indices stay as they are.
  void SetPalette(PaletteRef palette);
  // Drops the pixels (all zero afterwards); size and format stay.
  void ReleaseImage();

  // Pixel (x, y), row 0 at the top; outside the picture does nothing. With a palette the
  // nearest entry is stored.
  void SetPixel(int x, int y, std::uint8_t red, std::uint8_t green, std::uint8_t blue);
  // Colour of pixel (x, y) as blue, green, red through the palette where there is one.
  std::array<std::uint8_t, 3> PixelColor(int x, int y) const;
  // Copies another picture in: size, format, palette, monochrome flag and pixels.
  void Assign(const TBitmap& source);

  // The row transfer: info holds a 40-byte BITMAPINFOHEADER followed by its colour table,
  // row one packed row in the header's bit count. Each sample becomes a colour (1, 4 and 8
  // bits index the table, 24 and 32 bits are blue, green, red); with a palette the nearest
  // entry is stored. Returns the rows set: 1, or 0 when the row cannot be transferred.
  int TransferRow(int y, std::span<const std::uint8_t> info, std::span<const std::uint8_t> row);

  // 8 bits per pixel: an 8-bit bitmap stays as it is; any other is mapped onto the halftone
  // palette.
  void ConvertTo8Bit();
  // A standard BMP file (file and info header, colour table for 1, 4 and 8 bits, rows
  // bottom-up padded to 4 bytes). False when the file cannot be written.
  bool SaveToFile(const std::string& path) const;
  // The same bytes in memory.
  std::vector<std::uint8_t> SaveToBytes() const;

  // Row y as stored (packed in the pixel format, top row first, stride Stride()).
  std::span<const std::uint8_t> Row(int y) const;
  // Row y for writing, as stored; empty outside the picture or when it holds no pixels.
  std::span<std::uint8_t> ScanLine(int y);
  std::size_t Stride() const { return stride_; }
  int BitsPerPixel() const { return static_cast<int>(format_); }

 private:
  struct RowCache;
  // The BMP file's bytes before the rows: file and info header and colour table; empty when
  // the picture cannot be saved.
  std::vector<std::uint8_t> BmpHead() const;
  void Reshape(int width, int height, PixelFormat format);
  // The row transfer's matcher for the present palette and its lookup for the last colour
  // table, kept from row to row.
  RowCache& RowCacheFor(const PaletteRef& palette);

  int width_ = 0;
  int height_ = 0;
  PixelFormat format_ = PixelFormat::pf24bit;
  bool monochrome_ = false;
  PaletteRef palette_;
  std::size_t stride_ = 0;
  std::vector<std::uint8_t> pixels_;
  std::unique_ptr<RowCache> row_cache_;
};

}  // namespace glemu
