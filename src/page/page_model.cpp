/*
 * Turns a page held as sections and cells into HTML, tells how far one page differs from another,
 * and works out how many leading cells fill a view. The full text, the text cut after some cells
 * and the skeleton come from one walk over the sections, which joins the same Append pieces the
 * page writer sends to its file; a change to a piece or its order must therefore suit both. Pages
 * still being written are accepted: the ended flags stop the walk where the data stops. The row
 * count keeps its position between calls, so one counter belongs to one growing page.
 */
#include "page/page_model.h"

#include <algorithm>
#include <cstdint>

#include "page/safe_form.h"

namespace glemu {
namespace {

constexpr std::string_view kHead =
    "<html><head>\n\r"
    "<META HTTP-EQUIV=\"expires\" CONTENT=\"0\">\n\r"
    "<META HTTP-EQUIV=\"pragma\" CONTENT=\"NO-CACHE\">\n\r"
    "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\n\r"
    // Previews of up to 512 pixels, and hostile ones of 65,535 x 1, fit their cells: columns
    // as the first row sets them (so the rows shown first have the widths of the whole page),
    // a picture no wider than its cell in its own proportions, captions wrapped even inside a
    // name without blanks. A page whose previews fit looks as it did without it.
    "<style>table{table-layout:fixed}img{max-width:100%;height:auto}"
    "font{overflow-wrap:anywhere}</style>\n\r"
    "</head><body bgcolor=\"#D0D0D0\">\n\r";
constexpr std::string_view kGridStart =
    "<table border=\"0\" width=\"100%\" cellspacing=\"5\" cellpadding=\"5\"><tr>\n\r";
// The same text as kCellStart in page_cells.h, which finds cells in finished pages by it; the two
// must change together, as must kSlot and its twin.
constexpr std::string_view kCellStart = R"(<td width="25%" valign="bottom" align="center">)";
constexpr std::string_view kRowBreak = "</tr>\n\r<tr>";
constexpr std::string_view kGridEnd = "</tr></table>\n\r";
constexpr std::string_view kEnd = "</body></html>";
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kSlot = "<!---->";
// A preview is never made larger than this on either side.
constexpr int kMaxPreviewSide = 2048;

// The page's pieces in order, up to the line of its limit-th cell (SIZE_MAX: all); a slot in
// the place of each cell when slots.
void Render(const PageModel& page, std::string& out, std::size_t limit, bool slots) {
  AppendHead(out);
  std::size_t written = 0;
  for (const PageSection& section : page.sections) {
    AppendSectionStart(out, section);
    if (!section.listed) {
      AppendNothingFound(out, section);
    }
    for (std::size_t i = 0; i < section.cells.size(); ++i) {
      // Reached with the limit met only when the limit is 0: the text then ends after the grid's
      // start of the first section that has cells.
      if (written == limit) {
        return;
      }
      // The slot keeps the cell's tab and line end, so the text around it is the same as around a
      // real cell.
      if (slots) {
        out.append("\t").append(kSlot).append(kLineEnd);
      } else {
        AppendCell(out, section.cells[i]);
      }
      // Returns before the row break, so a text cut at the end of a row doesn't yet hold the
      // break.
      if (++written == limit) {
        return;
      }
      if (section.RowEndsAfter(i + 1)) {
        AppendRowBreak(out);
      }
    }
    // An open section has no grid end yet, and nothing after it can be rendered.
    if (!section.ended) {
      return;
    }
    AppendSectionEnd(out);
  }
  if (page.ended) {
    AppendEnd(out);
  }
}

// Whether two cells are the same but for their images' sizes.
bool SameBesidesSize(const PageCell& a, const PageCell& b) {
  return a.link == b.link && a.image == b.image && a.caption == b.caption;
}

}  // namespace

int PageCell::ShownHeight() const {
  // Tested before the size attribute, so such a picture counts as 0 at every scale.
  if (picture_height > kMaxPreviewSide) {
    return 0;
  }
  return size ? size->height : picture_height;
}

std::optional<ShownSize> SizeAtScale(int scale, std::uint16_t width, std::uint16_t height) {
  if (scale == 100) {
    return std::nullopt;
  }
  // Whole-number division rounds down: 33 pixels at 75 percent give 2475 / 100 = 24, and 1 pixel
  // at 50 percent gives 0.
  return ShownSize{scale * static_cast<std::int32_t>(width) / 100,
                   scale * static_cast<std::int32_t>(height) / 100};
}

std::size_t PageModel::CellCount() const {
  std::size_t count = 0;
  for (const PageSection& section : sections) {
    count += section.cells.size();
  }
  return count;
}

void AppendHead(std::string& out) { out.append(kHead).append(kLineEnd); }

void AppendSectionStart(std::string& out, const PageSection& section) {
  out.append("<table border=\"0\" width=\"100%\" bgcolor=\"#FFFFFF\"><td>");
  AppendSafeText(out, section.title);
  out.append(" Files</td></table><br>").append(kGridStart);
}

void AppendNothingFound(std::string& out, const PageSection& section) {
  out.append("<td><B><p align=\"center\">no ");
  AppendSafeText(out, section.title);
  out.append(" Files found</p></B></td>").append(kLineEnd);
}

void AppendCell(std::string& out, const PageCell& cell) {
  out.append("\t").append(kCellStart).append("<a href=\"");
  AppendSafeUrl(out, cell.link);
  out.append("\"><img ");
  // Without a size two blanks stay between "<img" and "border"; CellChangeBetween cuts sizes out
  // to exactly this form, so the blanks matter.
  if (cell.size) {
    out.append("width=\"")
        .append(std::to_string(cell.size->width))
        .append("\" height=\"")
        .append(std::to_string(cell.size->height))
        .append("\"");
  }
  out.append(" border=\"0\" src=\"");
  AppendSafeUrl(out, cell.image);
  out.append("\"><br><font size=\"2\" face=\"Tahoma\">");
  AppendSafeText(out, cell.caption);
  out.append("</font></a></td>").append(kLineEnd);
}

void AppendRowBreak(std::string& out) { out.append(kRowBreak); }

void AppendSectionEnd(std::string& out) { out.append(kGridEnd); }

void AppendEnd(std::string& out) { out.append(kEnd).append(kLineEnd); }

std::string RenderPage(const PageModel& page) {
  std::string out;
  Render(page, out, SIZE_MAX, false);
  return out;
}

std::string RenderFirstCells(const PageModel& page, std::size_t count) {
  std::string out;
  Render(page, out, count, false);
  return out;
}

std::string RenderSkeleton(const PageModel& page) {
  std::string out;
  Render(page, out, SIZE_MAX, true);
  return out;
}

PageChange ChangeBetween(const PageModel& before, const PageModel& after) {
  std::size_t cells = 0;
  bool same_rows = before.sections.size() == after.sections.size();
  // Flattened across sections, so cells are matched by their place in the whole page and a moved
  // section boundary alone doesn't make them differ.
  std::vector<const PageCell*> old_cells;
  for (const PageSection& section : before.sections) {
    for (const PageCell& cell : section.cells) {
      old_cells.push_back(&cell);
    }
  }
  for (std::size_t s = 0; s < after.sections.size(); ++s) {
    const PageSection& section = after.sections[s];
    for (const PageCell& cell : section.cells) {
      if (cells == old_cells.size() || !SameBesidesSize(*old_cells[cells], cell)) {
        return PageChange::kOther;
      }
      ++cells;
    }
    // Once the rows differ only the cells still need comparing. This also keeps before.sections[s]
    // in range, since unequal section counts start with same_rows false.
    if (!same_rows) {
      continue;
    }
    // The text between the cells: headings, row breaks and the "none found" lines.
    const PageSection& old = before.sections[s];
    same_rows = old.title == section.title && old.listed == section.listed &&
                old.cells.size() == section.cells.size();
    // Compares where rows end, not the column counts: 4 cells in 5 or in 6 columns have no row end
    // either way and count as the same rows.
    for (std::size_t i = 1; same_rows && i <= section.cells.size(); ++i) {
      same_rows = old.RowEndsAfter(i) == section.RowEndsAfter(i);
    }
  }
  // The loop has caught surplus new cells; this catches missing ones and an empty page.
  if (cells == 0 || cells != old_cells.size()) {
    return PageChange::kOther;
  }
  return same_rows ? PageChange::kSizesOnly : PageChange::kSameCells;
}

std::optional<std::size_t> RowsInView::FirstCells(const PageModel& page) {
  while (!found_ && section_ < page.sections.size()) {
    const PageSection& section = page.sections[section_];
    if (most_cells_ == 0 && !section.cells.empty()) {
      // Enough rows even if no image had any height: a view of 610 gives 30 + 2 = 32, where 31
      // rows cover 620 pixels and one is extra. With 4 columns that caps the count at 128 cells.
      const std::size_t rows = static_cast<std::size_t>(std::max(0, view_height_)) / kRowExtra + 2;
      most_cells_ =
          std::min(kMostCells, static_cast<std::size_t>(std::max(1, section.columns)) * rows);
    }
    // At least 1, as it divides below.
    const std::size_t in_row = std::max(1, section.columns);
    while (next_ < section.cells.size()) {
      row_height_ = std::max(row_height_, section.cells[next_].ShownHeight());
      ++next_;
      ++cells_;
      if (next_ % in_row == 0 || (next_ == section.cells.size() && section.ended)) {
        EndRow();
      }
      if (found_) {
        return found_;
      }
      if (cells_ >= most_cells_) {
        found_ = cells_;
        return found_;
      }
    }
    // More cells may come; section_ and next_ stay put, so the next call goes on with the first
    // cell not yet counted.
    if (!section.ended) {
      return std::nullopt;
    }
    ++section_;
    next_ = 0;
  }
  if (!found_ && page.ended) {
    found_ = cells_;
  }
  return found_;
}

void RowsInView::EndRow() {
  covered_ += row_height_ + kRowExtra;
  row_height_ = 0;
  // The row that fills the view only sets the flag, and the next one fixes the answer. With a view
  // of 300 and images 130 high, rows add 150 each: the second reaches 300, the third ends the
  // count, at 12 cells for 4 columns.
  if (covered_ >= view_height_) {
    if (view_covered_) {
      found_ = cells_;
    }
    view_covered_ = true;
  }
}

}  // namespace glemu
