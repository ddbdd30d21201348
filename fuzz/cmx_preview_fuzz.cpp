// Arbitrary bytes as a .cmx drawing through the CMX extractor.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "page/process_state.h"
#include "platform/bmp_headers.h"
#include "platform/files.h"
#include "platform/picture_caps.h"
#include "platform/work_folder.h"
#include "preview/extractors.h"

namespace {

const std::string& Folder() {
  static const std::string folder = glemu::fuzz::MakeFolder("glemu-fuzz-cmx");
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  glemu::ResetProcessState();
  glemu::SetWorkFolderPath(Folder());
  const std::string drawing = Folder() + "/in.cmx";
  glemu::WriteWholeFile(drawing, std::span(data, size));
  try {
    if (glemu::ExtractCmxPreview(drawing).extension != ".bmp") {
      std::abort();
    }
  } catch (const glemu::PictureTooLarge&) {
    // A thumbnail beyond the caps: nothing written.
  }
  const glemu::ReadFile out(Folder() + "/in.cmx.bmp");
  // A preview can never be larger than its drawing plus the fixed headers and zero-filled
  // table and pixel buffer, nor than the byte cap.
  if (out.Size() > size + glemu::kBmpFileHeaderSize + 1024 + 16385 ||
      out.Size() > glemu::kMaxPreviewBytes) {
    std::abort();
  }
  glemu::DeleteFile(Folder() + "/in.cmx.bmp");
  return 0;
}
