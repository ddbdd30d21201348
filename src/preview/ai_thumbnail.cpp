// `ExtractAiThumbnail`: the thumbnail an Illustrator file carries, by three rules in turn: the
// "%AI7_Thumbnail" block whose header is among the first 61 lines (as a BMP), the XMP JPEG
// thumbnail of files from Illustrator 10 on (written as it is, N.jpg), and a "%AI7_Thumbnail"
// header comment further in, where PDF-based files keep it (as a BMP). The XMP thumbnail and
// the later header are looked for within the first kSearchBytes (4 MiB), and a block is read
// for at most kMaxBlockBytes (about 8.5 MiB) after its header, so no file is read for more
// than about 18 MiB, and the work stays in proportion to what is read.
//
// The hex text is decoded while its lines are read, so it is never held: memory is one line
// (at most LineReader::kMaxLineBytes, 1 MiB; a longer line is never a header, and inside a
// block gives the no-thumbnail picture) plus the picture, which is refused above
// kMaxPreviewPixels (2048 x 2048, 4 MiB at 8 bits) with PictureTooLarge, and the saved file's
// bytes (as much again): at most about 9 MiB for any file. The XMP image is held decoded, at
// most kMaxPreviewBytes.
//
// Each pixel becomes the halftone entry nearest to its palette colour, which is exactly what
// painting a 24-bit picture and converting it to 8 bits gives, without the 24-bit picture.
//
// Choices where the format leaves them open: a hex text that ends early (inside the palette,
// the three skipped bytes, a pair or a run) is decoded as far as it is whole; pixels past
// width x height end the decoding; a width or height of 0 gives no preview. A hex pair
// that is not hex raises the conversion error for "$0xy", but only once the block has proved
// complete, as when the whole text is read first.
#include "preview/ai_thumbnail.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bitmap.h"
#include "platform/bmp_headers.h"
#include "platform/byte_source.h"
#include "platform/files.h"
#include "platform/hex.h"
#include "platform/int_text.h"
#include "platform/little_endian.h"
#include "platform/path.h"
#include "platform/picture_caps.h"
#include "preview/ai_xmp.h"
#include "preview/extractors.h"
#include "preview/keyword.h"
#include "preview/line_reader.h"
#include "preview/picture_size.h"
#include "preview/preview_state.h"  // PreviewFilePath
#include "preview/split_token.h"

namespace glemu {
namespace {

constexpr std::uint64_t kHeaderLines = 61;  // the first rule: the header among the first 61 lines
// How far into a file the XMP thumbnail and a later header are looked for: both lie within the
// first few hundred KiB of every file seen.
constexpr std::uint64_t kSearchBytes = std::uint64_t{4} << 20;
// What the header search reads: the lines that begin within kSearchBytes, each whole up to the
// line cap (with its line end).
constexpr std::uint64_t kSearchReadBytes = kSearchBytes + LineReader::kMaxLineBytes + 1;
constexpr std::size_t kPaletteDigits = 1536;  // 256 entries of red, green, blue
constexpr std::size_t kSkippedDigits = 6;     // three bytes after the palette, never read
// What a block is read for after its header line: the hex text of the largest picture within
// the caps, every pixel a literal, on lines of 60 digits as Illustrator writes them ('%', the
// digits and a CR LF: 63 bytes, taken as 64). About 8.5 MiB, sixteen times the hex of the
// largest real preview.
constexpr std::uint64_t kMaxBlockBytes =
    (kPaletteDigits + kSkippedDigits + 2 * kMaxPreviewPixels) / 60 * 64;
constexpr char kKeyword[] = "AI7_THUMBNAIL";
constexpr std::size_t kDigitRun = std::size_t{16} << 10;  // digits handed to the decoder at once

// Decodes the hex text digit by digit as it arrives and paints rows as they fill. Rows hold
// halftone indices: each palette entry is matched once, when the palette is complete, and a
// filled row is copied into the 8-bit picture on the halftone palette as it stands.
class ThumbnailDecoder {
 public:
  ThumbnailDecoder(int width, int height)
      : width_(width), height_(height), row_(static_cast<std::size_t>(width) + kRowSlack, 0) {
    // The saved file: headers, colour table and rows padded to 4 bytes.
    const std::uint64_t stride = (static_cast<std::uint64_t>(width) + 3) / 4 * 4;
    CheckPictureCaps(width, height,
                     kBmpFileHeaderSize + kBmpInfoHeaderSize + 1024 +
                         stride * static_cast<std::uint64_t>(height));
    bitmap_.SetPixelFormat(PixelFormat::pf8bit);  // on the halftone palette
    bitmap_.SetWidth(width);
    bitmap_.SetHeight(height);
    info_.assign(kBmpInfoHeaderSize + 4 * 256, 0);
    StoreLe32(info_.data(), kBmpInfoHeaderSize);
    StoreLe32(info_.data() + 4, static_cast<std::uint32_t>(width));
    info_[12] = 1;  // planes
    info_[14] = 8;  // bits per sample
  }

  // Appends the digits of one data line (its comment sign already dropped).
  void Append(std::string_view digits) {
    std::size_t i = 0;
    while (i < digits.size() && !stopped_) {
      if (digits_ >= kPaletteDigits + kSkippedDigits && !half_) {
        i += PixelPairs(digits.substr(i));
        if (i == digits.size() || stopped_) {
          break;
        }
      }
      Digit(digits[i++]);  // a lone last digit, a pair that is not hex, or the palette
    }
  }

  // The block is complete: raises a recorded conversion error, else fills what the stream did
  // not reach with entry 0 and returns the picture.
  TBitmap& Finish() {
    if (error_) {
      std::rethrow_exception(error_);
    }
    MatchPalette();  // a text that ends inside the palette: the entries it holds
    if (y_ < height_) {
      std::fill(row_.begin() + x_, row_.end(), halftone_[0]);
      for (; y_ < height_; ++y_) {
        PaintRow(y_);
        std::fill(row_.begin(), row_.end(), halftone_[0]);
      }
    }
    return bitmap_;
  }

 private:
  enum class Item : std::uint8_t { kLead, kCount, kValue };

  // Bytes after a row's last pixel that a run may write over (see PixelPairs).
  static constexpr std::size_t kRowSlack = 32;
  // Digit value by character; kNotHex for any other.
  static constexpr std::uint8_t kNotHex = 0xFF;
  static constexpr std::array<std::uint8_t, 256> kHexValue = [] {
    std::array<std::uint8_t, 256> table{};
    table.fill(kNotHex);
    for (int c = 0; c < 10; ++c) {
      table['0' + c] = static_cast<std::uint8_t>(c);
    }
    for (int c = 0; c < 6; ++c) {
      table['a' + c] = table['A' + c] = static_cast<std::uint8_t>(10 + c);
    }
    return table;
  }();

  static unsigned Pair(const char* p) {
    return static_cast<unsigned>(kHexValue[static_cast<unsigned char>(p[0])]) << 4U |
           kHexValue[static_cast<unsigned char>(p[1])];
  }
  // True when either digit of a Pair result is kNotHex.
  static bool NotHex(unsigned pair) { return pair > 0xFF; }

  // The pixel stream's whole hex pairs from the start of digits; stops before a pair that is
  // not hex and once the picture is full. Returns the digits consumed.
  std::size_t PixelPairs(std::string_view digits) {
    const char* p = digits.data();
    const char* const end = p + digits.size();
    // An item begun on an earlier line ends first.
    while (item_ != Item::kLead && end - p >= 2 && !stopped_) {
      const unsigned value = Pair(p);
      if (NotHex(value)) {
        return static_cast<std::size_t>(p - digits.data());
      }
      p += 2;
      Byte(static_cast<std::uint8_t>(value));
    }
    // Whole items, with the state in locals (stores into the row would otherwise reload it)
    // and without a branch on the kind of item: a literal is a run of one. A run within the
    // row is stored 32 bytes at a time, its tail into the row's slack, which later pixels
    // overwrite and the row transfer does not read.
    std::uint8_t* const row = row_.data();
    const int width = width_;
    int x = x_;
    while (!stopped_ && item_ == Item::kLead && end - p >= 6) {
      const unsigned lead = Pair(p);
      const unsigned count_byte = Pair(p + 2);
      const unsigned value_byte = Pair(p + 4);
      const bool run = lead == 0xFD;
      if (NotHex(lead) || (run && NotHex(count_byte | value_byte))) {
        break;
      }
      const int count = run ? static_cast<int>(count_byte) : 1;
      const std::uint8_t value = halftone_[run ? value_byte : lead];
      if (x + count >= width) {
        x_ = x;  // to the row's end, or across it: one pixel at a time
        Pixels(count, value);
        x = x_;
      } else {
        std::memset(row + x, value, kRowSlack);
        if (count > static_cast<int>(kRowSlack)) {
          std::memset(row + x + kRowSlack, value, static_cast<std::size_t>(count) - kRowSlack);
        }
        x += count;
      }
      p += run ? 6 : 2;
    }
    x_ = x;
    // Fewer than 6 digits left: pair by pair.
    while (!stopped_ && end - p >= 2) {
      const unsigned value = Pair(p);
      if (NotHex(value)) {
        break;
      }
      p += 2;
      Byte(static_cast<std::uint8_t>(value));
    }
    return static_cast<std::size_t>(p - digits.data());
  }

  void Digit(char c) {
    const std::size_t position = digits_++;
    if (position >= kPaletteDigits && position < kPaletteDigits + kSkippedDigits) {
      return;
    }
    if (!half_) {
      half_ = c;
      return;
    }
    const char high = *half_;
    half_.reset();
    const int hi = HexDigitValue(high);
    const int lo = HexDigitValue(c);
    if (hi < 0 || lo < 0) {
      try {
        StrToInt(std::string{'$', '0', high, c});  // raises the error naming "$0xy"
      } catch (...) {
        error_ = std::current_exception();
      }
      stopped_ = true;
      return;
    }
    Byte(static_cast<std::uint8_t>(hi << 4 | lo));
  }

  void Byte(std::uint8_t value) {
    if (palette_bytes_ < kPaletteDigits / 2) {
      // Colour-table entries are blue, green, red, 0; the hex gives red, green, blue.
      const std::size_t entry = palette_bytes_ / 3;
      info_[kBmpInfoHeaderSize + 4 * entry + (2 - palette_bytes_ % 3)] = value;
      if (++palette_bytes_ == kPaletteDigits / 2) {
        MatchPalette();
      }
      return;
    }
    switch (item_) {
      case Item::kLead:
        if (value == 0xFD) {
          item_ = Item::kCount;
        } else {
          Pixels(1, halftone_[value]);
        }
        break;
      case Item::kCount:
        count_ = value;
        item_ = Item::kValue;
        break;
      case Item::kValue:
        item_ = Item::kLead;
        Pixels(count_, halftone_[value]);
        break;
    }
  }

  // The halftone index of every palette entry; the colour table becomes the halftone palette.
  void MatchPalette() {
    if (matched_) {
      return;
    }
    matched_ = true;
    const std::vector<PaletteEntry>& halftone = HalftonePalette()->Entries();
    for (std::size_t k = 0; k < 256; ++k) {
      std::uint8_t* entry = &info_[kBmpInfoHeaderSize + 4 * k];
      halftone_[k] = HalftoneIndex(entry[2], entry[1], entry[0]);
      entry[0] = halftone[k].blue;
      entry[1] = halftone[k].green;
      entry[2] = halftone[k].red;
    }
  }

  // Row y from the filled row: halftone indices on the halftone palette, which the row transfer
  // would store unchanged after checking its colour table each row.
  void PaintRow(int y) {
    const std::span<std::uint8_t> line = bitmap_.ScanLine(y);
    if (!line.empty()) {
      std::memcpy(line.data(), row_.data(),
                  std::min(line.size(), static_cast<std::size_t>(width_)));
    }
  }

  // count pixels of the halftone index value, across rows.
  void Pixels(int count, std::uint8_t value) {
    while (count > 0 && !stopped_) {
      const int n = std::min(count, width_ - x_);
      std::fill_n(row_.begin() + x_, n, value);
      x_ += n;
      count -= n;
      if (x_ == width_) {
        x_ = 0;
        PaintRow(y_++);
        stopped_ = y_ == height_;  // the picture is full
      }
    }
  }

  const int width_;
  const int height_;
  TBitmap bitmap_;
  std::vector<std::uint8_t> info_;  // BITMAPINFOHEADER and the colour table
  // The row being filled: width_ halftone indices, then kRowSlack spare bytes. Every pixel is
  // written before the row is painted (Finish fills what the stream did not reach).
  std::vector<std::uint8_t> row_;
  std::array<std::uint8_t, 256> halftone_{};  // palette index -> halftone index
  bool matched_ = false;                      // halftone_ is set
  std::size_t digits_ = 0;                    // hex digits seen, counted up to the pixels
  std::optional<char> half_;                  // first digit of a pair
  std::size_t palette_bytes_ = 0;             // 0..768
  Item item_ = Item::kLead;
  int count_ = 0;  // run length, 0..255
  int x_ = 0;      // next column, 0..width_-1
  int y_ = 0;      // row being filled, 0..height_
  bool stopped_ = false;
  std::exception_ptr error_;
};

// The BMP a hex thumbnail is saved as, and the name the no-thumbnail picture goes under.
constexpr char kBmpExtension[] = ".BMP";

// The header line's fields and the block after it, decoded to the preview file. Raises the
// conversion error of a bad field or hex pair. A block that is not whole (no "BEGINDATA" or
// "ENDDATA", a line past the cap) and a width or height of 0 give no preview.
ExtractOutcome DecodeBlock(LineReader& lines, std::string header, const std::string& preview) {
  std::string token;
  SplitToken(header, " ", true, token);  // the keyword and its comment prefix
  SplitToken(header, " ", true, token);
  const auto width = static_cast<std::uint16_t>(StrToInt(token));
  SplitToken(header, " ", true, token);
  const auto height = static_cast<std::uint16_t>(StrToInt(token));
  SplitToken(header, " ", true, token);
  StrToInt(token);  // bits per pixel: checked, not used

  if (std::uint64_t{width} * height == 0) {
    return ExtractOutcome::NoPreview(kBmpExtension);
  }

  // The block is read for at most kMaxBlockBytes after its header line; a line past the cap
  // before its end gives no preview.
  lines.SetLimit(lines.Consumed() + kMaxBlockBytes);
  if (lines.WalkTo("BEGINDATA", [](std::string_view) {}) != LineReader::Walk::kFound) {
    return ExtractOutcome::NoPreview(kBmpExtension);
  }
  ThumbnailDecoder decoder(width, height);
  // The digits of the data lines (each without its comment sign) go to the decoder in runs of
  // many lines: it reads one stream, whatever the lines. The run is held on the stack.
  std::array<char, kDigitRun> run{};
  std::size_t held = 0;
  const auto data_line = [&](std::string_view line) {
    if (line.size() <= 1) {
      return;
    }
    const std::string_view digits = line.substr(1);
    if (held + digits.size() > run.size()) {
      decoder.Append(std::string_view(run.data(), held));
      held = 0;
      if (digits.size() > run.size()) {
        decoder.Append(digits);
        return;
      }
    }
    std::memcpy(run.data() + held, digits.data(), digits.size());
    held += digits.size();
  };
  if (lines.WalkTo("ENDDATA", data_line) != LineReader::Walk::kFound) {
    return ExtractOutcome::NoPreview(kBmpExtension);
  }
  decoder.Append(std::string_view(run.data(), held));
  decoder.Finish().SaveToFile(preview);  // a failed write leaves no file: the dispatch checks
  return ExtractOutcome::Preview(kBmpExtension, width, height);
}

// The XMP picture written as N.jpg when it is a JPEG within the caps.
ExtractOutcome SaveXmpJpeg(const std::vector<std::uint8_t>& jpeg, const std::string& path) {
  const auto size = ReadPictureSize(PictureKind::kJpeg, jpeg);
  if (!size || std::uint64_t{size->width} * size->height > kMaxPreviewPixels) {
    return ExtractOutcome::NoPreview(kBmpExtension);
  }
  const std::string_view extension = PictureExtension(PictureKind::kJpeg);
  WriteWholeFile(PreviewFilePath(path, extension), jpeg);
  return ExtractOutcome::Preview(extension, static_cast<std::uint16_t>(size->width),
                                 static_cast<std::uint16_t>(size->height));
}

}  // namespace

ExtractOutcome ExtractAiThumbnail(const ByteSource& source, const std::string& path) {
  const std::string preview = PreviewFilePath(path, kBmpExtension);
  LineReader lines(source, kSearchReadBytes);
  std::string line;

  // First the header among the first 61 lines. They are counted both with a lone CR ending a
  // line and without (as LF-only reading does), so that no header found before is missed; past
  // the 61st line counted with lone CRs, only the lines within the first 61 LF-counted ones are
  // left. Lines are looked at while they begin within kSearchBytes.
  bool searching = true;
  for (std::uint64_t n = 0; n < kHeaderLines && searching;) {
    searching = lines.Next(line);
    ++n;
    // A line beyond the cap is not read, so it cannot be the header.
    if (searching && !lines.LineCut() && ContainsKeyword(line, kKeyword)) {
      return DecodeBlock(lines, line, preview);
    }
    searching = searching && lines.Consumed() < kSearchBytes;
  }
  if (searching && lines.NextHolding(line, kKeyword, kHeaderLines)) {
    if (lines.LineStart() < kSearchBytes) {
      return DecodeBlock(lines, line, preview);
    }
    searching = false;
  }

  // Then the XMP thumbnail of files from Illustrator 10 on; a damaged one is not passed over.
  const XmpThumbnail xmp = ReadXmpThumbnail(source, kSearchBytes);
  if (xmp.status == XmpThumbnailStatus::kFound) {
    return SaveXmpJpeg(xmp.image, path);
  }
  if (xmp.status == XmpThumbnailStatus::kDamaged) {
    return ExtractOutcome::NoPreview(kBmpExtension);
  }

  // Then a header comment further in, where PDF-based files keep it. A bad field or pair there
  // gives no preview rather than an error: the file is read beyond what it is asked to hold.
  while (searching && lines.NextHolding(line, kKeyword) && lines.LineStart() < kSearchBytes) {
    if (line.starts_with('%')) {
      try {
        return DecodeBlock(lines, line, preview);
      } catch (const EConvertError&) {
        return ExtractOutcome::NoPreview(kBmpExtension);
      }
    }
  }
  return ExtractOutcome::NoPreview(kBmpExtension);
}

ExtractOutcome ExtractAiThumbnail(const std::string& path) {
  const ReadFile file(path);
  return ExtractAiThumbnail(ByteSource(file), path);
}

}  // namespace glemu
