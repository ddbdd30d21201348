#pragma once
// The index page as data: its sections and their cells, as the page writer fills them in from
// the extraction outcomes. The page's HTML is rendered from this (the page file is these
// pieces, written as they come), and the window compares two pages here rather than in their
// text.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace glemu {

// An image's size attribute, in pixels.
struct ShownSize {
  std::int32_t width = 0;
  std::int32_t height = 0;
  friend bool operator==(const ShownSize&, const ShownSize&) = default;
};

// One drawing's cell: its link, its image and its caption.
struct PageCell {
  std::string link;     // the drawing's path
  std::string image;    // its preview file's path
  std::string caption;  // the drawing's name
  // The preview's own size, as the extraction said; what the browser shows without a size.
  std::uint16_t picture_width = 0;
  std::uint16_t picture_height = 0;
  std::optional<ShownSize> size;  // none at scale 100: the picture's own size
  // The height the image takes in the page, for counting rows. A picture taller than any
  // preview is made (what a negative header height leaves) counts as none: too many rows are
  // then sent first rather than too few.
  int ShownHeight() const;
};

// The size attribute of a picture at scale percent; none at 100.
std::optional<ShownSize> SizeAtScale(int scale, std::uint16_t width, std::uint16_t height);

// One type's section: a heading, then a grid of cells, or a line saying it has none.
struct PageSection {
  std::string title;    // the upper-cased mask, as the heading names it: "*.XAR"
  bool listed = false;  // false: the folder gave no drawing of the type
  int columns = 0;      // a row ends after every so many cells; 0: one row
  std::vector<PageCell> cells;
  bool ended = false;  // the grid's end is written
  // Whether a row ends after the count-th cell (1-based).
  bool RowEndsAfter(std::size_t count) const {
    return columns > 0 && count % static_cast<std::size_t>(columns) == 0;
  }
};

struct PageModel {
  std::vector<PageSection> sections;
  bool ended = false;  // the page's end is written
  std::size_t CellCount() const;
};

// The pieces of the page's text, in the order the page writer writes them.
void AppendHead(std::string& out);
void AppendSectionStart(std::string& out, const PageSection& section);  // through the grid's start
void AppendNothingFound(std::string& out, const PageSection& section);
void AppendCell(std::string& out, const PageCell& cell);  // its line, with the line end
void AppendRowBreak(std::string& out);
void AppendSectionEnd(std::string& out);
void AppendEnd(std::string& out);

// The page's text, byte for byte the page file.
std::string RenderPage(const PageModel& page);
// The text up to the end of the line of the count-th cell (the page so far when it has no
// more).
std::string RenderFirstCells(const PageModel& page, std::size_t count);
// The text with an empty comment ("<!---->") in the place of each cell.
std::string RenderSkeleton(const PageModel& page);

// How a page differs from the one before it, for a step that extracts nothing.
enum class PageChange : std::uint8_t {
  kSizesOnly,  // the same cells in the same rows; only the images' sizes differ
  kSameCells,  // the same cells, in order, but for their sizes; the rows differ
  kOther,      // anything more, or no cell at all
};
PageChange ChangeBetween(const PageModel& before, const PageModel& after);

// The rows of a page that a view of a given height shows, as the page grows. A row is at
// least as high as its tallest image and kRowExtra pixels more.
class RowsInView {
 public:
  // Below its image a row has at least a caption line, the cell's padding and its spacing.
  static constexpr int kRowExtra = 20;
  // A page of tiny pictures is cut here all the same: the rows are a guess from below.
  static constexpr std::size_t kMostCells = 3000;

  explicit RowsInView(int view_height) : view_height_(view_height) {}
  // The cells of the rows in view and of one row more; none until page holds them, or ends
  // first (then all its cells). Called with the same page as it grows, it resumes where it
  // left off.
  std::optional<std::size_t> FirstCells(const PageModel& page);

 private:
  void EndRow();

  int view_height_;
  std::size_t most_cells_ = 0;  // from the first section's columns
  std::size_t section_ = 0;
  std::size_t next_ = 0;  // in section_
  std::size_t cells_ = 0;
  int row_height_ = 0;
  int covered_ = 0;
  bool view_covered_ = false;
  std::optional<std::size_t> found_;
};

}  // namespace glemu
