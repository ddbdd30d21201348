/*
 * Checks the wildcard matcher on its own, then ListFolder, which applies a pattern to a folder's
 * names and returns them sorted. Sorting compares names with ASCII letters upper-cased and settles
 * ties by the original bytes. The order is checked once against a handwritten list and once
 * against a plain sort of generated names.
 */
#include "platform/listing.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_dir.h"

namespace glemu {
namespace {

TEST(WildcardMatch, Patterns) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  };
  // The pattern must cover the whole name. In "xxaxxbxxb" the second star has to run past the
  // first "b" to reach the last one; with a final "c" no placement works.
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
  // The name holds no "b", so every placement of the stars fails. A matcher that retried all of
  // them would effectively hang here.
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
  // The link's target does not exist, yet the link is listed, like the folder, the FIFO and the
  // file without permissions.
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

// Against a plain sort of (upper-cased name, name) pairs: names that differ early and late,
// share a prefix of sixteen bytes and more, differ only in case, or hold bytes above 0x7F.
TEST(ListFolder, OrderIsThatOfUpperCasedPairs) {
  test::TempDir dir;
  // The fixed seed gives the same names on every run.
  std::mt19937 random(7);
  // '_' lies between 'Z' and 'a', so folding to lower case instead of upper would give another
  // order.
  const std::string alphabet = "aAbBzZ09._ -~\x7f\x80\xc3\xa9\xff";
  const std::string prefixes[] = {"", "d", "drawing0000", "Drawing_of_the_house_",
                                  "DRAWING_OF_THE_HOUSE_"};
  std::set<std::string> names;
  while (names.size() < 400) {
    std::string name = prefixes[random() % std::size(prefixes)];
    for (std::size_t n = 1 + random() % 12; n > 0; --n) {
      name += alphabet[random() % alphabet.size()];
    }
    // The alphabet contains '.', so "." and ".." can be drawn; they are skipped because they name
    // existing folders. Duplicates are dropped by the set, and the loop goes on to 400 distinct
    // names.
    if (name != "." && name != ".." && names.insert(name).second) {
      test::WriteBytes(dir / name, "x");
    }
  }
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const std::string& name : names) {
    std::string upper = name;
    for (char& c : upper) {
      // Folding by hand keeps the locale out and leaves bytes above 0x7F unchanged.
      c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    pairs.emplace_back(upper, name);
  }
  // Pairs compare the upper-cased name first, then the original, so "A" comes before "a". Strings
  // compare bytes as unsigned, which puts 0x80 and above after the ASCII characters.
  std::sort(pairs.begin(), pairs.end());
  std::vector<std::string> want;
  for (const auto& pair : pairs) {
    want.push_back(pair.second);
  }
  const auto listed = ListFolder(dir.path(), "*");
  ASSERT_TRUE(listed.has_value());
  std::vector<std::string> got;
  for (const std::string& name : *listed) {
    // The pattern "*" also matches the folder's own dot entries, which were not among the
    // generated names.
    if (name != "." && name != "..") {
      got.push_back(name);
    }
  }
  EXPECT_EQ(got, want);
}

TEST(ListFolder, MissingFolderCannotBeListed) {
  test::TempDir dir;
  // A folder that cannot be listed gives no value, while one without matches gives an empty list.
  EXPECT_FALSE(ListFolder(dir / "missing", "*").has_value());
  const auto empty = ListFolder(dir.path(), "*.xar");
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->empty());
}

}  // namespace
}  // namespace glemu
