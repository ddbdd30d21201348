#include "platform/listing.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace glemu {
namespace {

TEST(WildcardMatch, Patterns) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  };
  const Case cases[] = {
      {"*.xar", "plan.xar", true},
      {"*.xar", "PLAN.XAR", true},
      {"*.xar", "plan.Xar", true},
      {"*.xar", "plan.xar.bak", false},
      {"*.xar", "plan.xarold", false},
      {"*.xar", ".xar", true},
      {"*.xar", "xar", false},
      {"*.ai", "a.b.ai", true},
      {"*.ai", "über.AI", true},
      {"?.ai", "a.ai", true},
      {"?.ai", "ab.ai", false},
      {"*", "", true},
      {"*", ".", true},
      {"*a*b", "xxaxxbxxb", true},
      {"*a*b", "xxaxxbxxc", false},
      {"a", "A", true},
      {"\xc3\xbc*", "\xc3\x9c", false},  // only ASCII letters fold
      {"*.cmx", "a&b <c> \"d\" #1 50%.cmx", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " / " << c.name;
  }
}

TEST(WildcardMatch, ManyStarsStayLinear) {
  const std::string name(5000, 'a');
  EXPECT_FALSE(WildcardMatch("*a*a*a*a*a*a*a*a*a*a*b", name));
}

TEST(ListFolder, EveryKindSortedByUpperCasedName) {
  test::TempDir dir;
  for (const char* name : {"b.xar", "A.xar", "a.XAR", "_x.xar", ".hidden.xar", "c.cmx"}) {
    test::WriteBytes(dir / name, "x");
  }
  std::filesystem::create_directory(dir / "sub.xar");
  ASSERT_EQ(::mkfifo((dir / "pipe.xar").c_str(), 0600), 0);
  std::filesystem::create_symlink(dir / "nowhere", dir / "link.xar");
  test::WriteBytes(dir / "locked.xar", "x");
  ::chmod((dir / "locked.xar").c_str(), 0);

  const auto names = ListFolder(dir.path(), "*.xar");
  ASSERT_TRUE(names.has_value());
  // '.' (0x2E) < 'A' < ... < '_' (0x5F); "A.xar" and "a.XAR" fold equal, ties by the bytes.
  const std::vector<std::string> want = {".hidden.xar", "A.xar",    "a.XAR",   "b.xar", "link.xar",
                                         "locked.xar",  "pipe.xar", "sub.xar", "_x.xar"};
  EXPECT_EQ(*names, want);
}

TEST(ListFolder, MissingFolderCannotBeListed) {
  test::TempDir dir;
  EXPECT_FALSE(ListFolder(dir / "missing", "*").has_value());
  const auto empty = ListFolder(dir.path(), "*.xar");
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->empty());
}

}  // namespace
}  // namespace glemu
