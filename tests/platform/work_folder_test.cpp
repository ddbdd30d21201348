#include "platform/work_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>

#include "platform/files.h"
#include "platform/listing.h"
#include "support/temp_dir.h"

namespace glemu {
namespace {

std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

class WorkFolderTest : public ::testing::Test {
 protected:
  void TearDown() override { SetWorkFolderPath(""); }
  test::TempDir shared;
  test::TempDir elsewhere;
};

// Once the folder is open and checked, a folder swapped in at its path (another user's link in
// a shared parent) is never reached: every operation on a name in the work folder goes to the
// folder that was checked.
TEST_F(WorkFolderTest, OperationsStayInTheFolderThatWasChecked) {
  const std::string work = shared / "_Glemu";
  std::string reason;
  ASSERT_TRUE(OpenWorkFolder(work, true, reason)) << reason;
  test::WriteBytes(work + "/old", "x");
  ASSERT_EQ(std::rename(work.c_str(), (shared / "moved").c_str()), 0);
  std::filesystem::create_directory_symlink(elsewhere.path(), work);
  test::WriteBytes(elsewhere / "old", "theirs");

  EXPECT_TRUE(WriteWholeFile(work + "/a", Bytes("preview")));
  {
    WriteFile page(work + "/index.htm");
    page.Write(std::string_view("page"));
    EXPECT_TRUE(page.Close());
  }
  EXPECT_TRUE(LinkFile(work + "/a", work + "/b"));
  EXPECT_TRUE(DeleteFile(work + "/old"));
  EXPECT_EQ(RegularFileSize(work + "/a"), 7U);
  const ReadFile read(work + "/a");
  EXPECT_EQ(read.Size(), 7U);
  EXPECT_EQ(ListFolder(work, "*"), (std::vector<std::string>{".", "..", "a", "b", "index.htm"}));

  EXPECT_EQ(ListFolder(elsewhere.path(), "*"), (std::vector<std::string>{".", "..", "old"}));
  EXPECT_EQ(test::ReadBytes(elsewhere / "old"), "theirs");
  EXPECT_EQ(test::ReadBytes(shared / "moved/b"), "preview");

  // Removing the folder by its path removes nothing when the path names another folder now.
  RemoveWorkFolder();
  EXPECT_TRUE(test::Exists(elsewhere.path()));
  EXPECT_EQ(WorkFolderDescriptor(), -1);
}

TEST_F(WorkFolderTest, WithoutACheckedFolderNothingIsWrittenThere) {
  const std::string work = shared / "_Glemu";
  std::filesystem::create_directory_symlink(elsewhere.path(), work);
  std::string reason;
  EXPECT_FALSE(OpenWorkFolder(work, true, reason));
  EXPECT_EQ(reason, "is a symbolic link");
  EXPECT_EQ(WorkFolderPath(), work);

  EXPECT_FALSE(WriteWholeFile(work + "/a", Bytes("x")));
  WriteFile page(work + "/index.htm");
  EXPECT_FALSE(page.IsOpen());
  EXPECT_FALSE(page.Close());
  EXPECT_NE(page.Error(), 0);
  EXPECT_FALSE(ListFolder(work, "*").has_value());
  EXPECT_FALSE(IsRegularFile(work + "/a"));
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path()));

  // Paths outside the work folder, and deeper ones, are plain paths.
  EXPECT_EQ(NameInWorkFolder(work + "/a"), "a");
  EXPECT_EQ(NameInWorkFolder(work + "/a/b"), "");
  EXPECT_EQ(NameInWorkFolder(work + "x/a"), "");
  EXPECT_EQ(NameInWorkFolder(work), "");
  EXPECT_TRUE(WriteWholeFile(shared / "plain", Bytes("x")));
}

TEST_F(WorkFolderTest, FailedWritesKeepTheirReason) {
  std::string reason;
  ASSERT_TRUE(OpenWorkFolder(shared.path(), false, reason)) << reason;
  std::filesystem::create_directory(shared / "index.htm");
  WriteFile page(shared / "index.htm");
  EXPECT_FALSE(page.Close());
  EXPECT_EQ(page.Error(), EISDIR);

  WriteFile full("/dev/full");
  ASSERT_TRUE(full.IsOpen());
  full.Write(std::string_view("x"));
  EXPECT_FALSE(full.Close());
  EXPECT_EQ(full.Error(), ENOSPC);
}

}  // namespace
}  // namespace glemu
