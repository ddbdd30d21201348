// `ExtractXarPreview`: the preview picture near the start of a Xara file.
#include "preview/xar_preview.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "platform/byte_source.h"
#include "platform/files.h"
#include "platform/picture_caps.h"
#include "preview/extractors.h"
#include "preview/preview_state.h"  // PreviewFilePath
#include "tiff/tiff_bitmap_component.h"

namespace glemu {
namespace {

constexpr std::array<std::uint8_t, 8> kXaraSignature = {'X', 'A', 'R', 'A', 0xA3, 0xA3, 0x0D, 0x0A};
// Each record: a 32-bit tag, a 32-bit data size, the data.
constexpr std::uint64_t kRecordHeaderBytes = 8;

// Files without the signature: the byte at 31 tells a TIFF at 30 from a GIF at 65 or 60, and a
// block of fixed length is taken from there, whatever the preview's own length.
constexpr std::uint64_t kProbeOffset = 31;
constexpr std::size_t kBlockSize = 16385;

// A little-endian TIFF header, the only byte order the TIFF reader reads.
constexpr std::array<std::uint8_t, 4> kTiffHeader = {'I', 'I', 42, 0};

// A Xara file that yields no preview names the no-thumbnail picture under N.gif, as it always has.
constexpr char kNoPreviewExtension[] = ".gif";

bool BeginsWith(const std::vector<std::uint8_t>& bytes, std::span<const std::uint8_t> prefix) {
  return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

bool HasXaraSignature(const ByteSource& source) {
  std::array<std::uint8_t, kXaraSignature.size()> head{};
  return source.ReadAt(0, head) == head.size() && head == kXaraSignature;
}

struct Located {
  XarPreview::Kind kind = XarPreview::Kind::kNone;
  PictureKind picture = PictureKind::kGif;
  std::vector<std::uint8_t> bytes;
};

Located FromPreviewRecord(const ByteSource& source) {
  Located found;
  const std::uint64_t header_at = kXaraSignature.size();
  const std::uint64_t record_at =
      header_at + kRecordHeaderBytes + std::uint64_t{source.U32(header_at + 4)};
  const std::uint64_t data_at = record_at + kRecordHeaderBytes;
  if (data_at > source.Size()) {
    return found;
  }
  switch (source.U32(record_at)) {
    case 60:
      found.picture = PictureKind::kBmp;
      break;
    case 61:
      found.picture = PictureKind::kGif;
      break;
    case 62:
      found.picture = PictureKind::kJpeg;
      break;
    case 63:
      found.picture = PictureKind::kPng;
      break;
    case 64:
      found.kind = XarPreview::Kind::kTiff;
      break;
    default:
      return found;  // the drawing carries no preview
  }
  const std::uint32_t size = source.U32(record_at + 4);
  if (size == 0 || size > kMaxPreviewBytes || source.Available(data_at, size) != size) {
    found.kind = XarPreview::Kind::kNone;
    return found;
  }
  if (found.kind != XarPreview::Kind::kTiff) {
    found.kind = XarPreview::Kind::kPicture;
  }
  found.bytes.resize(size);
  source.ReadAt(data_at, found.bytes);
  return found;
}

Located FromProbeByte(const ByteSource& source) {
  Located found;
  std::array<std::uint8_t, 1> probe{};
  source.ReadAt(kProbeOffset, probe);
  const bool tiff = probe[0] == 'I';
  const std::uint64_t start = tiff ? 30 : probe[0] == 'X' ? 65 : 60;
  found.kind = tiff ? XarPreview::Kind::kTiff : XarPreview::Kind::kPicture;
  found.picture = PictureKind::kGif;
  found.bytes.resize(kBlockSize);
  source.ReadAt(start, found.bytes);  // zeros past the end of the drawing
  return found;
}

bool WithinPixelCap(const PictureSize& size) {
  return size.width <= UINT16_MAX && size.height <= UINT16_MAX &&
         std::uint64_t{size.width} * size.height <= kMaxPreviewPixels;
}

}  // namespace

XarPreview ReadXarPreview(const ByteSource& source) {
  Located found = HasXaraSignature(source) ? FromPreviewRecord(source) : FromProbeByte(source);
  XarPreview preview;
  if (found.kind == XarPreview::Kind::kTiff) {
    if (BeginsWith(found.bytes, kTiffHeader)) {
      preview.kind = XarPreview::Kind::kTiff;
      preview.bytes = std::move(found.bytes);
    }
    return preview;
  }
  if (found.kind == XarPreview::Kind::kPicture) {
    const auto size = ReadPictureSize(found.picture, found.bytes);
    if (size && WithinPixelCap(*size)) {
      preview.kind = XarPreview::Kind::kPicture;
      preview.picture = found.picture;
      preview.bytes = std::move(found.bytes);
      preview.size = *size;
    }
  }
  return preview;
}

ExtractOutcome ExtractXarPreview(const std::string& path) {
  XarPreview preview;
  {
    const ReadFile file(path);
    preview = ReadXarPreview(ByteSource(file));
  }
  if (preview.kind == XarPreview::Kind::kNone) {
    return ExtractOutcome::NoPreview(kNoPreviewExtension);
  }
  if (preview.kind == XarPreview::Kind::kPicture) {
    const std::string_view picture_extension = PictureExtension(preview.picture);
    // A failed write leaves an empty or missing file, which the dispatch checks.
    WriteWholeFile(PreviewFilePath(path, picture_extension), preview.bytes);
    return ExtractOutcome::Preview(picture_extension,
                                   static_cast<std::uint16_t>(preview.size.width),
                                   static_cast<std::uint16_t>(preview.size.height));
  }

  // The TIFF is loaded from its own file, N.tif, which stays in the work folder.
  const std::string tiff_path = PreviewFilePath(path, ".tif");
  WriteWholeFile(tiff_path, preview.bytes);
  TTiffBitmapCmponent& component = TiffComponent();
  component.CreateBitmap();
  TTIFFBitMap& bitmap = *component.Bitmap;
  bitmap.LoadFromTiffFile(tiff_path);
  if (bitmap.Width() <= 0 || bitmap.Height() <= 0 || bitmap.Width() > UINT16_MAX ||
      bitmap.Height() > UINT16_MAX) {
    return ExtractOutcome::NoPreview(kNoPreviewExtension);  // a picture with no pixels to show
  }
  bitmap.ConvertTo8Bit();
  if (!bitmap.SaveToFile(PreviewFilePath(path, ".BMP"))) {
    return ExtractOutcome::Failed(".BMP", "the preview bitmap cannot be written");
  }
  return ExtractOutcome::Preview(".BMP", static_cast<std::uint16_t>(bitmap.Width()),
                                 static_cast<std::uint16_t>(bitmap.Height()));
}

}  // namespace glemu
