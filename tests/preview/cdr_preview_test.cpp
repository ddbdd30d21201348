/*
 * Runs ExtractCdrPreview on drawings built in memory, and on sample files where present, and
 * checks the status, extension and size it returns against the file it leaves in the work folder.
 * The fixture points the process-wide work folder at one temporary directory and keeps the input
 * drawings in another, so an empty work folder shows that nothing was written. RIFF drawings are
 * tested through their DISP chunk and zip drawings through a thumbnail member. Pillow and Python's
 * zipfile serve as independent readers, so expected pixels and bytes don't come from the extractor
 * itself. Pictures beyond the caps must throw PictureTooLarge, while unreadable ones return
 * kNoPreview.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "page/process_state.h"
#include "platform/bmp_headers.h"
#include "platform/picture_caps.h"
#include "platform/work_folder.h"
#include "preview/extractors.h"
#include "support/cdr_drawing.h"
#include "support/cmx_drawing.h"  // GetLe32
#include "support/pil.h"
#include "support/pil_make.h"
#include "support/skip_note.h"
#include "support/temp_dir.h"

namespace glemu {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

// Comes back empty when PilPicture yields no bytes, so callers that depend on the picture assert
// that it isn't empty.
std::string PilBmp(int width, int height, const std::string& mode) {
  const std::vector<std::uint8_t> bytes = test::PilPicture("BMP", width, height, "{}", mode, true);
  return {bytes.begin(), bytes.end()};
}

std::string PilPng(int width, int height) {
  const std::vector<std::uint8_t> bytes = test::PilPicture("PNG", width, height);
  return {bytes.begin(), bytes.end()};
}

// Raw deflate of data, flushed to a byte boundary and left open.
std::string Deflated(const std::string& data) {
  // Negative window bits make zlib write bare deflate blocks without its own header and trailer,
  // which is the form a zip member holds.
  z_stream z{};
  if (deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    return {};
  }
  // The 16 bytes beyond the bound leave room for the empty stored block that the sync flush adds,
  // so a single deflate call can take all the input.
  std::string out(deflateBound(&z, data.size()) + 16, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  // A sync flush ends on a whole byte without marking a last block. Bytes appended to the result
  // are therefore read as the header of the next block, which the damaged streams below depend on.
  deflate(&z, Z_SYNC_FLUSH);
  out.resize(out.size() - z.avail_out);
  deflateEnd(&z);
  return out;
}

class CdrPreviewTest : public ::testing::Test {
 protected:
  // The work folder is process-wide state, so it is set anew for each test, and the state is reset
  // both before and after to keep tests independent of their order.
  void SetUp() override {
    ResetProcessState();
    SetWorkFolderPath(work.path());
  }
  void TearDown() override { ResetProcessState(); }
  // Replaces any earlier drawing of the same name. A preview lands in the work folder under the
  // drawing's full name plus the extension, so a.cdr gives a.cdr.bmp.
  ExtractOutcome Extract(const std::string& name, const std::string& bytes) {
    WriteBytes(drawings / name, bytes);
    return ExtractCdrPreview(drawings / name);
  }
  TempDir work;
  TempDir drawings;
};

// The DISP bitmap comes out as the BMP file it was made from, and Pillow sees the same pixels
// in both.
TEST_F(CdrPreviewTest, RiffDrawingsGiveTheirDispBitmap) {
  struct Case {
    const char* what;
    std::string bmp;
    bool big_endian;
  };
  // The widths exercise row padding to 4 bytes: 5 pixels at 24 bits take 15 bytes padded to 16, 33
  // pixels at 1 bit take 5 padded to 8, and 7 pixels at 8 bits take 7 padded to 8.
  const Case cases[] = {
      {"96 x 96 at 8 bits", PilBmp(96, 96, "P"), false},
      {"24 bits, rows padded, no table", PilBmp(5, 3, "RGB"), false},
      {"1 bit, 2 colours", PilBmp(33, 3, "1"), false},
      {"RIFX: big-endian chunk sizes", PilBmp(7, 5, "P"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(c.bmp.empty());
    WriteBytes(drawings / "made.bmp", c.bmp);
    const ExtractOutcome outcome = Extract("a.cdr", test::CdrWithPreview(c.bmp, c.big_endian));
    EXPECT_EQ(outcome.status, ExtractOutcome::Status::kPreview);
    EXPECT_EQ(outcome.extension, ".bmp");
    // Compared inside EXPECT_TRUE so that a mismatch doesn't print two whole binary files.
    EXPECT_TRUE(ReadBytes(work / "a.cdr.bmp") == c.bmp);

    const test::PilImage made = test::ReadWithPil(drawings / "made.bmp");
    const test::PilImage got = test::ReadWithPil(work / "a.cdr.bmp");
    ASSERT_TRUE(got.ok) << got.error;
    EXPECT_EQ(got.format, "BMP");
    EXPECT_EQ(outcome.width, got.width);
    EXPECT_EQ(outcome.height, got.height);
    EXPECT_EQ(got.rgb, made.rgb);
  }
}

// A negative height in the header means that rows are stored top row first. The outcome must
// report 3, while the header is copied with its -3 unchanged.
TEST_F(CdrPreviewTest, TopDownBitmapNamesItsRows) {
  const std::string bits(12, '\x11');  // 3 rows of 4
  // The chunk data is 4 leading bytes, a 40-byte header, one 4-byte colour and 12 bytes of pixels,
  // 60 in all. The colour needs an explicit length because it ends in a zero byte.
  const std::string dib =
      test::Le32(8) + test::InfoHeader(4, -3, 8, 0, 1) + std::string("\x01\x02\x03\x00", 4) + bits;
  const ExtractOutcome outcome = Extract("a.cdr", test::CdrRiff(test::RiffChunk("DISP", dib)));
  EXPECT_EQ(outcome.status, ExtractOutcome::Status::kPreview);
  EXPECT_EQ(outcome.width, 4);
  EXPECT_EQ(outcome.height, 3);
  const std::string bmp = ReadBytes(work / "a.cdr.bmp");
  // The 4 leading bytes are dropped and a 14-byte file header is put in front: 14 + 60 - 4 = 70.
  EXPECT_EQ(bmp.size(), 14 + dib.size() - 4);
  EXPECT_EQ(bmp.substr(14), dib.substr(4));
  // The pixel offset must count the one colour actually present, giving 58, and not a full table
  // of 256.
  EXPECT_EQ(test::GetLe32(bmp, 10), 14U + 40 + 4);
}

// Unreadable DISP chunks and files of other kinds: no preview, nothing written, and the
// extension the drawn picture goes under.
TEST_F(CdrPreviewTest, NoPreviewWithoutAReadableBitmap) {
  const std::string bmp = PilBmp(8, 8, "P");  // 1024 bytes of table, 64 of pixels
  const std::string disp = test::DispData(bmp);
  const std::string vrsn = test::RiffChunk("vrsn", "\x2c\x01");
  std::string header_v4 = disp;
  // In disp the bitmap header starts at byte 4, after the leading bytes, and its first field is
  // its own size. 108 is the size of the version 4 header.
  test::PutLe32(header_v4, 4, 108);
  std::string rle8 = disp;
  // Byte 16 of the header is the compression field, where 1 means RLE8.
  test::PutLe32(rle8, 4 + 16, 1);
  std::string bits_7 = disp;
  // Byte 14 is the low byte of the 16-bit pixel depth. The high byte is already zero, so the depth
  // becomes exactly 7.
  bits_7[4 + 14] = 7;
  std::string width_0 = disp;
  test::PutLe32(width_0, 4 + 4, 0);
  std::string many_chunks;
  // Each empty chunk is 8 bytes, an id and a size, which lets the check after the loop cut off
  // exactly 1000 of them with substr.
  for (int i = 0; i < 1100; ++i) {
    many_chunks += test::RiffChunk("sumi", "");
  }
  // The last argument of RiffChunk is the size the chunk claims. The runs of x keep the file long
  // enough, so only the chunk's own size can rule the bitmap out: the short table lacks 24 bytes
  // and the 64 pixels behind it, 88 in all, and 99 follow. With 0xFFFFFFFF, a position that
  // wrapped at 32 bits would fall back near the DISP chunk instead of past the end.
  const std::string cases[][2] = {
      {"DISP runs past the file's end",
       test::CdrRiff(vrsn + test::RiffChunk("DISP", disp, false, disp.size() + 2))},
      {"pixels need more than the chunk",
       test::CdrRiff(test::RiffChunk("DISP", disp.substr(0, disp.size() - 1)) +
                     std::string(64, 'x'))},
      {"colour table needs more than the chunk",
       test::CdrRiff(test::RiffChunk("DISP", disp.substr(0, 4 + 40 + 1000)) +
                     std::string(99, 'x'))},
      {"chunk too short for a header", test::CdrRiff(test::RiffChunk("DISP", disp.substr(0, 40)))},
      {"a later header version", test::CdrRiff(test::RiffChunk("DISP", header_v4))},
      {"compressed rows", test::CdrRiff(test::RiffChunk("DISP", rle8))},
      {"7 bits a pixel", test::CdrRiff(test::RiffChunk("DISP", bits_7))},
      {"width 0", test::CdrRiff(test::RiffChunk("DISP", width_0))},
      {"no DISP chunk", test::CdrRiff(vrsn + test::RiffChunk("LIST", "doc "))},
      {"a chunk size that skips past the end",
       test::CdrRiff(test::RiffChunk("vrsn", "", false, 0xFFFFFFFF) +
                     test::RiffChunk("DISP", disp))},
      {"DISP after the walk's last chunk",
       test::CdrRiff(many_chunks + test::RiffChunk("DISP", disp))},
      {"little-endian sizes read as RIFX",
       "RIFX" + test::CdrRiff(vrsn + test::RiffChunk("DISP", disp)).substr(4)},
      {"another RIFF form", test::CdrRiff(test::RiffChunk("DISP", disp), false, "CMX1")},
      {"neither RIFF nor zip", "%!PS-Adobe-3.0 EPSF-3.0\n"},
      {"empty", ""},
  };
  // No case may write anything, so the work folder needs no emptying between rounds. The drawing
  // that does give a preview has to come after this loop.
  for (const auto& [what, drawing] : cases) {
    SCOPED_TRACE(what);
    const ExtractOutcome outcome = Extract("a.cdr", drawing);
    EXPECT_EQ(outcome.status, ExtractOutcome::Status::kNoPreview);
    EXPECT_EQ(outcome.extension, ".png");
    EXPECT_TRUE(std::filesystem::is_empty(work.path()));
  }
  // Behind 1000 such chunks, within the walk, it is found.
  EXPECT_EQ(Extract("a.cdr", test::CdrRiff(many_chunks.substr(0, std::size_t{8} * 1000) +
                                           test::RiffChunk("DISP", disp)))
                .status,
            ExtractOutcome::Status::kPreview);
  // A drawing that doesn't exist is reported as having no preview and doesn't throw.
  EXPECT_EQ(ExtractCdrPreview(drawings / "missing.cdr").status, ExtractOutcome::Status::kNoPreview);
}

// A 4096 x 4096 bitmap whose chunk and file hold all its bytes (sparse): beyond the caps,
// raised before anything is written.
TEST_F(CdrPreviewTest, RiffBitmapBeyondTheCapsRaises) {
  // At 8 bits a pixel, and with a width divisible by 4, this is also the byte count: 16,777,216
  // with no padding.
  const std::uint32_t pixels = 4096 * 4096;
  const std::string disp =
      test::Le32(8) + test::InfoHeader(4096, 4096, 8, 0, 1) + std::string(4, '\0');
  // The chunk claims the pixels although only the header and one colour are in memory.
  const std::string drawing =
      test::CdrRiff(test::RiffChunk("DISP", disp, false, disp.size() + pixels));
  WriteBytes(drawings / "big.cdr", drawing);
  // Growing the file supplies the claimed pixels as zeros. Without this the chunk would run past
  // the end of the file, which gives kNoPreview instead of the exception.
  std::filesystem::resize_file(drawings / "big.cdr", drawing.size() + pixels);
  EXPECT_THROW(ExtractCdrPreview(drawings / "big.cdr"), PictureTooLarge);
  EXPECT_TRUE(std::filesystem::is_empty(work.path()));
}

// The members beside the preview are those of real files; the preview is copied as it is.
TEST_F(CdrPreviewTest, ZipDrawingsGiveTheirPreviewMember) {
  const std::string bmp = PilBmp(256, 256, "RGB");
  // The page pictures differ in size from the 256 x 256 thumbnails, so taking the wrong member
  // would show in the width or height as well as in the bytes.
  const std::string page = PilBmp(256, 168, "RGB");
  const std::string png = PilPng(256, 256);
  ASSERT_FALSE(bmp.empty() || page.empty() || png.empty());
  struct Case {
    const char* what;
    test::ZipMembers members;
    std::string extension;
    std::string want;
  };
  // The last case lists the PNG first, so the BMP must win by preference and not by its place in
  // the archive.
  const Case cases[] = {
      {"X4 to X6: the thumbnail BMP",
       {{"content/riffData.cdr", test::CdrRiff(test::RiffChunk("vrsn", "\x2c\x01"))},
        {"metadata/thumbnails/thumbnail.bmp", bmp},
        {"metadata/thumbnails/page1.bmp", page}},
       ".bmp",
       bmp},
      {"X7 and later: the thumbnail PNG",
       {{"mimetype", "application/vnd.corel-draw"},
        {"previews/page1.png", PilPng(181, 256)},
        {"previews/thumbnail.png", png}},
       ".png",
       png},
      {"both: the BMP",
       {{"previews/thumbnail.png", png}, {"metadata/thumbnails/thumbnail.bmp", bmp}},
       ".bmp",
       bmp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Emptied before each case, because the count of one file below would otherwise include the
    // previous case's output.
    for (const auto& entry : std::filesystem::directory_iterator(work.path())) {
      std::filesystem::remove(entry.path());
    }
    const ExtractOutcome outcome = Extract("a.cdr", test::ZipArchive(c.members));
    EXPECT_EQ(outcome.status, ExtractOutcome::Status::kPreview);
    EXPECT_EQ(outcome.extension, c.extension);
    EXPECT_EQ(outcome.width, 256);
    EXPECT_EQ(outcome.height, 256);
    EXPECT_TRUE(ReadBytes(work / ("a.cdr" + c.extension)) == c.want);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(work.path()), {}), 1);
  }
}

TEST_F(CdrPreviewTest, NoPreviewFromUnreadableZips) {
  const std::string bmp = PilBmp(16, 16, "RGB");
  const std::string png = PilPng(16, 16);
  const std::string good = test::ZipArchive({{"metadata/thumbnails/thumbnail.bmp", bmp}});
  std::string damaged = good;
  // The member's deflated data, past its local header, name and extra field, turned to nonsense.
  const std::size_t data_at = 30 + static_cast<std::uint8_t>(good[26]) +
                              static_cast<std::uint8_t>(good[28]) +
                              256 * static_cast<std::uint8_t>(good[29]);
  // The name has 33 characters, so the data starts at 63 plus any extra field. A first byte of
  // 0xFF announces a deflate block of the reserved type, so inflating fails at once.
  for (std::size_t i = data_at; i < data_at + 20; ++i) {
    damaged[i] = static_cast<char>(0xFF);
  }
  // Cutting 10 bytes off the archive breaks its 22-byte end record, and 30 bytes of the BMP stop
  // 16 bytes into its 40-byte info header. The checksum case stores an intact PNG, leaving the
  // wrong checksum as its only fault.
  const std::string cases[][2] = {
      {"BMP member holding a PNG", test::ZipArchive({{"metadata/thumbnails/thumbnail.bmp", png}})},
      {"PNG member holding a BMP", test::ZipArchive({{"previews/thumbnail.png", bmp}})},
      {"BMP member with a damaged header",
       test::ZipArchive({{"metadata/thumbnails/thumbnail.bmp", bmp.substr(0, 30)}})},
      {"no preview member", test::ZipArchive({{"previews/page1.png", png}})},
      {"truncated", good.substr(0, good.size() - 10)},
      {"damaged member data", damaged},
      {"checksum does not match",
       test::HandZip("previews/thumbnail.png", png, png.size(), 1234, 0)},
  };
  for (const auto& [what, drawing] : cases) {
    SCOPED_TRACE(what);
    // An archive that failed to build would be an empty drawing, which also gives no preview and
    // would let the case pass for the wrong reason.
    ASSERT_FALSE(drawing.empty());
    const ExtractOutcome outcome = Extract("a.cdr", drawing);
    EXPECT_EQ(outcome.status, ExtractOutcome::Status::kNoPreview);
    EXPECT_EQ(outcome.extension, ".png");
    EXPECT_TRUE(std::filesystem::is_empty(work.path()));
  }
  // Stored, with its true checksum, the same member is read.
  const std::uint32_t crc =
      crc32(0, reinterpret_cast<const Bytef*>(png.data()), static_cast<uInt>(png.size()));
  EXPECT_EQ(
      Extract("a.cdr", test::HandZip("previews/thumbnail.png", png, png.size(), crc, 0)).status,
      ExtractOutcome::Status::kPreview);
}

// A member whose headers claim 1000 bytes but whose data inflates to 64 MiB, then turns to
// damage: reading stops at the byte cap, before the damage (read through, it would give no
// preview), and the picture is too large.
TEST_F(CdrPreviewTest, InflatingStopsAtTheByteCap) {
  const std::string bmp = PilBmp(256, 256, "RGB");
  // The real bitmap comes first so that the member opens with a valid header, and zeros fill it up
  // to exactly 64 MiB. They deflate to a tiny fraction of that, so the drawing itself stays small.
  std::string bomb = bmp + std::string((64 << 20) - bmp.size(), '\0');
  std::string deflated = Deflated(bomb) + "\x07\xFF\xFF\xFF";  // a block of the reserved type
  bomb.clear();
  const std::string cases[][2] = {
      {"BMP", test::HandZip("metadata/thumbnails/thumbnail.bmp", deflated, 1000, 0)},
      {"PNG", test::HandZip("previews/thumbnail.png",
                            Deflated(PilPng(256, 256) + std::string(64 << 20, '\0')) + "\x07\xFF",
                            1000, 0)},
  };
  for (const auto& [what, drawing] : cases) {
    SCOPED_TRACE(what);
    WriteBytes(drawings / "bomb.cdr", drawing);
    EXPECT_THROW(ExtractCdrPreview(drawings / "bomb.cdr"), PictureTooLarge);
    EXPECT_TRUE(std::filesystem::is_empty(work.path()));
  }
  // The damage is there to be found by a reader that goes on.
  std::string short_bomb = Deflated(bmp + std::string(1 << 20, '\0')) + "\x07\xFF";
  // With only 1 MiB of zeros the data stays under the cap, so inflating reaches the reserved block
  // and the result is kNoPreview, not an exception.
  EXPECT_EQ(
      Extract("a.cdr", test::HandZip("metadata/thumbnails/thumbnail.bmp", short_bomb, 1000, 0))
          .status,
      ExtractOutcome::Status::kNoPreview);
}

// Gives an independent reading of a zip member, or an empty string when the command fails. The
// arguments stand in single quotes for the shell, so none of them may contain one. The output is
// read before scratch goes out of scope.
std::string ZipMemberWithPython(const std::string& zip, const std::string& member) {
  const TempDir scratch;
  const std::string out = scratch / "member";
  const std::string command =
      "/usr/bin/python3 -c 'import sys, zipfile; "
      "open(sys.argv[3], \"wb\").write(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]))' '" +
      zip + "' '" + member + "' '" + out + "'";
  return std::system(command.c_str()) == 0 ? ReadBytes(out) : std::string();
}

TEST_F(CdrPreviewTest, SamplesGiveTheirPreviews) {
  const std::string samples = std::string(GLEMU_SAMPLES_DIR) + "/cdr";
  if (!std::filesystem::exists(samples)) {
    test::NoteSamplesAbsent("preview.CdrPreviewTest.SamplesGiveTheirPreviews");
    GTEST_SKIP() << "samples absent";
  }
  // probe.cdr: the 8-bit DISP bitmap at 22, colour table and rows checked pixel by pixel.
  {
    const std::string drawing = ReadBytes(samples + "/probe.cdr");
    const ExtractOutcome outcome = ExtractCdrPreview(samples + "/probe.cdr");
    EXPECT_EQ(outcome.status, ExtractOutcome::Status::kPreview);
    EXPECT_EQ(outcome.width, 96);
    EXPECT_EQ(outcome.height, 96);
    // The chunk at 22 has 8 bytes of id and size, then 4 leading bytes, so the bitmap header
    // starts at 34.
    const std::size_t dib = 22 + 8 + 4;
    const std::string bmp = ReadBytes(work / "probe.cdr.bmp");
    // Header, 256 colours of 4 bytes, and 96 x 96 pixels of one byte, which need no row padding.
    EXPECT_EQ(bmp.substr(kBmpFileHeaderSize), drawing.substr(dib, 40 + 1024 + 9216));
    const test::PilImage pil = test::ReadWithPil(work / "probe.cdr.bmp");
    ASSERT_TRUE(pil.ok) << pil.error;
    ASSERT_EQ(pil.width, 96);
    ASSERT_EQ(pil.height, 96);
    // Steps of 7 and 5 check 14 rows by 20 columns, spread over the whole picture.
    for (std::size_t y = 0; y < 96; y += 7) {
      for (std::size_t x = 0; x < 96; x += 5) {
        // Rows are stored bottom row first, so the top row of the picture is stored row 95 and its
        // first pixel is at 1098 + 95 * 96 = 10218. The cast keeps indexes above 127 from turning
        // negative where char is signed.
        const auto index = static_cast<unsigned char>(drawing[dib + 40 + 1024 + (95 - y) * 96 + x]);
        const std::size_t entry = dib + 40 + std::size_t{4} * index;
        // Colour entries are stored blue, green, red and a spare byte, so they are read backwards
        // to match Pillow's red, green, blue. Index 5 has its entry at 74 + 20 = 94.
        const std::array<std::uint8_t, 3> want = {static_cast<unsigned char>(drawing[entry + 2]),
                                                  static_cast<unsigned char>(drawing[entry + 1]),
                                                  static_cast<unsigned char>(drawing[entry])};
        EXPECT_EQ(pil.rgb[y * 96 + x], want) << x << "," << y;
      }
    }
  }
  // The zip samples: their member as Python's zipfile reads it, a picture Pillow opens.
  struct Sample {
    const char* name;
    const char* member;
    const char* extension;
    const char* format;
  };
  for (const Sample& s : {Sample{"test.cdr", "metadata/thumbnails/thumbnail.bmp", ".bmp", "BMP"},
                          Sample{"SizeSort.cdr", "previews/thumbnail.png", ".png", "PNG"}}) {
    SCOPED_TRACE(s.name);
    const std::string path = samples + "/" + s.name;
    const ExtractOutcome outcome = ExtractCdrPreview(path);
    EXPECT_EQ(outcome.status, ExtractOutcome::Status::kPreview);
    EXPECT_EQ(outcome.extension, s.extension);
    EXPECT_EQ(outcome.width, 256);
    EXPECT_EQ(outcome.height, 256);
    const std::string out = work / (std::string(s.name) + s.extension);
    const std::string member = ZipMemberWithPython(path, s.member);
    // An empty string means that Python could not read the member, which leaves nothing to compare
    // with.
    ASSERT_FALSE(member.empty());
    EXPECT_TRUE(ReadBytes(out) == member);
    const test::PilImage pil = test::ReadWithPil(out);
    ASSERT_TRUE(pil.ok) << pil.error;
    EXPECT_EQ(pil.format, s.format);
    EXPECT_EQ(pil.width, 256);
    EXPECT_EQ(pil.height, 256);
  }
}

}  // namespace
}  // namespace glemu
