/*
 * Checks how thumbnails are taken out of Illustrator files: a palette picture in hex lines, saved
 * as an 8-bit BMP, or a base64 JPEG in an XMP packet, saved as a .jpg. Most tests build a file as
 * text, run ExtractAiThumbnail on it, and compare both the returned outcome and the preview file,
 * which Pillow reads back. An expected BMP colour takes two steps: PaletteColour gives the
 * fixture's colour for an index, and Shown gives the halftone entry nearest to it. The work
 * folder's path is process-wide state, so the fixture sets it before a test runs and resets the
 * state afterwards.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <set>

#include "page/process_state.h"
#include "platform/bitmap.h"
#include "platform/byte_source.h"
#include "platform/int_text.h"
#include "platform/picture_caps.h"
#include "platform/work_folder.h"
#include "preview/ai_xmp.h"
#include "preview/extractors.h"
#include "preview/no_thumbnail.h"
#include "preview/preview_state.h"
#include "support/ai_drawing.h"
#include "support/pil.h"
#include "support/skip_note.h"
#include "support/temp_dir.h"

namespace glemu {
namespace {

using Rgb = std::array<std::uint8_t, 3>;

// The fixtures' palette: entry k is red k, green 255 - k, blue 7k.
Rgb PaletteColour(int k) {
  // The blue value wraps at 256: entry 37 has 259 - 256 = 3, and entry 253 is 253, 2, 235.
  // Neighbouring indices thus differ in all three channels.
  return {static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(255 - k),
          static_cast<std::uint8_t>(7 * k)};
}

// Two lower-case digits with the leading zero kept, as the stream is read in pairs: 10 becomes
// "0a", 253 "fd". Bits above the low byte are dropped.
std::string Hex(int byte) {
  static constexpr char kDigits[] = "0123456789abcdef";
  return {kDigits[(byte >> 4) & 15], kDigits[byte & 15]};
}

// 256 entries of three bytes, red first, make 1536 digits.
std::string PaletteHex() {
  std::string hex;
  for (int k = 0; k < 256; ++k) {
    for (const std::uint8_t c : PaletteColour(k)) hex += Hex(c);
  }
  return hex;
}

// Splits hex text into "%"-prefixed data lines of at most 60 digits.
std::vector<std::string> DataLines(const std::string& hex) {
  std::vector<std::string> lines;
  // append stops at the end of the text, so the last line may be shorter; empty text gives no
  // lines.
  for (std::size_t at = 0; at < hex.size(); at += 60)
    lines.push_back(std::string("%").append(hex, at, 60));
  return lines;
}

// The last line gets its line end too.
std::string Join(const std::vector<std::string>& lines, const std::string& end = "\n") {
  std::string text;
  for (const auto& l : lines) text += l + end;
  return text;
}

// A whole file: optional lines before, the header, the block with the given pixel stream.
std::string AiFile(const std::string& header, const std::string& stream,
                   const std::string& end = "\n", int lines_before = 2,
                   const std::string& begin = "%%BeginData: 36 Hex Bytes",
                   const std::string& finish = "%%EndData") {
  std::vector<std::string> lines;
  lines.emplace_back("%!PS-Adobe-3.0");
  for (int i = 1; i < lines_before; ++i) lines.push_back("%%Line " + std::to_string(i));
  lines.push_back(header);
  lines.push_back(begin);
  // The palette, the six digits after it and the stream are joined before they are cut, so a line
  // may end one part and begin the next.
  for (const auto& l : DataLines(PaletteHex() + "524c45" + stream)) lines.push_back(l);
  // An empty finish leaves the closing line out, for files whose block never ends.
  if (!finish.empty()) lines.push_back(finish);
  lines.emplace_back("%%EOF");
  return Join(lines, end);
}

// Nearest halftone entry by brute force: the colour an 8-bit conversion shows for entry k.
Rgb Shown(int k) {
  // The strict comparison keeps the lowest index when two entries are equally near. Entry 0 of the
  // fixtures, 0,255,0, is itself a colour of the halftone cube and comes back unchanged; most
  // others move to a neighbour.
  const Rgb c = PaletteColour(k);
  const auto& e = HalftonePalette()->Entries();
  int best = 0;
  int best_d = 1 << 30;
  for (int i = 0; i < 256; ++i) {
    const int dr = c[0] - e[i].red, dg = c[1] - e[i].green, db = c[2] - e[i].blue;
    if (dr * dr + dg * dg + db * db < best_d) {
      best_d = dr * dr + dg * dg + db * db;
      best = i;
    }
  }
  return {e[best].red, e[best].green, e[best].blue};
}

// A file that cannot be opened gives an empty vector, so a comparison fails instead of throwing.
std::vector<std::uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Drawings and previews are kept in two separate folders, so a check that no preview exists cannot
// be confused by the input files.
class AiThumbnailTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The reset comes before the path is set, so that the path given here is the one the test runs
    // with.
    ResetProcessState();
    SetWorkFolderPath(work_.path());
  }
  void TearDown() override { ResetProcessState(); }
  test::TempDir work_;
  test::TempDir drawings_;
};

TEST_F(AiThumbnailTest, Fixtures) {
  const std::string h42 = "%AI7_Thumbnail: 4 2 8";
  // fd opens a run and is followed by a count and an index, so fd050a is five times index 10.
  const std::string flat = "0102fd050a";  // 1, 2, then five 10s; the 8th pixel is not reached
  const std::vector<int> flat_pixels = {1, 2, 10, 10, 10, 10, 10, 0};
  std::string filler;
  for (int i = 0; i < 59; ++i) filler += "%%filler\n";
  const auto many = [](int lines, const std::string& end) {
    std::string text;
    for (int i = 0; i < lines; ++i) {
      text += "%%filler" + end;
    }
    return text;
  };
  // The CR that ends the BEGINDATA line is byte 65535, the last of a read chunk; the next
  // line is data, whose first digit would be lost if that CR were taken for half a CR LF.
  const std::string cr_at_chunk_end = [&] {
    const std::string tail = AiFile(h42, flat, "\r", 1);
    // find gives the start of "Hex Bytes", nine characters long, so cr is the offset of the CR
    // within tail. The line put in front takes 1 + (65533 - cr) + 1 = 65535 - cr bytes, which
    // moves that CR to offset 65535.
    const std::size_t cr = tail.find("Hex Bytes\r") + 9;
    return "%" + std::string(65533 - cr, 'x') + "\r" + tail;
  }();

  // kError means that EConvertError leaves the extractor; kNoPreview is an ordinary return without
  // a picture.
  enum class Outcome { kThumbnail, kNoPreview, kError };
  struct Case {
    const char* name;
    std::string content;
    Outcome outcome;
    // The defaults let a case without a picture stop after its outcome, and fit the 4 x 2 picture
    // that the others share.
    std::vector<int> pixels = {};  // palette indices, rows top first
    int width = 4;                 // expected thumbnail size
    int height = 2;
    std::string message = {};
  };
  // Two rules for the header are tested against each other. Within the first 61 lines, counted by
  // LF, the keyword may stand anywhere in its line and a bad number raises. Further down the line
  // must open with the comment sign, a bad number just means no preview, and the search ends after
  // 4 MiB. Numbers may be hex with a leading $, and a pair of the stream is converted as "$0" plus
  // its two digits, hence '$0g2' in the message. A bad pair raises only if the closing line is
  // there.
  const Case cases[] = {
      {"LF lines", AiFile(h42, flat), Outcome::kThumbnail, flat_pixels},
      {"CR LF lines", AiFile(h42, flat, "\r\n"), Outcome::kThumbnail, flat_pixels},
      {"CR-only lines (Mac)", AiFile(h42, flat, "\r"), Outcome::kThumbnail, flat_pixels},
      {"a lone CR closing a read chunk ends a data line", cr_at_chunk_end, Outcome::kThumbnail,
       flat_pixels},
      {"a keyword split by a lone CR is no header", AiFile("%AI7_Thumb\rnail: 4 2 8", flat),
       Outcome::kNoPreview},
      {"keywords in lower case anywhere",
       AiFile("%ai7_thumbnail: 4 2 8", flat, "\n", 2, "%%begindata: 36 hex bytes", "x %%enddata"),
       Outcome::kThumbnail, flat_pixels},
      {"keywords in mixed case after near misses",
       AiFile("%aI7_ThUmBnAiL: 4 2 8", flat, "\n", 2, "%%nN gIn BEGINDAT bEgInDaTa",
              "Nn ENDDAT n eNdDaTa"),
       Outcome::kThumbnail, flat_pixels},
      {"header on line 61", filler + AiFile(h42, flat, "\n", 1), Outcome::kThumbnail, flat_pixels},
      {"header on line 62: taken as a later header", "%\n" + filler + AiFile(h42, flat, "\n", 1),
       Outcome::kThumbnail, flat_pixels},
      {"later header on line 700, CR LF", many(638, "\r\n") + AiFile(h42, flat, "\r\n", 1),
       Outcome::kThumbnail, flat_pixels},
      {"line 61 by LF after 100 lone CRs: a bad field raises",
       std::string(100, '\r') + AiFile("%AI7_Thumbnail: 4 x 8", flat, "\r"),
       Outcome::kError,
       {},
       4,
       2,
       "'x' is not a valid integer value"},
      {"line 61 by LF after 100 lone CRs", std::string(100, '\r') + AiFile(h42, flat, "\r"),
       Outcome::kThumbnail, flat_pixels},
      // 630 bytes of filler, a line to byte 16363, then "%!PS-Adobe-3.0\n": the keyword
      // spans byte 16384, where the second chunk of 16 KiB begins.
      {"a later header across a read chunk's end",
       many(70, "\n") + "%" + std::string(15731, 'x') + "\n" + AiFile(h42, flat, "\n", 1),
       Outcome::kThumbnail, flat_pixels},
      {"a keyword in a line over the cap is passed, a later header found",
       many(70, "\n") + "%" + std::string(1536 << 10, 'x') + " AI7_Thumbnail: 4 2 8\n" +
           AiFile(h42, flat, "\n", 1),
       Outcome::kThumbnail, flat_pixels},
      {"a later header must open its line with the comment sign",
       many(70, "\n") + AiFile("x %AI7_Thumbnail: 4 2 8", flat), Outcome::kNoPreview},
      {"a later header with a bad field: no error",
       many(70, "\n") + AiFile("%AI7_Thumbnail: 4 x 8", flat), Outcome::kNoPreview},
      {"a later header past the first 4 MiB",
       std::string(4 << 20, '%') + "\n" + many(70, "\n") + AiFile(h42, flat), Outcome::kNoPreview},
      {"line 61 after a CR LF split across read chunks and a line of 900 KiB",
       "%" + std::string(65534, 'x') + "\r\n%" + std::string(900 << 10, 'x') + "\n" +
           filler.substr(0, 57 * 9) + AiFile(h42, flat, "\r\n", 1),
       Outcome::kThumbnail, flat_pixels},
      {"a line over the 1 MiB cap before the header is skipped",
       "%" + std::string(1536 << 10, 'x') + "\n" + AiFile(h42, flat), Outcome::kThumbnail,
       flat_pixels},
      {"a data line over the 1 MiB cap",
       [&] {
         // The oversized line goes in just before the closing line, so the palette and the whole
         // stream precede it and the block is complete but for that line.
         std::string file = AiFile(h42, flat);
         file.insert(file.find("%%EndData"), "%" + std::string(1536 << 10, '0') + "\n");
         return file;
       }(),
       Outcome::kNoPreview},
      {"empty file", "", Outcome::kNoPreview},
      {"runs of 0 and of index 253",
       AiFile(h42, "fd000afd01fdfd0207"),
       Outcome::kThumbnail,
       {253, 7, 7, 0, 0, 0, 0, 0}},
      {"stream longer than the picture stops when full; later text is not read",
       AiFile(h42, "fd0909zz"),
       Outcome::kThumbnail,
       {9, 9, 9, 9, 9, 9, 9, 9}},
      {"stream ends inside a run",
       AiFile(h42, "05fd03"),
       Outcome::kThumbnail,
       {5, 0, 0, 0, 0, 0, 0, 0}},
      {"stream ends inside a pair",
       AiFile(h42, "050"),
       Outcome::kThumbnail,
       {5, 0, 0, 0, 0, 0, 0, 0}},
      {"only width and height: the height is checked twice", AiFile("%AI7_Thumbnail: 4 2", flat),
       Outcome::kThumbnail, flat_pixels},
      {"hex width", AiFile("%AI7_Thumbnail: $4 2 8", flat), Outcome::kThumbnail, flat_pixels},
      {"two spaces give an empty field",
       AiFile("%AI7_Thumbnail: 4  2 8", flat),
       Outcome::kError,
       {},
       4,
       2,
       "'' is not a valid integer value"},
      {"bad bits per pixel after the size was read",
       AiFile("%AI7_Thumbnail: 3 5 8x", flat),
       Outcome::kError,
       {},
       4,
       2,
       "'8x' is not a valid integer value"},
      {"bad pair in the stream",
       AiFile(h42, "01g2"),
       Outcome::kError,
       {},
       4,
       2,
       "'$0g2' is not a valid integer value"},
      {"bad pair but no ENDDATA", AiFile(h42, "01g2", "\n", 2, "%%BeginData", ""),
       Outcome::kNoPreview},
      {"header but no BEGINDATA", "%!PS\n" + h42 + "\n%%EndData\n", Outcome::kNoPreview},
      {"BEGINDATA but no ENDDATA", AiFile(h42, flat, "\n", 2, "%%BeginData", ""),
       Outcome::kNoPreview},
      {"width 0", AiFile("%AI7_Thumbnail: 0 2 8", flat), Outcome::kNoPreview},
  };
  // The counter gives each case its own drawing name, so a preview left by one case is not taken
  // for that of another.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string drawing = drawings_.File("d" + std::to_string(n++) + ".ai");
    test::WriteBytes(drawing, std::vector<std::uint8_t>(c.content.begin(), c.content.end()));
    // Worked out before the call, so that the file's absence can be checked even when the
    // extractor raises.
    const std::string preview = PreviewFilePath(drawing, ".BMP");
    ExtractOutcome outcome;
    // Stays empty unless EConvertError is caught. An exception of another type is not caught here
    // and fails the test.
    std::optional<std::string> error;
    try {
      outcome = ExtractAiThumbnail(drawing);
    } catch (const EConvertError& e) {
      error = e.what();
    }
    switch (c.outcome) {
      case Outcome::kError:
        // A missing exception shows up as "no error" against the expected message. The outcome is
        // not looked at here, since the call never assigned it.
        EXPECT_EQ(error.value_or("no error"), c.message);
        EXPECT_FALSE(std::filesystem::exists(preview));
        break;
      case Outcome::kNoPreview:
        EXPECT_FALSE(error);
        EXPECT_EQ(outcome.status, ExtractOutcome::Status::kNoPreview);
        // The extension is .BMP even without a preview.
        EXPECT_EQ(outcome.extension, ".BMP");
        EXPECT_FALSE(std::filesystem::exists(preview));
        break;
      case Outcome::kThumbnail: {
        EXPECT_FALSE(error);
        EXPECT_EQ(outcome.status, ExtractOutcome::Status::kPreview);
        EXPECT_EQ(outcome.extension, ".BMP");
        EXPECT_EQ(outcome.width, c.width);
        EXPECT_EQ(outcome.height, c.height);
        const auto bytes = ReadAll(preview);
        // Offsets 28 and 29 of a BMP hold the bits per pixel, low byte first, so the file must
        // reach past them before it is indexed.
        ASSERT_GT(bytes.size(), 30U);
        EXPECT_EQ(bytes[28], 8);  // saved at 8 bits per pixel
        const auto image = test::ReadWithPil(preview);
        // A failing ASSERT here ends the whole test, and the remaining cases do not run.
        ASSERT_TRUE(image.ok) << image.error;
        ASSERT_EQ(image.width, c.width);
        ASSERT_EQ(image.height, c.height);
        for (int i = 0; i < c.width * c.height; ++i) {
          // Pillow's pixels come row by row from the top, the order in which the stream fills the
          // picture.
          EXPECT_EQ(image.rgb[i], Shown(c.pixels[i])) << "pixel " << i;
        }
        break;
      }
    }
  }
}

TEST_F(AiThumbnailTest, ShortTextAndOddData) {
  // Text that ends inside the palette: entries not read are black, every pixel is entry 0.
  // A data line of one character or none adds nothing; a pair may be split across lines.
  const std::string pal = PaletteHex();
  // The first nine digits, 00ff0001f, hold entry 0 and one and a half bytes of entry 1. The tenth
  // comes after a line with only the sign and an empty line, and completes the pair fe. No stream
  // follows, so both pixels keep index 0, which was read in full.
  std::string text = "%AI7_Thumbnail: 2 1 8\n%%BeginData\n%" + pal.substr(0, 9) + "\n";
  text += "%\n\n%" + pal.substr(9, 1) + "\n%%EndData\n";
  const std::string drawing = drawings_.File("short.ai");
  test::WriteBytes(drawing, std::vector<std::uint8_t>(text.begin(), text.end()));
  ExtractAiThumbnail(drawing);
  const auto image = test::ReadWithPil(PreviewFilePath(drawing, ".BMP"));
  ASSERT_TRUE(image.ok) << image.error;
  EXPECT_EQ(image.rgb[0], Shown(0));
  EXPECT_EQ(image.rgb[1], Shown(0));

  // Wider than 16 bits: only the low 16 bits are the width (70000 -> 4464).
  const std::string wide = AiFile("%AI7_Thumbnail: 70000 1 8", "2a");
  const std::string wide_drawing = drawings_.File("wide.ai");
  test::WriteBytes(wide_drawing, std::vector<std::uint8_t>(wide.begin(), wide.end()));
  // 70000 - 65536 = 4464. The stream holds a single pixel, so the rest of the row stays at index
  // 0.
  EXPECT_EQ(ExtractAiThumbnail(wide_drawing).width, 4464);
  const auto wide_image = test::ReadWithPil(PreviewFilePath(wide_drawing, ".BMP"));
  ASSERT_TRUE(wide_image.ok) << wide_image.error;
  EXPECT_EQ(wide_image.width, 4464);
  EXPECT_EQ(wide_image.rgb[0], Shown(0x2a));
  EXPECT_EQ(wide_image.rgb[4463], Shown(0));
}

// Above 2048 x 2048 pixels the decoder raises before it paints or writes anything; a header
// without a data block still writes nothing.
TEST_F(AiThumbnailTest, ThumbnailsAboveThePixelCapRaise) {
  // Block says whether a data block follows the header, and raises whether the size is refused.
  // The same 4096 x 4096 header appears with and without a block, because the size is checked only
  // once there is something to decode.
  struct Case {
    const char* header;
    bool block;
    bool raises;
  };
  // 2048 x 2048 = 4194304 pixels is still allowed; one more column, 2049 x 2048, is refused.
  const Case cases[] = {
      {"%AI7_Thumbnail: 4096 4096 8", true, true},   {"%AI7_Thumbnail: 2049 2048 8", true, true},
      {"%AI7_Thumbnail: 65535 65535 8", true, true}, {"%AI7_Thumbnail: 4096 4096 8", false, false},
      {"%AI7_Thumbnail: 2048 2048 8", true, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    const std::string text = c.block ? AiFile(c.header, "01")
                                     : std::string("%!PS\n").append(c.header).append("\n%%EOF\n");
    const std::string drawing = drawings_.File("cap" + std::to_string(n++) + ".ai");
    test::WriteBytes(drawing, std::vector<std::uint8_t>(text.begin(), text.end()));
    const std::string preview = PreviewFilePath(drawing, ".BMP");
    if (c.raises) {
      EXPECT_THROW(ExtractAiThumbnail(drawing), PictureTooLarge);
      // The exception must leave no partly written preview behind.
      EXPECT_FALSE(std::filesystem::exists(preview));
    } else {
      // Without an exception, the status and the file on disk must agree: both follow from whether
      // the block was there.
      EXPECT_EQ(ExtractAiThumbnail(drawing).status == ExtractOutcome::Status::kPreview, c.block);
      EXPECT_EQ(std::filesystem::exists(preview), c.block);
    }
  }
}

// Larger pictures of random items, cut into lines of every length, against a plain decoding
// of the same text: runs across rows and lines, runs of 0, 253 and long runs, pairs split
// between lines, a stream that ends early and one that overruns the picture.
TEST_F(AiThumbnailTest, RandomStreamsDecodeAsAPlainReading) {
  // The seed is fixed and mt19937 is defined exactly by the standard, so each run tests the same
  // pictures. Taking remainders avoids the library's distributions, whose results may differ
  // between implementations.
  std::mt19937 random(11);
  for (int round = 0; round < 24; ++round) {
    const int width = 1 + static_cast<int>(random() % 90);
    const int height = 1 + static_cast<int>(random() % 40);
    const int total = width * height;
    // Every third round stops at about half the picture; the others reach its end and may go up to
    // 49 pixels beyond, or further when the last item is a long run.
    const int target = round % 3 == 0 ? total / 2 : total + static_cast<int>(random() % 50);
    std::string stream;
    std::vector<int> pixels;  // the plain decoding, palette indices
    while (static_cast<int>(pixels.size()) < target) {
      if (random() % 3 == 0) {
        // A quarter of the runs may be up to 255 long, the others up to 39. A count of 0 puts
        // three bytes into the stream and no pixel into the expected list.
        const int count = static_cast<int>(random() % 4 == 0 ? random() % 256 : random() % 40);
        const int value = static_cast<int>(random() % 256);
        stream.append("fd").append(Hex(count)).append(Hex(value));
        pixels.insert(pixels.end(), static_cast<std::size_t>(count), value);
      } else {
        int value = static_cast<int>(random() % 256);
        // A single fd byte would be read as the start of a run and swallow the next two bytes.
        value = value == 0xFD ? 0 : value;  // 253 only as a run
        stream += Hex(value);
        pixels.push_back(value);
      }
    }
    // Cuts what overruns the picture and fills what was not reached with index 0, as the decoder
    // must do.
    pixels.resize(static_cast<std::size_t>(total), 0);
    // Lines of 1 to 70 digits, so that pairs and items break at every place.
    const std::string hex = PaletteHex() + "524c45" + stream;
    std::string text = "%!PS\n%AI7_Thumbnail: ";
    text.append(std::to_string(width)).append(" ").append(std::to_string(height));
    text.append(" 8\n%%BeginData\n");
    // at may step past the end on the last round; append has then taken only the digits that were
    // left.
    for (std::size_t at = 0; at < hex.size();) {
      const std::size_t length = 1 + random() % 70;
      text.append("%").append(hex, at, length).append("\n");
      at += length;
    }
    text += "%%EndData\n";
    SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
    const std::string drawing = drawings_.File("random" + std::to_string(round) + ".ai");
    test::WriteBytes(drawing, std::vector<std::uint8_t>(text.begin(), text.end()));
    ExtractAiThumbnail(drawing);
    const auto image = test::ReadWithPil(PreviewFilePath(drawing, ".BMP"));
    ASSERT_TRUE(image.ok) << image.error;
    ASSERT_EQ(image.width, width);
    ASSERT_EQ(image.height, height);
    // Wrong pixels are counted, so that a broken decoder gives one failure per picture and not up
    // to 90 * 40 = 3600.
    int wrong = 0;
    for (int i = 0; i < total; ++i) {
      wrong += image.rgb[static_cast<std::size_t>(i)] != Shown(pixels[static_cast<std::size_t>(i)]);
    }
    EXPECT_EQ(wrong, 0);
  }
}

TEST_F(AiThumbnailTest, UnreadableFileHasNoPreview) {
  // Never created, so opening it fails.
  const std::string missing = drawings_.File("missing.ai");
  const std::string folder = drawings_.path();  // a folder reads as an empty file
  for (const std::string& drawing : {missing, folder}) {
    SCOPED_TRACE(drawing);
    const ExtractOutcome outcome = ExtractAiThumbnail(drawing);
    EXPECT_EQ(outcome.status, ExtractOutcome::Status::kNoPreview);
    EXPECT_EQ(outcome.extension, ".BMP");
    EXPECT_FALSE(std::filesystem::exists(PreviewFilePath(drawing, ".BMP")));
  }
}

// A copy of jpeg whose frame header gives width x height.
std::vector<std::uint8_t> WithFrameSize(std::vector<std::uint8_t> jpeg, int width, int height) {
  // Looks for the marker FF C0 (baseline) or FF C2 (progressive), starting after the two bytes
  // that open a JPEG. Two length bytes and one precision byte follow the marker, then height
  // before width, high byte first: 2049 is written as 08 01. The first match is changed and the
  // picture data stays as it was; without a match the copy is returned unchanged.
  for (std::size_t i = 2; i + 9 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
      jpeg[i + 5] = static_cast<std::uint8_t>(height >> 8);
      jpeg[i + 6] = static_cast<std::uint8_t>(height);
      jpeg[i + 7] = static_cast<std::uint8_t>(width >> 8);
      jpeg[i + 8] = static_cast<std::uint8_t>(width);
      break;
    }
  }
  return jpeg;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  // The search goes on behind the inserted text, so a replacement may contain what it replaces, as
  // when "Q" becomes "Q&#10;". The text searched for must not be empty.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
  return text;
}

TEST_F(AiThumbnailTest, XmpThumbnail) {
  // Two pictures of different sizes, so that taking the wrong item shows in the size as well as in
  // the bytes.
  const auto jpeg = test::PillowJpeg(work_.File("made.jpg"), 40, 30);
  const auto other = test::PillowJpeg(work_.File("other.jpg"), 20, 10);
  ASSERT_FALSE(jpeg.empty());
  ASSERT_FALSE(other.empty());
  const std::string b64 = test::Base64(jpeg, "&#xA;");
  const std::string thumbnails = test::XmpThumbnails(b64, 40, 30);
  const std::string xmp_file = test::PdfAiFile(test::XmpPacket(thumbnails));
  // A hex thumbnail of 4 x 2 pixels beside the 40 x 30 JPEG tells which of the two was used.
  const std::string hex_file = AiFile("%AI7_Thumbnail: 4 2 8", "0102fd050a");
  std::string filler;
  for (int i = 0; i < 70; ++i) {
    filler += "%%filler\n";
  }
  // 17 lines end "%a CR %b LF": the header is line 47 counting LF ends, line 64 counting CRs too.
  std::string mixed;
  // 17 + 29 = 46 LF ends precede the header, which leaves it within the first 61 lines; counting
  // the lone CRs as well makes 63 and would put it outside.
  for (int i = 0; i < 17; ++i) {
    mixed += "%a\r%b\n";
  }
  for (int i = 0; i < 29; ++i) {
    mixed += "%c\n";
  }
  // Starts at the header itself, so the "%!PS" lines of hex_file do not shift the count.
  mixed += hex_file.substr(hex_file.find("%AI7"));

  // Illustrator CS and CS2 wrote the older prefixes: x:xapmeta, xap:, xapGImg:.
  const std::string xap_packet = Replaced(test::XmpPacket(thumbnails), "xmp", "xap");
  const std::string attributes =
      "<xmp:Thumbnails><rdf:Alt><rdf:li xmpGImg:width=\"40\" xmpGImg:height=\"30\" "
      "xmpGImg:format=\"JPEG\" xmpGImg:image=\"" +
      b64 + "\"/></rdf:Alt></xmp:Thumbnails>\n";
  // Differs from the form above in its single quotes, the line break between attributes, and the
  // extra element inside the item.
  const std::string description =
      "<xmp:Thumbnails><rdf:Alt><rdf:li><rdf:Description xmpGImg:format='JPEG'\n"
      " xmpGImg:image='" +
      b64 + "'/></rdf:li></rdf:Alt></xmp:Thumbnails>\n";
  std::string damaged = b64;
  // '*' is not in the base64 alphabet, so the whole image must be refused.
  damaged[damaged.size() / 2] = '*';

  // kJpeg is the packet's image, kBmp the hex thumbnail, and kNoThumbnail means that neither may
  // be written.
  enum class Want { kJpeg, kBmp, kNoThumbnail };
  struct Case {
    const char* name;
    std::string content;
    Want want;
  };
  const Case cases[] = {
      {"fields as elements, line breaks as &#xA;", xmp_file, Want::kJpeg},
      {"line breaks as LF, &#10; and CR LF",
       test::PdfAiFile(test::XmpPacket(test::XmpThumbnails(
           Replaced(Replaced(test::Base64(jpeg, "\n"), "Q", "Q&#10;"), "z", "z\r\n"), 40, 30))),
       Want::kJpeg},
      {"fields as attributes of the item", test::PdfAiFile(test::XmpPacket(attributes)),
       Want::kJpeg},
      {"fields as attributes of an rdf:Description", test::PdfAiFile(test::XmpPacket(description)),
       Want::kJpeg},
      {"xap prefixes (Illustrator CS, CS2)", test::PdfAiFile(xap_packet), Want::kJpeg},
      {"the size is the JPEG's own, not the packet's",
       test::PdfAiFile(test::XmpPacket(test::XmpThumbnails(b64, 256, 256))), Want::kJpeg},
      {"a PNG item first, then the JPEG",
       test::PdfAiFile(test::XmpPacket(
           Replaced(thumbnails, "<rdf:li ",
                    "<rdf:li><xmpGImg:format>PNG</xmpGImg:format><xmpGImg:image>" +
                        test::Base64(other, "&#xA;") + "</xmpGImg:image></rdf:li>\n<rdf:li "))),
       Want::kJpeg},
      {"CR-only lines", Replaced(xmp_file, "\n", "\r"), Want::kJpeg},
      {"the prefix names another namespace",
       Replaced(xmp_file, "ns.adobe.com/xap/1.0/g/img/", "example.com/img/"), Want::kNoThumbnail},
      {"a NUL before the image leaves the packet",
       Replaced(xmp_file, "<xmpGImg:image>", std::string("\0<xmpGImg:image>", 16)),
       Want::kNoThumbnail},
      {"damaged base64", Replaced(xmp_file, b64, damaged), Want::kNoThumbnail},
      {"base64 cut inside a group", Replaced(xmp_file, b64, b64.substr(0, b64.size() - 3)),
       Want::kNoThumbnail},
      {"text after the padding", Replaced(xmp_file, b64, b64 + "=AAAA"), Want::kNoThumbnail},
      {"an unknown entity in the base64", Replaced(xmp_file, "&#xA;", "&nbsp;"),
       Want::kNoThumbnail},
      {"bytes that are no JPEG",
       Replaced(xmp_file, b64, test::Base64(std::vector<std::uint8_t>(300, 7), "&#xA;")),
       Want::kNoThumbnail},
      {"a JPEG over the pixel cap",
       Replaced(xmp_file, b64, test::Base64(WithFrameSize(jpeg, 2049, 2049), "&#xA;")),
       Want::kNoThumbnail},
      {"a header among the first 61 lines comes first", hex_file + xmp_file, Want::kBmp},
      {"a header on line 62 comes after it",
       "%\n" + filler.substr(0, std::size_t{60} * 9) + hex_file.substr(hex_file.find("%AI7")) +
           xmp_file,
       Want::kJpeg},
      {"one on line 61 after a CR LF split across read chunks comes first",
       "%" + std::string(65534, 'x') + "\r\n" + filler.substr(0, std::size_t{59} * 9) +
           hex_file.substr(hex_file.find("%AI7")) + xmp_file,
       Want::kBmp},
      {"so does one on LF line 47 (line 64 counting lone CRs)", mixed + xmp_file, Want::kBmp},
      {"the XMP thumbnail comes before a later header", xmp_file + filler + hex_file, Want::kJpeg},
      {"a damaged XMP thumbnail is not passed over for a later header",
       Replaced(xmp_file, b64, damaged) + filler + hex_file, Want::kNoThumbnail},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string drawing = drawings_.File("x" + std::to_string(n++) + ".ai");
    test::WriteBytes(drawing, c.content);
    const ExtractOutcome outcome = ExtractAiThumbnail(drawing);
    // Both names are prepared, so that a case can also check that the other kind of file was not
    // written.
    const std::string jpg = PreviewFilePath(drawing, ".jpg");
    const std::string bmp = PreviewFilePath(drawing, ".BMP");
    switch (c.want) {
      case Want::kJpeg: {
        EXPECT_EQ(outcome.status, ExtractOutcome::Status::kPreview);
        EXPECT_EQ(outcome.extension, ".jpg");
        // The file must equal the embedded JPEG byte for byte: the image is copied out, not
        // encoded again.
        EXPECT_EQ(ReadAll(jpg), jpeg);
        EXPECT_FALSE(std::filesystem::exists(bmp));
        // 40 x 30 holds also for the packet that claims 256 x 256, and so shows where the size is
        // taken from.
        EXPECT_EQ(outcome.width, 40);
        EXPECT_EQ(outcome.height, 30);
        const auto image = test::ReadWithPil(jpg);
        ASSERT_TRUE(image.ok) << image.error;
        EXPECT_EQ(image.format, "JPEG");
        EXPECT_EQ(image.width, 40);
        EXPECT_EQ(image.height, 30);
        break;
      }
      case Want::kBmp: {
        EXPECT_EQ(outcome.status, ExtractOutcome::Status::kPreview);
        EXPECT_EQ(outcome.extension, ".BMP");
        EXPECT_EQ(outcome.width, 4);
        EXPECT_EQ(outcome.height, 2);
        const auto image = test::ReadWithPil(bmp);
        ASSERT_TRUE(image.ok) << image.error;
        // The third pixel is the first of the run of index 10, which shows that the hex stream was
        // decoded.
        EXPECT_EQ(image.rgb[2], Shown(10));
        break;
      }
      case Want::kNoThumbnail:
        // The outcome of a refused XMP image is the same as that of a file with no thumbnail at
        // all.
        EXPECT_EQ(outcome.status, ExtractOutcome::Status::kNoPreview);
        EXPECT_EQ(outcome.extension, ".BMP");
        EXPECT_FALSE(std::filesystem::exists(bmp));
        EXPECT_FALSE(std::filesystem::exists(jpg));
        break;
    }
  }
}

// The reader holds its state across chunks: every split of a packet reads as the whole does.
TEST_F(AiThumbnailTest, XmpReaderChunks) {
  const auto jpeg = test::PillowJpeg(work_.File("made.jpg"), 16, 16);
  ASSERT_FALSE(jpeg.empty());
  const std::string b64 = test::Base64(jpeg, "&#xA;");
  const std::string element = test::XmpPacket(test::XmpThumbnails(b64, 16, 16));
  const std::string attribute =
      test::XmpPacket("<xmp:Thumbnails><rdf:Alt><rdf:li xmpGImg:format=\"JPEG\" xmpGImg:image=\"" +
                      b64 + "\"/></rdf:Alt></xmp:Thumbnails>");
  // An element's text and an attribute's value end in different ways, at the next tag or at the
  // quote, so both forms are cut into chunks.
  for (const std::string& packet : {element, attribute}) {
    // A chunk of 1 splits every tag, entity and base64 group; 3 moves the cuts through them; 4096
    // is an ordinary block.
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{3}, std::size_t{4096}}) {
      SCOPED_TRACE(chunk);
      XmpThumbnailReader reader;
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(packet.data());
      for (std::size_t at = 0; at < packet.size(); at += chunk) {
        // The last piece may be shorter than the chunk, hence the minimum.
        reader.Feed(std::span(bytes + at, std::min(chunk, packet.size() - at)));
      }
      // The status is checked before the image is taken.
      ASSERT_EQ(reader.Status(), XmpThumbnailStatus::kFound);
      EXPECT_EQ(reader.TakeImage(), jpeg);
    }
  }
  // Bytes in memory through a source, bounded: a limit that ends inside the image finds none.
  const ByteSource source(
      std::span(reinterpret_cast<const std::uint8_t*>(element.data()), element.size()));
  EXPECT_EQ(ReadXmpThumbnail(source, element.size()).image, jpeg);
  // This limit lets in every base64 digit and stops right before the closing tag: an image counts
  // only once its element is closed.
  EXPECT_EQ(ReadXmpThumbnail(source, element.find("</xmpGImg:image>")).status,
            XmpThumbnailStatus::kNone);
}

TEST_F(AiThumbnailTest, Samples) {
  const std::string dir = std::string(GLEMU_SAMPLES_DIR) + "/ai/";
  if (!std::filesystem::exists(dir)) {
    // The absence is recorded before the test is skipped, so a run without samples can be told
    // from one that checked them.
    test::NoteSamplesAbsent("preview.AiThumbnailTest.Samples");
    GTEST_SKIP() << "no samples";
  }
  // The extension is compared in both kinds of case, as a file without a thumbnail still reports
  // .BMP.
  struct Sample {
    const char* name;
    const char* extension;
    int width;  // 0: the no-thumbnail picture
    int height;
  };
  const Sample samples[] = {
      {"form_8_2l3_7.ai", ".BMP", 128, 128},
      {"sample.ai", ".BMP", 128, 120},
      {"HWT_v8ai.ai", ".BMP", 112, 128},  // Mac: lone CR line ends
      // PDF-based: the XMP JPEG, before the hex thumbnail that 2241.ai and ai_one.ai also hold
      // at line 629 and 657.
      {"2241.ai", ".jpg", 256, 196},
      {"ai_one.ai", ".jpg", 168, 256},
      {"bit_gear.ai", ".jpg", 248, 256},
      {"rect2_color.ai", ".BMP", 0, 0},  // Illustrator 3 format: no thumbnail
  };
  for (const Sample& s : samples) {
    SCOPED_TRACE(s.name);
    const std::string drawing = dir + s.name;
    // A single absent sample is passed over without failing the test.
    if (!std::filesystem::exists(drawing)) continue;
    const ExtractOutcome outcome = ExtractAiThumbnail(drawing);
    EXPECT_EQ(outcome.extension, s.extension);
    // The sample folder is only read; the preview goes to the temporary work folder.
    const std::string preview = PreviewFilePath(drawing, outcome.extension);
    if (s.width == 0) {
      EXPECT_EQ(outcome.status, ExtractOutcome::Status::kNoPreview);
      continue;
    }
    EXPECT_EQ(outcome.status, ExtractOutcome::Status::kPreview);
    EXPECT_EQ(outcome.width, s.width);
    EXPECT_EQ(outcome.height, s.height);
    const auto image = test::ReadWithPil(preview);
    ASSERT_TRUE(image.ok) << image.error;
    EXPECT_EQ(image.format, outcome.extension == ".jpg" ? "JPEG" : "BMP");
    EXPECT_EQ(image.width, s.width);
    EXPECT_EQ(image.height, s.height);
    if (outcome.extension == ".jpg") {
      // The JPEG is the packet's image as Python's own base64 decoder reads it (bit_gear.ai's
      // is a blank white page).
      const std::string decoded = work_.File("python.jpg");
      // The pattern takes the first image written as an element and strips the &#xA; breaks, so it
      // fits the .jpg samples listed above but not the attribute form. The shell gets both paths
      // in single quotes, so they must not contain one.
      const std::string command =
          "/usr/bin/python3 -c \"import re, sys, base64; d = open(sys.argv[1], 'rb').read(); "
          "m = re.search(rb'<xmpGImg:image>(.*?)</xmpGImg:image>', d, re.S); "
          "open(sys.argv[2], 'wb').write(base64.b64decode(m.group(1).replace(b'&#xA;', b'')))\" '" +
          drawing + "' '" + decoded + "'";
      ASSERT_EQ(std::system(command.c_str()), 0);
      // Two independent decoders must give the same bytes.
      EXPECT_EQ(ReadAll(preview), ReadAll(decoded));
    } else {
      // The set keeps each colour once, so its size is the number of different colours.
      std::set<Rgb> colours(image.rgb.begin(), image.rgb.end());
      EXPECT_GT(colours.size(), 2U);  // a drawing, not a flat picture
      // Entry 0 (00 00 33) fills what the stream does not reach; these streams reach every
      // pixel, so the last row is not all entry 0's colour.
      int last_row_entry0 = 0;
      for (int x = 0; x < s.width; ++x) {
        last_row_entry0 += image.At(x, s.height - 1) == Rgb{0, 0, 51};
      }
      EXPECT_LT(last_row_entry0, s.width);
    }
  }
}

}  // namespace
}  // namespace glemu
