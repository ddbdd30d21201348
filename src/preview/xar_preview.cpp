// `ExtractXarPreview`: the GIF or TIFF preview near the start of a Xara file.
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

#include "platform/files.h"
#include "platform/little_endian.h"
#include "preview/extractors.h"
#include "preview/preview_state.h"
#include "tiff/TiffBitmapComponent.h"

namespace glemu {
namespace {

// Bytes copied from the preview's start into the block file, whatever the preview's length.
constexpr std::size_t kBlockSize = 16385;
constexpr std::uint64_t kProbeOffset = 31;
constexpr std::array<std::uint8_t, 8> kXaraSignature = {'X', 'A', 'R', 'A', 0xA3, 0xA3, 0x0D, 0x0A};
// Records are looked for only in the file's first 4 KiB.
constexpr std::uint64_t kRecordWalkLimit = 4096;
constexpr std::uint32_t kGifPreviewTag = 61;
// Preview records: 60 BMP, 61 GIF, 62 JPEG, 63 PNG, 64 LZW TIFF.
constexpr std::uint32_t kFirstPreviewTag = 60;
constexpr std::uint32_t kLastPreviewTag = 64;

std::uint32_t U32At(const std::vector<std::uint8_t>& bytes, std::uint64_t at) {
  return LoadLe32(bytes.data() + at);
}

bool StartsWithGif(const std::vector<std::uint8_t>& block) {
  return block[0] == 'G' && block[1] == 'I' && block[2] == 'F' && block[3] == '8';
}

struct RecordWalk {
  bool xara = false;                      // the file begins with the Xara signature
  bool no_preview = false;                // its second record is not a preview record
  std::optional<std::uint64_t> gif_data;  // data offset of the first GIF preview record
};

// Walks the records after the signature (a 32-bit tag, a 32-bit size, the data) that begin in
// the first 4 KiB of the file.
RecordWalk WalkRecords(const ReadFile& file) {
  RecordWalk walk;
  const std::uint64_t end = std::min(file.Size(), kRecordWalkLimit);
  std::vector<std::uint8_t> head(kRecordWalkLimit + 8);
  file.ReadAt(0, head);
  walk.xara = end >= kXaraSignature.size() &&
              std::equal(kXaraSignature.begin(), kXaraSignature.end(), head.begin());
  if (!walk.xara) {
    return walk;
  }
  std::uint64_t at = kXaraSignature.size();
  for (int record = 1; at + 8 <= end; ++record) {
    const std::uint32_t tag = U32At(head, at);
    const std::uint32_t size = U32At(head, at + 4);
    if (tag == kGifPreviewTag) {
      walk.gif_data = at + 8;
      return walk;
    }
    if (record == 2 && (tag < kFirstPreviewTag || tag > kLastPreviewTag)) {
      walk.no_preview = true;
      return walk;
    }
    at += 8 + std::uint64_t{size};
  }
  return walk;
}

}  // namespace

void ExtractXarPreview(const std::string& path, std::string& extension) {
  std::string block_extension = ".gif";
  ReadFile file(path);
  std::array<std::uint8_t, 1> probe{};
  file.ReadAt(kProbeOffset, probe);
  const bool tiff = probe[0] == 'I';
  std::uint64_t start = tiff ? 30 : probe[0] == 'X' ? 65 : 60;
  if (tiff) {
    block_extension = ".tif";
  }
  if (ExtractionDone.xar) {
    extension = tiff ? ".bmp" : ".gif";
    return;
  }
  if (!file.IsOpen()) {
    // A folder or an unreadable file has no preview to cut out: no block file, so the entry
    // gets the no-thumbnail picture rather than a block of zeros.
    extension = block_extension;
    return;
  }

  std::vector<std::uint8_t> block(kBlockSize);
  file.ReadAt(start, block);
  if (!tiff && !StartsWithGif(block)) {
    // The GIF follows the file header record, whose length varies with the producer's names.
    const RecordWalk walk = WalkRecords(file);
    if (walk.no_preview) {
      extension = ".gif";  // no block file: the entry gets the no-thumbnail picture
      return;
    }
    if (walk.gif_data) {
      start = *walk.gif_data;
      file.ReadAt(start, block);
    }
  }
  file.Close();

  PreviewWidth = static_cast<std::uint16_t>(block[6] | (block[7] << 8));
  PreviewHeight = static_cast<std::uint16_t>(block[8] | (block[9] << 8));
  const std::string block_path = PreviewFilePath(path, block_extension);
  WriteWholeFile(block_path, block);
  if (!tiff) {
    extension = block_extension;
    return;
  }

  TTiffBitmapCmponent& component = TiffComponent();
  component.CreateBitmap();
  TTIFFBitMap& bitmap = *component.Bitmap;
  bitmap.LoadFromTiffFile(block_path);
  bitmap.ConvertTo8Bit();
  const std::string bmp_path = PreviewFilePath(path, ".BMP");
  if (!bitmap.SaveToFile(bmp_path)) {
    throw std::runtime_error("the preview bitmap cannot be written");
  }
  // Later refreshes name the preview N.bmp: on a case-sensitive file system both names must
  // exist.
  LinkLowerCaseBmp(path);
  PreviewWidth = static_cast<std::uint16_t>(bitmap.Width());
  PreviewHeight = static_cast<std::uint16_t>(bitmap.Height());
  extension = ".BMP";
}

}  // namespace glemu
