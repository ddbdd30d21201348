// The loader against libtiff decoding the same files, made by ImageMagick and tiffcp.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tiff/tiff_bitmap.h"
#include "tiff/tiff_builder.h"

namespace glemu {
namespace {

using test::RecordingUi;
using Bytes = std::vector<std::uint8_t>;
using Bgr = std::array<std::uint8_t, 3>;

constexpr const char* kConvert = "/usr/bin/convert";

// What libtiff decodes: the directory fields and the packed rows, top row first.
struct Reference {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint16_t bits = 0;
  std::uint16_t samples = 0;
  std::uint16_t photometric = 0;
  std::uint32_t rows_per_strip = 0;
  // Rows are packed but start on a byte boundary: 157 one-bit pixels take 20 bytes.
  std::size_t row_bytes = 0;
  std::vector<Bytes> strips;  // decoded, one per strip
  // Red, green and blue in that order, filled only for palette pictures.
  std::array<std::vector<std::uint16_t>, 3> colormap;

  std::uint32_t Sample(std::uint32_t x, std::uint32_t y, std::uint32_t s) const {
    const Bytes& strip = strips[y / rows_per_strip];
    const std::size_t row = (y % rows_per_strip) * row_bytes;
    // Samples of a pixel are interleaved and the first one sits in the highest bits. With one
    // 4-bit sample, x = 11 starts at bit 44: byte 5, shifted by 8 - 4 - 4 = 0, so the low half. x
    // = 10 starts at bit 40 and is shifted by 4, giving the high half.
    const std::size_t bit = (static_cast<std::size_t>(x) * samples + s) * bits;
    const std::uint8_t byte = strip[row + bit / 8];
    return bits >= 8 ? byte : (byte >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
  }
};

// Gives null when libtiff cannot open the file, so callers assert on the result before using it.
// Everything is copied out of the TIFF handle, and the result outlives it.
std::unique_ptr<Reference> ReadWithLibtiff(const std::string& path) {
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  if (tif == nullptr) {
    return nullptr;
  }
  auto ref = std::make_unique<Reference>();
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &ref->width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &ref->height);
  // The defaulted getter supplies TIFF's own values, one bit and one sample, when a file leaves
  // the tag out.
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &ref->bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &ref->samples);
  TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &ref->photometric);
  TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &ref->rows_per_strip);
  // TIFF's default for this tag is 2^32 - 1, meaning one strip for the whole picture. The clamp
  // keeps later sums such as first + rows_per_strip from wrapping round.
  ref->rows_per_strip = std::min(ref->rows_per_strip, ref->height);
  ref->row_bytes = static_cast<std::size_t>(TIFFScanlineSize(tif));
  for (tstrip_t s = 0; s < TIFFNumberOfStrips(tif); ++s) {
    // Each buffer has the size of a full strip and starts as zeros, because the last strip may
    // hold fewer rows: 101 rows in strips of 7 leave 3 for the fifteenth.
    Bytes strip(static_cast<std::size_t>(TIFFStripSize(tif)), 0);
    TIFFReadEncodedStrip(tif, s, strip.data(), static_cast<tmsize_t>(strip.size()));
    ref->strips.push_back(std::move(strip));
  }
  std::uint16_t* r = nullptr;
  std::uint16_t* g = nullptr;
  std::uint16_t* b = nullptr;
  if (ref->photometric == PHOTOMETRIC_PALETTE && TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b)) {
    const std::size_t n = std::size_t{1} << ref->bits;
    // The three arrays belong to libtiff and go away with the handle, so they are copied before
    // TIFFClose. Each has 2^bits entries, 16 for a 4-bit picture.
    ref->colormap = {std::vector<std::uint16_t>(r, r + n), std::vector<std::uint16_t>(g, g + n),
                     std::vector<std::uint16_t>(b, b + n)};
  }
  TIFFClose(tif);
  return ref;
}

// TIFF 6.0's colour of a pixel.
Bgr StandardColour(const Reference& ref, std::uint32_t x, std::uint32_t y) {
  if (ref.samples >= 3) {
    // The result is blue, green, red while the file stores red first, hence the samples 2, 1, 0. A
    // fourth sample, the alpha, is left out.
    return {static_cast<std::uint8_t>(ref.Sample(x, y, 2)),
            static_cast<std::uint8_t>(ref.Sample(x, y, 1)),
            static_cast<std::uint8_t>(ref.Sample(x, y, 0))};
  }
  const std::uint32_t v = ref.Sample(x, y, 0);
  if (ref.photometric == PHOTOMETRIC_PALETTE) {
    // 257 is 65535 / 255, so the division brings a 16-bit map value down to 8 bits with 65535
    // becoming 255.
    return {static_cast<std::uint8_t>(ref.colormap[2][v] / 257),
            static_cast<std::uint8_t>(ref.colormap[1][v] / 257),
            static_cast<std::uint8_t>(ref.colormap[0][v] / 257)};
  }
  const std::uint32_t max = (1u << ref.bits) - 1;
  // Stretches the sample's range to 0 to 255: a 4-bit 9 gives 9 * 255 / 15 = 153, and a single bit
  // gives 0 or 255.
  std::uint32_t grey = v * 255 / max;
  if (ref.photometric == PHOTOMETRIC_MINISWHITE) {
    grey = 255 - grey;
  }
  const auto g = static_cast<std::uint8_t>(grey);
  return {g, g, g};
}

// Counts the pixels whose colour differs from colour(x, y).
template <typename Colour>
int Mismatches(const TTIFFBitMap& bitmap, const Reference& ref, Colour colour) {
  int wrong = 0;
  // The loops cover the reference's size only, so a bitmap of another size is not noticed here and
  // needs its own comparison.
  for (std::uint32_t y = 0; y < ref.height; ++y) {
    for (std::uint32_t x = 0; x < ref.width; ++x) {
      wrong += bitmap.PixelColor(static_cast<int>(x), static_cast<int>(y)) != colour(x, y);
    }
  }
  return wrong;
}

// The scratch folder and the source picture are made once for the whole suite, since every
// conversion starts a separate process. The tests derive their files from that one picture, so the
// folder has to outlive each of them and is held in a static pointer.
class LibtiffCompare : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // This comes first because Path dereferences the pointer, and the command below already calls
    // Path.
    dir_ = new test::TempDir();
    // 157 x 101: a width that is no multiple of 8, and enough detail for every code width.
    ASSERT_TRUE(test::Run(std::string(kConvert) +
                          " -size 157x101 -seed 5 plasma:fractal -type TrueColor -depth 8 " +
                          Path("base.ppm")));
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static std::string Path(const std::string& name) { return *dir_ / name; }

  // ImageMagick makes the kind uncompressed; tiffcp rewrites it with the given options.
  static std::string Make(const std::string& kind, const std::string& magick,
                          const std::string& tiffcp) {
    const std::string base = Path(kind + ".tif");
    // Hashing the options yields a file name without spaces that differs from one set of options
    // to another. A later call with the same kind overwrites the base file, and with the same
    // options the result too, so a caller must finish with a file before making it again.
    const std::string out =
        Path(kind + "-" + std::to_string(std::hash<std::string>()(tiffcp)) + ".tif");
    // ASSERT_TRUE works only in functions returning void, so a failed tool is recorded here and
    // the caller goes on until its own check of the reference stops it.
    EXPECT_TRUE(test::Run(std::string(kConvert) + " " + Path("base.ppm") + " " + magick +
                          " -compress none " + base));
    EXPECT_TRUE(test::Run("tiffcp " + tiffcp + " " + base + " " + out));
    return out;
  }

  static test::TempDir* dir_;
};

test::TempDir* LibtiffCompare::dir_ = nullptr;

struct Kind {
  const char* name;
  const char* magick;
  bool predictor;  // 8-bit samples: libtiff writes horizontal differencing for them
};

// One-bit and 8-bit samples reach exact levels, so no tolerance is needed for these kinds. The
// alpha of rgba32 grows from left to right; a loader that mixed it into the colours would show
// mismatches across the picture.
const Kind kAgreeingKinds[] = {
    {"grey1", "-colorspace gray -monochrome -depth 1", false},
    {"grey1-white", "-colorspace gray -monochrome -depth 1 -define quantum:polarity=min-is-white",
     false},
    {"grey8", "-colorspace gray -depth 8", true},
    {"grey8-white", "-colorspace gray -depth 8 -define quantum:polarity=min-is-white", true},
    {"rgb24", "-type TrueColor -depth 8", true},
    {"rgba32", "-alpha set -channel A -fx 'i/w' +channel -type TrueColorAlpha -depth 8", true},
};

TEST_F(LibtiffCompare, EqualWhereTheReadingAgreesWithTiff6) {
  RecordingUi ui;
  // One bitmap takes all the files in turn, so a palette, depth or size left over from an earlier
  // load would show up as a difference.
  TTIFFBitMap bitmap;
  for (const Kind& kind : kAgreeingKinds) {
    // -r sets the rows per strip: 7 splits the 101 rows into 14 full strips and one of 3 rows. The
    // suffix :2 further down asks for horizontal differencing before the LZW coding.
    std::vector<std::string> options = {"-c none", "-c none -r 7", "-c lzw", "-c lzw -r 7"};
    if (kind.predictor) {
      options.insert(options.end(), {"-c lzw:2", "-c lzw:2 -r 5"});
    }
    for (const std::string& option : options) {
      SCOPED_TRACE(std::string(kind.name) + " " + option);
      const std::string file = Make(kind.name, kind.magick, option);
      const std::unique_ptr<Reference> ref = ReadWithLibtiff(file);
      ASSERT_NE(ref, nullptr);
      EXPECT_EQ(bitmap.LoadFromTiffFile(file), TiffLoadOutcome::kComplete);
      ASSERT_EQ(bitmap.Width(), static_cast<int>(ref->width));
      ASSERT_EQ(bitmap.Height(), static_cast<int>(ref->height));
      EXPECT_EQ(
          Mismatches(bitmap, *ref, [&](auto x, auto y) { return StandardColour(*ref, x, y); }), 0);
      if (ref->bits == 8) {
        // Byte for byte: grey samples are the stored indices, colour samples in blue-green-red.
        int wrong = 0;
        for (std::uint32_t y = 0; y < ref->height; ++y) {
          const auto row = bitmap.Row(static_cast<int>(y));
          for (std::uint32_t x = 0; x < ref->width; ++x) {
            // The limit of three leaves out the alpha, which has no place in the 3-byte pixels
            // compared here.
            for (std::uint32_t s = 0; s < std::min<std::uint32_t>(ref->samples, 3); ++s) {
              // For x = 2 in a colour row, red (s = 0) is at byte 8 and blue (s = 2) at byte 6.
              const std::size_t at = ref->samples == 1 ? x : 3 * x + 2 - s;
              wrong += row[at] != ref->Sample(x, y, s);
            }
          }
        }
        EXPECT_EQ(wrong, 0);
      }
    }
  }
  EXPECT_TRUE(ui.messages.empty());
}

TEST_F(LibtiffCompare, ShortStripByteCounts) {
  RecordingUi ui;
  // The exclamation mark forces exactly 20 x 15 regardless of the aspect ratio. Seven rows per
  // strip then give three strips, of 7, 7 and 1 rows, whose byte counts all fit 16 bits.
  const std::string file = Make("small", "-resize 20x15! -colorspace gray -depth 8", "-c lzw -r 7");
  // pclose as the deleter ends the pipe on every way out, including a failed assertion in the
  // middle of the test.
  std::unique_ptr<FILE, int (*)(FILE*)> dump(popen(("tiffdump " + file).c_str(), "r"), pclose);
  ASSERT_NE(dump, nullptr);
  std::string listing;
  std::array<char, 256> line{};
  while (fgets(line.data(), line.size(), dump.get()) != nullptr) {
    listing += line.data();
  }
  // Guards the premise: if the tools had stored the counts as LONG, the comparison below would
  // pass without touching the 16-bit path.
  ASSERT_NE(listing.find("StripByteCounts (279) SHORT"), std::string::npos) << listing;
  const std::unique_ptr<Reference> ref = ReadWithLibtiff(file);
  ASSERT_NE(ref, nullptr);
  TTIFFBitMap bitmap;
  EXPECT_EQ(bitmap.LoadFromTiffFile(file), TiffLoadOutcome::kComplete);
  EXPECT_EQ(Mismatches(bitmap, *ref, [&](auto x, auto y) { return StandardColour(*ref, x, y); }),
            0);
  EXPECT_TRUE(ui.messages.empty());
}

// Deliberate: 4-bit grey shows value v as the palette level one index up (16 (v + 1), at most
// 240), where TIFF 6.0 has 17 v.
TEST_F(LibtiffCompare, DiffersOnFourBitLevels) {
  RecordingUi ui;
  TTIFFBitMap bitmap;
  for (const char* magick : {"-colorspace gray -depth 4",
                             "-colorspace gray -depth 4 -define quantum:polarity=min-is-white"}) {
    for (const char* option : {"-c none", "-c lzw -r 9"}) {
      SCOPED_TRACE(std::string(magick) + " " + option);
      const std::string file = Make("grey4", magick, option);
      const std::unique_ptr<Reference> ref = ReadWithLibtiff(file);
      ASSERT_NE(ref, nullptr);
      ASSERT_EQ(ref->bits, 4);
      EXPECT_EQ(bitmap.LoadFromTiffFile(file), TiffLoadOutcome::kComplete);
      const bool white_is_zero = ref->photometric == PHOTOMETRIC_MINISWHITE;
      EXPECT_EQ(
          Mismatches(bitmap, *ref,
                     [&](auto x, auto y) {
                       // The conversion to a signed type matters for v = 0, where v - 1 has to be
                       // -1 for max to lift it to 0; unsigned, it would wrap to a huge number.
                       const auto v = static_cast<int>(ref->Sample(x, y, 0));
                       // Black-is-zero: v = 0 gives index 1 and level 16, while v = 14 and v = 15
                       // both give index 15 and level 240. White-is-zero: v = 0 and v = 1 both
                       // give index 0 and level 240, and v = 15 gives index 14 and level 240 - 224
                       // = 16.
                       const int index = white_is_zero ? std::max(v - 1, 0) : std::min(v + 1, 15);
                       const auto g =
                           static_cast<std::uint8_t>(white_is_zero ? 240 - 16 * index : 16 * index);
                       return Bgr{g, g, g};
                     }),
          0);
      // Confirms that the standard's levels would not have satisfied the comparison above.
      EXPECT_GT(
          Mismatches(bitmap, *ref, [&](auto x, auto y) { return StandardColour(*ref, x, y); }), 0);
    }
  }
}

// Palette images of 8, 4 and 1 bits (ImageMagick writes 4 bits for 16 colours or fewer and 1
// bit for two) show their colour map. Deliberate: the colours follow round(sqrt(c + 1)) - 1 of
// the 16-bit map value, where TIFF 6.0 scales linearly (c / 257).
TEST_F(LibtiffCompare, PaletteImagesOfEveryDepthShowTheirColourMapOnTheCurve) {
  RecordingUi ui;
  TTIFFBitMap bitmap;
  struct Depth {
    const char* magick;
    std::uint16_t bits;
    std::vector<const char*> options;
  };
  // The colour count decides the depth that is written, so nine colours still take 4 bits and
  // leave part of the 16 entries unneeded. The bits column is asserted for each file, which keeps
  // a case from quietly testing another depth.
  const Depth depths[] = {
      {"-colors 200 -type palette -depth 8", 8, {"-c none -r 11", "-c lzw", "-c lzw:2 -r 4"}},
      {"-colors 16 -type palette", 4, {"-c none", "-c lzw -r 9"}},
      {"-colors 9 -type palette", 4, {"-c none -r 5"}},
      {"-colors 2 -type palette", 1, {"-c none", "-c lzw -r 7"}},
  };
  // Adding 1 makes both ends exact: 0 gives 1 - 1 = 0 and 65535 gives 256 - 1 = 255. In between
  // the curve is brighter than the linear scale: 32768 gives 180, where c / 257 gives 127.
  auto curve = [](std::uint16_t c) {
    return static_cast<std::uint8_t>(std::lround(std::sqrt(c + 1.0)) - 1);
  };
  for (const Depth& depth : depths) {
    for (const char* option : depth.options) {
      SCOPED_TRACE(std::string(depth.magick) + " " + option);
      const std::string file = Make("palette", depth.magick, option);
      const std::unique_ptr<Reference> ref = ReadWithLibtiff(file);
      ASSERT_NE(ref, nullptr);
      ASSERT_EQ(ref->photometric, PHOTOMETRIC_PALETTE);
      ASSERT_EQ(ref->bits, depth.bits);
      EXPECT_EQ(bitmap.LoadFromTiffFile(file), TiffLoadOutcome::kComplete);
      ASSERT_EQ(bitmap.Width(), static_cast<int>(ref->width));
      EXPECT_EQ(Mismatches(bitmap, *ref,
                           [&](auto x, auto y) {
                             const std::uint32_t v = ref->Sample(x, y, 0);
                             // The map is held red first and the result is blue first, hence the
                             // order 2, 1, 0.
                             return Bgr{curve(ref->colormap[2][v]), curve(ref->colormap[1][v]),
                                        curve(ref->colormap[0][v])};
                           }),
                0);
      // Both rules agree at 0 and 65535, so this also proves that the palette holds colours in
      // between, without which the curve would go untested.
      EXPECT_GT(
          Mismatches(bitmap, *ref, [&](auto x, auto y) { return StandardColour(*ref, x, y); }), 0);
    }
  }
  EXPECT_TRUE(ui.messages.empty());
}

// Deliberate: "MM" files are read little-endian, so their IFD offset (8 stored big-endian)
// points far past the end and the directory reads empty, where libtiff reads the picture.
TEST_F(LibtiffCompare, DiffersOnBigEndianFiles) {
  RecordingUi ui;
  // -B makes tiffcp write big-endian. The offset 8 is then stored as 00 00 00 08, which read
  // little-endian is 0x08000000, over 134 million, against 157 * 101 = 15857 bytes of samples.
  const std::string file = Make("grey8", "-colorspace gray -depth 8", "-B -c none");
  const std::unique_ptr<Reference> ref = ReadWithLibtiff(file);
  ASSERT_NE(ref, nullptr);
  // Shows that the file itself is sound and that only the reading of the byte order differs.
  EXPECT_EQ(ref->width, 157u);
  TTIFFBitMap bitmap;
  EXPECT_EQ(bitmap.LoadFromTiffFile(file), TiffLoadOutcome::kUnsupportedDepth);
  EXPECT_EQ(bitmap.Width(), 0);
  EXPECT_EQ(bitmap.Height(), 0);
}

// A libtiff file rewritten with its directory first (as previews inside drawings are), so that
// cutting it leaves the directory whole.
Bytes DirectoryFirst(const std::string& path) {
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint16_t bits = 0;
  std::uint16_t samples = 0;
  std::uint16_t photometric = 0;
  std::uint16_t compression = 0;
  std::uint32_t rows = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
  TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
  TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
  TIFFGetField(tif, TIFFTAG_ROWSPERSTRIP, &rows);
  std::vector<Bytes> strips;
  for (tstrip_t s = 0; s < TIFFNumberOfStrips(tif); ++s) {
    // The strips are taken as stored, still compressed, so the compression tag has to travel with
    // them into the new file.
    Bytes raw(static_cast<std::size_t>(TIFFRawStripSize(tif, s)));
    TIFFReadRawStrip(tif, s, raw.data(), static_cast<tmsize_t>(raw.size()));
    strips.push_back(std::move(raw));
  }
  TIFFClose(tif);
  // No predictor is passed on, so the source must have been made without horizontal differencing;
  // otherwise the rewritten file would decode to row differences instead of samples.
  return test::TiffBuilder()
      .Image(width, height, bits, samples, photometric, compression, rows)
      .Strips(strips)
      .Build();
}

TEST_F(LibtiffCompare, TruncatedFilesKeepWhatTheyHoldAndZeroTheRest) {
  RecordingUi ui;
  TTIFFBitMap bitmap;
  for (const char* magick : {"-colorspace gray -depth 8", "-type TrueColor -depth 8"}) {
    for (const char* option : {"-c none -r 7", "-c lzw -r 7"}) {
      SCOPED_TRACE(std::string(magick) + " " + option);
      const std::string whole = Path("whole.tif");
      test::WriteBytes(whole, DirectoryFirst(Make("cut", magick, option)));
      // The reference comes from the uncut file, so it knows the pixels that the shortened copy
      // has lost.
      const std::unique_ptr<Reference> ref = ReadWithLibtiff(whole);
      ASSERT_NE(ref, nullptr);
      Bytes bytes = test::ReadByteVector(whole);
      // Keeps the first three fifths, 600 bytes of 1000. The cut falls in the strip data, as the
      // directory stands in front of it, and the load is still expected to report a complete
      // picture.
      bytes.resize(bytes.size() * 3 / 5);
      EXPECT_EQ(bitmap.LoadFromTiffBytes(bytes), TiffLoadOutcome::kComplete);
      ASSERT_EQ(bitmap.Height(), static_cast<int>(ref->height));
      // Each strip: a run equal to libtiff's, then zeros (the pixel at the cut may be partly
      // decoded); strips before the cut are whole.
      bool cut_seen = false;
      for (std::size_t s = 0; s < ref->strips.size(); ++s) {
        // With 7 rows per strip, strip 2 covers rows 14 to 20. The last one starts at row 98 and
        // the minimum ends it at 101 instead of 105.
        const std::uint32_t first = static_cast<std::uint32_t>(s) * ref->rows_per_strip;
        const std::uint32_t last = std::min(first + ref->rows_per_strip, ref->height);
        Bytes ours;
        Bytes theirs;
        for (std::uint32_t y = first; y < last; ++y) {
          for (std::uint32_t x = 0; x < ref->width; ++x) {
            const Bgr colour = bitmap.PixelColor(static_cast<int>(x), static_cast<int>(y));
            const Bgr expected = StandardColour(*ref, x, y);
            ours.insert(ours.end(), colour.begin(), colour.end());
            theirs.insert(theirs.end(), expected.begin(), expected.end());
          }
        }
        std::size_t same = 0;
        // Finds the length of the matching run in bytes. Black pixels match the zero fill as well,
        // so the run may reach beyond the real cut, which does no harm to the check that follows.
        while (same < ours.size() && ours[same] == theirs[same]) {
          ++same;
        }
        if (same < ours.size()) {
          // Skips the rest of the pixel where the difference lies: with same = 10 the check starts
          // at 10 / 3 * 3 + 3 = 12, the next whole pixel. The strip's length is a multiple of 3,
          // so the start cannot pass its end.
          EXPECT_TRUE(std::all_of(ours.begin() + static_cast<std::ptrdiff_t>(same / 3 * 3 + 3),
                                  ours.end(), [](std::uint8_t b) { return b == 0; }))
              << "strip " << s;
          cut_seen = true;
        } else {
          // The strips lie in the file in order, so once one has lost data the later ones have
          // lost theirs too and cannot match in full.
          EXPECT_FALSE(cut_seen) << "strip " << s << " whole after a cut one";
        }
      }
      // Without a damaged strip the loop would have compared only whole ones and shown nothing
      // about truncation.
      EXPECT_TRUE(cut_seen);
    }
  }
}

}  // namespace
}  // namespace glemu
