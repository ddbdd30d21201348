#include "page/page_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace glemu {
namespace {

PageCell Cell(const std::string& name, int scale, std::uint16_t width = 40,
              std::uint16_t height = 30) {
  return {
      "/d/" + name, "/w/" + name + ".bmp", name, width, height, SizeAtScale(scale, width, height)};
}

// A page of one section of cells named by names, in rows of columns.
PageModel Page(const std::vector<std::string>& names, int columns, int scale) {
  PageModel page;
  PageSection& section = page.sections.emplace_back();
  section.title = "*.CMX";
  section.listed = !names.empty();
  section.columns = columns;
  for (const std::string& name : names) {
    section.cells.push_back(Cell(name, scale));
  }
  section.ended = true;
  page.ended = true;
  return page;
}

TEST(PageModel, ChangeBetweenTwoPages) {
  const std::vector<std::string> abc{"a.cmx", "b.cmx", "c.cmx"};
  PageModel other_caption = Page(abc, 2, 100);
  other_caption.sections[0].cells[1].caption = "B.cmx";
  PageModel other_title = Page(abc, 2, 100);
  other_title.sections[0].title = "*.XAR";
  struct Case {
    const char* what;
    PageModel before;
    PageModel after;
    PageChange change;
  };
  const Case cases[] = {
      {"scale", Page(abc, 2, 100), Page(abc, 2, 150), PageChange::kSizesOnly},
      {"nothing", Page(abc, 2, 150), Page(abc, 2, 150), PageChange::kSizesOnly},
      {"columns that break no row more", Page(abc, 4, 100), Page(abc, 5, 150),
       PageChange::kSizesOnly},
      {"columns", Page(abc, 2, 100), Page(abc, 1, 100), PageChange::kSameCells},
      {"another heading", Page(abc, 2, 100), other_title, PageChange::kSameCells},
      {"a caption", Page(abc, 2, 100), other_caption, PageChange::kOther},
      {"a cell more", Page(abc, 2, 100), Page({"a.cmx", "b.cmx", "c.cmx", "d.cmx"}, 2, 100),
       PageChange::kOther},
      {"a cell less", Page(abc, 2, 100), Page({"a.cmx", "b.cmx"}, 2, 100), PageChange::kOther},
      {"no cells", Page({}, 2, 100), Page({}, 2, 150), PageChange::kOther},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ChangeBetween(c.before, c.after), c.change);
  }
}

TEST(PageModel, PiecesOfThePageText) {
  const PageModel page = Page({"a.cmx", "b.cmx", "c.cmx"}, 2, 150);
  const std::string text = RenderPage(page);
  std::string cell;
  AppendCell(cell, page.sections[0].cells[1]);
  EXPECT_EQ(cell,
            "\t<td width=\"25%\" valign=\"bottom\" align=\"center\"><a href=\"/d/b.cmx\"><img "
            "width=\"60\" height=\"45\" border=\"0\" src=\"/w/b.cmx.bmp\"><br><font size=\"2\" "
            "face=\"Tahoma\">b.cmx</font></a></td>\r\n");
  // Cut after the second cell: before the row break that follows it.
  const std::string first = RenderFirstCells(page, 2);
  EXPECT_EQ(text.compare(0, first.size(), first), 0);
  EXPECT_TRUE(first.ends_with(cell)) << first;
  // The skeleton is the text with a slot in each cell's place.
  std::string skeleton = RenderSkeleton(page);
  for (const PageCell& c : page.sections[0].cells) {
    std::string one;
    AppendCell(one, c);
    const std::size_t slot = skeleton.find("<!---->");
    ASSERT_NE(slot, std::string::npos);
    skeleton.replace(slot - 1, 7 + 3, one);  // its tab and line end too
  }
  EXPECT_EQ(skeleton, text);
}

TEST(PageModel, RowsInViewFollowTheImagesHeights) {
  // Rows of 2 cells, 30 + 20 pixels high at scale 100.
  struct Case {
    int view_height;
    std::size_t cells;  // of the page
    std::optional<std::size_t> first;
  };
  const Case cases[] = {
      {100, 12, 6},    // two rows in view and one more
      {101, 12, 8},    // a row partly in view counts
      {0, 12, 4},      // a view of no height still gets two rows
      {1000, 12, 12},  // the page ends first
      {200'000, 9000, RowsInView::kMostCells},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.view_height);
    std::vector<std::string> names;
    for (std::size_t i = 0; i < c.cells; ++i) {
      names.push_back(std::to_string(i) + ".cmx");
    }
    RowsInView rows(c.view_height);
    EXPECT_EQ(rows.FirstCells(Page(names, 2, 100)), c.first);
  }

  // As the page grows, the count comes once the row after the view is whole.
  PageModel page = Page({"0.cmx", "1.cmx", "2.cmx"}, 2, 200);
  page.sections[0].ended = false;
  page.ended = false;
  RowsInView rows(70);  // 60 + 20 pixels a row: the first row covers it
  EXPECT_EQ(rows.FirstCells(page), std::nullopt);
  page.sections[0].cells.push_back(Cell("3.cmx", 200));
  EXPECT_EQ(rows.FirstCells(page), 4U);
  // A picture taller than any preview counts as none: the row is 20 pixels high.
  PageModel tall = Page({"0.cmx", "1.cmx", "2.cmx", "3.cmx", "4.cmx", "5.cmx"}, 2, 100);
  tall.sections[0].cells[0].picture_height = 4000;
  tall.sections[0].cells[1].picture_height = 4000;
  EXPECT_EQ(RowsInView(50).FirstCells(tall), 6U);
}

}  // namespace
}  // namespace glemu
