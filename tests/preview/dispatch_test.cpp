#include "preview/dispatch.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "page/process_state.h"
#include "platform/bitmap.h"
#include "platform/files.h"
#include "platform/little_endian.h"
#include "platform/work_folder.h"
#include "preview/no_thumbnail.h"
#include "preview/preview_budget.h"
#include "preview/preview_state.h"
#include "preview/split_token.h"
#include "support/ai_drawing.h"
#include "support/ai_script.h"
#include "support/cmx_drawing.h"
#include "support/cmx_picture.h"
#include "support/pil.h"
#include "support/pil_make.h"
#include "support/temp_dir.h"

namespace glemu {
namespace {

TEST(SplitToken, SpaceDelimiterWithRemove) {
  struct Case {
    const char* text;
    const char* token;
    const char* rest;
  };
  const Case cases[] = {
      {"128 91 8", "128", "91 8"}, {"8", "8", "8"}, {" x", "", "x"}, {"a ", "a", ""}, {"", "", ""},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    std::string token = "?";
    SplitToken(text, " ", true, token);
    EXPECT_EQ(token, c.token) << c.text;
    EXPECT_EQ(text, c.rest) << c.text;
  }
  std::string text = "a b";
  std::string token;
  SplitToken(text, " ", false, token);
  EXPECT_EQ(token, "a");
  EXPECT_EQ(text, "a b");
  SplitToken(text, "", true, token);  // an empty delimiter is never found
  EXPECT_EQ(token, "a b");
  EXPECT_EQ(text, "a b");
}

class DispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProcessState();
    SetWorkFolderPath(work.path());
  }
  void TearDown() override { ResetProcessState(); }
  test::TempDir work;
  test::TempDir drawings;
};

TEST_F(DispatchTest, ExtensionPicksTheExtractor) {
  struct Case {
    const char* name;
    const char* extension;  // what comes back when "keep" is passed; "keep" for none
  };
  const Case cases[] = {
      {"PLAN.Xar", ".gif"},     {"plan.XAR", ".gif"}, {"plan.xar", ".gif"}, {"a.CMX", ".bmp"},
      {"a.cmx", ".bmp"},        {"a.Ai", ".BMP"},     {"a.CDR", ".bmp"},    {"b.cdr", ".bmp"},
      {"plan.xar.bak", "keep"}, {"plan", "keep"},     {"x.aix", "keep"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::WriteBytes(drawings / c.name, "");
    std::string extension = "keep";
    ExtractPreview(drawings / c.name, extension);
    EXPECT_EQ(extension, c.extension);
    // A drawing of no known type reads and writes nothing.
    EXPECT_EQ(test::Exists(work / (std::string(c.name) + extension)),
              std::string(c.extension) != "keep");
  }
  // A dot in a folder name is no extension.
  std::filesystem::create_directory(drawings / "old.files");
  test::WriteBytes(drawings / "old.files/plan", "");
  const auto count = [&] {
    return std::distance(std::filesystem::directory_iterator(work.path()),
                         std::filesystem::directory_iterator());
  };
  const auto before = count();
  std::string extension = "keep";
  ExtractPreview(drawings / "old.files/plan", extension);
  EXPECT_EQ(extension, "keep");
  EXPECT_EQ(count(), before);
}

std::string FileNameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// Past the refresh's budget a drawing gets the no-thumbnail picture, the one that passes it
// raises the one report, and the next refresh starts a new budget.
TEST_F(DispatchTest, PreviewsPastTheBudgetGetTheNoThumbnailPictureReportedOnce) {
  const std::vector<std::uint8_t> no_thumbnail = NoThumbnailPicture().SaveToBytes();
  std::vector<std::string> paths;
  for (int i = 0; i < 6; ++i) {
    paths.push_back(drawings / ("d" + std::to_string(i) + ".cmx"));
    test::WriteBytes(paths.back(), test::CmxDrawing(40, 30));
  }
  std::string extension;
  ExtractPreview(paths[0], extension);
  const std::uint64_t one = RegularFileSize(PreviewFilePath(paths[0], ".bmp")).value();
  ASSERT_NE(test::ReadByteVector(PreviewFilePath(paths[0], ".bmp")), no_thumbnail);

  SetPreviewBudgetForTesting(3 * one + one / 2);  // room for three
  BeginPreviewBudget();
  EXPECT_EQ(PreviewBudget(), 3 * one + one / 2);
  std::vector<std::string> reports;
  for (const std::string& path : paths) {
    std::string report = ExtractPreview(path, extension).reason;
    if (!report.empty()) {
      reports.push_back(std::move(report));
    }
    EXPECT_EQ(extension, ".bmp");
  }
  ASSERT_EQ(reports.size(), 1U);
  EXPECT_TRUE(
      reports[0].starts_with("d3.cmx: the previews of this refresh would pass their "
                             "budget of " +
                             std::to_string(3 * one + one / 2) + " bytes"))
      << reports[0];
  for (std::size_t i = 0; i < paths.size(); ++i) {
    SCOPED_TRACE(i);
    const auto bytes = test::ReadByteVector(PreviewFilePath(paths[i], ".bmp"));
    EXPECT_EQ(bytes == no_thumbnail, i >= 3);
    // Later refreshes of the folder name the entry from its record.
    const PreviewRecord* record = FindPreviewRecord(FileNameOf(paths[i]));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->width, i >= 3 ? 100 : 40);
  }

  // A preview under the extractor's own name (the XMP JPEG of an AI file) is replaced in place.
  const auto jpeg = test::PillowJpeg(work / "made.jpg", 32, 24);
  ASSERT_FALSE(jpeg.empty());
  const std::string xmp = drawings / "x.ai";
  test::WriteBytes(
      xmp,
      test::PdfAiFile(test::XmpPacket(test::XmpThumbnails(test::Base64(jpeg, "&#xA;"), 32, 24))));
  SetPreviewBudgetForTesting(0);
  BeginPreviewBudget();
  EXPECT_FALSE(ExtractPreview(xmp, extension).reason.empty());
  EXPECT_EQ(extension, ".jpg");
  EXPECT_EQ(test::ReadByteVector(PreviewFilePath(xmp, ".jpg")), no_thumbnail);

  SetPreviewBudgetForTesting(one);
  BeginPreviewBudget();  // the next refresh
  const ExtractOutcome fifth = ExtractPreview(paths[5], extension);
  EXPECT_EQ(fifth.reason, "");
  EXPECT_NE(test::ReadByteVector(PreviewFilePath(paths[5], ".bmp")), no_thumbnail);
  EXPECT_EQ(fifth.width, 40);

  // Measured: at most the cap, and half the free space of the work folder's file system.
  SetPreviewBudgetForTesting(std::nullopt);
  BeginPreviewBudget();
  EXPECT_GT(PreviewBudget(), 0U);
  EXPECT_LE(PreviewBudget(), kPreviewBudgetCap);
}

// A file of the work folder: name and bytes.
std::vector<std::pair<std::string, std::string>> Snapshot(const std::string& folder) {
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    files.emplace_back(entry.path().filename().string(), test::ReadBytes(entry.path().string()));
  }
  std::sort(files.begin(), files.end());
  return files;
}

// With its type's flag set an entry is named from its record: the extension, size and outcome
// that its extraction left, without opening the drawing file (here removed).
TEST_F(DispatchTest, FlagSetNamesFromTheRecordWithoutOpeningTheDrawing) {
  using Status = ExtractOutcome::Status;
  struct Case {
    const char* name;
    std::string bytes;
    const char* extension;
    std::uint16_t width;
    std::uint16_t height;
    Status status;
  };
  const Case cases[] = {
      {"none.xar", "", ".gif", 100, 50, Status::kNoPreview},
      {"c.cmx", test::CmxDrawing(30, 20), ".bmp", 30, 20, Status::kPreview},
      {"none.ai", "no thumbnail here\n", ".BMP", 100, 50, Status::kNoPreview},
  };
  const std::vector<std::uint8_t> no_thumbnail = NoThumbnailPicture().SaveToBytes();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::WriteBytes(drawings / c.name, c.bytes);
    std::string extension;
    const ExtractOutcome outcome = ExtractPreview(drawings / c.name, extension);
    EXPECT_EQ(extension, c.extension);
    EXPECT_EQ(outcome.extension, c.extension);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.width, c.width);
    EXPECT_EQ(outcome.height, c.height);
    // The no-thumbnail picture is placed for every kind that has no preview.
    EXPECT_EQ(test::ReadByteVector(PreviewFilePath(drawings / c.name, c.extension)) == no_thumbnail,
              c.status == Status::kNoPreview);
    std::filesystem::remove(drawings / c.name);
  }
  const auto before = Snapshot(work.path());
  ExtractionDone = {true, true, true};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string extension = "?";
    const ExtractOutcome named = ExtractPreview(drawings / c.name, extension);
    EXPECT_EQ(named.status, c.status);
    EXPECT_EQ(extension, c.extension);
    EXPECT_EQ(named.width, c.width);
    EXPECT_EQ(named.height, c.height);
  }
  EXPECT_EQ(Snapshot(work.path()), before);

  // A drawing with no record since its folder was selected is extracted though its flag is set.
  test::WriteBytes(drawings / "new.cmx", test::CmxDrawing(12, 8));
  std::string extension;
  EXPECT_EQ(ExtractPreview(drawings / "new.cmx", extension).width, 12);
  EXPECT_EQ(extension, ".bmp");
  EXPECT_EQ(test::ReadWithPil(work / "new.cmx.bmp").width, 12);
  EXPECT_TRUE(ExtractionDone.cmx) << "the flag is the refresh's";

  // Another folder selected: the records go with the flags.
  ClearExtractionFlags();
  ExtractionDone.cmx = true;
  test::WriteBytes(drawings / "c.cmx", test::CmxDrawing(5, 6));
  EXPECT_EQ(ExtractPreview(drawings / "c.cmx", extension).width, 5);
  EXPECT_EQ(test::ReadWithPil(work / "c.cmx.bmp").width, 5);
}

// Whatever extension an extractor returns is what later refreshes name.
TEST_F(DispatchTest, TheRecordKeepsTheExtractorsExtension) {
  const std::vector<std::uint8_t> jpeg = test::PilPicture("JPEG", 24, 16);
  ASSERT_FALSE(jpeg.empty());
  std::string xar = "XARA\xA3\xA3\r\n";
  const auto le32 = [&xar](std::uint32_t v) {
    char bytes[4];
    StoreLe32(reinterpret_cast<std::uint8_t*>(bytes), v);
    xar.append(bytes, 4);
  };
  const std::string header =
      std::string("CXN") + std::string(15, '\0') + "Xara" + '\0' + "1" + '\0';
  le32(2);
  le32(static_cast<std::uint32_t>(header.size()));
  xar.append(header);
  le32(62);
  le32(static_cast<std::uint32_t>(jpeg.size()));
  xar.append(jpeg.begin(), jpeg.end());
  test::WriteBytes(drawings / "j.xar", xar);
  std::string extension;
  ExtractPreview(drawings / "j.xar", extension);
  EXPECT_EQ(extension, ".jpg");
  ExtractionDone.xar = true;
  extension = ".gif";
  const ExtractOutcome named = ExtractPreview(drawings / "j.xar", extension);
  EXPECT_EQ(extension, ".jpg");
  EXPECT_EQ(named.width, 24);
  EXPECT_EQ(named.height, 16);
}

// A disk that is full for the first write and has room again afterwards: the file size limit
// fails the first write that needs room, and its signal lifts the limit.
extern "C" void LiftFileSizeLimit(int /*signal*/) {
  rlimit unlimited{};
  ::getrlimit(RLIMIT_FSIZE, &unlimited);
  unlimited.rlim_cur = unlimited.rlim_max;
  ::setrlimit(RLIMIT_FSIZE, &unlimited);
}

TEST_F(DispatchTest, AnEmptyPreviewGetsTheNoThumbnailPictureAndIsReported) {
  test::WriteBytes(drawings / "full.cmx", test::CmxDrawing(8, 8));
  struct sigaction lift {};
  lift.sa_handler = LiftFileSizeLimit;
  struct sigaction saved {};
  ASSERT_EQ(::sigaction(SIGXFSZ, &lift, &saved), 0);
  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
  const rlimit before = limit;
  limit.rlim_cur = 0;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);

  std::string extension;
  const std::string message = ExtractPreview(drawings / "full.cmx", extension).reason;
  ::setrlimit(RLIMIT_FSIZE, &before);
  ::sigaction(SIGXFSZ, &saved, nullptr);

  EXPECT_EQ(message, "full.cmx: the preview file came out empty (is the disk full?)");
  EXPECT_EQ(extension, ".bmp");
  const test::PilImage shown = test::ReadWithPil(work / "full.cmx.bmp");
  EXPECT_EQ(shown.width, 100);
  EXPECT_EQ(shown.height, 50);
}

}  // namespace
}  // namespace glemu

namespace glemu {
namespace {

// A CMX drawing without a thumbnail is drawn as N.png, its longer side 256 pixels; one that
// libcdr cannot read, and a CorelDRAW file that is no drawing, keep the no-thumbnail picture as
// N.bmp without a report, and so do names with a set flag on later refreshes.
TEST_F(DispatchTest, CorelDrawingsWithoutAPreviewAreDrawn) {
  test::WriteBytes(
      drawings / "red.cmx",
      test::CmxPicture(4, 2, {{test::CmxShape::Kind::kRectangle, 0, 0, 4, 2, 200, 0, 0}}));
  std::string no_thumbnail = test::CmxDrawing(4, 4);
  test::PutLe32(no_thumbnail, 112, 0xFFFFFFFF);
  test::WriteBytes(drawings / "unreadable.cmx", no_thumbnail);
  test::WriteBytes(drawings / "garbage.cdr", "not a drawing");

  std::string extension;
  const ExtractOutcome drawn = ExtractPreview(drawings / "red.cmx", extension);
  EXPECT_EQ(drawn.status, ExtractOutcome::Status::kPreview);
  EXPECT_EQ(extension, ".png");
  EXPECT_EQ(drawn.width, 256);
  EXPECT_EQ(drawn.height, 128);
  const test::PilImage image = test::ReadWithPil(work / "red.cmx.png");
  ASSERT_TRUE(image.error.empty()) << image.error;
  EXPECT_EQ(image.width, 256);
  EXPECT_EQ(image.height, 128);
  const auto middle = image.At(128, 64);
  EXPECT_GT(middle[0], 150);
  EXPECT_LT(middle[1], 60);

  for (const char* name : {"unreadable.cmx", "garbage.cdr"}) {
    SCOPED_TRACE(name);
    const ExtractOutcome none = ExtractPreview(drawings / name, extension);
    EXPECT_EQ(none.status, ExtractOutcome::Status::kNoPreview);
    EXPECT_EQ(extension, ".bmp");
    EXPECT_EQ(test::ReadWithPil(work / (std::string(name) + ".bmp")).width, 100);
    EXPECT_FALSE(test::Exists(work / (std::string(name) + ".png")));
  }
}

// An Illustrator file with no stored thumbnail is drawn from its operators as N.png; one with a
// thumbnail keeps it, and one the reader draws nothing of, or a PDF-based one, keeps the
// no-thumbnail picture as N.BMP without a report.
TEST_F(DispatchTest, IllustratorFilesWithoutAThumbnailAreDrawn) {
  const std::string square = test::AiRectangle(0, 0, 100, 50) + "f";
  const test::AiScriptOptions wide{.ury = 50};
  test::WriteBytes(drawings / "plain.ai", test::AiScript({"1 0 0 Xa", square}, wide));
  test::WriteBytes(drawings / "eps.ai", test::DosEps(test::AiScript({"1 0 0 Xa", square}, wide)));
  const std::vector<std::uint8_t> jpeg = test::PillowJpeg(drawings / "thumb.jpg", 24, 16);
  ASSERT_FALSE(jpeg.empty());
  test::WriteBytes(
      drawings / "thumbnail.ai",
      test::AiScript({test::XmpPacket(test::XmpThumbnails(test::Base64(jpeg, "&#xA;"), 24, 16)),
                      "1 0 0 Xa", square}));
  test::WriteBytes(drawings / "nothing.ai", test::AiScript({test::AiRectangle(0, 0, 9, 9) + "n"}));
  test::WriteBytes(drawings / "pdf.ai", test::PdfAiFile(test::XmpPacket("")));

  std::string extension;
  for (const char* name : {"plain.ai", "eps.ai"}) {
    SCOPED_TRACE(name);
    const ExtractOutcome drawn = ExtractPreview(drawings / name, extension);
    EXPECT_EQ(drawn.status, ExtractOutcome::Status::kPreview);
    EXPECT_EQ(extension, ".png");
    EXPECT_EQ(drawn.width, 256);
    EXPECT_EQ(drawn.height, 128);
    const test::PilImage image = test::ReadWithPil(work / (std::string(name) + ".png"));
    ASSERT_TRUE(image.error.empty()) << image.error;
    EXPECT_EQ(image.At(128, 64), (std::array<std::uint8_t, 3>{255, 0, 0}));
    EXPECT_FALSE(test::Exists(work / (std::string(name) + ".BMP")));
  }

  const ExtractOutcome kept = ExtractPreview(drawings / "thumbnail.ai", extension);
  EXPECT_EQ(kept.status, ExtractOutcome::Status::kPreview);
  EXPECT_EQ(extension, ".jpg");
  EXPECT_EQ(kept.width, 24);
  EXPECT_FALSE(test::Exists(work / "thumbnail.ai.png"));

  for (const char* name : {"nothing.ai", "pdf.ai"}) {
    SCOPED_TRACE(name);
    const ExtractOutcome none = ExtractPreview(drawings / name, extension);
    EXPECT_EQ(none.status, ExtractOutcome::Status::kNoPreview);
    EXPECT_EQ(extension, ".BMP");
    EXPECT_EQ(test::ReadWithPil(work / (std::string(name) + ".BMP")).width, 100);
    EXPECT_FALSE(test::Exists(work / (std::string(name) + ".png")));
  }

  // A drawing that is drawn no more leaves no earlier picture showing.
  test::WriteBytes(drawings / "plain.ai", test::AiScript({}));
  ExtractPreview(drawings / "plain.ai", extension);
  EXPECT_EQ(extension, ".BMP");
  EXPECT_FALSE(test::Exists(work / "plain.ai.png"));
}

}  // namespace
}  // namespace glemu
