// The cells of a page against those of the page before it: only a change of the images' sizes
// and of the rows lets the cells shown be moved into the new page.
#include "page/page_cells.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "page/fixed_window.h"
#include "page/process_state.h"
#include "page/refresh.h"
#include "support/cmx_drawing.h"
#include "support/temp_dir.h"

namespace glemu {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

// Puts a comma after each size, so that empty ones still show: two cells without sizes give
// ",,,,".
std::string Sizes(const CellChange& change) {
  std::string out;
  for (const std::string_view size : change.sizes) {
    out.append(size).push_back(',');
  }
  return out;
}

TEST(CellChangeBetween, OnlyTheSameCellsWithOtherSizesOrRows) {
  const std::string cell =
      R"(<td width="25%" valign="bottom" align="center"><a href="d1.cmx"><img width="20" )"
      R"(height="30" border="0" src="d1.gif"><br><font size="2" face="Tahoma">d1</font></a></td>)";
  // The second cell differs from the first in its link, image source and caption, so each can be
  // changed alone in the cases below.
  std::string second = cell;
  second.replace(second.find("d1.cmx"), 2, "d2");
  second.replace(second.find("d1.gif"), 2, "d2");
  second.replace(second.find(">d1<"), 3, ">d2");
  const std::string two = "<tr>\t" + cell + "\r\n\t" + second + "\r\n</tr></table>";
  // Replaces every occurrence. The search goes on behind the inserted text, so it ends even if the
  // new text contains the old one; from must not be empty.
  const auto with = [](std::string text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
      text.replace(at, from.size(), to);
    }
    return text;
  };
  // As the page writer leaves an image of no size: two spaces.
  const std::string unsized = with(two, R"(width="20" height="30")", "");
  struct Case {
    const char* what;
    std::string basis;
    std::string page;
    // Width and height for each cell in page order, taken from the new page and not from the
    // basis.
    const char* sizes;  // nullptr: no change
    bool sizes_only = false;
  };
  // In the first case both widths go from 20 to 7 and the heights stay, giving "7,30,7,30,". In
  // "other rows" the sizes are equal but the second cell moves to a row of its own, so sizes_only
  // is false. The cases with nullptr alter something else or break a cell's form, and no cell may
  // then be reused.
  const Case cases[] = {
      {"sizes", two, with(two, "\"20\"", "\"7\""), "7,30,7,30,", true},
      {"same page", two, two, "20,30,20,30,", true},
      {"other rows", two, with(two, "\r\n\t<td", "\r\n</tr>\n\r<tr>\t<td"), "20,30,20,30,"},
      {"to no size", two, unsized, ",,,,", true},
      {"from no size", unsized, two, "20,30,20,30,", true},
      {"a caption", two, with(two, ">d2<", ">d3<"), nullptr},
      {"a source", two, with(two, "d2.gif", "d3.gif"), nullptr},
      {"a link", two, with(two, "d2.cmx", "e2.cmx"), nullptr},
      {"one cell more", two, cell + two, nullptr},
      {"one cell less", two, "<tr>\t" + cell + "\r\n</tr></table>", nullptr},
      {"a cell unended", two, with(two, "</td>\r\n</tr>", ""), nullptr},
      {"a cell of two images", two, with(two, "<br>", "<img src=\"x\">"), nullptr},
      {"a size without digits", two, with(two, "width=\"20\"", "width=\"\""), nullptr},
      {"a width alone", two, with(two, "width=\"20\" height=\"30\"", "width=\"20\""), nullptr},
      {"no cell", "<p>", "<p>", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<CellChange> change = CellChangeBetween(c.basis, c.page);
    if (c.sizes == nullptr) {
      EXPECT_FALSE(change.has_value());
      continue;
    }
    ASSERT_TRUE(change.has_value());
    EXPECT_EQ(Sizes(*change), c.sizes);
    EXPECT_EQ(change->sizes_only, c.sizes_only);
    // The page's text with a slot for each cell, and nothing else changed.
    std::string expected = c.page;
    // Each stretch from "<td" through "</td>", whose length is the 5, becomes one empty comment.
    // The slot contains no "<td", so the search can go on from the same place.
    for (std::size_t at = expected.find("<td"); at != std::string::npos;
         at = expected.find("<td", at)) {
      expected.replace(at, expected.find("</td>", at) + 5 - at, "<!---->");
    }
    EXPECT_EQ(change->skeleton, expected);
  }
}

// Pages the page writer writes: a scale or column step, to or from no size, keeps the cells; a
// drawing added does not.
TEST(CellChangeBetween, PagesOfTheWriter) {
  TempDir temp;
  TempDir drawings;
  // getenv's pointer may go stale once the variable is set again, so the value is copied first.
  const char* saved = std::getenv("temp");
  const std::string saved_temp = saved != nullptr ? saved : "";
  ::setenv("temp", temp.path().c_str(), 1);
  // State kept from an earlier test in this process must not reach the pages written here.
  ResetProcessState();
  // The names hold an ampersand, angle brackets, quotes and a non-ASCII letter, so the comparison
  // also meets what the writer makes of such characters.
  for (const char* name : {"a.cmx", "b & <c>.cmx", "d\"e'.cmx", "\xc3\xbc.cmx", "f.cmx"}) {
    // The first byte of the name varies the width: 'a' is 97, 97 % 7 is 6, so a.cmx is 46 wide.
    WriteBytes(drawings / name, test::CmxDrawing(40 + static_cast<int>(name[0]) % 7, 30));
  }
  FixedWindow window;
  window.folder = drawings.path();
  window.xar = false;
  window.columns = 4;
  window.scale = 130;
  const std::string page = temp / "_Glemu/index.htm";
  ShellTreeView1Change(window);
  // The next step writes the same file again, so each page is read before the window changes.
  const std::string at130 = ReadBytes(page);
  // With five drawings, going from four columns to two changes the rows from 4 + 1 to 2 + 2 + 1
  // cells.
  window.columns = 2;
  window.scale = 150;
  SpinEdit1Change(window);
  const std::string at150 = ReadBytes(page);
  window.scale = 100;
  SpinEdit1Change(window);
  const std::string at100 = ReadBytes(page);
  window.scale = 60;
  SpinEdit1Change(window);
  const std::string at60 = ReadBytes(page);
  WriteBytes(drawings / "g.cmx", test::CmxDrawing(9, 9));
  ShellTreeView1Change(window);
  const std::string added = ReadBytes(page);

  const std::optional<CellChange> step = CellChangeBetween(at130, at150);
  ASSERT_TRUE(step.has_value());
  // Five drawings with a width and a height each.
  EXPECT_EQ(step->sizes.size(), 10U);
  // a.cmx's preview, 46 x 30, at 150 %.
  EXPECT_EQ(step->sizes[0], "69");
  // 30 at 150 % is 45, as 46 gives 69 for the width.
  EXPECT_EQ(step->sizes[1], "45");
  // The columns changed along with the scale, so the rows differ as well.
  EXPECT_FALSE(step->sizes_only);
  const std::optional<CellChange> to_none = CellChangeBetween(at150, at100);
  ASSERT_TRUE(to_none.has_value());
  // At scale 100 the page gives the images no sizes: ten empty entries, ten commas.
  EXPECT_EQ(Sizes(*to_none), ",,,,,,,,,,");
  EXPECT_TRUE(to_none->sizes_only);
  const std::optional<CellChange> from_none = CellChangeBetween(at100, at60);
  ASSERT_TRUE(from_none.has_value());
  EXPECT_TRUE(from_none->sizes_only);
  // g.cmx adds a sixth cell, so the cells no longer match one to one.
  EXPECT_FALSE(CellChangeBetween(at60, added).has_value());
  EXPECT_TRUE(CellChangeBetween(at60, at60).has_value());

  // What was remembered for this temporary folder is dropped before temp gets its old value back.
  ResetProcessState();
  // A temp that was unset and one that was empty are treated alike: both end up unset.
  if (saved_temp.empty()) {
    ::unsetenv("temp");
  } else {
    ::setenv("temp", saved_temp.c_str(), 1);
  }
}

}  // namespace
}  // namespace glemu
