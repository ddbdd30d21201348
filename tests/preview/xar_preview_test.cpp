/*
 * Feeds Xara drawings built in memory, and sample files where present, to the preview extraction
 * and checks the files it leaves in the work folder. Two layouts are covered: signed files, whose
 * picture is the data of a tagged record, and files without the signature, whose picture is a
 * fixed-length block at an offset hinted at by byte 31. Small builders make either layout; the
 * tests then compare the written bytes with the input and let Pillow decode the result as an
 * independent judge. Work folder and process state are global, so the fixture sets them afresh
 * around each test.
 */
#include "preview/xar_preview.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "page/process_state.h"
#include "platform/byte_source.h"
#include "platform/little_endian.h"
#include "platform/picture_caps.h"
#include "platform/work_folder.h"
#include "preview/dispatch.h"
#include "preview/extractors.h"
#include "preview/preview_state.h"
#include "support/pil.h"
#include "support/pil_make.h"
#include "support/skip_note.h"
#include "support/xar_drawing.h"
#include "tiff/tiff_builder.h"

namespace glemu {
namespace {

using Bytes = std::vector<std::uint8_t>;
// Length of the block copied from a file without the signature: a shorter preview is padded to it
// and a longer one is cut. Record data is not bound by it.
constexpr std::size_t kBlock = 16385;

// Drawings and results live in separate folders, so a listing of the work folder shows just what
// the extraction wrote.
class XarPreviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProcessState();
    SetWorkFolderPath(work_.path());
  }
  // Runs before the members are destroyed, so the state is reset while the work folder still
  // exists.
  void TearDown() override { ResetProcessState(); }

  std::string Drawing(const std::string& name, const Bytes& bytes) {
    std::string path = drawings_ / name;
    test::WriteBytes(path, bytes);
    return path;
  }
  std::string Work(const std::string& name) const { return work_ / name; }
  bool Exists(const std::string& name) const { return std::filesystem::exists(Work(name)); }
  std::vector<std::string> WorkFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(work_.path())) {
      names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no set order; sorting lets tests compare with a fixed list.
    // Uppercase sorts first in ASCII, so t.xar.BMP comes before t.xar.tif.
    std::sort(names.begin(), names.end());
    return names;
  }

  test::TempDir work_;
  test::TempDir drawings_;
};

// A GIF header with the given logical screen, padded to length.
Bytes Gif(std::uint16_t width, std::uint16_t height, std::size_t length) {
  // Width and height are stored low byte first: 120 becomes 78 00 in hex. A length below 10 still
  // gives the whole 10-byte header.
  Bytes gif = {'G',
               'I',
               'F',
               '8',
               '9',
               'a',
               static_cast<std::uint8_t>(width),
               static_cast<std::uint8_t>(width >> 8),
               static_cast<std::uint8_t>(height),
               static_cast<std::uint8_t>(height >> 8)};
  for (std::size_t i = gif.size(); i < length; ++i) {
    // The low byte of i * 7 repeats only after 256 bytes, so a copy taken a few bytes off does not
    // match. It is filler, not image data, so nothing can decode this GIF.
    gif.push_back(static_cast<std::uint8_t>(i * 7));
  }
  return gif;
}

// A file without the Xara signature: filler, the probe byte at 31, the preview at offset.
Bytes At(std::size_t offset, std::uint8_t probe, const Bytes& preview) {
  // The probe is written at one of two moments. With offset 65 the filler already covers byte 31,
  // so it is set before the preview is appended. With offset 30 the filler ends at byte 29 and
  // byte 31 is the preview's second byte, so it can be set only after the insert, and the preview
  // must hold at least two bytes.
  Bytes file(offset, 0x11);
  if (file.size() > 31) {
    file[31] = probe;
  }
  file.insert(file.end(), preview.begin(), preview.end());
  if (offset <= 31) {
    file[31] = probe;
  }
  return file;
}

// The block of a file without the signature: 16385 bytes from start, zeros past the end.
Bytes BlockOf(const Bytes& file, std::size_t start) {
  Bytes block(kBlock, 0);
  // Both limits matter: a 500-byte GIF at 65 gives 500 copied bytes and 15,885 zeros, while a
  // 20,000-byte one stops at the block's end.
  for (std::size_t i = 0; i < kBlock && start + i < file.size(); ++i) {
    block[i] = file[start + i];
  }
  return block;
}

// The size field is given apart from the data, so a record can declare more bytes than it holds.
Bytes Record(std::uint32_t tag, const Bytes& data, std::uint32_t size_field) {
  return test::XarRecord(tag, data, size_field);
}
Bytes Record(std::uint32_t tag, const Bytes& data) { return test::XarRecord(tag, data); }
Bytes Xara(const std::string& producer, const std::vector<Bytes>& records) {
  return test::XaraDrawing(producer, records);
}

// The GIFs are a header and filler, so the expected 120 x 90 can come only from the logical screen
// size, not from decoding.
TEST_F(XarPreviewTest, ProbeByteChoosesTheGifOffsetInFilesWithoutTheSignature) {
  struct Case {
    const char* name;
    std::size_t offset;
    std::uint8_t probe;
    std::size_t gif_length;
  };
  const std::vector<Case> cases = {
      {"X at 31: from 65", 65, 'X', 500},
      {"another byte: from 60", 60, 'q', 500},
      {"longer than the block: cut", 60, 0, 20000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = At(c.offset, c.probe, Gif(120, 90, c.gif_length));
    const std::string path = Drawing("plan.xar", file);
    const ExtractOutcome outcome = ExtractXarPreview(path);
    EXPECT_EQ(outcome.status, ExtractOutcome::Status::kPreview);
    EXPECT_EQ(outcome.extension, ".gif");
    EXPECT_EQ(outcome.width, 120);
    EXPECT_EQ(outcome.height, 90);
    // The whole block is compared, so the zero padding after a short GIF is part of the expected
    // file.
    EXPECT_EQ(test::ReadByteVector(Work("plan.xar.gif")), BlockOf(file, c.offset));
  }
}

TEST_F(XarPreviewTest, TiffAtThirtyBecomesAnEightBitBmp) {
  Bytes pixels;
  for (int i = 0; i < 20 * 15; ++i) {
    pixels.insert(pixels.end(), {255, 0, 0});  // red: a halftone colour, kept exactly
  }
  const Bytes tiff = test::TiffBuilder().Image(20, 15, 8, 3, 2, 1, 15).Strips({pixels}).Build();
  const Bytes file = At(30, 'I', tiff);
  const ExtractOutcome outcome = ExtractXarPreview(Drawing("t.xar", file));
  EXPECT_EQ(outcome.status, ExtractOutcome::Status::kPreview);
  EXPECT_EQ(outcome.extension, ".BMP");
  EXPECT_EQ(outcome.width, 20);
  EXPECT_EQ(outcome.height, 15);
  // The .tif file is the raw block, padding included; the .BMP beside it is the picture converted
  // from it. Both stay in the work folder.
  EXPECT_EQ(test::ReadByteVector(Work("t.xar.tif")), BlockOf(file, 30));
  const test::PilImage bmp = test::ReadWithPil(Work("t.xar.BMP"));
  EXPECT_EQ(bmp.format, "BMP");
  EXPECT_EQ(bmp.mode, "P");
  EXPECT_EQ(bmp.width, 20);
  EXPECT_EQ(bmp.height, 15);
  EXPECT_EQ(bmp.At(0, 0), (std::array<std::uint8_t, 3>{255, 0, 0}));
  EXPECT_EQ(WorkFiles(), (std::vector<std::string>{"t.xar.BMP", "t.xar.tif"}));
}

// Every kind of preview record, each picture made by Pillow, behind header records of different
// lengths; the preview file holds exactly the record's data.
TEST_F(XarPreviewTest, EveryPreviewRecordKind) {
  struct Case {
    const char* name;
    std::uint32_t tag;
    Bytes picture;
    // Case matters: .bmp is a BMP record copied as it is, .BMP is the result of converting a TIFF
    // record.
    const char* extension;
    const char* format;  // as Pillow names what it reads
    int width;
    int height;
  };
  const std::vector<Case> cases = {
      {"BMP", 60, test::PilPicture("BMP", 40, 30), ".bmp", "BMP", 40, 30},
      {"GIF longer than 16,385 bytes", 61, test::PilPicture("GIF", 200, 150, "{}", "RGB", true),
       ".gif", "GIF", 200, 150},
      {"JPEG longer than 16,385 bytes", 62,
       test::PilPicture("JPEG", 180, 120, "{'quality': 95}", "RGB", true), ".jpg", "JPEG", 180,
       120},
      {"progressive JPEG", 62, test::PilPicture("JPEG", 512, 36, "{'progressive': True}"), ".jpg",
       "JPEG", 512, 36},
      {"PNG", 63, test::PilPicture("PNG", 64, 48, "{}", "RGBA"), ".png", "PNG", 64, 48},
      {"TIFF", 64, test::PilPicture("TIFF", 25, 17), ".BMP", "BMP", 25, 17},
  };
  const std::vector<std::string> producers = {"Xara X", "Xara Designer Pro+ 18",
                                              "Xara Photo & Graphic Designer 16"};
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.picture.empty()) << "Pillow failed";
    const std::string name = "r" + std::to_string(i) + ".xar";
    // The six cases take the three producer names in turn, so the preview record starts at
    // differing offsets and a reader relying on a fixed one would fail.
    const Bytes file = Xara(producers[i % producers.size()], {Record(c.tag, c.picture)});
    std::string extension;
    const ExtractOutcome outcome = ExtractPreview(Drawing(name, file), extension);
    EXPECT_EQ(extension, c.extension);
    // For tag 64 the record's data lands in the .tif file and the returned extension names the
    // converted picture. For the other tags the two are the same file.
    const std::string written = c.tag == 64 ? name + ".tif" : name + c.extension;
    EXPECT_EQ(test::ReadByteVector(Work(written)), c.picture);
    const test::PilImage image = test::ReadWithPil(Work(name + c.extension));
    EXPECT_TRUE(image.ok) << image.error;
    EXPECT_EQ(image.format, c.format);
    EXPECT_EQ(image.width, c.width);
    EXPECT_EQ(image.height, c.height);
    EXPECT_EQ(outcome.width, c.width);
    EXPECT_EQ(outcome.height, c.height);
  }
  // Guards the test's own premise: were these pictures shorter than the block, the byte comparison
  // above would not show that records escape the cut at 16,385 bytes.
  EXPECT_GT(cases[1].picture.size(), kBlock);
  EXPECT_GT(cases[2].picture.size(), kBlock);
}

// Drawings whose preview cannot be shown get the no-thumbnail picture under N.gif, and no other
// preview file.
TEST_F(XarPreviewTest, NoThumbnailWhereNoPictureCanBeShown) {
  const Bytes gif = test::PilPicture("GIF", 30, 20);
  const Bytes jpeg = test::PilPicture("JPEG", 30, 20);
  ASSERT_FALSE(gif.empty() || jpeg.empty()) << "Pillow failed";
  Bytes lost_cr = Xara("Xara X", {Record(61, gif)});
  // The GIF record itself is untouched; the damage is confined to the file's leading bytes.
  lost_cr.erase(lost_cr.begin() + 6);  // CR LF became LF
  // 40 lines of 49 bytes make 1,960 bytes, so the text reaches past every fixed offset. Its byte
  // 31 is a t, which sends the GIF search to offset 60.
  Bytes text;
  for (int i = 0; i < 40; ++i) {
    const std::string line = "This is not a drawing, only text named like one.\n";
    text.insert(text.end(), line.begin(), line.end());
  }
  // A0 0F is 4000 with the low byte first, so the header declares 16,000,000 pixels in 13 bytes;
  // the refusal needs no image data.
  const Bytes huge_gif_header = {'G', 'I', 'F', '8', '9', 'a', 0xA0, 0x0F, 0xA0, 0x0F, 0, 0, 0};
  struct Case {
    const char* name;
    Bytes file;
  };
  // Several cases hold a good picture that must still be refused: a GIF behind a record of tag 40
  // is not searched for, and a JPEG under the GIF tag is not accepted by its content. In the last
  // but one, byte 31 is right but byte 30 is not, so the probe alone does not make a TIFF.
  const std::vector<Case> cases = {
      {"empty", {}},
      {"a text file", text},
      {"the signature lost a byte", lost_cr},
      {"no preview record after the header", Xara("Xara X", {Record(40, {}), Record(61, gif)})},
      {"a GIF record holding a JPEG", Xara("Xara X", {Record(61, jpeg)})},
      {"a JPEG record holding a GIF", Xara("Xara X", {Record(62, gif)})},
      {"a JPEG cut before its frame header",
       Xara("Xara X", {Record(62, Bytes(jpeg.begin(), jpeg.begin() + 20))})},
      {"an empty record", Xara("Xara X", {Record(63, {})})},
      {"a record beyond the cap",
       Xara("Xara X", {Record(62, jpeg, static_cast<std::uint32_t>(kMaxPreviewBytes + 1))})},
      {"a record running past the end", Xara("Xara X", {Record(61, gif, 100000)})},
      {"a GIF beyond the pixel cap (4000 x 4000)", Xara("Xara X", {Record(61, huge_gif_header)})},
      {"a TIFF record that is no TIFF", Xara("Xara X", {Record(64, {'M', 'M', 0, 42, 0, 0})})},
      {"no GIF at 65", At(65, 'X', jpeg)},
      {"no TIFF header at 30", At(30, 'I', {'x', 'I', 42, 0})},
      {"a TIFF that loads with no pixels", At(30, 'I', {'I', 'I', 42, 0})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case uses the name n.xar, so a picture left by the case before could pass the checks
    // below.
    std::filesystem::remove_all(work_.path());
    std::filesystem::create_directory(work_.path());
    SetWorkFolderPath(work_.path());  // the work folder is reached through a descriptor on it
    std::string extension;
    const ExtractOutcome outcome = ExtractPreview(Drawing("n.xar", c.file), extension);
    EXPECT_EQ(outcome.status, ExtractOutcome::Status::kNoPreview);
    // The outcome still carries a size, that of the substitute picture, so only the status tells
    // that no preview was found.
    EXPECT_EQ(outcome.width, 100);
    EXPECT_EQ(extension, ".gif");
    const test::PilImage image = test::ReadWithPil(Work("n.xar.gif"));
    // The name ends in .gif but the content is BMP.
    EXPECT_EQ(image.format, "BMP");
    EXPECT_EQ(image.width, 100);
    EXPECT_EQ(image.height, 50);
    const std::vector<std::string> files = WorkFiles();
    // A TIFF that does not load leaves its block file, as every extracted TIFF does.
    EXPECT_TRUE(files == std::vector<std::string>{"n.xar.gif"} ||
                files == (std::vector<std::string>{"n.xar.gif", "n.xar.tif"}))
        << testing::PrintToString(files);
  }
}

// The reader takes its bytes from memory as from a file.
TEST_F(XarPreviewTest, ReadsFromMemory) {
  const Bytes png = test::PilPicture("PNG", 7, 9);
  ASSERT_FALSE(png.empty());
  const Bytes file = Xara("Xara Designer Pro 9", {Record(63, png)});
  // Calls the reader directly, so kind, bytes and size are checked without the work folder or any
  // conversion.
  const XarPreview preview = ReadXarPreview(ByteSource(file));
  EXPECT_EQ(preview.kind, XarPreview::Kind::kPicture);
  EXPECT_EQ(preview.picture, PictureKind::kPng);
  EXPECT_EQ(preview.bytes, png);
  EXPECT_EQ(preview.size.width, 7U);
  EXPECT_EQ(preview.size.height, 9U);
  // Empty input is an ordinary answer of no preview, not an error.
  EXPECT_EQ(ReadXarPreview(ByteSource(std::span<const std::uint8_t>())).kind,
            XarPreview::Kind::kNone);
}

TEST_F(XarPreviewTest, Samples) {
  const std::filesystem::path dir = std::filesystem::path(GLEMU_SAMPLES_DIR) / "xar";
  // A missing folder skips the test and leaves a note; once the folder exists, a single missing
  // file counts as a failure and the loop goes on to the next.
  if (!std::filesystem::is_directory(dir)) {
    test::NoteSamplesAbsent("preview.XarPreviewTest.Samples");
    GTEST_SKIP() << "no samples at " << dir;
  }
  struct Sample {
    const char* name;
    const char* extension;
    // Offset of the picture's first byte in the drawing. The four bytes before it hold the
    // record's size, so 65 means the size is at 61 to 64.
    std::size_t data_at;  // 0: no preview
    std::uint16_t width;
    std::uint16_t height;
    const char* format;
  };
  const std::vector<Sample> samples = {
      {"OneLine.xar", ".gif", 65, 126, 105, "GIF"},
      {"RedStar.xar", ".gif", 65, 110, 127, "GIF"},
      {"Test00.xar", ".gif", 70, 80, 127, "GIF"},
      {"Broken Butt Cap.xar", ".gif", 69, 126, 47, "GIF"},
      {"A4 Portrait.xar", ".gif", 70, 128, 128, "GIF"},
      {"currentlysupported20100507.xar", ".gif", 61, 81, 123, "GIF"},
      {"oktdb_logo.xar", ".jpg", 87, 512, 36, "JPEG"},
      {"sample1.xar", ".gif", 0, 100, 50, "BMP"},
  };
  for (const Sample& s : samples) {
    SCOPED_TRACE(s.name);
    const std::string path = (dir / s.name).string();
    if (!std::filesystem::exists(path)) {
      ADD_FAILURE() << "missing sample";
      continue;
    }
    std::string extension;
    const ExtractOutcome outcome = ExtractPreview(path, extension);
    EXPECT_EQ(extension, s.extension);
    const std::string preview = Work(std::string(s.name) + s.extension);
    const Bytes drawing = test::ReadByteVector(path);
    // sample1.xar has no record to compare with; its row expects the 100 x 50 substitute, which
    // the Pillow checks below cover.
    if (s.data_at != 0) {
      // The record's data: the picture whole, and nothing after it.
      const std::size_t size = LoadLe32(&drawing[s.data_at - 4]);
      EXPECT_EQ(test::ReadByteVector(preview),
                Bytes(drawing.begin() + static_cast<std::ptrdiff_t>(s.data_at),
                      drawing.begin() + static_cast<std::ptrdiff_t>(s.data_at + size)));
    }
    const test::PilImage image = test::ReadWithPil(preview);
    EXPECT_TRUE(image.ok) << image.error;
    EXPECT_EQ(image.format, s.format);
    EXPECT_EQ(image.width, s.width);
    EXPECT_EQ(image.height, s.height);
    EXPECT_EQ(outcome.width, s.width);
    EXPECT_EQ(outcome.height, s.height);
  }
}

}  // namespace
}  // namespace glemu
