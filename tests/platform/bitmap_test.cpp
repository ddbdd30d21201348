#include "platform/bitmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "platform/bmp_headers.h"
#include "platform/little_endian.h"
#include "support/pil.h"
#include "support/temp_dir.h"

namespace glemu {
namespace {

using test::ReadWithPil;
using test::TempDir;
using test::WriteBytes;
using Bgr = std::array<std::uint8_t, 3>;

void Shape(TBitmap& b, int width, int height, PixelFormat format) {
  b.SetPixelFormat(format);
  b.SetWidth(width);
  b.SetHeight(height);
}

// A 40-byte BITMAPINFOHEADER followed by a colour table given as blue, green, red.
std::vector<std::uint8_t> Info(std::int32_t width, int bits, std::vector<Bgr> table = {},
                               std::uint32_t header_size = kBmpInfoHeaderSize) {
  std::vector<std::uint8_t> info(kBmpInfoHeaderSize, 0);
  auto put32 = [&](std::size_t at, std::uint32_t v) { StoreLe32(info.data() + at, v); };
  put32(0, header_size);
  put32(4, static_cast<std::uint32_t>(width));
  put32(8, static_cast<std::uint32_t>(-1));
  info[12] = 1;
  info[14] = static_cast<std::uint8_t>(bits);
  info.resize(header_size);  // a shorter block ends inside the header
  for (const Bgr& c : table) info.insert(info.end(), {c[0], c[1], c[2], 0});
  return info;
}

// Every written format read back by Pillow: size, mode, palette and each pixel's colour.
TEST(BitmapFile, EveryFormatReadsBackInPillow) {
  struct Case {
    PixelFormat format;
    int width;
    const char* modes;  // modes Pillow may choose
  };
  const Case cases[] = {{PixelFormat::pf1bit, 11, "P 1 L"},
                        {PixelFormat::pf4bit, 5, "P"},
                        {PixelFormat::pf8bit, 3, "P"},
                        {PixelFormat::pf24bit, 5, "RGB"},
                        {PixelFormat::pf32bit, 2, "RGB"}};
  TempDir folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.format));
    TBitmap b;
    Shape(b, c.width, 3, c.format);
    if (c.format == PixelFormat::pf1bit) {
      b.SetPalette(CreatePalette(0x300, std::vector<PaletteEntry>{{200, 10, 20}, {5, 90, 250}}));
    }
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < c.width; ++x) {
        b.SetPixel(x, y, static_cast<std::uint8_t>(37 * x + 90 * y),
                   static_cast<std::uint8_t>(200 - 50 * y), static_cast<std::uint8_t>(x * 60));
      }
    }
    // The file is written by gathering the stored rows; it holds what SaveToBytes builds.
    const std::string path = folder.File("f" + std::to_string(b.BitsPerPixel()) + ".bmp");
    ASSERT_TRUE(b.SaveToFile(path));
    EXPECT_EQ(test::ReadByteVector(path), b.SaveToBytes());
    const auto image = ReadWithPil(path);
    ASSERT_TRUE(image.ok) << image.error;
    EXPECT_EQ(image.width, c.width);
    EXPECT_EQ(image.height, 3);
    EXPECT_NE(std::string(c.modes).find(image.mode), std::string::npos) << image.mode;
    if (image.mode == "P") {
      EXPECT_GE(image.palette_size, static_cast<int>(b.Palette()->Entries().size()));
    }
    std::set<Bgr> distinct;
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < c.width; ++x) {
        const Bgr bgr = b.PixelColor(x, y);
        distinct.insert(bgr);
        const auto rgb = image.At(x, y);
        EXPECT_EQ((Bgr{rgb[2], rgb[1], rgb[0]}), bgr) << x << "," << y;
      }
    }
    EXPECT_GT(distinct.size(), 1U);  // the picture is not one flat colour
  }
}

TEST(BitmapFile, HeaderFieldsAndPaddedBottomUpRows) {
  TBitmap b;
  Shape(b, 3, 2, PixelFormat::pf4bit);
  b.SetPalette(
      CreatePalette(0x300, std::vector<PaletteEntry>{{0, 0, 0}, {255, 0, 0}, {0, 0, 255}}));
  b.SetPixel(0, 0, 255, 0, 0);  // top row: index 1
  b.SetPixel(2, 1, 0, 0, 255);  // bottom row: index 2
  const auto bytes = b.SaveToBytes();
  auto u32 = [&](std::size_t at) { return static_cast<int>(LoadLe32(bytes.data() + at)); };
  const std::size_t offset = kBmpFileHeaderSize + kBmpInfoHeaderSize + 16 * 4;
  ASSERT_EQ(bytes.size(), offset + 2 * 4);
  EXPECT_EQ(u32(2), static_cast<int>(bytes.size()));
  EXPECT_EQ(u32(10), static_cast<int>(offset));
  EXPECT_EQ(u32(22), 2);                 // positive height: bottom-up
  EXPECT_EQ(u32(46), 3);                 // colours used: the palette's size
  EXPECT_EQ(u32(54 + 4 * 2), 0x0000FF);  // entry 2 blue, stored B, G, R, 0
  EXPECT_EQ(u32(54 + 4 * 3), 0);         // unused entries are zero
  EXPECT_EQ(bytes[offset], 0x00);        // first stored row is the bottom one
  EXPECT_EQ(bytes[offset + 1], 0x20);
  EXPECT_EQ(bytes[offset + 4], 0x10);
}

TEST(BitmapTransfer, ColourTableSamplesThroughPalettes) {
  // 1 bit with an inverting table into black and white: stored index is the inverse sample.
  TBitmap mono;
  Shape(mono, 10, 1, PixelFormat::pf1bit);
  ASSERT_EQ(mono.TransferRow(0, Info(10, 1, {{255, 255, 255}, {0, 0, 0}}),
                             std::vector<std::uint8_t>{0b10100000, 0b01000000}),
            1);
  EXPECT_EQ(mono.Row(0)[0], 0b01011111);
  EXPECT_EQ(mono.Row(0)[1] & 0xC0, 0b10000000);

  // 4-bit grey table 16k + 15 into the palette 16k: nearest is one index up, 15 stays 15.
  std::vector<Bgr> table;
  std::vector<PaletteEntry> greys;
  for (int k = 0; k < 16; ++k) {
    const auto t = static_cast<std::uint8_t>(16 * k + 15);
    table.push_back({t, t, t});
    greys.push_back({static_cast<std::uint8_t>(16 * k), static_cast<std::uint8_t>(16 * k),
                     static_cast<std::uint8_t>(16 * k)});
  }
  TBitmap grey;
  Shape(grey, 3, 2, PixelFormat::pf4bit);
  grey.SetPalette(CreatePalette(0x300, greys));
  ASSERT_EQ(grey.TransferRow(1, Info(3, 4, table), std::vector<std::uint8_t>{0x07, 0xF0}), 1);
  EXPECT_EQ(grey.Row(1)[0], 0x18);
  EXPECT_EQ(grey.Row(1)[1] >> 4, 15);
  EXPECT_EQ(grey.PixelColor(0, 1), (Bgr{16, 16, 16}));

  // 8 bits into 24: colours exact.
  TBitmap rgb;
  Shape(rgb, 2, 1, PixelFormat::pf24bit);
  std::vector<Bgr> table8(256);
  table8[5] = {1, 2, 3};
  table8[200] = {9, 8, 7};
  ASSERT_EQ(rgb.TransferRow(0, Info(2, 8, table8), std::vector<std::uint8_t>{200, 5}), 1);
  EXPECT_EQ(rgb.PixelColor(0, 0), (Bgr{9, 8, 7}));
  EXPECT_EQ(rgb.PixelColor(1, 0), (Bgr{1, 2, 3}));
}

// Rows in a row with what changes between them: each row is stored by the colour table, the
// palette and the format of its own transfer.
TEST(BitmapTransfer, EachRowUsesItsOwnTableAndThePresentPalette) {
  const std::vector<std::uint8_t> samples = {0, 1};
  std::vector<Bgr> red_green(256);  // 8-bit tables have 256 entries
  red_green[0] = {0, 0, 255};
  red_green[1] = {0, 255, 0};
  std::vector<Bgr> blue_white(256);
  blue_white[0] = {255, 0, 0};
  blue_white[1] = {255, 255, 255};
  const std::vector<PaletteEntry> four = {
      {255, 0, 0, 0}, {0, 255, 0, 0}, {0, 0, 255, 0}, {255, 255, 255, 0}};  // red, green, ...
  std::vector<Bgr> halftone;
  for (const PaletteEntry& e : HalftonePalette()->Entries()) {
    halftone.push_back({e.blue, e.green, e.red});
  }
  std::vector<std::uint8_t> all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<std::uint8_t>(255 - i);

  TBitmap b;
  Shape(b, 2, 6, PixelFormat::pf8bit);
  b.SetPalette(CreatePalette(0x300, four));
  ASSERT_EQ(b.TransferRow(0, Info(2, 8, red_green), samples), 1);
  ASSERT_EQ(b.TransferRow(1, Info(2, 8, blue_white), samples), 1);
  EXPECT_EQ(b.Row(0)[0], 0);
  EXPECT_EQ(b.Row(0)[1], 1);
  EXPECT_EQ(b.Row(1)[0], 2);
  EXPECT_EQ(b.Row(1)[1], 3);
  // The same table through another palette: white, then red.
  b.SetPalette(CreatePalette(0x300, std::vector<PaletteEntry>{four[3], four[0]}));
  ASSERT_EQ(b.TransferRow(2, Info(2, 8, blue_white), samples), 1);
  EXPECT_EQ(b.PixelColor(0, 2), (Bgr{255, 255, 255}));  // blue is nearer white than red
  EXPECT_EQ(b.PixelColor(1, 2), (Bgr{255, 255, 255}));
  // The halftone palette with itself as the table stores every sample as it is; a table that
  // differs in one entry does not.
  b.SetPalette(HalftonePalette());
  Shape(b, 256, 6, PixelFormat::pf8bit);
  ASSERT_EQ(b.TransferRow(3, Info(256, 8, halftone), all), 1);
  EXPECT_TRUE(std::equal(all.begin(), all.end(), b.Row(3).begin()));
  std::vector<Bgr> changed = halftone;
  changed[255] = {0, 0, 255};
  ASSERT_EQ(b.TransferRow(4, Info(256, 8, changed), all), 1);
  EXPECT_EQ(b.Row(4)[0], HalftoneIndex(255, 0, 0));
  EXPECT_EQ(b.Row(4)[1], 254);
  // Another format after the same table: colours, not indices.
  b.SetPixelFormat(PixelFormat::pf24bit);
  ASSERT_EQ(b.TransferRow(5, Info(256, 8, changed), all), 1);
  EXPECT_EQ(b.PixelColor(0, 5), (Bgr{0, 0, 255}));
  EXPECT_EQ(b.PixelColor(255, 5), halftone[0]);
}

TEST(BitmapTransfer, DirectSamples) {
  // 32 bits into 24: the fourth byte is dropped.
  TBitmap rgb;
  Shape(rgb, 2, 1, PixelFormat::pf24bit);
  ASSERT_EQ(rgb.TransferRow(0, Info(2, 32), std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}), 1);
  EXPECT_EQ(rgb.PixelColor(1, 0), (Bgr{5, 6, 7}));
  // 24 bits into the halftone palette: the nearest entry.
  TBitmap pal;
  Shape(pal, 2, 1, PixelFormat::pf8bit);
  ASSERT_EQ(pal.TransferRow(0, Info(2, 24), std::vector<std::uint8_t>{0, 0, 250, 100, 100, 100}),
            1);
  EXPECT_EQ(pal.Row(0)[0], HalftoneIndex(250, 0, 0));
  EXPECT_EQ(pal.Row(0)[1], HalftoneIndex(100, 100, 100));
  // A header narrower than the bitmap sets only its own columns.
  TBitmap wide;
  Shape(wide, 3, 1, PixelFormat::pf24bit);
  ASSERT_EQ(wide.TransferRow(0, Info(1, 24), std::vector<std::uint8_t>{9, 9, 9}), 1);
  EXPECT_EQ(wide.PixelColor(0, 0), (Bgr{9, 9, 9}));
  EXPECT_EQ(wide.PixelColor(1, 0), (Bgr{0, 0, 0}));
}

TEST(BitmapTransfer, RefusesWhatItCannotRead) {
  const std::vector<std::uint8_t> row(64, 0xFF);
  std::vector<std::uint8_t> short_info = Info(4, 24);
  short_info.resize(39);
  std::vector<std::uint8_t> compressed = Info(4, 24);
  compressed[16] = 1;
  struct Case {
    const char* name;
    int y;
    std::vector<std::uint8_t> info;
    std::size_t row_bytes;
  };
  const Case cases[] = {
      {"info shorter than its header", 0, short_info, 64},
      {"header size below 40", 0, Info(4, 24, {}, 12), 64},
      {"16 bits", 0, Info(4, 16), 64},
      {"0 bits", 0, Info(4, 0), 64},
      {"compressed", 0, compressed, 64},
      {"width 0", 0, Info(0, 24), 64},
      {"negative width", 0, Info(-4, 24), 64},
      {"row too short", 0, Info(4, 24), 11},
      {"colour table missing", 0, Info(4, 8, {{1, 1, 1}}), 64},
      {"row below the picture", 2, Info(4, 24), 64},
      {"negative row", -1, Info(4, 24), 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TBitmap b;
    Shape(b, 4, 2, PixelFormat::pf24bit);
    EXPECT_EQ(b.TransferRow(c.y, c.info, std::span(row).first(c.row_bytes)), 0);
    EXPECT_EQ(b.PixelColor(0, 0), (Bgr{0, 0, 0}));
  }
}

TEST(BitmapFormat, ConversionKeepsColours) {
  // 8 -> 24 through the palette; 24 -> 32 -> 24 keeps the bytes.
  TBitmap b;
  Shape(b, 2, 2, PixelFormat::pf8bit);
  EXPECT_EQ(b.Palette(), HalftonePalette());  // default palette of 8 bits
  b.SetPixel(1, 1, 255, 0, 0);
  b.SetPixelFormat(PixelFormat::pf24bit);
  EXPECT_EQ(b.PixelColor(1, 1), (Bgr{0, 0, 255}));
  EXPECT_EQ(b.Palette(), nullptr);
  b.SetPixel(0, 0, 1, 2, 3);
  b.SetPixelFormat(PixelFormat::pf32bit);
  EXPECT_EQ(b.Row(0)[3], 0);
  b.SetPixelFormat(PixelFormat::pf24bit);
  EXPECT_EQ(b.PixelColor(0, 0), (Bgr{3, 2, 1}));
  // 24 -> 4: the nearest VGA colour.
  b.SetPixel(0, 1, 120, 0, 130);
  b.SetPixelFormat(PixelFormat::pf4bit);
  EXPECT_EQ(b.Palette()->Entries().size(), 16U);
  EXPECT_EQ(b.PixelColor(0, 1), (Bgr{128, 0, 128}));
  EXPECT_EQ(b.PixelColor(1, 1), (Bgr{0, 0, 255}));
  // 4 -> 8 keeps its 16-entry palette and the indices.
  b.SetPixelFormat(PixelFormat::pf8bit);
  EXPECT_EQ(b.Palette()->Entries().size(), 16U);
  EXPECT_EQ(b.PixelColor(0, 1), (Bgr{128, 0, 128}));
}

TEST(BitmapFormat, MonochromeAndPalette) {
  TBitmap b;
  Shape(b, 3, 1, PixelFormat::pf24bit);
  b.SetPixel(0, 0, 250, 250, 240);
  b.SetPixel(1, 0, 30, 10, 0);
  b.SetMonochrome(true);
  EXPECT_TRUE(b.Monochrome());
  EXPECT_EQ(b.GetPixelFormat(), PixelFormat::pf1bit);
  EXPECT_EQ(b.PixelColor(0, 0), (Bgr{255, 255, 255}));
  EXPECT_EQ(b.PixelColor(1, 0), (Bgr{0, 0, 0}));
  b.SetPixelFormat(PixelFormat::pf8bit);  // a format set afterwards replaces it
  EXPECT_FALSE(b.Monochrome());
  EXPECT_EQ(b.PixelColor(0, 0), (Bgr{255, 255, 255}));

  // A new palette keeps the stored indices and changes what they show.
  const std::uint8_t index = b.Row(0)[0];
  std::vector<PaletteEntry> entries(256, PaletteEntry{7, 8, 9});
  b.SetPalette(CreatePalette(0x300, entries));
  EXPECT_EQ(b.Row(0)[0], index);
  EXPECT_EQ(b.PixelColor(0, 0), (Bgr{9, 8, 7}));
  EXPECT_EQ(CreatePalette(0x300, std::vector<PaletteEntry>(257)), nullptr);
  EXPECT_EQ(CreatePalette(0x300, {}), nullptr);
}

TEST(BitmapSize, ResizeKeepsOverlapAndCapsPixels) {
  TBitmap b;
  Shape(b, 9, 2, PixelFormat::pf1bit);
  for (int x = 0; x < 9; ++x) b.SetPixel(x, 1, 255, 255, 255);
  b.SetWidth(3);
  b.SetWidth(9);  // the cut columns come back black
  EXPECT_EQ(b.PixelColor(2, 1), (Bgr{255, 255, 255}));
  EXPECT_EQ(b.PixelColor(3, 1), (Bgr{0, 0, 0}));
  EXPECT_EQ(b.PixelColor(8, 1), (Bgr{0, 0, 0}));
  b.ReleaseImage();
  EXPECT_EQ(b.PixelColor(0, 1), (Bgr{0, 0, 0}));
  EXPECT_EQ(b.Width(), 9);

  TBitmap big;
  Shape(big, 2048, 2048, PixelFormat::pf32bit);  // exactly the cap: has pixels
  EXPECT_EQ(big.Row(2047).size(), 2048U * 4);
  big.SetHeight(2049);
  EXPECT_TRUE(big.Row(0).empty());
  big.SetPixel(0, 0, 1, 1, 1);
  EXPECT_EQ(big.TransferRow(0, Info(1, 24), std::vector<std::uint8_t>{1, 1, 1}), 0);
  EXPECT_TRUE(big.SaveToBytes().empty());
  EXPECT_FALSE(big.SaveToFile("/nonexistent/never-written.bmp"));
  big.SetWidth(100000);
  EXPECT_EQ(big.Width(), 65535);
}

TEST(BitmapCopy, AssignCopiesEverything) {
  TBitmap source;
  Shape(source, 2, 1, PixelFormat::pf4bit);
  source.SetPixel(1, 0, 255, 255, 0);
  TBitmap copy;
  Shape(copy, 7, 7, PixelFormat::pf24bit);
  copy.Assign(source);
  EXPECT_EQ(copy.Width(), 2);
  EXPECT_EQ(copy.Height(), 1);
  EXPECT_EQ(copy.GetPixelFormat(), PixelFormat::pf4bit);
  EXPECT_EQ(copy.Palette(), source.Palette());
  EXPECT_EQ(copy.SaveToBytes(), source.SaveToBytes());
  source.SetPixel(1, 0, 0, 0, 0);  // the copy owns its pixels
  EXPECT_EQ(copy.PixelColor(1, 0), (Bgr{0, 255, 255}));
}

TEST(BitmapConvert, To8BitUsesHalftoneAndKeeps8Bit) {
  TBitmap b;
  Shape(b, 3, 1, PixelFormat::pf4bit);
  b.SetPixel(0, 0, 128, 0, 0);
  b.ConvertTo8Bit();
  EXPECT_EQ(b.Palette(), HalftonePalette());
  EXPECT_EQ(b.Row(0)[0], HalftoneIndex(128, 0, 0));

  TBitmap own;
  Shape(own, 1, 1, PixelFormat::pf8bit);
  own.SetPalette(CreatePalette(0x300, std::vector<PaletteEntry>{{1, 2, 3}, {4, 5, 6}}));
  own.SetPixel(0, 0, 4, 5, 6);
  own.ConvertTo8Bit();
  EXPECT_EQ(own.Palette()->Entries().size(), 2U);
  EXPECT_EQ(own.Row(0)[0], 1);
}

// 24 and 32 bits are converted in place: every pixel of every row (widths around the
// conversion's 32-pixel blocks) gets its own nearest entry, and the row padding is zero.
TEST(BitmapConvert, To8BitFromDirectFormatsRowByRow) {
  for (const PixelFormat format : {PixelFormat::pf24bit, PixelFormat::pf32bit}) {
    for (const int width : {1, 3, 31, 32, 33, 70}) {
      TBitmap b;
      Shape(b, width, 4, format);
      auto colour = [](int x, int y) {
        return Bgr{static_cast<std::uint8_t>(37 * x + 11 * y),
                   static_cast<std::uint8_t>(90 + 5 * x),
                   static_cast<std::uint8_t>(200 - 7 * y - x)};
      };
      for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < width; ++x) {
          const Bgr c = colour(x, y);
          b.SetPixel(x, y, c[2], c[1], c[0]);
        }
      }
      b.ConvertTo8Bit();
      ASSERT_EQ(b.GetPixelFormat(), PixelFormat::pf8bit);
      ASSERT_EQ(b.Stride(), static_cast<std::size_t>((width + 3) / 4 * 4));
      for (int y = 0; y < 4; ++y) {
        const auto row = b.Row(y);
        for (int x = 0; x < width; ++x) {
          const Bgr c = colour(x, y);
          EXPECT_EQ(row[x], HalftoneIndex(c[2], c[1], c[0])) << width << " " << x << "," << y;
        }
        for (std::size_t x = width; x < row.size(); ++x) EXPECT_EQ(row[x], 0) << width;
      }
    }
  }
}

}  // namespace
}  // namespace glemu
