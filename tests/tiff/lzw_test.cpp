/*
 * Checks the LZW strip decoder against hand-made code streams and a strip encoded by libtiff.
 * Lists of code numbers are packed into bits and decoded, and the tests compare the bytes, the
 * count and the reason for stopping. The count covers decoded bytes alone; where the rest of the
 * destination is checked, it must be zero. Several tests reuse one decoder, so table state left by
 * an earlier strip would show.
 */
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdint>
#include <random>
#include <set>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "tiff/lzw_decoder.h"
#include "tiff/tiff_builder.h"

namespace glemu {
namespace {

// Packs codes most significant bit first, each with its own width.
std::vector<std::uint8_t> Pack(const std::vector<std::pair<unsigned, unsigned>>& codes) {
  // Codes enter at the low end and whole bytes leave from the top of the unread bits. Bits already
  // written stay above them until the cast drops them. A code must fit its width, or it would be
  // ORed into the one before. Codes 256, 65, 257 at 9 bits give 0x80, 0x10, 0x60, 0x20.
  std::vector<std::uint8_t> out;
  std::uint64_t buffer = 0;
  unsigned bits = 0;
  for (auto [code, width] : codes) {
    buffer = (buffer << width) | code;
    bits += width;
    while (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>(buffer >> bits));
    }
  }
  if (bits > 0) {
    out.push_back(static_cast<std::uint8_t>(buffer << (8 - bits)));
  }
  return out;
}

// Nine bits holds only for short streams: the width grows once entry 510 is stored, which none of
// these lists reaches.
std::vector<std::pair<unsigned, unsigned>> Nine(const std::vector<unsigned>& codes) {
  std::vector<std::pair<unsigned, unsigned>> out;
  for (unsigned c : codes) {
    out.emplace_back(c, 9);
  }
  return out;
}

struct Case {
  const char* name;
  std::vector<unsigned> codes;
  std::vector<std::uint8_t> expected;  // the rest of the destination is zeroed
  LzwStop stop;
};

constexpr LzwStop kEoi = LzwStop::kEndOfInformation;
constexpr LzwStop kEnd = LzwStop::kEndOfData;
constexpr LzwStop kFull = LzwStop::kDestinationFull;

TEST(LzwDecode, NineBitStreams) {
  // A code one above the last entry means the previous string plus its own first byte: after 65,
  // code 258 yields 65, 65. In the bad-code case 65, 66 store entry 258, so 259 would still be
  // legal but 260 is not. In the last case the literals 1 to 7 store 258 to 263, so 264 means 7,
  // 7, of which one byte fits.
  const std::vector<Case> cases = {
      {"code not yet in the table", {256, 65, 258, 257}, {65, 65, 65}, kEoi},
      {"two literals define 258", {256, 72, 105, 258, 257}, {72, 105, 72, 105}, kEoi},
      {"clear after clear writes one zero byte", {256, 256, 65, 257}, {0, 65}, kEoi},
      {"first code a literal, no clear", {72, 105, 258, 257}, {72, 105, 72, 105}, kEoi},
      {"code two above LastCode ends the strip",
       {256, 65, 66, 260, 67, 257},
       {65, 66},
       LzwStop::kBadCode},
      {"no end code: the source runs out", {256, 1, 2, 3}, {1, 2, 3}, kEnd},
      {"the source ends right after a clear", {256, 1, 256}, {1}, kEnd},
      {"end code right after clear", {256, 257, 65}, {}, kEoi},
      {"eight bytes fill the destination before the end code",
       {256, 1, 2, 3, 4, 5, 6, 7, 8, 257},
       {1, 2, 3, 4, 5, 6, 7, 8},
       kFull},
      {"a string cut at the destination's end",
       {256, 1, 2, 3, 4, 5, 6, 7, 258, 257},
       {1, 2, 3, 4, 5, 6, 7, 1},
       kFull},
      {"a new string cut at the destination's end",
       {256, 1, 2, 3, 4, 5, 6, 7, 264, 257},
       {1, 2, 3, 4, 5, 6, 7, 7},
       kFull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> src = Pack(Nine(c.codes));
    // The marker 0xEE makes the comparison fail if unused bytes are left as they were instead of
    // zeroed.
    std::vector<std::uint8_t> dst(8, 0xEE);
    TLZW lzw;
    const LzwDecoded decoded = lzw.Decode(src, dst);
    EXPECT_EQ(decoded.written, c.expected.size());
    EXPECT_EQ(decoded.stop, c.stop) << LzwStopText(decoded.stop);
    std::vector<std::uint8_t> want = c.expected;
    want.resize(dst.size(), 0);
    EXPECT_EQ(dst, want);
  }
}

TEST(LzwDecode, EveryStopHasItsOwnText) {
  const LzwStop stops[] = {LzwStop::kEndOfInformation, LzwStop::kEndOfData,
                           LzwStop::kDestinationFull, LzwStop::kTableFull, LzwStop::kBadCode};
  std::set<std::string_view> texts;
  for (const LzwStop stop : stops) {
    EXPECT_FALSE(LzwStopText(stop).empty());
    texts.insert(LzwStopText(stop));
  }
  EXPECT_EQ(texts.size(), std::size(stops));
}

// After clear, code j (from 1) stores entry 256 + j for j >= 2; the width grows once entry
// 510, 1022 and 2046 is stored.
std::vector<std::pair<unsigned, unsigned>> LiteralRun(unsigned count) {
  std::vector<std::pair<unsigned, unsigned>> codes = {{256, 9}};
  for (unsigned j = 1; j <= count; ++j) {
    // The highest entry stored before code j is read fixes its width. Code 1 has no predecessor
    // and stores nothing, hence 257. Code 254 sees 509 and takes 9 bits; it stores 510, so code
    // 255 is the first with 10.
    const unsigned stored_before = j >= 2 ? 256 + j - 1 : 257;
    const unsigned width =
        9 + (stored_before >= 510) + (stored_before >= 1022) + (stored_before >= 2046);
    // The remainder stays in 0 to 250, so each code is a literal, never 256, 257 or a table entry.
    codes.emplace_back(j % 251, width);
  }
  return codes;
}

TEST(LzwDecode, WidthGrowsAfter510And1022And2046AndTableEndsAt4095) {
  // 3839 codes fill the table to 4095; the 3840th would define 4096 and ends the strip.
  std::vector<std::pair<unsigned, unsigned>> codes = LiteralRun(3845);
  codes.emplace_back(257, 12);
  const std::vector<std::uint8_t> src = Pack(codes);
  std::vector<std::uint8_t> dst(5000, 0xEE);
  TLZW lzw;
  const LzwDecoded full = lzw.Decode(src, dst);
  ASSERT_EQ(full.written, 3839u);
  EXPECT_EQ(full.stop, LzwStop::kTableFull) << LzwStopText(full.stop);
  for (unsigned j = 1; j <= 3839; ++j) {
    ASSERT_EQ(dst[j - 1], j % 251) << j;
  }
  // The next literal would have been 3840 % 251 = 75; zero shows that the code which overflows the
  // table writes nothing.
  EXPECT_EQ(dst[3839], 0);

  // A clear read with 12 bits starts over at 9 bits.
  codes = LiteralRun(3000);
  codes.emplace_back(256, 12);
  codes.emplace_back(7, 9);
  codes.emplace_back(257, 9);
  const std::vector<std::uint8_t> again = Pack(codes);
  const LzwDecoded cleared = lzw.Decode(again, dst);
  EXPECT_EQ(cleared.written, 3001u);
  EXPECT_EQ(cleared.stop, LzwStop::kEndOfInformation);
  EXPECT_EQ(dst[3000], 7);
}

TEST(LzwDecode, StaysInsideBothBuffers) {
  // Each code from 258 to 260 names the entry it is about to define, so the strings hold 1, 2, 3
  // and 4 copies of 65.
  const std::vector<std::uint8_t> src = Pack(Nine({256, 65, 258, 259, 260, 257}));
  std::vector<std::uint8_t> whole(64, 0);
  TLZW lzw;
  const std::size_t n = lzw.Decode(src, whole).written;
  ASSERT_EQ(n, 1u + 2 + 3 + 4);
  for (std::size_t room = 0; room < n; ++room) {
    // The extra byte lies just past the span given to the decoder, so a write one too far changes
    // it.
    std::vector<std::uint8_t> dst(room + 1, 0xEE);
    const LzwDecoded decoded = lzw.Decode(src, std::span(dst).first(room));
    EXPECT_EQ(decoded.written, room);
    EXPECT_EQ(decoded.stop, LzwStop::kDestinationFull);
    EXPECT_EQ(dst.back(), 0xEE);
    EXPECT_TRUE(
        std::equal(dst.begin(), dst.begin() + static_cast<std::ptrdiff_t>(room), whole.begin()));
  }
  // Six codes of 9 bits take 54 bits, or seven bytes. The longest cut keeps 48 bits, five whole
  // codes and three bits of the end code, so the end code is never complete.
  for (std::size_t cut = 0; cut < src.size(); ++cut) {
    std::vector<std::uint8_t> part(src.begin(), src.begin() + static_cast<std::ptrdiff_t>(cut));
    std::vector<std::uint8_t> dst(64, 0);
    const LzwDecoded decoded = lzw.Decode(part, dst);
    const std::size_t got = decoded.written;
    EXPECT_LE(got, n);
    EXPECT_EQ(decoded.stop, LzwStop::kEndOfData);
    EXPECT_TRUE(
        std::equal(dst.begin(), dst.begin() + static_cast<std::ptrdiff_t>(got), whole.begin()));
  }
}

// Found by lzw_fuzz (fuzz/corpus/lzw_fuzz/regression-empty-destination-memset): an empty
// destination has no data pointer, and zero-filling what the codes left passed null to memset.
TEST(LzwDecode, EmptyDestinationIsLeftAlone) {
  const std::vector<std::uint8_t> found = {0x80, 0x10, 0x48, 0x50, 0x28, 0x24, 0x04};
  TLZW lzw;
  EXPECT_EQ(lzw.Decode(found, std::span<std::uint8_t>()).written, 0u);
  EXPECT_EQ(lzw.Decode({}, std::span<std::uint8_t>()).written, 0u);
  // The literal needs one byte of room, so decoding stops there and never reaches the end code.
  const LzwDecoded literal = lzw.Decode(Pack(Nine({256, 65, 257})), std::span<std::uint8_t>());
  EXPECT_EQ(literal.written, 0u);
  EXPECT_EQ(literal.stop, LzwStop::kDestinationFull);
}

// Strips that libtiff's own encoder wrote decode to the bytes that went in.
TEST(LzwDecode, MatchesLibtiffEncoder) {
  test::TempDir dir;
  const std::string path = dir / "noise.tif";
  constexpr std::uint32_t kWidth = 301;
  constexpr std::uint32_t kRows = 97;
  std::vector<std::uint8_t> pixels(kWidth * kRows);
  std::mt19937 random(7);
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    // Noise, runs and ramps: every code width and several table resets.
    const std::size_t band = (i / 3000) % 3;
    pixels[i] = band == 0   ? static_cast<std::uint8_t>(random())
                : band == 1 ? static_cast<std::uint8_t>(i / 700)
                            : static_cast<std::uint8_t>(random() % 4);
  }
  TIFF* out = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(out, nullptr);
  TIFFSetField(out, TIFFTAG_IMAGEWIDTH, kWidth);
  TIFFSetField(out, TIFFTAG_IMAGELENGTH, kRows);
  TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(out, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, kRows);
  ASSERT_GE(TIFFWriteEncodedStrip(out, 0, pixels.data(), static_cast<tmsize_t>(pixels.size())), 0);
  // Closing writes the directory, which the read below depends on.
  TIFFClose(out);

  TIFF* in = TIFFOpen(path.c_str(), "r");
  ASSERT_NE(in, nullptr);
  std::vector<std::uint8_t> raw(static_cast<std::size_t>(TIFFRawStripSize(in, 0)));
  ASSERT_GT(TIFFReadRawStrip(in, 0, raw.data(), static_cast<tmsize_t>(raw.size())), 0);
  TIFFClose(in);

  // Sixteen spare bytes let the decoder reach the end code; with an exact fit it would stop on a
  // full destination first.
  std::vector<std::uint8_t> dst(pixels.size() + 16, 0);
  TLZW lzw;
  const LzwDecoded decoded = lzw.Decode(raw, dst);
  EXPECT_EQ(decoded.written, pixels.size());
  EXPECT_EQ(decoded.stop, LzwStop::kEndOfInformation);
  dst.resize(pixels.size());
  EXPECT_EQ(dst, pixels);
}

}  // namespace
}  // namespace glemu
