#pragma once
// What the refresh cycle and the page writer see of the window: its state, the status text and
// the browser.
#include <string>

namespace glemu {

class PageWindow {
 public:
  virtual ~PageWindow() = default;
  // Path of the folder selected in the tree; empty when none.
  virtual std::string SelectedFolderPath() const = 0;
  virtual bool XarSwitch() const = 0;
  virtual bool CmxSwitch() const = 0;
  virtual bool AiSwitch() const = 0;
  virtual bool CdrSwitch() const = 0;
  virtual int ColumnCount() const = 0;  // 1..1000
  virtual int Scale() const = 0;        // percent, 50..300
  virtual void ShowStatusText(const std::string& text) = 0;
  virtual void NavigateBrowser(const std::string& path) = 0;
};

}  // namespace glemu
