// Arbitrary bytes, in memory, as an .ai drawing through the Illustrator extractor.
#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "fuzz_support.h"
#include "page/process_state.h"
#include "platform/byte_source.h"
#include "platform/files.h"
#include "platform/int_text.h"
#include "platform/picture_caps.h"
#include "platform/work_folder.h"
#include "preview/ai_thumbnail.h"

namespace {

const std::string& Folder() {
  static const std::string folder = glemu::fuzz::MakeFolder("glemu-fuzz-ai");
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  glemu::ResetProcessState();
  glemu::SetWorkFolderPath(Folder());
  const std::string drawing = Folder() + "/in.ai";
  std::string extension = ".BMP";
  try {
    extension =
        glemu::ExtractAiThumbnail(glemu::ByteSource(std::span(data, size)), drawing).extension;
  } catch (const glemu::EConvertError&) {
    // Bad integer text in the header or the hex block: the extractor's documented error.
  } catch (const glemu::PictureTooLarge&) {
    // A thumbnail beyond the caps: nothing written.
  }
  if (extension != ".BMP" && extension != ".jpg") {
    std::abort();
  }
  glemu::DeleteFile(drawing + ".BMP");
  glemu::DeleteFile(drawing + ".jpg");
  return 0;
}
