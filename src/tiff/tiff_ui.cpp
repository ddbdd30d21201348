/*
 * Keeps one current hook that is never null, since null selects the headless one.
 */
#include "tiff/tiff_ui.h"

#include <cstdio>

namespace glemu {
namespace {

class HeadlessUi final : public TiffUi {
 public:
  void MessageBox(const std::string& text, const std::string& caption) override {
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
  }
  void Beep() override {}
};

HeadlessUi headless_ui;
TiffUi* current_ui = &headless_ui;

}  // namespace

TiffUi& CurrentTiffUi() { return *current_ui; }
// Stores only the address: ui must stay alive until it is replaced.
void SetTiffUi(TiffUi* ui) { current_ui = ui != nullptr ? ui : &headless_ui; }

}  // namespace glemu
