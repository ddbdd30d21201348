// Arbitrary bytes as a .cdr drawing through the CorelDRAW extractor: RIFF drawings and zip files
// alike, by their first bytes.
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
  static const std::string folder = glemu::fuzz::MakeFolder("glemu-fuzz-cdr");
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  glemu::ResetProcessState();
  glemu::SetWorkFolderPath(Folder());
  const std::string drawing = Folder() + "/in.cdr";
  glemu::WriteWholeFile(drawing, std::span(data, size));
  const bool riff = size >= 4 && data[0] == 'R' && data[1] == 'I' && data[2] == 'F';
  try {
    const glemu::ExtractOutcome outcome = glemu::ExtractCdrPreview(drawing);
    const bool preview = outcome.status == glemu::ExtractOutcome::Status::kPreview;
    if (outcome.status == glemu::ExtractOutcome::Status::kFailed ||
        (preview ? outcome.extension != ".bmp" && outcome.extension != ".png"
                 : outcome.extension != ".png") ||
        (preview && (outcome.width == 0 || outcome.height == 0))) {
      std::abort();
    }
  } catch (const glemu::PictureTooLarge&) {
    // A preview beyond the caps: nothing written.
  }
  for (const char* extension : {".bmp", ".png"}) {
    const std::string out = drawing + extension;
    const glemu::ReadFile file(out);
    // A RIFF preview is its bitmap's bytes behind a file header, nothing zero-filled; a zip one
    // never passes the byte cap.
    if (file.Size() > glemu::kMaxPreviewBytes ||
        (riff && file.Size() > size + glemu::kBmpFileHeaderSize)) {
      std::abort();
    }
    glemu::DeleteFile(out);
  }
  return 0;
}
