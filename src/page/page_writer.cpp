#include "page/page_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>

#include "page/page_cells.h"
#include "page/page_window.h"
#include "page/refresh.h"
#include "page/safe_form.h"
#include "platform/files.h"
#include "platform/listing.h"
#include "platform/message_text.h"
#include "platform/path.h"
#include "platform/work_folder.h"
#include "preview/dispatch.h"
#include "preview/preview_state.h"

namespace glemu {
namespace {

std::optional<WriteFile> page_file;
// Raised before each rename over the page file, so that a reader that finds it unchanged after
// reading the file read the page of that value.
std::atomic<std::uint64_t> page_file_generation{0};
thread_local RefreshObserver* observer = nullptr;

// The folder is listed once per page: each section takes the names its mask matches from that
// listing, in its order, which is what listing the folder with the mask gives.
struct PageListing {
  std::string folder;
  std::optional<std::vector<std::string>> names;
};
std::optional<PageListing> page_listing;

// The names point into the page's listing, which stays until the page is begun or closed.
std::optional<std::vector<std::string_view>> SectionNames(const std::string& folder,
                                                          std::string_view mask) {
  if (!page_listing || page_listing->folder != folder) {
    page_listing.emplace(PageListing{folder, ListFolder(folder, "*")});
  }
  if (!page_listing->names) {
    return std::nullopt;
  }
  std::vector<std::string_view> names;
  names.reserve(page_listing->names->size());
  for (const std::string& name : *page_listing->names) {
    if (WildcardMatch(mask, name)) {
      names.emplace_back(name);
    }
  }
  return names;
}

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
constexpr std::string_view kRowBreak = "</tr>\n\r<tr>";
constexpr std::string_view kGridEnd = "</tr></table>\n\r";
constexpr std::string_view kEnd = "</body></html>";
// The page is written under this name beside its own and then renamed.
constexpr char kNewPageSuffix[] = ".new";

std::string PageFilePath() { return WorkFolderPath() + "/index.htm"; }

}  // namespace

void SetRefreshObserver(RefreshObserver* watcher) { observer = watcher; }

std::uint64_t PageFileGeneration() { return page_file_generation.load(); }

void PageWrite(std::string_view text) {
  if (page_file) {
    page_file->Write(text);
    if (observer != nullptr) {
      observer->PageWritten(text);
    }
  }
}

void PageWriteLine(std::string_view text) {
  PageWrite(text);
  PageWrite("\r\n");
}

void BeginPage() {
  page_listing.reset();
  page_file.emplace(PageFilePath() + kNewPageSuffix);
  PageWriteLine(kHead);
}

void EndPage() {
  PageWriteLine(kEnd);
  const std::string path = PageFilePath();
  const std::string written_path = path + kNewPageSuffix;
  bool written = page_file && page_file->Close();
  int error = page_file ? page_file->Error() : 0;
  page_file.reset();
  // The page shown is only ever a whole one: the old page stays until the new one replaces it.
  if (written) {
    page_file_generation.fetch_add(1);
  }
  if (written && !RenameFile(written_path, path)) {
    written = false;
    error = errno;
  }
  if (!written) {
    DeleteFile(written_path);
    throw PageWriteError("The page " + EscapedText(path) +
                         " cannot be written: " + std::strerror(error) + ".");
  }
}

void RemoveUnfinishedPageNow() {
  static_assert(sizeof kNewPageSuffix == 5);
  ::unlinkat(WorkFolderDescriptor(), "index.htm.new", 0);
}

void ClosePageFile() {
  page_listing.reset();
  if (page_file) {
    page_file->Close();
    page_file.reset();
    DeleteFile(PageFilePath() + kNewPageSuffix);
  }
}

std::string SizeAttribute(const PageWindow& window) {
  const int scale = window.Scale();
  if (scale == 100) {
    return {};
  }
  const std::int32_t w = scale * static_cast<std::int32_t>(PreviewWidth) / 100;
  const std::int32_t h = scale * static_cast<std::int32_t>(PreviewHeight) / 100;
  return "width=\"" + std::to_string(w) + "\" height=\"" + std::to_string(h) + "\"";
}

void WriteSection(PageWindow& window, std::string_view mask, std::vector<std::string>& errors) {
  // Listed and linked by its canonical path, so that a path through a link and ".." cannot
  // make the listing and the links name different folders.
  std::string folder = window.SelectedFolderPath();
  if (!folder.empty()) {
    folder = CanonicalPath(folder);
  }
  if (!folder.empty() && folder.back() != '/') {
    folder.push_back('/');
  }
  window.ShowStatusText(folder);
  const std::string upper_mask = UpperAscii(mask);

  std::string piece;
  piece.append("<table border=\"0\" width=\"100%\" bgcolor=\"#FFFFFF\"><td>");
  AppendSafeText(piece, upper_mask);
  piece.append(" Files</td></table><br>");
  PageWrite(piece);

  // No folder selected lists nothing.
  std::optional<std::vector<std::string_view>> names;
  if (!folder.empty()) {
    names = SectionNames(folder, mask);
  }
  PageWrite(kGridStart);
  if (!names || names->empty()) {
    piece.assign("<td><B><p align=\"center\">no ");
    AppendSafeText(piece, upper_mask);
    piece.append(" Files found</p></B></td>");
    PageWriteLine(piece);
    PageWrite(kGridEnd);
    return;
  }

  if (observer != nullptr) {
    observer->Listed(names->size());
  }
  std::string extension;
  std::string path;
  std::string preview_name;
  std::uint64_t count = 0;
  for (const std::string_view name : *names) {
    if (name == "." || name == "..") {
      continue;
    }
    path.assign(folder).append(name);
    try {
      ExtractPreview(path, extension);
    } catch (const PreviewError& error) {
      errors.emplace_back(error.what());
    }
    const std::string size = SizeAttribute(window);

    piece.assign("\t").append(kCellStart).append("<a href=\"");
    AppendSafeUrl(piece, path);
    piece.append("\"><img ").append(size).append(" border=\"0\" src=\"");
    PageWrite(piece);
    piece.clear();
    // The preview's path as PreviewFilePath gives it, built in reused buffers.
    AppendSafeUrl(piece, WorkFolderPath());
    piece.push_back('/');
    preview_name.clear();
    AppendPreviewFileName(preview_name, name, extension);
    AppendSafeUrl(piece, preview_name);
    PageWrite(piece);
    piece.assign("\"><br><font size=\"2\" face=\"Tahoma\">");
    AppendSafeText(piece, name);
    piece.append("</font></a></td>");
    PageWriteLine(piece);

    ++count;
    const int columns = window.ColumnCount();
    if (columns > 0 && count % static_cast<std::uint64_t>(columns) == 0) {
      PageWrite(kRowBreak);
    }
    if (observer != nullptr) {
      observer->DrawingDone();
    }
  }
  PageWrite(kGridEnd);
}

}  // namespace glemu
