// The platform bitmap: rows stored top-down, packed in the pixel format (1 and 4 bits most
// significant first), each row padded to 4 bytes; 24 bits are blue, green, red; 32 bits blue,
// green, red and an unused byte.
//
// Cap: a bitmap larger than kMaxPreviewPixels pixels (2048 x 2048, at most 16 MiB at 32 bits)
// holds no pixels. Its size and format are still reported, but pixel writes and row transfers do
// nothing (a transfer reports 0), reads give black and it cannot be saved.
#include "platform/bitmap.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "platform/bmp_headers.h"
#include "platform/halftone_table.h"
#include "platform/little_endian.h"
#include "platform/picture_caps.h"

namespace glemu {
namespace {

constexpr int kMaxSide = 65535;

struct Bgr {
  std::uint8_t blue = 0;
  std::uint8_t green = 0;
  std::uint8_t red = 0;
};

bool IsPaletteFormat(PixelFormat format) {
  return format == PixelFormat::pf1bit || format == PixelFormat::pf4bit ||
         format == PixelFormat::pf8bit;
}

std::size_t StrideFor(int width, int bits) {
  return (static_cast<std::size_t>(width) * static_cast<std::size_t>(bits) + 31) / 32 * 4;
}

std::vector<PaletteEntry> VgaEntries() {
  static constexpr std::uint8_t kColours[16][3] = {
      {0, 0, 0},     {128, 0, 0},     {0, 128, 0},     {128, 128, 0},  {0, 0, 128}, {128, 0, 128},
      {0, 128, 128}, {192, 192, 192}, {128, 128, 128}, {255, 0, 0},    {0, 255, 0}, {255, 255, 0},
      {0, 0, 255},   {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};
  std::vector<PaletteEntry> entries;
  for (const auto& c : kColours) {
    entries.push_back({c[0], c[1], c[2], 0});
  }
  return entries;
}

const PaletteRef& BlackWhitePalette() {
  static const PaletteRef palette =
      std::make_shared<const TPalette>(std::vector<PaletteEntry>{{0, 0, 0, 0}, {255, 255, 255, 0}});
  return palette;
}

// The palette a palette format gets when the bitmap has none.
const PaletteRef& DefaultPalette(PixelFormat format) {
  static const PaletteRef vga = std::make_shared<const TPalette>(VgaEntries());
  switch (format) {
    case PixelFormat::pf1bit:
      return BlackWhitePalette();
    case PixelFormat::pf4bit:
      return vga;
    default:
      return HalftonePalette();
  }
}

std::uint8_t ReadIndex(const std::uint8_t* row, int x, int bits) {
  switch (bits) {
    case 1:
      return static_cast<std::uint8_t>((row[x >> 3] >> (7 - (x & 7))) & 1);
    case 4:
      return static_cast<std::uint8_t>((x & 1) != 0 ? row[x >> 1] & 0x0F : row[x >> 1] >> 4);
    default:
      return row[x];
  }
}

void WriteIndex(std::uint8_t* row, int x, int bits, std::uint8_t value) {
  switch (bits) {
    case 1: {
      const auto mask = static_cast<std::uint8_t>(0x80U >> (x & 7));
      row[x >> 3] =
          static_cast<std::uint8_t>((row[x >> 3] & ~mask) | ((value & 1) != 0 ? mask : 0));
      break;
    }
    case 4:
      if ((x & 1) != 0) {
        row[x >> 1] = static_cast<std::uint8_t>((row[x >> 1] & 0xF0) | (value & 0x0F));
      } else {
        row[x >> 1] = static_cast<std::uint8_t>((row[x >> 1] & 0x0F) | (value << 4));
      }
      break;
    default:
      row[x] = value;
  }
}

// Nearest palette entry with a small direct-mapped cache of exact answers; the halftone
// palette goes straight to its exact decomposition (halftone_table.h).
class NearestMatcher {
 public:
  explicit NearestMatcher(const TPalette& palette) : palette_(palette) {
    const auto& halftone = HalftonePalette()->Entries();
    const auto& entries = palette.Entries();
    halftone_ = entries.size() == halftone.size() &&
                std::equal(entries.begin(), entries.end(), halftone.begin(),
                           [](const PaletteEntry& a, const PaletteEntry& b) {
                             return a.red == b.red && a.green == b.green && a.blue == b.blue;
                           });
    if (halftone_) {
      tables_ = &halftone::ExactTables();
    } else {
      keys_.assign(kSlots, 0);
      values_.assign(kSlots, 0);
    }
  }

  // The halftone tables when the palette is the halftone one, else null.
  const halftone::Tables* HalftoneTables() const { return tables_; }

  std::uint8_t operator()(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    if (halftone_) {
      return halftone::Nearest(*tables_, red, green, blue);
    }
    const std::uint32_t colour = std::uint32_t{red} << 16U | std::uint32_t{green} << 8U | blue;
    const std::uint32_t slot = (colour * 2654435761U) >> (32U - kSlotBits);
    if (keys_[slot] != colour + 1) {
      keys_[slot] = colour + 1;
      values_[slot] = palette_.Nearest(red, green, blue);
    }
    return values_[slot];
  }

 private:
  static constexpr unsigned kSlotBits = 12;
  static constexpr std::size_t kSlots = std::size_t{1} << kSlotBits;
  const TPalette& palette_;
  bool halftone_ = false;
  const halftone::Tables* tables_ = nullptr;  // set for the halftone palette
  std::vector<std::uint32_t> keys_;           // colour + 1; 0 marks an empty slot
  std::vector<std::uint8_t> values_;
};

// Where converted pixels go: a row of the destination format, with a matcher for palettes.
struct RowSink {
  int bits = 24;
  NearestMatcher* matcher = nullptr;  // set for palette formats

  void Put(std::uint8_t* row, int x, Bgr c) const {
    if (bits == 24) {
      std::uint8_t* p = row + static_cast<std::ptrdiff_t>(x) * 3;
      p[0] = c.blue;
      p[1] = c.green;
      p[2] = c.red;
    } else if (bits == 32) {
      std::uint8_t* p = row + static_cast<std::ptrdiff_t>(x) * 4;
      p[0] = c.blue;
      p[1] = c.green;
      p[2] = c.red;
      p[3] = 0;
    } else if (matcher != nullptr) {
      WriteIndex(row, x, bits, (*matcher)(c.red, c.green, c.blue));
    }
  }
};

// Stores samples of an indexed row (1, 4 or 8 bits) through a 256-entry lookup table built
// once: sample -> stored index (palette formats) or colour (24 and 32 bits).
class IndexedRowConverter {
 public:
  IndexedRowConverter(std::span<const Bgr> colours, const RowSink& sink) : sink_(sink) {
    for (std::size_t s = 0; s < colours_.size(); ++s) {
      colours_[s] = s < colours.size() ? colours[s] : Bgr{};
      if (sink.matcher != nullptr) {
        indices_[s] = (*sink.matcher)(colours_[s].red, colours_[s].green, colours_[s].blue);
        identity_ = identity_ && indices_[s] == s;
      }
    }
    identity_ = identity_ && sink.matcher != nullptr && colours.size() == colours_.size();
  }

  void Convert(const std::uint8_t* src, int src_bits, int count, std::uint8_t* dst) const {
    if (src_bits == 8 && sink_.bits == 8 && identity_) {
      std::memcpy(dst, src, static_cast<std::size_t>(count));  // the table is the palette
      return;
    }
    if (src_bits == 8 && sink_.bits == 8) {
      const std::array<std::uint8_t, 256> indices = indices_;  // local: dst cannot alias it
      for (int x = 0; x < count; ++x) {
        dst[x] = indices[src[x]];
      }
      return;
    }
    if (src_bits == 8 && sink_.bits == 24) {
      for (int x = 0; x < count; ++x, dst += 3) {
        const Bgr c = colours_[src[x]];
        dst[0] = c.blue;
        dst[1] = c.green;
        dst[2] = c.red;
      }
      return;
    }
    for (int x = 0; x < count; ++x) {
      const std::uint8_t sample = ReadIndex(src, x, src_bits);
      if (sink_.matcher != nullptr) {
        WriteIndex(dst, x, sink_.bits, indices_[sample]);
      } else {
        sink_.Put(dst, x, colours_[sample]);
      }
    }
  }

 private:
  RowSink sink_;
  std::array<Bgr, 256> colours_{};
  std::array<std::uint8_t, 256> indices_{};
  bool identity_ = true;  // every sample is stored as its own index
};

// Stores a row of blue, green, red pixels src_step bytes apart.
void ConvertDirectRow(const std::uint8_t* src, int src_step, int count, const RowSink& sink,
                      std::uint8_t* dst) {
  if (sink.bits == 8 && sink.matcher->HalftoneTables() != nullptr) {
    halftone::MapRow(src, src_step, count, dst);
    return;
  }
  if (sink.bits == 8) {
    for (int x = 0; x < count; ++x, src += src_step) {
      dst[x] = (*sink.matcher)(src[2], src[1], src[0]);
    }
    return;
  }
  for (int x = 0; x < count; ++x, src += src_step) {
    sink.Put(dst, x, Bgr{src[0], src[1], src[2]});
  }
}

std::vector<Bgr> ColoursOf(const TPalette& palette) {
  std::vector<Bgr> colours;
  for (const PaletteEntry& e : palette.Entries()) {
    colours.push_back({e.blue, e.green, e.red});
  }
  return colours;
}

std::uint32_t ReadU32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return LoadLe32(bytes.data() + at);
}

}  // namespace

TPalette::TPalette(std::vector<PaletteEntry> entries) : entries_(std::move(entries)) {
  if (entries_.size() > 256) {
    entries_.resize(256);
  }
}

std::uint8_t TPalette::Nearest(std::uint8_t red, std::uint8_t green, std::uint8_t blue) const {
  std::size_t best = 0;
  int best_distance = 1 << 30;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const int dr = red - entries_[i].red;
    const int dg = green - entries_[i].green;
    const int db = blue - entries_[i].blue;
    const int d = dr * dr + dg * dg + db * db;
    if (d < best_distance) {
      best_distance = d;
      best = i;
    }
  }
  return static_cast<std::uint8_t>(best);
}

PaletteRef CreatePalette(std::uint16_t /*version*/, std::span<const PaletteEntry> entries) {
  if (entries.empty() || entries.size() > 256) {
    return nullptr;
  }
  return std::make_shared<const TPalette>(
      std::vector<PaletteEntry>(entries.begin(), entries.end()));
}

// Built once per palette and destination format, not once per row: the matcher's setup and the
// 256 colour-table lookups would otherwise cost more than a narrow row itself.
struct TBitmap::RowCache {
  RowCache(PaletteRef palette_in, int bits_in) : palette(std::move(palette_in)), bits(bits_in) {
    if (palette != nullptr) {
      matcher.emplace(*palette);
    }
  }
  RowSink Sink() { return RowSink{bits, matcher ? &*matcher : nullptr}; }

  const PaletteRef palette;  // null for 24 and 32 bits; keeps the matcher's palette alive
  const int bits;
  std::optional<NearestMatcher> matcher;
  std::vector<std::uint8_t> table;  // the colour table (4 bytes an entry) of `converter`
  std::optional<IndexedRowConverter> converter;
};

TBitmap::TBitmap() = default;
TBitmap::~TBitmap() = default;

void TBitmap::SetWidth(int width) { Reshape(std::clamp(width, 0, kMaxSide), height_, format_); }

void TBitmap::SetHeight(int height) { Reshape(width_, std::clamp(height, 0, kMaxSide), format_); }

void TBitmap::SetPixelFormat(PixelFormat format) {
  monochrome_ = false;
  Reshape(width_, height_, format);
}

void TBitmap::SetMonochrome(bool monochrome) {
  if (monochrome == monochrome_) {
    return;
  }
  if (monochrome) {
    // Black and white at 1 bit: the present colours go to the nearer of the two.
    if (format_ != PixelFormat::pf1bit || palette_ != BlackWhitePalette()) {
      Reshape(width_, height_, PixelFormat::pf24bit);
      palette_ = BlackWhitePalette();
      Reshape(width_, height_, PixelFormat::pf1bit);
    }
    monochrome_ = true;
  } else {
    // A colour picture again, as a device bitmap of the screen's depth would be.
    monochrome_ = false;
    Reshape(width_, height_, PixelFormat::pf24bit);
  }
}

void TBitmap::SetPalette(PaletteRef palette) { palette_ = std::move(palette); }

void TBitmap::ReleaseImage() { std::fill(pixels_.begin(), pixels_.end(), std::uint8_t{0}); }

void TBitmap::Reshape(int width, int height, PixelFormat format) {
  const int old_bits = BitsPerPixel();
  const bool new_palette_format = IsPaletteFormat(format);
  PaletteRef new_palette = palette_;
  if (format == format_) {
    // Same format: palette and stored values stay.
  } else if (new_palette_format) {
    const std::size_t capacity = std::size_t{1} << static_cast<unsigned>(format);
    if (new_palette == nullptr || new_palette->Entries().size() > capacity) {
      new_palette = DefaultPalette(format);
    }
  } else {
    new_palette = nullptr;  // rows of 24 and 32 bits carry their colours themselves
  }

  const int new_bits = static_cast<int>(format);
  const std::uint64_t area = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
  std::vector<std::uint8_t> pixels;
  std::size_t stride = 0;
  if (area > 0 && area <= kMaxPreviewPixels) {
    stride = StrideFor(width, new_bits);
    pixels.assign(stride * static_cast<std::size_t>(height), 0);
  }

  const int rows = pixels_.empty() || pixels.empty() ? 0 : std::min(height, height_);
  const int columns = std::min(width, width_);
  if (rows > 0 && columns > 0) {
    if (format == format_) {
      const std::size_t bytes = (static_cast<std::size_t>(columns) * new_bits + 7) / 8;
      for (int y = 0; y < rows; ++y) {
        std::memcpy(&pixels[y * stride], &pixels_[y * stride_], bytes);
      }
      if (new_bits < 8) {
        // Clear the bits of the last byte that lie beyond the kept columns.
        const int spare = static_cast<int>(bytes * 8) - columns * new_bits;
        const auto keep = static_cast<std::uint8_t>(0xFFU << spare);
        for (int y = 0; spare > 0 && y < rows; ++y) {
          pixels[y * stride + bytes - 1] &= keep;
        }
      }
    } else {
      std::optional<NearestMatcher> matcher;
      if (new_palette_format) {
        matcher.emplace(*new_palette);
      }
      const RowSink sink{new_bits, matcher ? &*matcher : nullptr};
      if (IsPaletteFormat(format_)) {
        const PaletteRef& source = palette_ != nullptr ? palette_ : DefaultPalette(format_);
        const IndexedRowConverter converter(ColoursOf(*source), sink);
        for (int y = 0; y < rows; ++y) {
          converter.Convert(&pixels_[y * stride_], old_bits, columns, &pixels[y * stride]);
        }
      } else {
        for (int y = 0; y < rows; ++y) {
          ConvertDirectRow(&pixels_[y * stride_], old_bits / 8, columns, sink, &pixels[y * stride]);
        }
      }
    }
  }

  width_ = width;
  height_ = height;
  format_ = format;
  palette_ = std::move(new_palette);
  stride_ = stride;
  pixels_ = std::move(pixels);
}

void TBitmap::SetPixel(int x, int y, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  if (pixels_.empty() || x < 0 || y < 0 || x >= width_ || y >= height_) {
    return;
  }
  std::uint8_t* row = &pixels_[static_cast<std::size_t>(y) * stride_];
  const int bits = BitsPerPixel();
  if (IsPaletteFormat(format_)) {
    const PaletteRef& palette = palette_ != nullptr ? palette_ : DefaultPalette(format_);
    WriteIndex(row, x, bits,
               bits == 8 && palette == HalftonePalette() ? HalftoneIndex(red, green, blue)
                                                         : palette->Nearest(red, green, blue));
    return;
  }
  RowSink{bits, nullptr}.Put(row, x, Bgr{blue, green, red});
}

std::array<std::uint8_t, 3> TBitmap::PixelColor(int x, int y) const {
  if (pixels_.empty() || x < 0 || y < 0 || x >= width_ || y >= height_) {
    return {0, 0, 0};
  }
  const std::uint8_t* row = &pixels_[static_cast<std::size_t>(y) * stride_];
  if (IsPaletteFormat(format_)) {
    const PaletteRef& palette = palette_ != nullptr ? palette_ : DefaultPalette(format_);
    const std::uint8_t index = ReadIndex(row, x, BitsPerPixel());
    if (index >= palette->Entries().size()) {
      return {0, 0, 0};
    }
    const PaletteEntry& e = palette->Entries()[index];
    return {e.blue, e.green, e.red};
  }
  const std::uint8_t* p = row + static_cast<std::ptrdiff_t>(x) * (BitsPerPixel() / 8);
  return {p[0], p[1], p[2]};
}

void TBitmap::Assign(const TBitmap& source) {
  if (&source == this) {
    return;
  }
  width_ = source.width_;
  height_ = source.height_;
  row_cache_.reset();
  format_ = source.format_;
  monochrome_ = source.monochrome_;
  palette_ = source.palette_;
  stride_ = source.stride_;
  pixels_ = source.pixels_;
}

int TBitmap::TransferRow(int y, std::span<const std::uint8_t> info,
                         std::span<const std::uint8_t> row) {
  if (pixels_.empty() || y < 0 || y >= height_ || info.size() < kBmpInfoHeaderSize) {
    return 0;
  }
  const std::uint32_t header_size = ReadU32(info, 0);
  const auto source_width = static_cast<std::int32_t>(ReadU32(info, 4));
  const int source_bits = LoadLe16(info.data() + 14);
  const std::uint32_t compression = ReadU32(info, 16);
  const std::uint32_t colours_used = ReadU32(info, 32);
  if (header_size < kBmpInfoHeaderSize || header_size > info.size() || source_width <= 0 ||
      compression != 0) {
    return 0;
  }
  if (source_bits != 1 && source_bits != 4 && source_bits != 8 && source_bits != 24 &&
      source_bits != 32) {
    return 0;
  }
  const std::uint64_t row_bytes =
      (static_cast<std::uint64_t>(source_width) * static_cast<std::uint64_t>(source_bits) + 7) / 8;
  if (row.size() < row_bytes) {
    return 0;
  }

  const int count = std::min<int>(source_width, width_);
  std::uint8_t* dst = &pixels_[static_cast<std::size_t>(y) * stride_];
  RowCache& cache = RowCacheFor(IsPaletteFormat(format_)
                                    ? (palette_ != nullptr ? palette_ : DefaultPalette(format_))
                                    : nullptr);
  const RowSink sink = cache.Sink();

  if (source_bits <= 8) {
    const std::uint32_t capacity = 1U << static_cast<unsigned>(source_bits);
    const std::uint32_t entries = colours_used == 0 ? capacity : std::min(colours_used, capacity);
    if (info.size() - header_size < std::size_t{4} * entries) {
      return 0;
    }
    const std::span<const std::uint8_t> table = info.subspan(header_size, std::size_t{4} * entries);
    if (!cache.converter ||
        !std::equal(table.begin(), table.end(), cache.table.begin(), cache.table.end())) {
      std::vector<Bgr> colours(entries);
      for (std::size_t i = 0; i < colours.size(); ++i) {
        colours[i] = Bgr{table[4 * i], table[4 * i + 1], table[4 * i + 2]};
      }
      cache.converter.emplace(colours, sink);
      cache.table.assign(table.begin(), table.end());
    }
    cache.converter->Convert(row.data(), source_bits, count, dst);
  } else {
    ConvertDirectRow(row.data(), source_bits / 8, count, sink, dst);
  }
  return 1;
}

TBitmap::RowCache& TBitmap::RowCacheFor(const PaletteRef& palette) {
  const int bits = BitsPerPixel();
  if (row_cache_ == nullptr || row_cache_->palette != palette || row_cache_->bits != bits) {
    row_cache_ = std::make_unique<RowCache>(palette, bits);
  }
  return *row_cache_;
}

void TBitmap::ConvertTo8Bit() {
  if (format_ == PixelFormat::pf8bit) {
    return;
  }
  monochrome_ = false;
  if (format_ != PixelFormat::pf24bit && format_ != PixelFormat::pf32bit) {
    Reshape(width_, height_, PixelFormat::pf24bit);  // colours out through the old palette
  }
  palette_ = HalftonePalette();
  if (pixels_.empty()) {
    Reshape(width_, height_, PixelFormat::pf8bit);
    return;
  }
  // In place, top row first, with no second buffer to allocate and clear: each row of
  // indices lies at or below the colours it comes from (see `MapRow`) and ends before the
  // next row of colours begins.
  const int step = BitsPerPixel() / 8;
  const std::size_t stride = StrideFor(width_, 8);
  const std::size_t padding = stride - static_cast<std::size_t>(width_);
  for (int y = 0; y < height_; ++y) {
    std::uint8_t* row = &pixels_[static_cast<std::size_t>(y) * stride];
    halftone::MapRow(&pixels_[static_cast<std::size_t>(y) * stride_], step, width_, row);
    std::memset(row + width_, 0, padding);
  }
  format_ = PixelFormat::pf8bit;
  stride_ = stride;
  pixels_.resize(stride * static_cast<std::size_t>(height_));  // keeps its capacity
}

std::span<std::uint8_t> TBitmap::ScanLine(int y) {
  if (pixels_.empty() || y < 0 || y >= height_) {
    return {};
  }
  return {&pixels_[static_cast<std::size_t>(y) * stride_], stride_};
}

std::span<const std::uint8_t> TBitmap::Row(int y) const {
  if (pixels_.empty() || y < 0 || y >= height_) {
    return {};
  }
  return {&pixels_[static_cast<std::size_t>(y) * stride_], stride_};
}

}  // namespace glemu
