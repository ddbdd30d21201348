// The Xara preview reader in memory, on the input as it stands and on the input wrapped as the
// preview record of a Xara file (its first byte picks the tag, 60 to 64, so every kind is
// reached); then `ExtractXarPreview` on the wrapped file, into a private work folder.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "page/process_state.h"
#include "platform/byte_source.h"
#include "platform/files.h"
#include "platform/little_endian.h"
#include "platform/work_folder.h"
#include "preview/extractors.h"
#include "preview/preview_state.h"
#include "preview/xar_preview.h"
#include "tiff/tiff_ui.h"

namespace {

std::vector<std::uint8_t> AsPreviewRecord(std::span<const std::uint8_t> input) {
  const std::uint8_t tag = input.empty() ? 61 : static_cast<std::uint8_t>(60 + input[0] % 5);
  const std::span<const std::uint8_t> data = input.empty() ? input : input.subspan(1);
  std::vector<std::uint8_t> file = {'X', 'A', 'R', 'A', 0xA3, 0xA3, 0x0D, 0x0A};
  const std::vector<std::uint8_t> header = {'C', 'X', 'N', 0, 0,   0, 0,   0, 0,   0, 0,
                                            0,   0,   0,   0, 'X', 0, '1', 0, '1', 0};
  auto record = [&file](std::uint32_t record_tag, std::span<const std::uint8_t> bytes) {
    std::uint8_t head[8];
    glemu::StoreLe32(head, record_tag);
    glemu::StoreLe32(head + 4, static_cast<std::uint32_t>(bytes.size()));
    file.insert(file.end(), head, head + 8);
    file.insert(file.end(), bytes.begin(), bytes.end());
  };
  record(2, header);
  record(tag, data);
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static glemu::fuzz::QuietUi ui;
  static const std::string folder = glemu::fuzz::MakeFolder("glemu-fuzz-xar");
  const std::span<const std::uint8_t> input(data, size);
  const std::vector<std::uint8_t> wrapped = AsPreviewRecord(input);
  glemu::ReadXarPreview(glemu::ByteSource(input));
  const glemu::XarPreview preview = glemu::ReadXarPreview(glemu::ByteSource(wrapped));
  if (preview.kind == glemu::XarPreview::Kind::kTiff &&
      !glemu::fuzz::WorthPainting(preview.bytes)) {
    return 0;
  }

  glemu::ResetProcessState();
  glemu::SetTiffUi(&ui);
  glemu::SetWorkFolderPath(folder);
  const std::string drawing = folder + "/input.xar";
  glemu::WriteWholeFile(drawing, wrapped);
  try {
    glemu::ExtractXarPreview(drawing);
  } catch (const std::exception&) {
    // A preview that cannot be saved raises; the dispatch handles it.
  }
  for (const char* ext : {".gif", ".jpg", ".png", ".bmp", ".tif", ".BMP"}) {
    glemu::DeleteFile(glemu::PreviewFilePath(drawing, ext));
  }
  return 0;
}
