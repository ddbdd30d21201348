// Arbitrary bytes as an .ai drawing through `ExtractAiThumbnail`.
#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "fuzz_support.h"
#include "platform/files.h"
#include "platform/int_text.h"
#include "platform/work_folder.h"
#include "preview/extractors.h"
#include "preview/preview_state.h"

namespace {

const std::string& Folder() {
  static const std::string folder = glemu::fuzz::MakeFolder("glemu-fuzz-ai");
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  glemu::SetWorkFolderPath(Folder());
  glemu::ExtractionDone = {};
  const std::string drawing = Folder() + "/in.ai";
  const std::string preview = drawing + ".BMP";
  glemu::WriteWholeFile(drawing, std::span(data, size));
  std::string extension;
  try {
    glemu::ExtractAiThumbnail(drawing, extension);
  } catch (const glemu::EConvertError&) {
    // Bad integer text in the header or the hex block: the design's error.
  }
  if (extension != ".BMP") {
    std::abort();
  }
  glemu::DeleteFile(preview);
  return 0;
}
