/*
 * Loads the first image of a strip-organised TIFF into the bitmap, from a file or from memory.
 * Both entry points shrink the picture to 1 x 1 and hand a ByteSource to Load, which parses the
 * directory, checks the size, sets the pixel format and palette, and lets ReadStrips decode and
 * transfer the rows. BuildPalette and ReadStrips use the directory through the Directory member,
 * which Load fills first and resets at its end. BuildPalette also writes the colour table of the
 * header that accompanies each row, so it runs before the strips are read.
 */
#include "tiff/tiff_bitmap.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/bmp_headers.h"
#include "platform/byte_source.h"
#include "platform/files.h"
#include "platform/little_endian.h"
#include "platform/message_text.h"
#include "platform/picture_caps.h"
#include "tiff/lzw_decoder.h"
#include "tiff/tiff_ui.h"

namespace glemu {
namespace {

// The first piece of a strip's codes read beyond twice its rows' bytes.
constexpr std::uint64_t kFirstCodeBytes = 4096;

// Neither store helper checks bounds: the value must fit inside out at the given offset.
// MakeRowHeader stays within the first 16 bytes of a header of at least 40.
void PutU16(std::span<std::uint8_t> out, std::size_t at, std::uint16_t v) {
  StoreLe16(out.data() + at, v);
}

void PutU32(std::span<std::uint8_t> out, std::size_t at, std::uint32_t v) {
  StoreLe32(out.data() + at, v);
}

// Colour-table length of the row header by bits per pixel.
std::size_t ColorTableLength(std::uint16_t bits) {
  switch (bits) {
    case 1:
      return 2;
    case 4:
      return 16;
    case 8:
      return 256;
    case 16:
    case 32:
      return 3;
    default:
      return 0;
  }
}

// BITMAPINFOHEADER for top-down packed rows, then a zeroed colour table.
std::vector<std::uint8_t> MakeRowHeader(const TIFD& dir) {
  // Each colour takes 4 bytes: 40 + 4 x 256 = 1064 bytes at 8 bits per pixel, and just 40 at 24.
  std::vector<std::uint8_t> header(kBmpInfoHeaderSize + 4 * ColorTableLength(dir.BitsPerPixel), 0);
  PutU32(header, 0, kBmpInfoHeaderSize);
  PutU32(header, 4, dir.ImageWidth);
  // A negative height marks the rows as top-down. ImageLength has 16 bits, so the negation cannot
  // overflow: 600 becomes 0xFFFFFDA8.
  PutU32(header, 8, static_cast<std::uint32_t>(-static_cast<std::int32_t>(dir.ImageLength)));
  PutU16(header, 12, 1);
  PutU16(header, 14, dir.BitsPerPixel);
  return header;
}

bool SupportedDepth(std::uint16_t bits) {
  return bits == 1 || bits == 4 || bits == 8 || bits == 24 || bits == 32;
}

// TIFF stores red first and a DIB blue first. In 4-byte pixels the last byte stays where it is;
// bytes after the last whole pixel are not touched.
void SwapRedBlue(std::span<std::uint8_t> buffer, std::size_t n, std::size_t size) {
  n = std::min(n, buffer.size() / size);
  std::uint8_t* p = buffer.data();
  for (std::size_t k = 0; k < n; ++k, p += size) {
    std::swap(p[0], p[2]);
  }
}

void UndoDifferencing(std::span<std::uint8_t> row, std::size_t n, std::size_t distance) {
  if (row.size() <= distance) {
    return;
  }
  const std::size_t count = std::min(n * distance, row.size() - distance);
  std::uint8_t* p = row.data();
  // The order must be ascending, because each sum uses the byte already restored one pixel before.
  // With distance 1, 10 5 5 becomes 10 15 20; sums wrap modulo 256, so 250 followed by 10 gives 4.
  for (std::size_t k = 0; k < count; ++k) {
    p[k + distance] = static_cast<std::uint8_t>(p[k + distance] + p[k]);
  }
}

}  // namespace

std::string_view TiffLoadOutcomeText(TiffLoadOutcome outcome) {
  switch (outcome) {
    case TiffLoadOutcome::kComplete:
      return "every row read";
    case TiffLoadOutcome::kCannotOpen:
      return "the file cannot be opened";
    case TiffLoadOutcome::kEmptyImage:
      return "a width or length of 0";
    case TiffLoadOutcome::kUnsupportedDepth:
      return "unsupported bits per pixel";
    case TiffLoadOutcome::kMissingColorMap:
      return "palette image without a whole colour map";
    case TiffLoadOutcome::kNoStrips:
      return "no strips";
    case TiffLoadOutcome::kBadStripLayout:
      return "more strips than the image has rows for";
    case TiffLoadOutcome::kUnsupportedCompression:
      return "unsupported compression";
    case TiffLoadOutcome::kTooFewStrips:
      return "fewer strips than the image has rows";
    case TiffLoadOutcome::kRowsNotTransferred:
      return "rows the bitmap could not take";
  }
  // Reached only by a value outside the enumeration; a new outcome needs its own case above.
  return "unknown";
}

TTIFFBitMap::TTIFFBitMap() {
  SetPixelFormat(PixelFormat::pf24bit);
  // Taken before any load can set a palette, so that Load can put this state back after converting
  // a picture to 24 bits.
  SavedPalette = Palette();
}

TTIFFBitMap::~TTIFFBitMap() = default;

void TTIFFBitMap::SwapRedBlue24(std::span<std::uint8_t> buffer, std::size_t n) {
  SwapRedBlue(buffer, n, 3);
}

void TTIFFBitMap::SwapRedBlue32(std::span<std::uint8_t> buffer, std::size_t n) {
  SwapRedBlue(buffer, n, 4);
}

void TTIFFBitMap::UndoDifferencing8(std::span<std::uint8_t> row, std::size_t n) {
  UndoDifferencing(row, n, 1);
}

void TTIFFBitMap::UndoDifferencing24(std::span<std::uint8_t> row, std::size_t n) {
  UndoDifferencing(row, n, 3);
}

void TTIFFBitMap::UndoDifferencing32(std::span<std::uint8_t> row, std::size_t n) {
  UndoDifferencing(row, n, 4);
}

void TTIFFBitMap::BuildPalette(std::uint8_t bits, std::uint8_t photometric,
                               std::span<std::uint8_t> row_header) {
  std::size_t highest = 0;
  switch (bits) {
    case 1:
      highest = 1;
      break;
    case 4:
      highest = 15;
      break;
    case 8:
      highest = 255;
      break;
    default:
      return;
  }
  std::vector<PaletteEntry> palette(highest + 1);
  // A buffer shorter than the header gives an empty table; then only the bitmap's palette is
  // built.
  const std::span<std::uint8_t> table = row_header.size() >= kBmpInfoHeaderSize
                                            ? row_header.subspan(kBmpInfoHeaderSize)
                                            : std::span<std::uint8_t>{};
  // Sets a grey level in the palette and another in the header's table, whose entry is written
  // only if all 4 of its bytes fit.
  auto set = [&](std::size_t k, std::uint8_t level, std::uint8_t table_level) {
    palette[k] = PaletteEntry{level, level, level, 0};
    if (4 * k + 3 < table.size()) {
      table[4 * k] = table[4 * k + 1] = table[4 * k + 2] = table_level;
    }
  };
  for (std::size_t k = 0; k <= highest; ++k) {
    const auto v = static_cast<int>(k);
    if (photometric == 3) {
      // Palette colour at every depth: 2^bits values a channel in the map.
      if (Directory != nullptr) {
        const auto index = static_cast<std::uint8_t>(k);
        const auto per_channel = static_cast<std::uint32_t>(highest + 1);
        const auto red = static_cast<std::uint8_t>(Directory->ColorMapValue(index, 0, per_channel));
        const auto green =
            static_cast<std::uint8_t>(Directory->ColorMapValue(index, 1, per_channel));
        const auto blue =
            static_cast<std::uint8_t>(Directory->ColorMapValue(index, 2, per_channel));
        palette[k] = PaletteEntry{red, green, blue, 0};
        if (4 * k + 3 < table.size()) {
          // The header's table stores blue, green, red, the reverse of PaletteEntry; its fourth
          // byte keeps the value it had.
          table[4 * k] = blue;
          table[4 * k + 1] = green;
          table[4 * k + 2] = red;
        }
      }
    } else if (bits == 1) {
      // Palette and table run in opposite directions here: with photometric 0, index 0 gets level
      // 0 in the palette and 255 in the table.
      const auto level = static_cast<std::uint8_t>(255 * v);
      const auto inverse = static_cast<std::uint8_t>(255 * (1 - v));
      if (photometric == 0) {
        set(k, level, inverse);
      } else {
        set(k, inverse, level);
      }
    } else if (bits == 4) {
      // The table's levels lie 15 above the palette's. With photometric 0, index 0 gives 240 and
      // 255, index 15 gives 0 and 15. A photometric other than 0, 1 or 3 sets no entry at 4 or 8
      // bits.
      if (photometric == 0) {
        set(k, static_cast<std::uint8_t>(240 - 16 * v), static_cast<std::uint8_t>(255 - 16 * v));
      } else if (photometric == 1) {
        set(k, static_cast<std::uint8_t>(16 * v), static_cast<std::uint8_t>(16 * v + 15));
      }
    } else if (photometric == 0) {
      set(k, static_cast<std::uint8_t>(255 - v), static_cast<std::uint8_t>(255 - v));
    } else if (photometric == 1) {
      set(k, static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v));
    }
  }
  if (PaletteRef created = CreatePalette(0x300, palette)) {
    SetPalette(std::move(created));
  }
}

// Runs before the source is looked at, so a load that ends early leaves a 1 x 1 bitmap, not the
// previous picture.
void TTIFFBitMap::StartLoad() {
  SetHeight(1);
  SetWidth(1);
  ReleaseImage();
}

TiffLoadOutcome TTIFFBitMap::LoadFromTiffFile(const std::string& file_name) {
  StartLoad();
  const ReadFile file(file_name);
  if (!file.IsOpen()) {
    CurrentTiffUi().Beep();
    return TiffLoadOutcome::kCannotOpen;
  }
  return Load(ByteSource(file), file_name);
}

TiffLoadOutcome TTIFFBitMap::LoadFromTiffBytes(std::span<const std::uint8_t> bytes,
                                               std::string_view name) {
  StartLoad();
  return Load(ByteSource(bytes), name);
}

TiffLoadOutcome TTIFFBitMap::Load(const ByteSource& file, std::string_view name) {
  auto directory = std::make_unique<TIFD>(file);
  // Called while the directory is still a local and before the bitmap is resized: an exception
  // frees the directory and leaves the member as it was.
  CheckPictureCaps(directory->ImageWidth, directory->ImageLength, 0);
  Directory = std::move(directory);
  const TIFD& dir = *Directory;
  SetMonochrome(dir.Photometric == 0 || dir.Photometric == 1);
  std::vector<std::uint8_t> row_header = MakeRowHeader(dir);

  // Photometric 3 at other depths does not count as a palette image. This also bounds the shift
  // below to 8: an 8-bit image needs 768 map values, a 4-bit one 48.
  const bool palette_image =
      dir.Photometric == 3 &&
      (dir.BitsPerPixel == 1 || dir.BitsPerPixel == 4 || dir.BitsPerPixel == 8);
  // A palette image needs its whole colour map: three channels of 2^bits values.
  const bool colour_map_ok =
      !palette_image || (dir.ColorMapLoaded && dir.ColorMapCount >= (3U << dir.BitsPerPixel));
  const auto bits = static_cast<std::uint8_t>(dir.BitsPerPixel);
  switch (dir.BitsPerPixel) {
    case 1:
    case 4:
    case 8:
      SetPixelFormat(static_cast<PixelFormat>(dir.BitsPerPixel));
      if (colour_map_ok) {
        BuildPalette(bits, dir.Photometric, row_header);
      }
      break;
    case 32:
      SetPixelFormat(PixelFormat::pf32bit);
      break;
    default:
      // 24 bits, and every depth the load cannot read: a black 24-bit picture rather than
      // the previous load's format.
      SetPixelFormat(PixelFormat::pf24bit);
      break;
  }
  // The format changes above carry the previous picture's 1 x 1 pixel over; rows this load
  // does not read must not show it.
  ReleaseImage();

  // Stays 0 when ReadStrips is not called or returns before its loop, which leads to the message
  // box below unless the height is 0.
  int rows_set = 0;
  SetWidth(dir.ImageWidth);
  SetHeight(dir.ImageLength);
  TiffLoadOutcome outcome = TiffLoadOutcome::kUnsupportedDepth;
  if (SupportedDepth(dir.BitsPerPixel)) {
    outcome =
        colour_map_ok ? ReadStrips(file, row_header, rows_set) : TiffLoadOutcome::kMissingColorMap;
  }
  // Waits until the strips are read, because their rows are transferred at the file's own depth.
  // Grey images of 1, 4 or 8 bits keep their format and palette.
  if (dir.Photometric == 3 || dir.BitsPerPixel == 32) {
    SetPixelFormat(PixelFormat::pf24bit);
    SetPalette(SavedPalette);
  }
  if (rows_set < Height()) {
    std::string text = "Picture reading failed!";
    if (!name.empty()) {
      text.append(" (").append(EscapedText(name, kMessageLimit)).append(")");
    }
    CurrentTiffUi().MessageBox(text, "Error");
  }
  // Ends the life of dir as well, which refers to this object.
  Directory.reset();
  return outcome;
}

TiffLoadOutcome TTIFFBitMap::ReadStrips(const ByteSource& file,
                                        std::span<const std::uint8_t> row_header, int& rows_set) {
  const TIFD& dir = *Directory;
  const std::uint64_t width = static_cast<std::uint64_t>(Width());
  const std::uint64_t height = static_cast<std::uint64_t>(Height());
  const std::uint64_t bits = dir.BitsPerPixel;
  // Rows are padded to whole bytes only: 10 pixels of 1 bit take 2 bytes, 5 pixels of 24 bits take
  // 15.
  const std::uint64_t row_bytes = (width * bits + 7) / 8;
  // RowsPerStrip 0 (absent) means one strip of the whole height.
  const std::uint64_t rows_per_strip = dir.RowsPerStrip != 0 ? dir.RowsPerStrip : height;
  const std::uint64_t strips = dir.StripCount;
  if (width == 0 || height == 0) {
    return TiffLoadOutcome::kEmptyImage;
  }
  if (strips == 0) {
    return TiffLoadOutcome::kNoStrips;
  }
  // Needs strips to be at least 1, as checked above, and keeps the subtractions below from
  // wrapping. With 100 rows at 50 a strip, 3 strips pass and the last holds 0 rows; 4 are refused.
  if (rows_per_strip * (strips - 1) > height) {
    return TiffLoadOutcome::kBadStripLayout;
  }
  const bool lzw = dir.Compression == 5;
  if (dir.Compression != 1 && !lzw) {
    return TiffLoadOutcome::kUnsupportedCompression;
  }
  // One decoder serves all strips, since Decode resets its table at each call.
  std::unique_ptr<TLZW> decoder = lzw ? std::make_unique<TLZW>() : nullptr;
  // Strips of a real file do not overlap, so their codes are read once: twice the file's size
  // is room for that and for the pieces read twice. Strips that share bytes find the budget
  // spent and decode from what is left.
  std::uint64_t budget = 2 * file.Size();
  std::vector<std::uint8_t> compressed;
  for (std::uint64_t i = 0; i < strips; ++i) {
    const std::uint64_t first_row = rows_per_strip * i;
    // The last strip is sized for all remaining rows, but at most rows_per_strip of them are used.
    // With 100 rows at 30 a strip, 4 strips end with 10 rows; with only 2, the second is sized for
    // 70 and gives 30.
    const std::uint64_t strip_rows =
        i + 1 < strips ? rows_per_strip : height - rows_per_strip * (strips - 1);
    const std::uint64_t taken = std::min(rows_per_strip, height - first_row);
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(strip_rows * row_bytes), 0);
    const std::uint32_t offset = dir.StripOffsets[i];
    if (lzw) {
      // A byte count never exceeds what the file holds after the strip's offset, nor what is
      // left of the reading budget.
      const std::uint64_t count =
          std::min(budget, file.Available(offset, std::min<std::uint64_t>(dir.StripByteCounts[i],
                                                                          kMaxCompressedStrip)));
      // The codes are read in pieces that double while the decoder runs out of them before the
      // rows are full: what it stops on is the same as with the whole strip read, and codes past
      // its stop are not read.
      std::uint64_t piece = std::min(count, 2 * rows.size() + kFirstCodeBytes);
      // Each pass rereads from the strip's start, as Decode cannot resume. For 30000 bytes of rows
      // and a count of 200000, the pieces are 64096, 128192 and 200000 bytes while the budget
      // allows.
      for (;;) {
        compressed.resize(static_cast<std::size_t>(piece));
        file.ReadAt(offset, compressed);
        // Cannot wrap: count is capped by the budget, and later pieces by what is left of it.
        budget -= piece;
        if (decoder->Decode(compressed, rows).stop != LzwStop::kEndOfData || piece == count) {
          break;
        }
        piece = std::min(count, std::min(budget, 2 * piece));
        // The budget allows no longer piece, so the rows keep what the last pass decoded.
        if (piece <= compressed.size()) {
          break;
        }
      }
    } else {
      file.ReadAt(offset, rows);
    }
    // Swapping before the differencing is undone does no harm: the sums join bytes one whole pixel
    // apart, so each channel adds up on its own.
    if (bits == 24) {
      SwapRedBlue24(rows, width * strip_rows);
    } else if (bits == 32) {
      SwapRedBlue32(rows, width * strip_rows);
    }
    for (std::uint64_t r = 0; r < taken; ++r) {
      const std::span<std::uint8_t> row(rows.data() + r * row_bytes, row_bytes);
      // Differencing below 8 bits per pixel is left in place: the rows are drawn as stored.
      if (lzw && dir.HorizontalDifferencing && width > 1) {
        // The first pixel is stored whole, which leaves width - 1 pixels to restore.
        if (bits == 24) {
          UndoDifferencing24(row, width - 1);
        } else if (bits == 32) {
          UndoDifferencing32(row, width - 1);
        } else if (bits == 8) {
          UndoDifferencing8(row, width - 1);
        }
      }
      rows_set += TransferRow(static_cast<int>(first_row + r), row_header, row);
    }
  }
  if (rows_set >= Height()) {
    return TiffLoadOutcome::kComplete;
  }
  // Separates a strip list that is too short from rows that TransferRow did not count: 2 strips of
  // 30 rows cannot fill 100, but 4 can.
  return rows_per_strip * strips < height ? TiffLoadOutcome::kTooFewStrips
                                          : TiffLoadOutcome::kRowsNotTransferred;
}

}  // namespace glemu
