/*
 * Checks ASCII upper-casing and the parent of a path, where a path without a slash gives "." and a
 * file in the root gives "/".
 */
#include "platform/path.h"

#include <gtest/gtest.h>

namespace glemu {
namespace {

TEST(Path, UpperAsciiTouchesOnlyLowerCaseLetters) {
  // The characters ` and { stand right before a and right after z, so a range one too wide would
  // change them.
  EXPECT_EQ(UpperAscii(std::string_view("aZz.xar_\xE9\xC3\xA9{`")), "AZZ.XAR_\xE9\xC3\xA9{`");
  EXPECT_EQ(UpperAscii('a'), 'A');
  EXPECT_EQ(UpperAscii('{'), '{');
  EXPECT_EQ(UpperAscii('`'), '`');
  EXPECT_EQ(UpperAscii('\xE9'), '\xE9');
}

TEST(Path, ParentFolderIsEverythingBeforeTheLastSlash) {
  const struct {
    const char* path;
    const char* parent;
  } cases[] = {
      {"/home/me/glemu.ini", "/home/me"},
      {"/home/me/", "/home/me"},
      {"/glemu.ini", "/"},
      {"/", "/"},
      {"glemu.ini", "."},
      {"", "."},
      {"a/b", "a"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParentFolder(c.path), c.parent) << c.path;
  }
}

}  // namespace
}  // namespace glemu
