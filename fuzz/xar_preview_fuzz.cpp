// `ExtractXarPreview` on an arbitrary drawing file, into a private work folder.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "fuzz_support.h"
#include "platform/files.h"
#include "platform/work_folder.h"
#include "preview/extractors.h"
#include "preview/preview_state.h"
#include "tiff/tiff_ui.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static glemu::fuzz::QuietUi ui;
  static const std::string folder = glemu::fuzz::MakeFolder("glemu-fuzz-xar");
  glemu::SetTiffUi(&ui);
  glemu::SetWorkFolderPath(folder);
  const std::string drawing = folder + "/input.xar";
  glemu::WriteWholeFile(drawing, std::span(data, size));
  glemu::ClearExtractionFlags();
  std::string extension;
  try {
    glemu::ExtractXarPreview(drawing, extension);
  } catch (const std::exception&) {
    // A preview that cannot be saved raises, as designed; the dispatch handles it.
  }
  for (const char* ext : {".gif", ".tif", ".BMP", ".bmp"}) {
    glemu::DeleteFile(glemu::PreviewFilePath(drawing, ext));
  }
  return 0;
}
