// Decoding and area scaling of preview pictures, against Pillow: the fixtures are written and
// read by Pillow (tests/tools/picture_fixtures.py), and scaled there by exact area averaging
// made of Pillow's own operations.
#include "preview/picture_decode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/bmp_headers.h"
#include "platform/little_endian.h"
#include "platform/picture_caps.h"
#include "preview/area_scale.h"
#include "support/temp_dir.h"

namespace glemu {
namespace {

// The fixture script gets this size on its command line and FitWithin gets it in the scaling test,
// so both sides must scale into the same box for their sizes to agree.
constexpr std::uint32_t kFitSize = 128;

// The common form in which our pictures and Pillow's are compared: four bytes a pixel, rows
// without padding.
struct Rgba {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;
};

// Reads a fixture of two little-endian 32-bit numbers, width and height, with the RGBA bytes after
// them. A file shorter than those 8 bytes gives a 0 x 0 image, which the callers' size assertions
// then report.
Rgba ReadRgba(const std::string& path) {
  const std::vector<std::uint8_t> bytes = test::ReadByteVector(path);
  Rgba image;
  if (bytes.size() >= 8) {
    image.width = LoadLe32(bytes.data());
    image.height = LoadLe32(bytes.data() + 4);
    image.pixels.assign(bytes.begin() + 8, bytes.end());
  }
  return image;
}

// Gives a three-channel picture alpha 255, so that Compare can step through both sides four bytes
// at a time. It indexes the source by width, height and channels alone, so the picture must hold
// that many bytes, without row padding.
Rgba ToRgba(const Picture& picture) {
  Rgba image{picture.width, picture.height, {}};
  const std::size_t count = std::size_t{picture.width} * picture.height;
  image.pixels.reserve(count * 4);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* p = picture.pixels.data() + i * picture.channels;
    image.pixels.insert(image.pixels.end(),
                        {p[0], p[1], p[2], picture.channels == 4 ? p[3] : std::uint8_t{255}});
  }
  return image;
}

// The largest difference of alpha and of alpha-weighted colour: the colour of a transparent
// pixel is no part of the picture.
int Compare(const Rgba& ours, const Rgba& theirs) {
  // Neither width nor height is looked at here, and the loop ends with the shorter buffer, so
  // callers assert equal dimensions first.
  int largest = 0;
  for (std::size_t i = 0; i + 3 < ours.pixels.size() && i + 3 < theirs.pixels.size(); i += 4) {
    const int a = ours.pixels[i + 3];
    const int b = theirs.pixels[i + 3];
    largest = std::max(largest, std::abs(a - b));
    for (std::size_t c = 0; c < 3; ++c) {
      // Two opaque values 200 and 197 give 3 * 255 / 255 = 3, and with alpha 0 on both sides any
      // two colours give 0. The integer division drops what is below 255: at alpha 100, colours 2
      // apart differ by 200 and count as equal.
      largest =
          std::max(largest, std::abs(ours.pixels[i + c] * a - theirs.pixels[i + c] * b) / 255);
    }
  }
  return largest;
}

class PictureFixtures : public ::testing::Test {
 protected:
  // Runs the Python script once for the whole suite; the tests then only read what it left in the
  // directory, so they can run in any order.
  static void SetUpTestSuite() {
    dir_ = new test::TempDir();
    // The single quotes keep a path with spaces as one shell argument.
    const std::string command = std::string("/usr/bin/python3 '") + GLEMU_SOURCE_DIR +
                                "/tests/tools/picture_fixtures.py' '" + dir_->path() + "' " +
                                std::to_string(kFitSize);
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  // One case name per line; each is the stem of the .pic, .rgba and .fit.rgba files. A file that
  // cannot be opened gives an empty list.
  static std::vector<std::string> Cases() {
    std::ifstream in(*dir_ / "cases.txt");
    std::vector<std::string> names;
    for (std::string name; std::getline(in, name);) {
      names.push_back(name);
    }
    return names;
  }
  static test::TempDir* dir_;
};
test::TempDir* PictureFixtures::dir_ = nullptr;

TEST_F(PictureFixtures, EveryKindDecodesAsPillowReadsIt) {
  const std::vector<std::string> names = Cases();
  // Without a lower bound, a missing or shortened cases.txt would leave the loop with little or
  // nothing to check.
  ASSERT_GE(names.size(), 10U);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const auto picture = DecodePicture(test::ReadByteVector(*dir_ / (name + ".pic")));
    // Fatal, because the lines below dereference the optional.
    ASSERT_TRUE(picture.has_value());
    const Rgba theirs = ReadRgba(*dir_ / (name + ".rgba"));
    ASSERT_EQ(picture->width, theirs.width);
    ASSERT_EQ(picture->height, theirs.height);
    // The case name decides the expected channel count. Compare cannot notice a wrong one, since
    // ToRgba fills in alpha 255 for three channels, so an opaque picture decoded to four channels
    // would look the same there.
    const bool transparent =
        name.find("transparent") != std::string::npos || name.find("rgba") != std::string::npos;
    EXPECT_EQ(picture->channels, transparent ? 4U : 3U);
    // Both go through libjpeg-turbo, but not necessarily the same build of it.
    EXPECT_LE(Compare(ToRgba(*picture), theirs), name.starts_with("jpeg") ? 3 : 0);
  }
}

TEST_F(PictureFixtures, ScaledToFitByExactAreaAveraging) {
  for (const std::string& name : Cases()) {
    SCOPED_TRACE(name);
    const auto picture = DecodePicture(test::ReadByteVector(*dir_ / (name + ".pic")));
    ASSERT_TRUE(picture.has_value());
    const Rgba theirs = ReadRgba(*dir_ / (name + ".fit.rgba"));
    // The size is settled before any pixel is scaled: FitWithin must arrive at the dimensions the
    // script wrote, rounding included, or the pixel comparison would pair different places.
    const FitSize fit = FitWithin(picture->width, picture->height, kFitSize);
    ASSERT_EQ(fit.width, theirs.width);
    ASSERT_EQ(fit.height, theirs.height);
    const Picture scaled = ScaleDown(*picture, fit);
    // Fatal, because ToRgba reads the pixels without checking the length of the buffer.
    ASSERT_EQ(scaled.pixels.size(), scaled.RowBytes() * scaled.height);
    // Rounding only: Pillow rounds to 8 bits after each axis and premultiplies in 8 bits.
    EXPECT_LE(Compare(ToRgba(scaled), theirs), 3);
  }
}

TEST(AreaScale, ExactHalvingAveragesEachBlock) {
  Picture picture{4, 2, 4, {}};
  // Two 2 x 2 blocks: an opaque red and white block, and a block half transparent.
  picture.pixels = {255, 0, 0, 255, 255, 255, 255, 255, 0, 0, 255, 255, 0, 0, 0, 0,
                    255, 0, 0, 255, 255, 255, 255, 255, 0, 0, 255, 255, 0, 0, 0, 0};
  // Each output pixel covers one 2 x 2 block. Green in the first is (0 + 255 + 0 + 255) / 4 =
  // 127.5, and alpha in the second is (255 + 0 + 255 + 0) / 4 = 127.5; both are expected as 128,
  // so halves round up.
  const Picture half = ScaleDown(picture, {2, 1});
  ASSERT_EQ(half.pixels.size(), 8U);
  EXPECT_EQ((std::vector<std::uint8_t>(half.pixels.begin(), half.pixels.begin() + 4)),
            (std::vector<std::uint8_t>{255, 128, 128, 255}));
  // A transparent pixel lends no colour: the visible blue stays pure.
  EXPECT_EQ((std::vector<std::uint8_t>(half.pixels.begin() + 4, half.pixels.end())),
            (std::vector<std::uint8_t>{0, 0, 255, 128}));
}

// The longer side becomes the size and the other follows, rounded: 355 * 256 / 512 = 177.5 gives
// 178, and 3 * 1024 / 2048 = 1.5 gives 2. For 2000 x 1 in 16 the height would be 0.008, but a side
// never falls below 1. A picture that already fits, as 100 x 50 in 256, keeps its size.
TEST(AreaScale, FitKeepsTheAspectAndNeverScalesUp) {
  struct Case {
    std::uint32_t width, height, size, fit_width, fit_height;
  } const cases[] = {
      {512, 355, 256, 256, 178}, {355, 512, 256, 178, 256}, {100, 50, 256, 100, 50},
      {256, 256, 256, 256, 256}, {2000, 1, 16, 16, 1},      {3, 2048, 1024, 2, 1024},
  };
  for (const Case& c : cases) {
    const FitSize fit = FitWithin(c.width, c.height, c.size);
    EXPECT_EQ(fit.width, c.fit_width) << c.width << "x" << c.height << " in " << c.size;
    EXPECT_EQ(fit.height, c.fit_height) << c.width << "x" << c.height << " in " << c.size;
  }
}

// A 14-byte file header and a 40-byte information header, then pixel_bytes zeros. Fields not set
// here, such as the file size at 2, stay 0, and the decoder has to accept that for the undamaged
// picture below.
std::vector<std::uint8_t> BmpHeader(std::int32_t width, std::int32_t height, std::uint16_t bits,
                                    std::uint32_t compression, std::size_t pixel_bytes) {
  std::vector<std::uint8_t> b(54 + pixel_bytes, 0);
  b[0] = 'B';
  b[1] = 'M';
  // The pixels are said to start right behind the headers, which leaves no room for a colour
  // table.
  StoreLe32(&b[10], 54);
  StoreLe32(&b[kBmpFileHeaderSize], kBmpInfoHeaderSize);
  StoreLe32(&b[18], static_cast<std::uint32_t>(width));
  StoreLe32(&b[22], static_cast<std::uint32_t>(height));
  StoreLe16(&b[26], 1);
  StoreLe16(&b[28], bits);
  StoreLe32(&b[30], compression);
  return b;
}

TEST(PictureDecode, DamagedOrOversizedPicturesGiveNothing) {
  const std::vector<std::uint8_t> good =
      BmpHeader(3, 2, 24, 0, 24);  // rows of 9 bytes padded to 12
  // The control: the same header undamaged does decode, so a refusal of the copies made from it
  // comes from their damage.
  ASSERT_TRUE(DecodeBmp(good).has_value());
  std::vector<std::uint8_t> short_rows = good;
  // The file shrinks from 78 to 74 bytes, leaving 20 for the rows: 12 for the first and 8 of the 9
  // the second needs. Cutting only 3 would still leave every pixel.
  short_rows.resize(good.size() - 4);  // the last row may lack its padding, not a pixel
  std::vector<std::uint8_t> bad_offset = good;
  StoreLe32(&bad_offset[10], 0xFFFFFF00U);
  // The segment after the start marker claims 16 bytes but the data ends after two letters, so no
  // frame header is ever reached.
  std::vector<std::uint8_t> jpeg_header_only = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F'};
  // The screen is 0x7FFF x 0x7FFF, over a billion pixels claimed by 13 bytes; the refusal has to
  // come from the header, before memory is set aside for the pixels.
  std::vector<std::uint8_t> gif_too_large = {'G',  'I',  'F',  '8', '9', 'a', 0xFF,
                                             0x7F, 0xFF, 0x7F, 0,   0,   0};
  std::vector<std::uint8_t> over_byte_cap(kMaxPreviewBytes + 1, 0);
  over_byte_cap[0] = 'B';
  over_byte_cap[1] = 'M';
  // The made-up BMPs carry enough data for the fault under test to be the one that counts. At 4096
  // x 2048 and 1 bit, a row takes 512 bytes and all rows 1 << 20, so they are complete and only
  // the pixel count is too high. The run-length case has 1100 bytes, more than the 1024 of a full
  // colour table and two rows of 4. The 1 x 1 picture at 8 bits ends at byte 54, where its table
  // would begin.
  const struct {
    const char* what;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"not a picture", {'X', 'A', 'R', 'A', 0xA3, 0xA3, '\r', '\n'}},
      {"BMP rows cut short", short_rows},
      {"BMP pixel offset past the end", bad_offset},
      {"BMP run-length compressed", BmpHeader(3, 2, 8, 1, 1100)},
      {"BMP at 16 bits", BmpHeader(3, 2, 16, 0, 16)},
      {"BMP of width 0", BmpHeader(0, 2, 24, 0, 16)},
      {"BMP over the pixel cap", BmpHeader(4096, 2048, 1, 0, 1 << 20)},
      {"BMP with a colour table past the end", BmpHeader(1, 1, 8, 0, 0)},
      {"JPEG header only", jpeg_header_only},
      {"GIF screen over the pixel cap", gif_too_large},
      {"over the byte cap", over_byte_cap},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(DecodePicture(c.bytes).has_value()) << c.what;
  }
}

}  // namespace
}  // namespace glemu
