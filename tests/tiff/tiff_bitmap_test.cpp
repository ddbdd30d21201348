/*
 * Exercises the TIFF loader end to end: a builder lays out small files in memory, a bitmap loads
 * them, and the tests compare size, pixels, outcome and user interface calls. RecordingUi installs
 * itself for its lifetime in place of the message box and beep, so it must exist before the load
 * it watches. Row gives the stored bytes, PixelColor the blue, green, red value shown. Bitmaps are
 * often loaded more than once, which makes leftovers of an earlier picture visible.
 */
#include "tiff/tiff_bitmap.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <set>
#include <string_view>
#include <vector>

#include "platform/byte_source.h"
#include "platform/picture_caps.h"
#include "support/temp_dir.h"
#include "tiff/tiff_bitmap_component.h"
#include "tiff/tiff_builder.h"

namespace glemu {
namespace {

using test::kLong;
using test::kShort;
using test::RecordingUi;
using test::TiffBuilder;
using Bytes = std::vector<std::uint8_t>;
using Bgr = std::array<std::uint8_t, 3>;

// The recorder joins caption and text with a colon, so this is the caption Error and its text; a
// named source follows in parentheses.
constexpr const char* kFailed = "Error: Picture reading failed!";

TEST(TiffRoutines, SwapsAndUndoDifferencing) {
  struct Case {
    const char* name;
    void (*routine)(std::span<std::uint8_t>, std::size_t);
    Bytes in;
    // For the undo routines n counts the pixels after the first, for the swaps all pixels. Three
    // 8-bit pixels therefore have n = 2: 10, then 10 + 250 = 260, kept as 4, then 4 + 10 = 14.
    std::size_t n;
    Bytes out;
  };
  // With n too large the buffer's end decides. Undoing still adds into a partial pixel, so the
  // fourth byte of 1, 1, 1, 1 becomes 2, while a swap leaves an incomplete pixel as it is.
  const std::vector<Case> cases = {
      {"undo 8", &TTIFFBitMap::UndoDifferencing8, {10, 250, 10}, 2, {10, 4, 14}},
      {"undo 24", &TTIFFBitMap::UndoDifferencing24, {1, 2, 3, 1, 1, 1}, 1, {1, 2, 3, 2, 3, 4}},
      {"undo 32",
       &TTIFFBitMap::UndoDifferencing32,
       {1, 2, 3, 4, 1, 1, 1, 1},
       1,
       {1, 2, 3, 4, 2, 3, 4, 5}},
      {"undo 8, one pixel", &TTIFFBitMap::UndoDifferencing8, {7}, 0, {7}},
      {"undo 24, n = 0",
       &TTIFFBitMap::UndoDifferencing24,
       {1, 2, 3, 4, 5, 6},
       0,
       {1, 2, 3, 4, 5, 6}},
      {"undo 8 never runs past the row", &TTIFFBitMap::UndoDifferencing8, {1, 1, 1}, 9, {1, 2, 3}},
      {"undo 24 never runs past the row",
       &TTIFFBitMap::UndoDifferencing24,
       {1, 1, 1, 1},
       5,
       {1, 1, 1, 2}},
      {"swap 24",
       &TTIFFBitMap::SwapRedBlue24,
       {10, 20, 30, 40, 50, 60},
       2,
       {30, 20, 10, 60, 50, 40}},
      {"swap 32",
       &TTIFFBitMap::SwapRedBlue32,
       {1, 2, 3, 4, 5, 6, 7, 8},
       2,
       {3, 2, 1, 4, 7, 6, 5, 8}},
      {"swap 24 stops at the buffer",
       &TTIFFBitMap::SwapRedBlue24,
       {1, 2, 3, 4, 5},
       2,
       {3, 2, 1, 4, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes buffer = c.in;
    c.routine(buffer, c.n);
    EXPECT_EQ(buffer, c.out);
  }
}

// An uncompressed 8-bit BlackIsZero image 10 x 5 with RowsPerStrip 3; pixel (x, y) = 10y + x.
Bytes Grey10x5(bool both_strips) {
  // Three rows of 10 pixels give strip 0 the values 0 to 29; the last strip is short, with rows 3
  // and 4 only. Five rows at three per strip need two strips, so leaving the second out makes a
  // file whose load fails after drawing the first.
  Bytes s0;
  Bytes s1;
  for (std::uint8_t v = 0; v < 50; ++v) {
    (v < 30 ? s0 : s1).push_back(v);
  }
  TiffBuilder b;
  b.Image(10, 5, 8, 1, 1, 1, 3);
  if (both_strips) {
    b.Strips({s0, s1});
  } else {
    b.Strips({s0});
  }
  return b.Build();
}

TEST(TiffLoad, StripGeometry) {
  RecordingUi ui;
  TTIFFBitMap bitmap;
  EXPECT_EQ(bitmap.LoadFromTiffBytes(Grey10x5(true)), TiffLoadOutcome::kComplete);
  EXPECT_TRUE(ui.messages.empty());
  ASSERT_EQ(bitmap.Width(), 10);
  ASSERT_EQ(bitmap.Height(), 5);
  EXPECT_EQ(bitmap.GetPixelFormat(), PixelFormat::pf8bit);
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 10; ++x) {
      ASSERT_EQ(bitmap.Row(y)[x], 10 * y + x);
    }
  }

  // Only the first strip listed: rows 0 to 2 are set, the message box follows.
  EXPECT_EQ(bitmap.LoadFromTiffBytes(Grey10x5(false)), TiffLoadOutcome::kTooFewStrips);
  EXPECT_EQ(ui.messages, std::vector<std::string>{kFailed});
  EXPECT_EQ(bitmap.Row(2)[9], 29);
  // The load before put 30 here, so zero shows that the second load did not keep the old rows.
  EXPECT_EQ(bitmap.Row(3)[0], 0);
  EXPECT_EQ(ui.beeps, 0);
}

TEST(TiffLoad, GreyPalettes) {
  RecordingUi ui;
  TTIFFBitMap bitmap;
  struct Case {
    const char* name;
    std::uint32_t bits;
    std::uint32_t photometric;
    Bytes strip;                       // one row of 4 pixels
    std::array<std::uint8_t, 4> grey;  // the colour each pixel shows
  };
  // At 1 bit the row takes one byte and its low four bits are padding. At 4 bits the high half
  // comes first, so 0x01, 0x7F hold the samples 0, 1, 7 and 15.
  const std::vector<Case> cases = {
      {"1-bit WhiteIsZero", 1, 0, {0b0101'0000}, {255, 0, 255, 0}},
      {"1-bit BlackIsZero", 1, 1, {0b0101'0000}, {0, 255, 0, 255}},
      {"8-bit WhiteIsZero", 8, 0, {0, 255, 1, 128}, {255, 0, 254, 127}},
      {"8-bit BlackIsZero", 8, 1, {0, 255, 1, 128}, {0, 255, 1, 128}},
      // Four-bit levels land one palette index off: v shows as grey 16 (v + 1), 15 as 240.
      {"4-bit BlackIsZero", 4, 1, {0x01, 0x7F}, {16, 32, 128, 240}},
      {"4-bit WhiteIsZero", 4, 0, {0x01, 0x7F}, {240, 240, 144, 16}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bitmap.LoadFromTiffBytes(
        TiffBuilder().Image(4, 1, c.bits, 1, c.photometric, 1, 1).Strips({c.strip}).Build());
    // A grey picture keeps its stored depth and gets its greys from a palette, unlike the colour
    // pictures of the next test, which end at 24 bits.
    EXPECT_EQ(bitmap.BitsPerPixel(), static_cast<int>(c.bits));
    for (int x = 0; x < 4; ++x) {
      const auto g = c.grey[static_cast<std::size_t>(x)];
      EXPECT_EQ(bitmap.PixelColor(x, 0), (Bgr{g, g, g})) << x;
    }
  }
  // The 8-bit WhiteIsZero palette runs from white at index 0 to black at 255.
  bitmap.LoadFromTiffBytes(TiffBuilder().Image(1, 1, 8, 1, 0, 1, 1).Strips({{0}}).Build());
  ASSERT_NE(bitmap.Palette(), nullptr);
  EXPECT_EQ(bitmap.Palette()->Entries()[0].red, 255);
  EXPECT_EQ(bitmap.Palette()->Entries()[255].red, 0);
  EXPECT_TRUE(ui.messages.empty());
}

TEST(TiffLoad, ColourImagesEndAt24Bits) {
  RecordingUi ui;
  TTIFFBitMap bitmap;
  bitmap.LoadFromTiffBytes(
      TiffBuilder().Image(2, 1, 8, 3, 2, 1, 1).Strips({{255, 0, 0, 1, 2, 3}}).Build());
  EXPECT_EQ(bitmap.GetPixelFormat(), PixelFormat::pf24bit);
  // The file stores red first, the bitmap blue first, so 255, 0, 0 is read back as 0, 0, 255.
  EXPECT_EQ(bitmap.PixelColor(0, 0), (Bgr{0, 0, 255}));
  EXPECT_EQ(bitmap.PixelColor(1, 0), (Bgr{3, 2, 1}));

  bitmap.LoadFromTiffBytes(
      TiffBuilder().Image(1, 1, 8, 4, 2, 1, 1).Strips({{10, 20, 30, 40}}).Build());
  EXPECT_EQ(bitmap.GetPixelFormat(), PixelFormat::pf24bit);
  EXPECT_EQ(bitmap.PixelColor(0, 0), (Bgr{30, 20, 10}));

  // The map for 8 bits is 256 reds, then 256 greens, then 256 blues, each 16 bits wide, so index 5
  // has its parts at 5, 261 and 517.
  std::vector<std::uint32_t> map(768, 0);
  map[5] = 65535;
  map[256 + 5] = 0;
  map[512 + 5] = 32768;
  bitmap.LoadFromTiffBytes(TiffBuilder()
                               .Image(1, 1, 8, 1, 3, 1, 1)
                               .Add(tiff::kColorMap, kShort, map)
                               .Strips({{5}})
                               .Build());
  EXPECT_EQ(bitmap.GetPixelFormat(), PixelFormat::pf24bit);
  EXPECT_EQ(bitmap.Palette(), nullptr);
  // The blue level 32768 must come out as 180, where plain scaling to 8 bits would give 128: the
  // conversion of map levels is not linear.
  EXPECT_EQ(bitmap.PixelColor(0, 0), (Bgr{180, 0, 255}));
  EXPECT_TRUE(ui.messages.empty());
}

TEST(TiffLoad, LzwWithDifferencing) {
  RecordingUi ui;
  TTIFFBitMap bitmap;
  // 9-bit codes 256, 10, 20, 257 pack to these bytes: the row 10, 20 stored as differences.
  const Bytes strip = {0x80, 0x02, 0x82, 0x90, 0x10};
  bitmap.LoadFromTiffBytes(
      TiffBuilder().Image(2, 1, 8, 1, 1, 5, 1).Short(tiff::kPredictor, 2).Strips({strip}).Build());
  EXPECT_EQ(bitmap.Row(0)[0], 10);
  // The second pixel is stored as the difference 20, so it becomes 10 + 20 = 30.
  EXPECT_EQ(bitmap.Row(0)[1], 30);
  // One pixel wide: drawn unchanged. Below 8 bits: left as stored.
  bitmap.LoadFromTiffBytes(
      TiffBuilder().Image(1, 2, 8, 1, 1, 5, 2).Short(tiff::kPredictor, 2).Strips({strip}).Build());
  EXPECT_EQ(bitmap.Row(0)[0], 10);
  // Summing starts afresh on each row; carried over from the row above, this would be 30.
  EXPECT_EQ(bitmap.Row(1)[0], 20);
  bitmap.LoadFromTiffBytes(
      TiffBuilder().Image(4, 1, 4, 1, 1, 5, 1).Short(tiff::kPredictor, 2).Strips({strip}).Build());
  // The first decoded byte, 10, holds the 4-bit samples 0 and 10. Sample 10 shows as 16 * (10 + 1)
  // = 176.
  EXPECT_EQ(bitmap.PixelColor(1, 0), (Bgr{176, 176, 176}));  // sample 10 as stored
  EXPECT_TRUE(ui.messages.empty());
}

TEST(TiffLoad, UnusableDirectoriesReadNoRowsAndShowTheMessage) {
  const Bytes row = {1, 2, 3, 4};
  // An 8-bit map needs 3 * 256 = 768 values, so 300 are too few, as are 47 of the 3 * 16 = 48 for
  // 4 bits.
  std::vector<std::uint32_t> short_map(300, 65535);
  struct Case {
    const char* name;
    Bytes file;
    int width;
    int height;
    TiffLoadOutcome outcome;
  };
  const std::vector<Case> cases = {
      {"compression 2", TiffBuilder().Image(4, 1, 8, 1, 1, 2, 1).Strips({row}).Build(), 4, 1,
       TiffLoadOutcome::kUnsupportedCompression},
      {"no StripOffsets", TiffBuilder().Image(4, 1, 8, 1, 1, 1, 1).Build(), 4, 1,
       TiffLoadOutcome::kNoStrips},
      {"16 bits", TiffBuilder().Image(2, 1, 16, 1, 1, 1, 1).Strips({row}).Build(), 2, 1,
       TiffLoadOutcome::kUnsupportedDepth},
      {"width 0", TiffBuilder().Image(0, 1, 8, 1, 1, 1, 1).Strips({row}).Build(), 0, 1,
       TiffLoadOutcome::kEmptyImage},
      {"no samples per pixel",
       TiffBuilder()
           .Short(tiff::kImageWidth, 4)
           .Short(tiff::kImageLength, 1)
           .Short(tiff::kCompression, 1)
           .Strips({row})
           .Build(),
       4, 1, TiffLoadOutcome::kUnsupportedDepth},
      {"strips beyond the height",
       TiffBuilder().Image(4, 1, 8, 1, 1, 1, 1).Strips({row, row, row}).Build(), 4, 1,
       TiffLoadOutcome::kBadStripLayout},
      {"palette without a full colour map",
       TiffBuilder()
           .Image(4, 1, 8, 1, 3, 1, 1)
           .Add(tiff::kColorMap, kShort, short_map)
           .Strips({row})
           .Build(),
       4, 1, TiffLoadOutcome::kMissingColorMap},
      {"4-bit palette without a full colour map",
       TiffBuilder()
           .Image(4, 1, 4, 1, 3, 1, 1)
           .Add(tiff::kColorMap, kShort, std::vector<std::uint32_t>(47, 65535))
           .Strips({row})
           .Build(),
       4, 1, TiffLoadOutcome::kMissingColorMap},
  };
  TTIFFBitMap bitmap;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new recorder for each file keeps the messages apart, so exactly one per load is required.
    RecordingUi ui;
    const TiffLoadOutcome outcome = bitmap.LoadFromTiffBytes(c.file);
    EXPECT_EQ(outcome, c.outcome) << TiffLoadOutcomeText(outcome);
    EXPECT_EQ(ui.messages, std::vector<std::string>{kFailed});
    EXPECT_EQ(bitmap.Width(), c.width);
    EXPECT_EQ(bitmap.Height(), c.height);
    // A drawn row would show its first byte, 1, as a dark grey in the 8-bit BlackIsZero files.
    // With width 0 there is no such pixel, and the answer must still be black.
    EXPECT_EQ(bitmap.PixelColor(0, 0), (Bgr{0, 0, 0}));
  }
}

TEST(TiffLoad, EveryOutcomeHasItsOwnText) {
  const TiffLoadOutcome outcomes[] = {
      TiffLoadOutcome::kComplete,        TiffLoadOutcome::kCannotOpen,
      TiffLoadOutcome::kEmptyImage,      TiffLoadOutcome::kUnsupportedDepth,
      TiffLoadOutcome::kMissingColorMap, TiffLoadOutcome::kNoStrips,
      TiffLoadOutcome::kBadStripLayout,  TiffLoadOutcome::kUnsupportedCompression,
      TiffLoadOutcome::kTooFewStrips,    TiffLoadOutcome::kRowsNotTransferred,
  };
  std::set<std::string_view> texts;
  for (const TiffLoadOutcome outcome : outcomes) {
    EXPECT_FALSE(TiffLoadOutcomeText(outcome).empty());
    texts.insert(TiffLoadOutcomeText(outcome));
  }
  EXPECT_EQ(texts.size(), std::size(outcomes));
}

// Above the pixel cap nothing is read or shown: the load raises, for the caller to give the
// drawing the no-thumbnail picture, and leaves the bitmap 1 x 1.
TEST(TiffLoad, PicturesAboveThePixelCapRaise) {
  // These four bytes are the whole strip even for 2048 x 2048, so the files stay tiny and the size
  // given in the directory decides whether the load raises.
  const Bytes row = {1, 2, 3, 4};
  struct Case {
    const char* name;
    std::uint32_t width, height, bits, samples;
    bool raises;
  };
  const Case cases[] = {
      {"2048 x 2048, the cap", 2048, 2048, 8, 1, false},
      {"2049 x 2048", 2049, 2048, 8, 1, true},
      {"4096 x 4096 at 32 bits", 4096, 4096, 8, 4, true},
      {"65535 x 65535", 65535, 65535, 8, 1, true},
  };
  TTIFFBitMap bitmap;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingUi ui;
    const Bytes file =
        TiffBuilder().Image(c.width, c.height, c.bits, c.samples, 1, 1, 0).Strips({row}).Build();
    if (c.raises) {
      EXPECT_THROW(bitmap.LoadFromTiffBytes(file), PictureTooLarge);
      EXPECT_TRUE(ui.messages.empty());
      // The first case left a 2048 x 2048 picture, so this size shows that the old picture is
      // dropped as well.
      EXPECT_EQ(bitmap.Width(), 1);
      EXPECT_EQ(bitmap.Height(), 1);
    } else {
      bitmap.LoadFromTiffBytes(file);
      EXPECT_EQ(bitmap.Width(), static_cast<int>(c.width));
      EXPECT_EQ(bitmap.Row(0)[3], 4);
    }
  }
}

// SamplesPerPixel x BitsPerSample of 65535 x 65535 is computed without overflow: the low 16
// bits of the product, 1. Without a Compression entry no row is read. The same 86 bytes are
// kept in fuzz/corpus/tiff_load_fuzz/.
TEST(TiffLoad, HugeSampleProductsKeepTheirLowBits) {
  const Bytes file = TiffBuilder()
                         .Short(tiff::kImageWidth, 4)
                         .Short(tiff::kImageLength, 1)
                         .Short(tiff::kBitsPerSample, 65535)
                         .Short(tiff::kSamplesPerPixel, 65535)
                         .Short(tiff::kRowsPerStrip, 1)
                         .Long(tiff::kStripOffsets, 86)
                         .Build();
  // Six entries take 8 + 2 + 6 * 12 + 4 = 86 bytes, so the strip offset 86 points just past the
  // end of the file.
  ASSERT_EQ(file.size(), 86u);
  const ByteSource source(file);
  const TIFD dir(source);
  // The product is above the largest signed 32-bit value, 0x7FFFFFFF, so multiplying in a 32-bit
  // int would overflow.
  EXPECT_EQ(dir.BitsPerPixel, 1);  // 65535 * 65535 = 0xFFFE0001
  RecordingUi ui;
  TTIFFBitMap bitmap;
  // A depth of 1 passes the depth check, which is why the load gets as far as the missing
  // Compression entry.
  EXPECT_EQ(bitmap.LoadFromTiffBytes(file), TiffLoadOutcome::kUnsupportedCompression);
  EXPECT_EQ(bitmap.Width(), 4);
  EXPECT_EQ(ui.messages, std::vector<std::string>{kFailed});
}

TEST(TiffLoad, RowsPerStripZeroIsTheWholeHeight) {
  RecordingUi ui;
  TTIFFBitMap bitmap;
  bitmap.LoadFromTiffBytes(TiffBuilder().Image(2, 2, 8, 1, 1, 1, 0).Strips({{1, 2, 3, 4}}).Build());
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_EQ(bitmap.Row(1)[1], 4);
}

TEST(TiffLoad, MissingFileBeepsAndLeavesOnePixel) {
  RecordingUi ui;
  TTIFFBitMap bitmap;
  // Loading a 10 x 5 picture first makes the 1 x 1 size below the work of the failed open.
  bitmap.LoadFromTiffBytes(Grey10x5(true));
  EXPECT_EQ(bitmap.LoadFromTiffFile("/nonexistent/preview.tif"), TiffLoadOutcome::kCannotOpen);
  EXPECT_EQ(ui.beeps, 1);
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_EQ(bitmap.Width(), 1);
  EXPECT_EQ(bitmap.Height(), 1);
}

TEST(TiffLoad, FailedReadingNamesTheFile) {
  RecordingUi ui;
  TTIFFBitMap bitmap;
  const test::TempDir dir;
  // The name contains an escape character, which can start a terminal control sequence. The
  // message must show it as the four characters \x1B and leave the rest of the path unchanged.
  const std::string path = dir / "plan\x1b[2J.xar.tif";
  const Bytes cut = Grey10x5(false);
  test::WriteBytes(path, cut);
  bitmap.LoadFromTiffFile(path);
  bitmap.LoadFromTiffBytes(cut, "plan.xar");
  EXPECT_EQ(ui.messages, (std::vector<std::string>{
                             std::string(kFailed) + " (" + dir.path() + "/plan\\x1B[2J.xar.tif)",
                             std::string(kFailed) + " (plan.xar)"}));
}

TEST(TiffLoad, SecondLoadDoesNotDependOnTheFirst) {
  // Some loads here fail on purpose; the recorder takes their messages, which the test does not
  // check.
  RecordingUi ui;
  const Bytes small = TiffBuilder().Image(2, 2, 8, 3, 2, 1, 1).Strips({{9, 8, 7, 6, 5, 4}}).Build();
  TTIFFBitMap fresh;
  fresh.LoadFromTiffBytes(small);
  TTIFFBitMap reused;
  reused.LoadFromTiffBytes(Grey10x5(true));
  reused.LoadFromTiffBytes(small);
  EXPECT_EQ(reused.SaveToBytes(), fresh.SaveToBytes());
  EXPECT_EQ(reused.PixelColor(0, 1), (Bgr{0, 0, 0}));  // the missing second strip stays black

  // The first picture's top-left pixel must not show through a second load that reads no row
  // there: white index 0 of an 8-bit WhiteIsZero picture, then pictures of every depth.
  const Bytes white = TiffBuilder().Image(1, 1, 8, 1, 0, 1, 1).Strips({{0}}).Build();
  struct Case {
    const char* name;
    Bytes file;
  };
  const std::vector<Case> cases = {
      {"24 bits, compression 2", TiffBuilder().Image(2, 2, 8, 3, 2, 2, 2).Strips({{1}}).Build()},
      {"32 bits, compression 2", TiffBuilder().Image(2, 2, 8, 4, 2, 2, 2).Strips({{1}}).Build()},
      {"1 bit, compression 2", TiffBuilder().Image(2, 2, 1, 1, 1, 2, 2).Strips({{1}}).Build()},
      {"8 bits, no strips", TiffBuilder().Image(2, 2, 8, 1, 1, 1, 2).Build()},
      {"16 bits", TiffBuilder().Image(2, 2, 16, 1, 1, 1, 2).Strips({{1}}).Build()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A bitmap that has loaded nothing else gives the reference; a trace of the white pixel in the
    // reused one makes the saved bytes differ.
    TTIFFBitMap once;
    once.LoadFromTiffBytes(c.file);
    TTIFFBitMap twice;
    twice.LoadFromTiffBytes(white);
    twice.LoadFromTiffBytes(c.file);
    EXPECT_EQ(twice.SaveToBytes(), once.SaveToBytes());
  }
}

TEST(TiffComponent, OwnsOneBitmapAndCanBeReplaced) {
  TTiffBitmapCmponent own;
  ASSERT_NE(own.Bitmap, nullptr);
  TTIFFBitMap* first = own.Bitmap.get();
  // The component already has its bitmap, so a second request must keep it; otherwise pointers
  // taken earlier would dangle.
  own.CreateBitmap();
  EXPECT_EQ(own.Bitmap.get(), first);
  TTiffBitmapCmponent& fallback = TiffComponent();
  SetTiffComponent(&own);
  EXPECT_EQ(&TiffComponent(), &own);
  // The local component must be uninstalled before the test ends, or TiffComponent would return a
  // dangling reference. Null brings back the same default object as before, not a new one.
  SetTiffComponent(nullptr);
  EXPECT_EQ(&TiffComponent(), &fallback);
}

}  // namespace
}  // namespace glemu
