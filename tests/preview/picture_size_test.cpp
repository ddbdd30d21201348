/*
 * Checks that a picture's width and height are read from its leading bytes for GIF, JPEG, PNG and
 * BMP, and that damaged bytes give no size instead of a wrong one. Pillow makes the pictures while
 * the test runs; small helpers cut or overwrite copies of them, and one table pairs each result
 * with the expected size. The caller names the kind of picture, so bytes of another kind must be
 * refused too. A second test fixes the file extension of each kind and the signature check.
 */
#include "preview/picture_size.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/pil_make.h"

namespace glemu {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Only ever shortens: without the minimum, resize would pad a short picture with zeros up to
// length.
Bytes Cut(Bytes bytes, std::size_t length) {
  bytes.resize(std::min(bytes.size(), length));
  return bytes;
}

// Overwrites bytes in place and keeps the length. The patch must end within the picture, as
// std::copy does not check; the parameter is a copy, so the original stays usable for other cases.
Bytes Patched(Bytes bytes, std::size_t at, std::vector<std::uint8_t> with) {
  std::copy(with.begin(), with.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
  return bytes;
}

// Sizes read from pictures that Pillow wrote, and from damaged copies of them.
TEST(PictureSize, ReadsWhatPillowWrote) {
  const Bytes gif = test::PilPicture("GIF", 120, 90);
  const Bytes jpeg = test::PilPicture("JPEG", 300, 200);
  const Bytes png = test::PilPicture("PNG", 513, 7);
  const Bytes bmp = test::PilPicture("BMP", 33, 21);
  // Must come before the patches and the iterator arithmetic below, which would run outside an
  // empty picture.
  ASSERT_FALSE(gif.empty() || jpeg.empty() || png.empty() || bmp.empty()) << "Pillow failed";
  // A top-down BMP stores its height negated: 21 becomes -21.
  const Bytes top_down = Patched(bmp, 22, {0xEB, 0xFF, 0xFF, 0xFF});

  struct Case {
    const char* name;
    PictureKind kind;
    Bytes bytes;
    std::uint32_t width;  // 0: no size
    std::uint32_t height;
  };
  // The damaged rows aim at fixed offsets. A GIF's screen width is at 6 and its height at 8, so 9
  // bytes hold half the height. A PNG's IHDR checksum is at 8 + 4 + 4 + 13 = 29, and a cut at 20
  // keeps the width but loses the height. A BMP cut at 30 still holds both numbers, at 18 and 22,
  // yet must be refused because its 40-byte information header is incomplete.
  const std::vector<Case> cases = {
      {"GIF", PictureKind::kGif, gif, 120, 90},
      {"GIF 1 x 1", PictureKind::kGif, test::PilPicture("GIF", 1, 1), 1, 1},
      {"JPEG baseline", PictureKind::kJpeg, jpeg, 300, 200},
      {"JPEG progressive", PictureKind::kJpeg,
       test::PilPicture("JPEG", 64, 48, "{'progressive': True}"), 64, 48},
      {"JPEG grey", PictureKind::kJpeg, test::PilPicture("JPEG", 17, 5, "{}", "L"), 17, 5},
      {"JPEG CMYK", PictureKind::kJpeg, test::PilPicture("JPEG", 9, 8, "{}", "CMYK"), 9, 8},
      {"PNG", PictureKind::kPng, png, 513, 7},
      {"PNG palette", PictureKind::kPng, test::PilPicture("PNG", 10, 12, "{}", "P"), 10, 12},
      {"PNG with alpha", PictureKind::kPng, test::PilPicture("PNG", 3, 4, "{}", "RGBA"), 3, 4},
      {"BMP 24 bits", PictureKind::kBmp, bmp, 33, 21},
      {"BMP 8 bits", PictureKind::kBmp, test::PilPicture("BMP", 5, 3, "{}", "P"), 5, 3},
      {"BMP top-down", PictureKind::kBmp, top_down, 33, 21},
      // Damaged or of another kind.
      {"GIF cut in its screen descriptor", PictureKind::kGif, Cut(gif, 9), 0, 0},
      {"GIF with a zero-wide screen", PictureKind::kGif, Patched(gif, 6, {0, 0}), 0, 0},
      {"GIF89 signature lost a byte", PictureKind::kGif, Bytes(gif.begin() + 1, gif.end()), 0, 0},
      {"JPEG cut before its frame header", PictureKind::kJpeg, Cut(jpeg, 20), 0, 0},
      {"PNG read as a JPEG", PictureKind::kJpeg, png, 0, 0},
      {"PNG with a broken IHDR checksum", PictureKind::kPng, Patched(png, 29, {0, 0, 0, 0}), 0, 0},
      {"PNG cut in its IHDR", PictureKind::kPng, Cut(png, 20), 0, 0},
      {"BMP cut in its information header", PictureKind::kBmp, Cut(bmp, 30), 0, 0},
      {"BMP with height 0", PictureKind::kBmp, Patched(bmp, 22, {0, 0, 0, 0}), 0, 0},
      {"nothing", PictureKind::kGif, {}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Some rows call Pillow inside the table, past the check above. An empty picture there would
    // otherwise look like a reader's failure; only the row named "nothing" is meant to be empty.
    ASSERT_FALSE(c.bytes.empty() && std::string(c.name) != "nothing") << "Pillow failed";
    const auto size = ReadPictureSize(c.kind, c.bytes);
    // The expected height plays no part in these rows, and continue keeps the empty optional from
    // being dereferenced below.
    if (c.width == 0) {
      EXPECT_FALSE(size.has_value());
      continue;
    }
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(size->width, c.width);
    EXPECT_EQ(size->height, c.height);
  }
}

TEST(PictureSize, ExtensionsAndSignatures) {
  EXPECT_EQ(PictureExtension(PictureKind::kGif), ".gif");
  EXPECT_EQ(PictureExtension(PictureKind::kJpeg), ".jpg");
  EXPECT_EQ(PictureExtension(PictureKind::kPng), ".png");
  EXPECT_EQ(PictureExtension(PictureKind::kBmp), ".bmp");
  // Six bytes are the whole signature, so the check must not ask for more data; the older GIF
  // version counts as well as 89a.
  const Bytes gif87 = {'G', 'I', 'F', '8', '7', 'a'};
  EXPECT_TRUE(StartsAsPicture(PictureKind::kGif, gif87));
  EXPECT_FALSE(StartsAsPicture(PictureKind::kBmp, gif87));
  // The PNG signature without its 0x0D, as left by a transfer that turns CR LF into LF.
  EXPECT_FALSE(StartsAsPicture(PictureKind::kPng, Bytes{0x89, 'P', 'N', 'G', 0x0A, 0x1A, 0x0A}));
}

}  // namespace
}  // namespace glemu
