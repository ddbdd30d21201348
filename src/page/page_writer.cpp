#include "page/page_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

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
// The page being written, as the file holds it so far.
std::optional<PageModel> page_model;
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

void BeginPage() {
  page_listing.reset();
  page_file.emplace(PageFilePath() + kNewPageSuffix);
  page_model.emplace();
  std::string piece;
  AppendHead(piece);
  PageWrite(piece);
}

void EndPage() {
  std::string piece;
  AppendEnd(piece);
  PageWrite(piece);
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
    page_model.reset();
    DeleteFile(written_path);
    throw PageWriteError("The page " + EscapedText(path) +
                         " cannot be written: " + std::strerror(error) + ".");
  }
  if (page_model) {
    page_model->ended = true;
    if (observer != nullptr) {
      observer->PageDone(std::move(*page_model));
    }
    page_model.reset();
  }
}

void RemoveUnfinishedPageNow() {
  static_assert(sizeof kNewPageSuffix == 5);
  ::unlinkat(WorkFolderDescriptor(), "index.htm.new", 0);
}

void ClosePageFile() {
  page_listing.reset();
  page_model.reset();
  if (page_file) {
    page_file->Close();
    page_file.reset();
    DeleteFile(PageFilePath() + kNewPageSuffix);
  }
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

  if (!page_model) {
    page_model.emplace();
  }
  PageSection& section = page_model->sections.emplace_back();
  section.title = UpperAscii(mask);

  // No folder selected lists nothing.
  std::optional<std::vector<std::string_view>> names;
  if (!folder.empty()) {
    names = SectionNames(folder, mask);
  }
  section.listed = names && !names->empty();
  std::string piece;
  AppendSectionStart(piece, section);
  if (!section.listed) {
    AppendNothingFound(piece, section);
    AppendSectionEnd(piece);
    section.ended = true;
    PageWrite(piece);
    return;
  }
  PageWrite(piece);

  if (observer != nullptr) {
    observer->Listed(names->size());
  }
  std::string extension;
  std::string preview_name;
  const std::string image_folder = WorkFolderPath() + "/";
  for (const std::string_view name : *names) {
    if (name == "." || name == "..") {
      continue;
    }
    PageCell cell;
    cell.link.assign(folder).append(name);
    ExtractOutcome outcome = ExtractPreview(cell.link, extension);
    if (!outcome.reason.empty()) {
      errors.push_back(std::move(outcome.reason));
    }
    preview_name.clear();
    AppendPreviewFileName(preview_name, name, extension);
    cell.image.assign(image_folder).append(preview_name);
    cell.caption.assign(name);
    cell.picture_width = outcome.width;
    cell.picture_height = outcome.height;
    cell.size = SizeAtScale(window.Scale(), outcome.width, outcome.height);

    // Asked with each drawing, which a window pacing the refresh by it counts on.
    section.columns = window.ColumnCount();
    piece.clear();
    AppendCell(piece, cell);
    section.cells.push_back(std::move(cell));
    if (section.RowEndsAfter(section.cells.size())) {
      AppendRowBreak(piece);
    }
    PageWrite(piece);
    if (observer != nullptr) {
      observer->DrawingDone(*page_model);
    }
  }
  piece.clear();
  AppendSectionEnd(piece);
  section.ended = true;
  PageWrite(piece);
}

}  // namespace glemu
