#include "page/page_cells.h"

namespace glemu {
namespace {

constexpr std::string_view kCellEnd = "</td>";
constexpr std::string_view kImage = "<img ";
constexpr std::string_view kWidth = "<img width=\"";
constexpr std::string_view kHeight = "\" height=\"";
constexpr std::string_view kSlot = "<!---->";

// A page's cells without their images' sizes, one after the other (each begins with
// kCellStart and ends at its first kCellEnd, so the run splits back into the same cells), and
// the sizes.
struct Cells {
  std::string rest;
  std::vector<std::string_view> sizes;
};

std::size_t DigitsEnd(std::string_view page, std::size_t at) {
  while (at < page.size() && page[at] >= '0' && page[at] <= '9') {
    ++at;
  }
  return at;
}

// False when a cell is in another form than the page writer's. skeleton, when given, takes the
// page with a slot for each cell.
bool SplitCells(std::string_view page, Cells& out, std::string* skeleton) {
  std::size_t at = 0;
  for (;;) {
    const std::size_t start = page.find(kCellStart, at);
    if (skeleton != nullptr) {
      skeleton->append(page.substr(at, start == std::string_view::npos ? start : start - at));
    }
    if (start == std::string_view::npos) {
      return true;
    }
    const std::size_t end = page.find(kCellEnd, start);
    const std::size_t image = page.find(kImage, start);
    if (end == std::string_view::npos || image > end ||
        page.find(kImage, image + kImage.size()) < end) {
      return false;
    }
    at = end + kCellEnd.size();
    if (skeleton != nullptr) {
      skeleton->append(kSlot);
    }
    if (page.substr(image, kWidth.size()) != kWidth) {
      out.rest.append(page.substr(start, at - start));
      out.sizes.insert(out.sizes.end(), 2, std::string_view());
      continue;
    }
    const std::size_t width = image + kWidth.size();
    const std::size_t width_end = DigitsEnd(page, width);
    if (width_end == width || page.substr(width_end, kHeight.size()) != kHeight) {
      return false;
    }
    const std::size_t height = width_end + kHeight.size();
    const std::size_t height_end = DigitsEnd(page, height);
    if (height_end == height || height_end >= end || page.substr(height_end, 2) != "\" ") {
      return false;
    }
    // Without `width="W" height="H"`: as an image of no size is written.
    out.rest.append(page.substr(start, image + kImage.size() - start));
    out.rest.append(page.substr(height_end + 1, at - height_end - 1));
    out.sizes.push_back(page.substr(width, width_end - width));
    out.sizes.push_back(page.substr(height, height_end - height));
  }
}

}  // namespace

std::optional<CellChange> CellChangeBetween(std::string_view basis, std::string_view page) {
  Cells before;
  Cells after;
  CellChange change;
  std::string basis_skeleton;
  if (!SplitCells(basis, before, &basis_skeleton) || !SplitCells(page, after, &change.skeleton) ||
      after.sizes.empty() || after.sizes.size() != before.sizes.size() ||
      after.rest != before.rest) {
    return std::nullopt;
  }
  change.sizes = std::move(after.sizes);
  change.sizes_only = basis_skeleton == change.skeleton;
  return change;
}

}  // namespace glemu
