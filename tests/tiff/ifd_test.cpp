/*
 * Checks how TIFD turns directory entries into fields: values by type, defaults for absent tags,
 * strip tables, the entry limit, the colour curve and extreme counts. Each test assembles a file
 * in memory with TiffBuilder, wraps the bytes in a ByteSource and constructs a TIFD over it, then
 * compares the public fields. Raw entries set type, count and value field directly, so a test can
 * describe counts and offsets that no well-formed file has.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/byte_source.h"
#include "tiff/image_file_directory.h"
#include "tiff/tiff_builder.h"

namespace glemu {
namespace {

using test::kByte;
using test::kLong;
using test::kShort;
using test::TiffBuilder;

TEST(TiffDirectory, ValuesByTypeAndDefaults) {
  const std::vector<std::uint8_t> bytes =
      TiffBuilder()
          .Short(tiff::kImageWidth, 640)
          .Long(tiff::kImageLength, 480)
          .Add(tiff::kBitsPerSample, kShort, {8, 8, 8})
          .Short(tiff::kSamplesPerPixel, 3)
          .Raw(tiff::kCompression, kByte, 1, 770)  // bytes 02 03 00 00
          .Raw(tiff::kRowsPerStrip, kShort, 1, 770)
          .Build();
  const ByteSource source(bytes);
  const TIFD dir(source);
  EXPECT_EQ(dir.ImageWidth, 640);
  EXPECT_EQ(dir.ImageLength, 480);
  // Three SHORTs take 6 bytes, more than the 4-byte value field holds, so this value has to be
  // fetched through an offset.
  EXPECT_EQ(dir.BitsPerSample, 8);
  EXPECT_EQ(dir.BitsPerPixel, 24);
  EXPECT_EQ(dir.Compression, 2);  // BYTE takes the low 8 bits
  // The same 770 read as a SHORT keeps both low bytes: 3 * 256 + 2.
  EXPECT_EQ(dir.RowsPerStrip, 770);
  EXPECT_EQ(dir.Orientation, 1);
  EXPECT_EQ(dir.FillOrder, 1);
  EXPECT_FALSE(dir.HorizontalDifferencing);
  EXPECT_FALSE(dir.ColorMapLoaded);
  EXPECT_EQ(dir.StripCount, 0);
  EXPECT_TRUE(dir.StripOffsets.empty());
  EXPECT_EQ(dir.EntryCount, 0);
  EXPECT_EQ(dir.RowTailBits, (640 * 8) % 8);

  const std::vector<std::uint8_t> bare = TiffBuilder()
                                             .Short(tiff::kImageWidth, 13)
                                             .Short(tiff::kBitsPerSample, 4)
                                             .Short(tiff::kPredictor, 2)
                                             .Build();
  const ByteSource bare_source(bare);
  const TIFD no_samples(bare_source);
  // Without a SamplesPerPixel entry the expected depth is 0, although TIFF's default of one sample
  // would give 4.
  EXPECT_EQ(no_samples.BitsPerPixel, 0);
  EXPECT_TRUE(no_samples.HorizontalDifferencing);
  // 13 pixels of 4 bits are 52 bits, which is 6 whole bytes and 4 bits over.
  EXPECT_EQ(no_samples.RowTailBits, 4);
}

TEST(TiffDirectory, TwoShortValuesAreReadInTheValueField) {
  const std::vector<std::uint8_t> bytes = TiffBuilder()
                                              .Add(tiff::kBitsPerSample, kShort, {8, 8})
                                              .Short(tiff::kSamplesPerPixel, 2)
                                              .Strips({{1, 2, 3}, {4, 5}}, kShort)
                                              .Build();
  const ByteSource source(bytes);
  const TIFD dir(source);
  EXPECT_EQ(dir.BitsPerPixel, 16);
  ASSERT_EQ(dir.StripCount, 2);
  EXPECT_EQ(dir.StripByteCounts, (std::vector<std::uint32_t>{3, 2}));
  // The first byte of each strip identifies it, which proves that the offsets lead to the data and
  // not merely that two were read.
  EXPECT_EQ(bytes[dir.StripOffsets[0]], 1);
  EXPECT_EQ(bytes[dir.StripOffsets[1]], 4);
  EXPECT_EQ(dir.StripOffset, dir.StripOffsets[0]);
  EXPECT_EQ(dir.StripByteCount, 3u);
}

TEST(TiffDirectory, StripTablesByFieldType) {
  // Four SHORTs take 8 bytes and four LONGs take 16, so both tables lie outside the value field
  // and differ only in the width of an element.
  for (const std::uint16_t type : {kShort, kLong}) {
    SCOPED_TRACE(type);
    const std::vector<std::uint8_t> bytes =
        TiffBuilder().Strips({{9}, {8, 8}, {7, 7, 7}, {6, 6, 6, 6}}, type).Build();
    const ByteSource source(bytes);
    const TIFD dir(source);
    ASSERT_EQ(dir.StripCount, 4);
    EXPECT_EQ(dir.StripByteCounts, (std::vector<std::uint32_t>{1, 2, 3, 4}));
    for (std::size_t i = 0; i < 4; ++i) {
      // The strips begin with 9, 8, 7 and 6, so strip 2 must start with 9 - 2 = 7.
      EXPECT_EQ(bytes[dir.StripOffsets[i]], 9 - i);
    }
  }
  // One strip: the value fields are the strip's offset and byte count.
  const std::vector<std::uint8_t> one = TiffBuilder()
                                            .Raw(tiff::kStripOffsets, kLong, 1, 5000)
                                            .Raw(tiff::kStripByteCounts, kLong, 1, 123)
                                            .Build();
  const ByteSource source(one);
  const TIFD dir(source);
  EXPECT_EQ(dir.StripOffsets, std::vector<std::uint32_t>{5000});
  EXPECT_EQ(dir.StripByteCounts, std::vector<std::uint32_t>{123});
}

TEST(TiffDirectory, OnlyTheFirst256EntriesAreLookedAt) {
  TiffBuilder builder;
  // The fillers take places 0 to 254, which puts the width in the last place still read.
  for (int i = 0; i < 255; ++i) {
    builder.Short(static_cast<std::uint16_t>(40000 + i), 7);
  }
  builder.Short(tiff::kImageWidth, 33);   // entry 255
  builder.Short(tiff::kImageLength, 44);  // entry 256: passed over
  builder.Long(tiff::kStripOffsets, 99);
  const std::vector<std::uint8_t> bytes = builder.Build();
  const ByteSource source(bytes);
  const TIFD dir(source);
  EXPECT_EQ(dir.ImageWidth, 33);
  EXPECT_EQ(dir.ImageLength, 0);
  // StripOffsets is not among them: no strips, rather than the count of some other entry.
  EXPECT_EQ(dir.StripCount, 0);
}

TEST(TiffDirectory, ColorMapValueIsASquareRootCurve) {
  // The pairs follow round(sqrt(c + 1)) - 1: 32768 gives 181 - 1 = 180. 65280 is the smallest
  // value that reaches 255, since sqrt(65281) is just above 255.5.
  const std::vector<std::pair<std::uint32_t, int>> curve = {
      {0, 0},       {3, 1},       {255, 15},    {4095, 63},
      {16383, 127}, {32768, 180}, {65280, 255}, {65535, 255}};
  std::vector<std::uint32_t> map(768, 0);
  for (std::size_t k = 0; k < curve.size(); ++k) {
    // The map holds 256 reds, then 256 greens, then 256 blues. Pair 4 belongs to channel 4 % 3 = 1
    // and lands at 256 + 4 = 260.
    map[256 * (k % 3) + k] = curve[k].first;
  }
  const std::vector<std::uint8_t> bytes = TiffBuilder().Add(tiff::kColorMap, kShort, map).Build();
  const ByteSource source(bytes);
  const TIFD dir(source);
  ASSERT_TRUE(dir.ColorMapLoaded);
  EXPECT_EQ(dir.ColorMapCount, 768u);
  for (std::size_t k = 0; k < curve.size(); ++k) {
    EXPECT_EQ(dir.ColorMapValue(static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(k % 3)),
              curve[k].second)
        << curve[k].first;
  }
}

TEST(TiffDirectory, HostileCountsAndOffsetsStayInBounds) {
  const std::vector<std::uint8_t> bytes =
      TiffBuilder()
          .Raw(tiff::kColorMap, kShort, 0xFFFFFFFF, 0xFFFFFFF0)
          .Raw(tiff::kStripOffsets, kLong, 0xFFFF, 0xFFFFFFFF)
          .Raw(tiff::kStripByteCounts, kLong, 0xFFFF, 0x7FFFFFFF)
          .Raw(tiff::kBitsPerSample, kShort, 3, 0xFFFFFFFF)
          .Build();
  const ByteSource source(bytes);
  const TIFD dir(source);
  EXPECT_EQ(dir.ColorMapCount, kMaxColorMapCount);
  EXPECT_EQ(dir.StripCount, 0xFFFF);
  // The table keeps its full declared length even though none of it lies inside the file.
  EXPECT_EQ(dir.StripOffsets.size(), 0xFFFFu);
  EXPECT_EQ(dir.StripOffsets[0], 0u);  // read past the end: zero
  // Three SHORTs are reached through the offset, here past the end, so the value reads as zero.
  EXPECT_EQ(dir.BitsPerSample, 0);
}

}  // namespace
}  // namespace glemu
