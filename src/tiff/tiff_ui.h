#pragma once
// The two things the TIFF loader shows: a modal message box and the default beep. The window
// installs its own; headless, the message goes to standard error and the beep is nothing.
#include <string>

namespace glemu {

class TiffUi {
 public:
  virtual ~TiffUi() = default;
  virtual void MessageBox(const std::string& text, const std::string& caption) = 0;
  virtual void Beep() = 0;
};

TiffUi& CurrentTiffUi();
// Null restores the headless default. The caller keeps ownership.
void SetTiffUi(TiffUi* ui);

}  // namespace glemu
