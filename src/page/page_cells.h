#pragma once
// The grid cells of a page as the page writer writes them: a step that changes only the images'
// sizes, the scale's, or the rows, the columns', gives a page whose cells are the last page's
// but for those sizes. Such a page can be shown by moving the cells already in the browser into
// its text without them.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace glemu {

// A grid cell begins with this and ends at the first "</td>" after it; it holds one image.
inline constexpr std::string_view kCellStart = R"(<td width="25%" valign="bottom" align="center">)";

struct CellChange {
  std::string skeleton;  // the page with an empty comment ("<!---->") in the place of each cell
  // The width and height of each cell's image, in order, as views into the page; both empty
  // for an image of no size.
  std::vector<std::string_view> sizes;
  // Whether basis has the same skeleton: only the images' sizes differ, and each row of the
  // grid holds the cells it held.
  bool sizes_only = false;
};

// The change from basis to page when page has basis's cells, in order, each the same text but
// for its image's width and height, which either may lack. None when they differ in more, when
// page has no cell, or when a cell is not in the page writer's form.
std::optional<CellChange> CellChangeBetween(std::string_view basis, std::string_view page);

}  // namespace glemu
