#pragma once
// The window's state as plain values, with the status text and navigations recorded, for
// running refreshes without a window: glemu-page, tests, benchmarks.
#include <string>
#include <vector>

#include "page/page_window.h"

namespace glemu {

class FixedWindow : public PageWindow {
 public:
  std::string folder;
  bool xar = true;
  bool cmx = true;
  bool ai = false;
  bool cdr = false;
  int columns = 4;
  int scale = 100;
  std::string status;
  std::vector<std::string> navigations;

  std::string SelectedFolderPath() const override { return folder; }
  bool XarSwitch() const override { return xar; }
  bool CmxSwitch() const override { return cmx; }
  bool AiSwitch() const override { return ai; }
  bool CdrSwitch() const override { return cdr; }
  int ColumnCount() const override { return columns; }
  int Scale() const override { return scale; }
  void ShowStatusText(const std::string& text) override { status = text; }
  void NavigateBrowser(const std::string& path) override { navigations.push_back(path); }
};

}  // namespace glemu
