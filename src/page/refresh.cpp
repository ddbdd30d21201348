#include "page/refresh.h"

#include "page/page_window.h"
#include "page/page_writer.h"
#include "platform/files.h"
#include "platform/listing.h"
#include "platform/message_text.h"
#include "platform/work_folder.h"
#include "preview/preview_budget.h"
#include "preview/preview_state.h"

namespace glemu {
namespace {

// Closes the page file when a refresh is left by an error, so the next one can write it anew.
struct PageFileGuard {
  PageFileGuard() = default;
  PageFileGuard(const PageFileGuard&) = delete;
  PageFileGuard& operator=(const PageFileGuard&) = delete;
  ~PageFileGuard() { ClosePageFile(); }
};

}  // namespace

std::string JoinLines(const DrawingErrors& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text.append(text.empty() ? "" : "\n").append(line);
  }
  return text;
}

void CreateWorkFolder() {
  std::string reason;
  if (!OpenWorkFolder(DeriveWorkFolderPath(), true, reason)) {
    throw WorkFolderError("The work folder " + EscapedText(WorkFolderPath()) + " " + reason + ".");
  }
}

namespace {

// Deletes every entry of the work folder; false when it is not ours (or a link to one, or
// locked by another program), which is never emptied.
bool DeleteWorkFolderEntries() {
  if (WorkFolderPath().empty()) {
    SetWorkFolderPath(DeriveWorkFolderPath());
  }
  ForgetPreviewRecords();
  std::string reason;
  if (!OpenWorkFolder(WorkFolderPath(), false, reason)) {
    return false;
  }
  const std::string& folder = WorkFolderPath();
  const auto names = ListFolder(folder, "*");
  bool emptied = names.has_value();
  if (names) {
    for (const std::string& name : *names) {
      if (name != "." && name != "..") {
        emptied = DeleteFile(std::string(folder).append("/").append(name)) && emptied;
      }
    }
  }
  if (emptied) {
    MarkWorkFolderEmpty();
  }
  return true;
}

}  // namespace

void ClearWorkFolder() {
  if (DeleteWorkFolderEntries()) {
    RemoveWorkFolder();
  }
}

void EmptyWorkFolder() { DeleteWorkFolderEntries(); }

DrawingErrors RefreshPage(PageWindow& window) {
  CreateWorkFolder();
  BeginPreviewBudget();
  std::vector<std::string> errors;
  std::size_t finished_errors = 0;  // those of the sections whose flag is set
  try {
    const PageFileGuard guard;
    BeginPage();
    if (window.XarSwitch()) {
      WriteSection(window, "*.xar", errors);
      ExtractionDone.xar = true;
      finished_errors = errors.size();
    }
    if (window.CmxSwitch()) {
      WriteSection(window, "*.cmx", errors);
      ExtractionDone.cmx = true;
      finished_errors = errors.size();
    }
    if (window.AiSwitch()) {
      WriteSection(window, "*.ai", errors);
      ExtractionDone.ai = true;
      finished_errors = errors.size();
    }
    if (window.CdrSwitch()) {
      WriteSection(window, "*.cdr", errors);
      ExtractionDone.cdr = true;
      finished_errors = errors.size();
    }
    try {
      EndPage();
    } catch (const PageWriteError& error) {
      errors.insert(errors.begin(), error.what());
      throw PageWriteError(JoinLines(errors));
    }
  } catch (RefreshCancelled& cancelled) {
    // The unfinished section's drawings are extracted again, and reported, by the next one.
    errors.resize(finished_errors);
    cancelled.errors = std::move(errors);
    throw;
  }
  window.NavigateBrowser(WorkFolderPath() + "/index.htm");
  return errors;
}

DrawingErrors ShellTreeView1Change(PageWindow& window) {
  ClearExtractionFlags();
  return RefreshPage(window);
}

DrawingErrors SB1Click(PageWindow& window) { return RefreshPage(window); }

DrawingErrors SpinEdit1Change(PageWindow& window) { return RefreshPage(window); }

}  // namespace glemu
