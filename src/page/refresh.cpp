#include "page/refresh.h"

#include "page/page_window.h"
#include "page/page_writer.h"
#include "platform/files.h"
#include "platform/listing.h"
#include "platform/work_folder.h"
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

void CreateWorkFolder() {
  SetWorkFolderPath(DeriveWorkFolderPath());
  std::string reason;
  if (!EnsurePrivateFolder(WorkFolderPath(), reason)) {
    throw WorkFolderError("The work folder " + WorkFolderPath() + " " + reason + ".");
  }
}

void ClearWorkFolder() {
  if (WorkFolderPath().empty()) {
    SetWorkFolderPath(DeriveWorkFolderPath());
  }
  ForgetPreviewRecords();
  const std::string& folder = WorkFolderPath();
  std::string reason;
  // A folder that is not ours (or a link to one) is never emptied.
  if (!IsPrivateFolder(folder, reason)) {
    return;
  }
  const auto names = ListFolder(folder, "*");
  if (!names) {
    return;
  }
  for (const std::string& name : *names) {
    if (name != "." && name != "..") {
      DeleteFile(std::string(folder).append("/").append(name));
    }
  }
  RemoveFolder(folder);
}

void RefreshPage(PageWindow& window) {
  CreateWorkFolder();
  std::vector<std::string> errors;
  {
    const PageFileGuard guard;
    BeginPage();
    if (window.XarSwitch()) {
      WriteSection(window, "*.xar", errors);
      ExtractionDone.xar = true;
    }
    if (window.CmxSwitch()) {
      WriteSection(window, "*.cmx", errors);
      ExtractionDone.cmx = true;
    }
    if (window.AiSwitch()) {
      WriteSection(window, "*.ai", errors);
      ExtractionDone.ai = true;
    }
    EndPage();
  }
  window.NavigateBrowser(WorkFolderPath() + "/index.htm");
  if (!errors.empty()) {
    std::string text;
    for (const std::string& line : errors) {
      text.append(text.empty() ? "" : "\n").append(line);
    }
    throw RefreshErrors(text);
  }
}

void ShellTreeView1Change(PageWindow& window) {
  ClearExtractionFlags();
  RefreshPage(window);
}

void SB1Click(PageWindow& window) { RefreshPage(window); }

void SpinEdit1Change(PageWindow& window) { RefreshPage(window); }

}  // namespace glemu
