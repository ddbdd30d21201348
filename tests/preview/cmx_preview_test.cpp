/*
 * Checks ExtractCmxPreview, which turns the thumbnail inside a CMX drawing into a .bmp file in the
 * work folder. Most tests build a drawing in memory, write it to one temporary folder, run the
 * extractor and compare the resulting file with the drawing's own bytes at fixed offsets. The work
 * folder is process-wide state, so the fixture sets it before a test and resets it afterwards. The
 * last test reads sample drawings instead and also compares decoded pixels through Pillow.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "page/process_state.h"
#include "platform/bmp_headers.h"
#include "platform/picture_caps.h"
#include "platform/work_folder.h"
#include "preview/extractors.h"
#include "support/cmx_drawing.h"
#include "support/pil.h"
#include "support/skip_note.h"
#include "support/temp_dir.h"

namespace glemu {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

// Drawings and previews live in separate folders, so whatever appears in work was put there by the
// extractor.
class CmxPreviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Reset comes before the folder is set, so the path chosen for this test is the last word on
    // where previews go.
    ResetProcessState();
    SetWorkFolderPath(work.path());
  }
  void TearDown() override { ResetProcessState(); }
  // The preview file's path; what the extractor said is in last.
  std::string Extract(const std::string& name, const std::string& bytes) {
    WriteBytes(drawings / name, bytes);
    last = ExtractCmxPreview(drawings / name);
    // Checked on every call, because a drawing without a preview must still report .bmp.
    EXPECT_EQ(last.extension, ".bmp");
    return work / (name + ".bmp");
  }
  // Each call of Extract overwrites this, so read it before extracting the next drawing.
  ExtractOutcome last;
  TempDir work;
  TempDir drawings;
};

TEST_F(CmxPreviewTest, HeaderFieldsAndLengths) {
  // image_size is what the header claims and pixels_in_file is what follows the table, so the two
  // can disagree. In the short file case the header claims 100 bytes and the file holds 40, yet
  // 100 are written.
  struct Case {
    const char* what;
    std::int32_t width, height;
    std::uint16_t bits;
    std::uint32_t image_size, colours_used;
    std::size_t pixels_in_file;
    std::uint32_t table_written, pixels_written;
    std::uint16_t preview_height;
  };
  const Case cases[] = {
      {"8 bit, full table", 96, 96, 8, 9216, 256, 9216, 1024, 9216, 96},
      {"8 bit, colours used 0 means 256", 4, 4, 8, 16, 0, 16, 1024, 16, 4},
      {"8 bit, 16 colours used", 4, 4, 8, 16, 16, 16, 64, 16, 4},
      {"24 bit has no table", 2, 2, 24, 16, 0, 16, 0, 16, 2},
      {"image size 0", 8, 8, 8, 0, 256, 64, 1024, 0, 8},
      {"128 x 128 fits the buffer", 128, 128, 8, 16384, 256, 16384, 1024, 16384, 128},
      {"top-down height", 10, -100, 8, 100, 256, 100, 1024, 100, 65436},
      {"short file zero-fills within the buffer", 10, 10, 8, 100, 256, 40, 1024, 100, 10},
      {"large size limited to the file", 300, 300, 24, 0x40000000, 0, 270000, 0, 270000, 300},
      // The image size never copies more than the rows need, padded to 4 bytes each.
      {"size 0xFFFFFFFF: 10 rows of 12 bytes", 10, 10, 8, 0xFFFFFFFF, 256, 5000, 1024, 120, 10},
      {"1-bit rows padded to 4 bytes", 33, 3, 1, 1000, 0, 1000, 8, 24, 3},
      {"top-down rows", 10, -100, 8, 5000, 256, 5000, 1024, 1200, 65436},
      {"width 0 has no pixels", 0, 10, 8, 100, 256, 100, 1024, 0, 10},
  };
  // Expected pixel bytes are the smaller of the claimed size and height times the padded row. A
  // 1-bit row of 33 pixels needs 5 bytes, padded to 8, so 3 rows give 24 although 1000 are
  // claimed; its two colours take 2 * 4 = 8 table bytes.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string drawing =
        test::CmxDrawing(c.width, c.height, c.bits, c.image_size, c.colours_used, c.pixels_in_file);
    const std::string bmp = ReadBytes(Extract("a.cmx", drawing));
    // The reads below need both headers, 14 + 40 = 54 bytes, so a shorter file ends the test here.
    ASSERT_GE(bmp.size(), 54U);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    // Offset 10 of a BMP holds the start of the pixels and offset 2 the file size. With a full
    // table the pixels start at 54 + 1024 = 1078.
    EXPECT_EQ(test::GetLe32(bmp, 10), 54 + c.table_written);
    EXPECT_EQ(test::GetLe32(bmp, 2), 54 + c.table_written + c.pixels_written);
    EXPECT_EQ(bmp.size(), 54 + c.table_written + c.pixels_written);
    // The info header is copied unchanged, so an image size of 0xFFFFFFFF or a negative height
    // stays in the preview even when fewer pixels are written.
    EXPECT_EQ(bmp.substr(kBmpFileHeaderSize, kBmpInfoHeaderSize),
              drawing.substr(212, kBmpInfoHeaderSize));
    // What the file holds is copied; what it lacks is zero.
    const std::string copied = drawing.substr(252);
    const std::string body = bmp.substr(54);
    // substr stops at the end of the string, so both sides shrink to the shorter length. In the
    // short file case 1024 + 40 bytes match and the remaining 60 must be zero.
    EXPECT_EQ(body.substr(0, copied.size()), copied.substr(0, body.size()));
    if (body.size() > copied.size()) {
      EXPECT_EQ(body.substr(copied.size()), std::string(body.size() - copied.size(), '\0'));
    }
    EXPECT_EQ(last.status, ExtractOutcome::Status::kPreview);
    EXPECT_EQ(last.width, static_cast<std::uint16_t>(c.width));
    // The reported height is the low 16 bits of the signed field, so -100 becomes 65536 - 100 =
    // 65436.
    EXPECT_EQ(last.height, c.preview_height);
  }
}

// A sparse drawing of 64 MiB whose image size field is 0xFFFFFFFF: the preview holds the
// 256 x 256 picture's rows and nothing more. Pictures beyond the caps raise before anything is
// written.
TEST_F(CmxPreviewTest, PreviewsAreBoundedByTheirPictureAndTheCaps) {
  struct Case {
    const char* what;
    std::int32_t width, height;
    std::uint16_t bits;
    std::uint32_t image_size;
    std::uint64_t file_size;     // sparse past the headers
    std::uint64_t preview_size;  // 0: raises
  };
  // The pixel limit is met exactly by 2048 x 2048 = 4194304, and one more column raises. A
  // negative height counts by its magnitude. The 1449 x 1449 picture has only 2099601 pixels, but
  // at 4 bytes each they take 8398404 bytes, just over 8 MiB.
  const Case cases[] = {
      {"size field 0xFFFFFFFF", 256, 256, 8, 0xFFFFFFFF, 64 << 20, 54 + 1024 + 65536},
      {"2048 x 2048 at 8 bits", 2048, 2048, 8, 0xFFFFFFFF, 8 << 20, 54 + 1024 + (4 << 20)},
      {"2049 x 2048 pixels", 2049, 2048, 8, 0xFFFFFFFF, 8 << 20, 0},
      {"4096 x -4096 pixels", 4096, -4096, 8, 0xFFFFFFFF, 8 << 20, 0},
      {"1449 x 1449 at 32 bits: over 8 MiB", 1449, 1449, 32, 0xFFFFFFFF, 16 << 20, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(drawings / "big.cmx",
               test::CmxDrawing(c.width, c.height, c.bits, c.image_size, 0, 0));
    // Growing the file supplies zero bytes for the pixels without having to build them in memory.
    std::filesystem::resize_file(drawings / "big.cmx", c.file_size);
    const std::string preview = work / "big.cmx.bmp";
    // All cases share one preview name, so a file left by an earlier case would make the check
    // that nothing was written fail.
    std::filesystem::remove(preview);
    if (c.preview_size == 0) {
      EXPECT_THROW(ExtractCmxPreview(drawings / "big.cmx"), PictureTooLarge);
      EXPECT_FALSE(test::Exists(preview));
    } else {
      EXPECT_EQ(ExtractCmxPreview(drawings / "big.cmx").status, ExtractOutcome::Status::kPreview);
      EXPECT_EQ(std::filesystem::file_size(preview), c.preview_size);
    }
  }
}

// Each drawing starts as a valid 4 x 4 picture and has one field changed, so the outcome depends
// on that field alone; the empty file is the exception.
TEST_F(CmxPreviewTest, NoPreviewForFilesWithoutAThumbnail) {
  std::string not_riff = test::CmxDrawing(4, 4, 8, 16, 0, 16);
  std::memcpy(not_riff.data(), "Caml", 4);
  std::string not_cmx = test::CmxDrawing(4, 4, 8, 16, 0, 16);
  std::memcpy(not_cmx.data() + 8, "AVI ", 4);
  std::string no_thumbnail = test::CmxDrawing(4, 4, 8, 16, 0, 16);
  test::PutLe32(no_thumbnail, 112, 0xFFFFFFFF);
  std::string past_end = test::CmxDrawing(4, 4, 8, 16, 0, 16);
  // Adding the 12 bytes before the info header and its own 40 to this offset wraps to 36 in 32
  // bits, so a bounds check on a 32-bit sum would wrongly accept it.
  test::PutLe32(past_end, 112, 0xFFFFFFF0);
  std::string bad_header = test::CmxDrawing(4, 4, 8, 16, 0, 16);
  // The info header's size field says 108 here instead of 40.
  test::PutLe32(bad_header, 212, 108);
  std::string riffx = test::CmxDrawing(4, 4, 8, 16, 0, 16);
  // Only the tag changes and the numbers stay little-endian, yet this drawing must still give a
  // preview.
  std::memcpy(riffx.data(), "RIFX", 4);
  // The first element fixes the tuple type for the list, and the plain brace lists after it
  // convert to that type.
  for (const auto& [name, bytes, written] : {std::tuple{"not_riff.cmx", not_riff, false},
                                             {"not_cmx.cmx", not_cmx, false},
                                             {"none.cmx", no_thumbnail, false},
                                             {"past_end.cmx", past_end, false},
                                             {"bad_header.cmx", bad_header, false},
                                             {"empty.cmx", std::string(), false},
                                             {"riffx.cmx", riffx, true}}) {
    SCOPED_TRACE(name);
    // Extract returns a path whether or not a file was written, so existence is tested separately.
    // This call also fills last for the next check.
    EXPECT_EQ(test::Exists(Extract(name, bytes)), written);
    EXPECT_EQ(last.status,
              written ? ExtractOutcome::Status::kPreview : ExtractOutcome::Status::kNoPreview);
  }
}

TEST_F(CmxPreviewTest, MissingDrawingWritesNothing) {
  const ExtractOutcome outcome = ExtractCmxPreview(drawings / "missing.cmx");
  EXPECT_EQ(outcome.status, ExtractOutcome::Status::kNoPreview);
  EXPECT_EQ(outcome.extension, ".bmp");
  // The whole folder is checked, so a stray file under another name would fail too.
  EXPECT_TRUE(std::filesystem::is_empty(work.path()));
}

TEST_F(CmxPreviewTest, SamplesGiveTheirPictures) {
  const std::string samples = std::string(GLEMU_SAMPLES_DIR) + "/cmx";
  if (!std::filesystem::exists(samples)) {
    test::NoteSamplesAbsent("preview.CmxPreviewTest.SamplesGiveTheirPictures");
    GTEST_SKIP() << "samples absent";
  }
  // thumbnail is the offset in the drawing of the block whose info header starts 12 bytes in;
  // table is the colour table's size, 0 for the 24-bit samples.
  struct Sample {
    const char* name;
    int size;
    std::uint32_t thumbnail;
    std::uint32_t table;
  };
  for (const Sample& s :
       {Sample{"probe.cmx", 96, 280, 1024}, Sample{"Rectangle.cmx", 256, 200, 0},
        Sample{"Ellipse.cmx", 256, 200, 0}, Sample{"MultiPage.cmx", 256, 200, 0}}) {
    SCOPED_TRACE(s.name);
    const std::string drawing = ReadBytes(samples + "/" + s.name);
    const ExtractOutcome outcome = ExtractCmxPreview(samples + "/" + s.name);
    const std::string out = work / (std::string(s.name) + ".bmp");
    const std::string bmp = ReadBytes(out);
    // The image size field lies 20 bytes into the info header.
    const std::uint32_t image = test::GetLe32(drawing, s.thumbnail + 12 + 20);
    ASSERT_EQ(bmp.size(), 54 + s.table + image);
    EXPECT_EQ(bmp.substr(kBmpFileHeaderSize),
              drawing.substr(s.thumbnail + 12, kBmpInfoHeaderSize + s.table + image));
    EXPECT_EQ(outcome.width, s.size);
    EXPECT_EQ(outcome.height, s.size);

    // Pillow reads the picture, and its pixels are the stored rows (bottom-up, BGR or indexed).
    const test::PilImage pil = test::ReadWithPil(out);
    ASSERT_TRUE(pil.ok);
    EXPECT_EQ(pil.format, "BMP");
    EXPECT_EQ(pil.width, s.size);
    EXPECT_EQ(pil.height, s.size);
    const std::size_t bits = s.thumbnail + 12 + kBmpInfoHeaderSize + s.table;
    // No padding is needed, as 96 and 256 * 3 = 768 are already multiples of 4.
    const int stride = s.table ? s.size : s.size * 3;
    for (int y : {0, s.size / 2, s.size - 1}) {
      for (int x : {0, s.size / 3, s.size - 1}) {
        // Rows are stored bottom-up, so y = 0 is the last one. In probe.cmx the pixels start at
        // 280 + 12 + 40 + 1024 = 1356, and the top row at 1356 + 95 * 96 = 10476.
        const std::size_t row = bits + static_cast<std::size_t>(s.size - 1 - y) * stride;
        std::array<std::uint8_t, 3> want{};
        if (s.table) {
          // Without the cast, a byte above 127 could become a negative index where char is signed.
          const auto index = static_cast<unsigned char>(drawing[row + x]);
          const std::size_t entry = s.thumbnail + 12 + kBmpInfoHeaderSize + 4 * index;
          // Table entries take 4 bytes in the order blue, green, red, unused, so they are read
          // backwards to match Pillow's RGB.
          want = {static_cast<unsigned char>(drawing[entry + 2]),
                  static_cast<unsigned char>(drawing[entry + 1]),
                  static_cast<unsigned char>(drawing[entry])};
        } else {
          want = {static_cast<unsigned char>(drawing[row + 3 * x + 2]),
                  static_cast<unsigned char>(drawing[row + 3 * x + 1]),
                  static_cast<unsigned char>(drawing[row + 3 * x])};
        }
        EXPECT_EQ(pil.rgb[static_cast<std::size_t>(y) * s.size + x], want) << x << "," << y;
      }
    }
  }
}

}  // namespace
}  // namespace glemu
