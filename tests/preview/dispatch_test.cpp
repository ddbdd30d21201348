#include "preview/dispatch.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/work_folder.h"
#include "preview/preview_state.h"
#include "preview/split_token.h"
#include "support/pil.h"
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
    SetWorkFolderPath(work.path());
    ClearExtractionFlags();
    ForgetPreviewSizes();
  }
  void TearDown() override { ClearExtractionFlags(); }
  test::TempDir work;
  test::TempDir drawings;
};

TEST_F(DispatchTest, ExtensionPicksTheExtractor) {
  struct Case {
    const char* name;
    const char* extension;  // what comes back when "keep" is passed; "keep" for none
  };
  const Case cases[] = {
      {"PLAN.Xar", ".gif"},     {"plan.XAR", ".gif"}, {"plan.xar", ".gif"},
      {"a.CMX", ".bmp"},        {"a.cmx", ".bmp"},    {"a.Ai", ".BMP"},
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

TEST_F(DispatchTest, FlagSetNamesWithoutWriting) {
  ExtractionDone = {true, true, true};
  for (const auto& [name, want] :
       {std::pair{"x.xar", ".gif"}, {"x.cmx", ".bmp"}, {"x.ai", ".BMP"}}) {
    test::WriteBytes(drawings / name, "");
    std::string extension;
    ExtractPreview(drawings / name, extension);
    EXPECT_EQ(extension, want) << name;
  }
  EXPECT_TRUE(std::filesystem::is_empty(work.path()));
}

TEST_F(DispatchTest, EntriesNamedFromExistingPreviewsKeepTheirOwnSize) {
  test::WriteBytes(drawings / "none.ai", "no thumbnail here\n");
  std::string extension;
  ExtractPreview(drawings / "none.ai", extension);  // the no-thumbnail picture, 100 x 50
  PreviewWidth = 7;
  PreviewHeight = 9;
  ExtractionDone.ai = true;
  ExtractPreview(drawings / "none.ai", extension);
  EXPECT_EQ(PreviewWidth, 100);
  EXPECT_EQ(PreviewHeight, 50);
  // Nothing recorded for a drawing added since: the size stays as it was.
  PreviewWidth = 7;
  ExtractPreview(drawings / "new.ai", extension);
  EXPECT_EQ(PreviewWidth, 7);
}

}  // namespace
}  // namespace glemu
