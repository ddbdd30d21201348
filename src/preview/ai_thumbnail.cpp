// `ExtractAiThumbnail`: the thumbnail an Illustrator file carries, by three rules in turn: the
// "%AI7_Thumbnail" block whose header is among the first 61 lines (as a BMP), the XMP JPEG
// thumbnail of files from Illustrator 10 on (written as it is, N.jpg), and a "%AI7_Thumbnail"
// header comment further in, where PDF-based files keep it (as a BMP). The XMP thumbnail and
// the later header are looked for within the first kSearchBytes (4 MiB).
//
// The hex text is decoded while its lines are read, so it is never held: memory is one line
// (at most LineReader::kMaxLineBytes, 1 MiB; a longer line is never a header, and inside a
// block gives the no-thumbnail picture) plus the picture, which is refused above kMaxPixels
// (16,777,216 pixels, 16 MiB at 8 bits), and the saved file's bytes (as much again): at most
// about 33 MiB for any file. The XMP image is held decoded, at most kMaxPreviewBytes.
//
// Each row of palette indices goes into an 8-bit bitmap on the halftone palette through the
// row transfer, whose colour table is the thumbnail's palette; that stores, for each pixel, the
// halftone entry nearest to its palette colour, which is exactly what painting a 24-bit picture
// and converting it to 8 bits gives, without the 24-bit picture.
//
// Choices where the format leaves them open: a hex text that ends early (inside the palette,
// the three skipped bytes, a pair or a run) is decoded as far as it is whole; pixels past
// width x height end the decoding; a width or height of 0, or more than kMaxPixels pixels, gets
// the no-thumbnail picture. A hex pair that is not hex raises the conversion error for "$0xy",
// but only once the block has proved complete, as when the whole text is read first.
#include "preview/ai_thumbnail.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bitmap.h"
#include "platform/byte_source.h"
#include "platform/files.h"
#include "platform/int_text.h"
#include "platform/picture_caps.h"
#include "preview/ai_xmp.h"
#include "preview/extractors.h"
#include "preview/line_reader.h"
#include "preview/no_thumbnail.h"
#include "preview/picture_size.h"
#include "preview/preview_state.h"
#include "preview/split_token.h"

namespace glemu {
namespace {

constexpr std::uint64_t kHeaderLines = 61;  // the first rule: the header among the first 61 lines
// How far into a file the XMP thumbnail and a later header are looked for: both lie within the
// first few hundred KiB of every file seen.
constexpr std::uint64_t kSearchBytes = std::uint64_t{4} << 20;
constexpr std::uint64_t kMaxPixels = 16777216;
constexpr std::size_t kPaletteDigits = 1536;  // 256 entries of red, green, blue
constexpr std::size_t kSkippedDigits = 6;     // three bytes after the palette, never read

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// keyword (upper case) anywhere in the upper-cased line.
bool ContainsKeyword(std::string_view line, std::string_view keyword) {
  if (line.size() < keyword.size()) {
    return false;
  }
  const auto matches_at = [&](std::size_t at) {
    std::size_t i = 0;
    while (i < keyword.size() && UpperAscii(line[at + i]) == keyword[i]) {
      ++i;
    }
    return i == keyword.size();
  };
  const std::size_t last = line.size() - keyword.size();
  // A keyword character that upper-casing leaves alone ('7' of "AI7_THUMBNAIL") is looked for
  // with memchr: most lines never hold it.
  const std::size_t anchor = keyword.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  if (anchor != std::string_view::npos) {
    const char* data = line.data();
    for (std::size_t from = anchor; from <= last + anchor;) {
      const void* hit = std::memchr(data + from, keyword[anchor], last + anchor + 1 - from);
      if (hit == nullptr) {
        return false;
      }
      const auto at = static_cast<std::size_t>(static_cast<const char*>(hit) - data);
      if (matches_at(at - anchor)) {
        return true;
      }
      from = at + 1;
    }
    return false;
  }
  for (std::size_t at = 0; at <= last; ++at) {
    if (matches_at(at)) {
      return true;
    }
  }
  return false;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

// Decodes the hex text digit by digit as it arrives and paints rows as they fill.
class ThumbnailDecoder {
 public:
  ThumbnailDecoder(int width, int height) : width_(width), height_(height), row_(width, 0) {
    bitmap_.SetPixelFormat(PixelFormat::pf8bit);  // on the halftone palette
    bitmap_.SetWidth(width);
    bitmap_.SetHeight(height);
    info_.assign(40 + 4 * 256, 0);
    info_[0] = 40;
    for (int i = 0; i < 4; ++i) {
      info_[4 + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(width) >> (8 * i));
    }
    info_[12] = 1;  // planes
    info_[14] = 8;  // bits per sample
  }

  // Appends the digits of one data line (its comment sign already dropped).
  void Append(std::string_view digits) {
    for (std::size_t i = 0; i < digits.size() && !stopped_; ++i) {
      Digit(digits[i]);
    }
  }

  // The block is complete: raises a recorded conversion error, else fills what the stream did
  // not reach with entry 0 and returns the picture.
  TBitmap& Finish() {
    if (error_) {
      std::rethrow_exception(error_);
    }
    if (y_ < height_) {
      for (; y_ < height_; ++y_) {
        bitmap_.TransferRow(y_, info_, row_);
        std::fill(row_.begin(), row_.end(), std::uint8_t{0});
      }
    }
    return bitmap_;
  }

 private:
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
    const int hi = HexDigit(high);
    const int lo = HexDigit(c);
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
      info_[40 + 4 * entry + (2 - palette_bytes_ % 3)] = value;
      ++palette_bytes_;
      return;
    }
    switch (item_) {
      case Item::kLead:
        if (value == 0xFD) {
          item_ = Item::kCount;
        } else {
          Pixels(1, value);
        }
        break;
      case Item::kCount:
        count_ = value;
        item_ = Item::kValue;
        break;
      case Item::kValue:
        item_ = Item::kLead;
        Pixels(count_, value);
        break;
    }
  }

  void Pixels(int count, std::uint8_t value) {
    for (int i = 0; i < count && !stopped_; ++i) {
      row_[x_++] = value;
      if (x_ == width_) {
        bitmap_.TransferRow(y_++, info_, row_);
        std::fill(row_.begin(), row_.end(), std::uint8_t{0});
        x_ = 0;
        stopped_ = y_ == height_;  // the picture is full
      }
    }
  }

  enum class Item : std::uint8_t { kLead, kCount, kValue };

  const int width_;
  const int height_;
  TBitmap bitmap_;
  std::vector<std::uint8_t> info_;  // BITMAPINFOHEADER and the palette as colour table
  std::vector<std::uint8_t> row_;   // the row being filled, width_ indices
  std::size_t digits_ = 0;          // hex digits seen so far
  std::optional<char> half_;        // first digit of a pair
  std::size_t palette_bytes_ = 0;   // 0..768
  Item item_ = Item::kLead;
  int count_ = 0;  // run length, 0..255
  int x_ = 0;      // next column, 0..width_-1
  int y_ = 0;      // row being filled, 0..height_
  bool stopped_ = false;
  std::exception_ptr error_;
};

// What a thumbnail block gave.
enum class Block : std::uint8_t { kWritten, kNoFile, kNoThumbnail };

// The header line's fields and the block after it, decoded to the preview file. Raises the
// conversion error of a bad field or hex pair.
Block DecodeBlock(LineReader& lines, std::string header, const std::string& preview) {
  std::string token;
  SplitToken(header, " ", true, token);  // the keyword and its comment prefix
  SplitToken(header, " ", true, token);
  PreviewWidth = static_cast<std::uint16_t>(StrToInt(token));
  SplitToken(header, " ", true, token);
  PreviewHeight = static_cast<std::uint16_t>(StrToInt(token));
  SplitToken(header, " ", true, token);
  StrToInt(token);  // bits per pixel: checked, not used

  const std::uint64_t pixels = std::uint64_t{PreviewWidth} * PreviewHeight;
  if (pixels == 0 || pixels > kMaxPixels) {
    return Block::kNoThumbnail;
  }

  std::string line;
  bool begun = false;
  bool cut = false;
  while (!begun && lines.Next(line)) {
    cut = cut || lines.LineCut();
    begun = ContainsKeyword(line, "BEGINDATA");
  }
  if (cut) {
    return Block::kNoThumbnail;
  }
  if (!begun) {
    return Block::kNoFile;
  }
  ThumbnailDecoder decoder(PreviewWidth, PreviewHeight);
  for (;;) {
    if (!lines.Next(line)) {
      return Block::kNoFile;  // no "ENDDATA"
    }
    if (lines.LineCut()) {
      return Block::kNoThumbnail;
    }
    if (ContainsKeyword(line, "ENDDATA")) {
      break;
    }
    if (!line.empty()) {
      decoder.Append(std::string_view(line).substr(1));
    }
  }
  decoder.Finish().SaveToFile(preview);
  return Block::kWritten;
}

void Conclude(Block block, const std::string& preview) {
  if (block == Block::kNoThumbnail) {
    SaveNoThumbnail(preview);
  }
}

// Writes the XMP picture as N.jpg when it is a JPEG within the caps.
void SaveXmpJpeg(const std::vector<std::uint8_t>& jpeg, const std::string& path,
                 const std::string& bmp_preview, std::string& extension) {
  const auto size = ReadPictureSize(PictureKind::kJpeg, jpeg);
  if (!size || std::uint64_t{size->width} * size->height > kMaxPreviewPixels) {
    SaveNoThumbnail(bmp_preview);
    return;
  }
  extension = PictureExtension(PictureKind::kJpeg);
  WriteWholeFile(PreviewFilePath(path, extension), jpeg);
  PreviewWidth = static_cast<std::uint16_t>(size->width);
  PreviewHeight = static_cast<std::uint16_t>(size->height);
}

}  // namespace

void ExtractAiThumbnail(const ByteSource& source, const std::string& path, std::string& extension) {
  extension = ".BMP";
  const std::string preview = PreviewFilePath(path, extension);
  LineReader lines(source);
  std::string line;

  // First the header among the first 61 lines. They are counted both with a lone CR ending a
  // line and without (as LF-only reading does), so that no header found before is missed.
  bool more = false;  // line holds the first line past them
  for (std::uint64_t n = 1; lines.Next(line); ++n) {
    if (n > kHeaderLines && lines.LineNumberByLf() > kHeaderLines) {
      more = true;
      break;
    }
    // A line beyond the cap is not read, so it cannot be the header.
    if (!lines.LineCut() && ContainsKeyword(line, "AI7_THUMBNAIL")) {
      Conclude(DecodeBlock(lines, line, preview), preview);
      return;
    }
    if (lines.Consumed() >= kSearchBytes) {
      break;
    }
  }

  // Then the XMP thumbnail of files from Illustrator 10 on.
  const XmpThumbnail xmp = ReadXmpThumbnail(source, kSearchBytes);
  if (xmp.status == XmpThumbnailStatus::kFound) {
    SaveXmpJpeg(xmp.image, path, preview, extension);
    return;
  }
  if (xmp.status == XmpThumbnailStatus::kDamaged) {
    SaveNoThumbnail(preview);
    return;
  }

  // Then a header comment further in, where PDF-based files keep it. A bad field or pair there
  // gives the no-thumbnail picture rather than an error: the file is read beyond what it is
  // asked to hold.
  for (bool have = more; have; have = lines.Next(line)) {
    if (!lines.LineCut() && line.starts_with('%') && ContainsKeyword(line, "AI7_THUMBNAIL")) {
      try {
        Conclude(DecodeBlock(lines, line, preview), preview);
      } catch (const EConvertError&) {
        SaveNoThumbnail(preview);
      }
      return;
    }
    if (lines.Consumed() >= kSearchBytes) {
      break;
    }
  }
  SaveNoThumbnail(preview);
}

void ExtractAiThumbnail(const std::string& path, std::string& extension) {
  extension = ".BMP";
  if (ExtractionDone.ai) {
    return;
  }
  const ReadFile file(path);
  ExtractAiThumbnail(ByteSource(file), path, extension);
}

}  // namespace glemu
