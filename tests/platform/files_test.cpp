/*
 * Checks file reading, writing, deletion, temp-folder choice and private-folder creation against
 * the real file system. Most tests build their files and links in a TempDir, call one function,
 * then look at the result on disk. Two rules recur: a read clears whatever part of the buffer it
 * cannot fill, and a link is refused for writing and removed without touching its target. The
 * environment tests change variables of the whole process, so their fixture saves and restores
 * them.
 */
#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "platform/env.h"
#include "platform/work_folder.h"
#include "support/temp_dir.h"

namespace glemu {
namespace {

TEST(ReadFile, ShortReadsAreZeroFilled) {
  test::TempDir dir;
  test::WriteBytes(dir / "f", "abc");
  const ReadFile file(dir / "f");
  ASSERT_TRUE(file.IsOpen());
  EXPECT_EQ(file.Size(), 3U);
  std::array<std::uint8_t, 5> buffer;
  // The 0xEE fill exposes bytes that ReadAt leaves alone. Reading 5 bytes at offset 1 of a 3-byte
  // file returns 2, and the last three must turn from 0xEE to 0.
  buffer.fill(0xEE);
  EXPECT_EQ(file.ReadAt(1, buffer), 2U);
  EXPECT_EQ(buffer, (std::array<std::uint8_t, 5>{'b', 'c', 0, 0, 0}));
  buffer.fill(0xEE);
  // An offset far past the end counts as zero bytes read, and the whole buffer is still cleared.
  EXPECT_EQ(file.ReadAt(1ULL << 62, buffer), 0U);
  EXPECT_EQ(buffer, (std::array<std::uint8_t, 5>{}));
}

TEST(ReadFile, OnlyRegularFilesOpen) {
  test::TempDir dir;
  test::WriteBytes(dir / "target", "x");
  std::filesystem::create_symlink(dir / "target", dir / "link");
  std::filesystem::create_directory(dir / "folder");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  // Reading follows a link to a regular file, unlike WriteFile below.
  EXPECT_TRUE(ReadFile(dir / "link").IsOpen());
  // A FIFO without a writer would block an ordinary open; it must read as unopenable at once.
  for (const char* name : {"folder", "fifo", "missing"}) {
    const ReadFile file(dir / name);
    EXPECT_FALSE(file.IsOpen()) << name;
    // Nonzero start values show that ReadAt clears the buffer even when the file never opened.
    std::array<std::uint8_t, 4> buffer{1, 2, 3, 4};
    EXPECT_EQ(file.ReadAt(0, buffer), 0U);
    EXPECT_EQ(buffer, (std::array<std::uint8_t, 4>{}));
  }
  EXPECT_FALSE(ReadFile("/dev/zero").IsOpen());
}

TEST(WriteFile, PrivateAndNeverThroughALink) {
  test::TempDir dir;
  ASSERT_TRUE(WriteWholeFile(dir / "new", std::array<std::uint8_t, 2>{'o', 'k'}));
  struct stat st {};
  ASSERT_EQ(::stat((dir / "new").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600U);
  EXPECT_EQ(test::ReadBytes(dir / "new"), "ok");

  test::WriteBytes(dir / "victim", "keep");
  std::filesystem::create_symlink(dir / "victim", dir / "trap");
  WriteFile trap(dir / "trap");
  EXPECT_FALSE(trap.IsOpen());
  // Writing after a failed open must not reach the link's target; Close then returns false.
  trap.Write(std::string_view("changed"));
  EXPECT_FALSE(trap.Close());
  EXPECT_EQ(test::ReadBytes(dir / "victim"), "keep");

  // Large writes pass the buffer whole.
  WriteFile big(dir / "big");
  const std::string chunk(100000, 'z');
  // The single bytes around the chunk check order: a buffered "a" must reach the file before the
  // large write.
  big.Write(std::string_view("a"));
  big.Write(chunk);
  big.Write(std::string_view("b"));
  EXPECT_TRUE(big.Close());
  EXPECT_EQ(test::ReadBytes(dir / "big"), "a" + chunk + "b");
}

// Pieces filling the staging buffer several times, empty ones and one larger than it among
// them, after buffered text.
TEST(WriteFile, PiecesInOrder) {
  test::TempDir dir;
  std::vector<std::string> texts;
  for (int i = 0; i < 3000; ++i) {
    // Index 1500 gives 300000 bytes and 2000 gives 262144; other multiples of 7 give empty pieces,
    // and the rest give 1 to 500 bytes, so 7 gives 0 and 8 gives 9.
    const int size = i == 1500 ? 300000 : i == 2000 ? 262144 : i % 7 == 0 ? 0 : 1 + i % 500;
    // The letter changes with the index, so a lost or swapped piece changes the file's content.
    texts.emplace_back(static_cast<std::size_t>(size), static_cast<char>('a' + i % 26));
  }
  std::vector<std::span<const std::uint8_t>> pieces;
  std::string expected = "head";
  for (const std::string& text : texts) {
    // The spans point into the strings of texts, which must stay unchanged until the last use of
    // pieces.
    pieces.emplace_back(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    expected += text;
  }
  WriteFile file(dir / "gathered");
  file.Write(std::string_view("head"));
  file.WritePieces(pieces);
  EXPECT_TRUE(file.Close());
  EXPECT_EQ(test::ReadBytes(dir / "gathered"), expected);

  ASSERT_TRUE(WriteWholeFilePieces(dir / "whole", pieces));
  // Only the first file began with "head", so its four bytes are cut from the expected text.
  EXPECT_EQ(test::ReadBytes(dir / "whole"), expected.substr(4));

  test::WriteBytes(dir / "victim", "keep");
  std::filesystem::create_symlink(dir / "victim", dir / "trap");
  EXPECT_FALSE(WriteWholeFilePieces(dir / "trap", pieces));
  EXPECT_EQ(test::ReadBytes(dir / "victim"), "keep");
}

TEST(FileOperations, DeleteNeverFollowsALink) {
  test::TempDir dir;
  test::WriteBytes(dir / "target", "x");
  std::filesystem::create_symlink(dir / "target", dir / "link");
  EXPECT_TRUE(DeleteFile(dir / "link"));
  EXPECT_TRUE(test::Exists(dir / "target"));
  EXPECT_FALSE(DeleteFile(dir / "missing"));
  EXPECT_TRUE(CreateFolder(dir / "sub"));
  EXPECT_FALSE(CreateFolder(dir / "sub"));
  // A folder is not deleted as a file; RemoveFolder succeeding afterwards shows it was still
  // there.
  EXPECT_FALSE(DeleteFile(dir / "sub"));
  EXPECT_TRUE(RemoveFolder(dir / "sub"));
}

// Runs each test with every name in kNames unset. Without the restore in TearDown, values set here
// would leak into later tests of the same process.
class EnvTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : kNames) {
      if (const char* v = std::getenv(name)) {
        // The value is copied into a string before unsetenv, which may invalidate the pointer from
        // getenv.
        saved_.emplace_back(name, v);
      }
      ::unsetenv(name);
    }
  }
  void TearDown() override {
    // Everything is unset first, because saved_ holds only variables that existed before and a
    // test may have added others.
    for (const char* name : kNames) {
      ::unsetenv(name);
    }
    for (const auto& [name, value] : saved_) {
      ::setenv(name.c_str(), value.c_str(), 1);
    }
  }
  static constexpr const char* kNames[] = {"temp", "TEMP", "Temp", "TMPDIR", "XDG_RUNTIME_DIR"};
  std::vector<std::pair<std::string, std::string>> saved_;
};

// Variables are added from the weakest to the strongest and the earlier ones stay set, so each
// expectation proves that the new name outranks them.
TEST_F(EnvTest, TempChain) {
  EXPECT_EQ(TempFolder(), "/tmp");
  ::setenv("XDG_RUNTIME_DIR", "/run/user/1", 1);
  EXPECT_EQ(TempFolder(), "/run/user/1");
  ::setenv("TMPDIR", "/var/tmp", 1);
  EXPECT_EQ(TempFolder(), "/var/tmp");
  ::setenv("Temp", "/mixed", 1);
  EXPECT_EQ(TempFolder(), "/mixed");
  ::setenv("TEMP", "/upper", 1);
  EXPECT_EQ(TempFolder(), "/upper");
  ::setenv("temp", "", 1);  // empty values are passed over
  EXPECT_EQ(TempFolder(), "/upper");
  ::setenv("temp", "/lower/", 1);
  EXPECT_EQ(TempFolder(), "/lower/");
  // The slash that TempFolder keeps is not doubled when the folder name is joined on.
  EXPECT_EQ(DeriveWorkFolderPath(), "/lower/_Glemu");
  ::setenv("temp", "/", 1);
  EXPECT_EQ(DeriveWorkFolderPath(), "/_Glemu");
  // A relative temp folder is taken against the current directory: every image source of the
  // page must be absolute.
  for (const char* relative : {"tmp", "tmp/", "./tmp"}) {
    ::setenv("temp", relative, 1);
    const std::string derived = DeriveWorkFolderPath();
    EXPECT_TRUE(derived.starts_with(CurrentDirectory() + "/")) << relative << ": " << derived;
    EXPECT_TRUE(derived.ends_with("tmp/_Glemu")) << derived;
  }
}

TEST(PrivateFolder, RefusesWhatOthersControl) {
  test::TempDir dir;
  std::string reason;
  EXPECT_TRUE(EnsurePrivateFolder(dir / "w", reason)) << reason;
  struct stat st {};
  ASSERT_EQ(::stat((dir / "w").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700U);
  EXPECT_TRUE(EnsurePrivateFolder(dir / "w", reason));  // present already

  ::mkdir((dir / "open").c_str(), 0700);
  ::chmod((dir / "open").c_str(), 0777);
  // chmod sets 0777 exactly, whereas a mode given to mkdir is reduced by the umask. Creating the
  // folder ourselves is not enough: others can write to it, so it is refused.
  EXPECT_FALSE(EnsurePrivateFolder(dir / "open", reason));
  EXPECT_NE(reason.find("writable"), std::string::npos);

  std::filesystem::create_symlink(dir / "w", dir / "link");
  // The target "w" passed above, so the refusal comes from the link itself.
  EXPECT_FALSE(EnsurePrivateFolder(dir / "link", reason));
  test::WriteBytes(dir / "file", "x");
  EXPECT_FALSE(EnsurePrivateFolder(dir / "file", reason));
  // Parent folders are not created, which the last check confirms.
  EXPECT_FALSE(EnsurePrivateFolder(dir / "missing/deeper", reason));
  EXPECT_FALSE(IsPrivateFolder(dir / "missing", reason));
  EXPECT_FALSE(test::Exists(dir / "missing"));
}

}  // namespace
}  // namespace glemu
