// CorelDRAW previews. Versions 3 to 13 are RIFF files (form "CDR" and a version letter; RIFX
// with big-endian chunk sizes) whose top-level DISP chunk holds a clipboard format word and a
// device-independent bitmap, copied out behind a BMP file header. X4 and later are zip files:
// X4 to X6 keep metadata/thumbnails/thumbnail.bmp, X7 and later previews/thumbnail.png, copied
// out as they are.
//
// Caps:
// - The RIFF walk visits at most kMaxChunks (1024) top-level chunks, reading only each one's
//   8-byte header: at most 8 KiB, and as offsets only grow, no byte twice and nothing past the
//   file's end, whatever the sizes say.
// - The DISP bitmap is read only within its chunk, and the chunk only within the file: a
//   bitmap that needs more bytes than either holds has no preview (nothing is zero-filled).
// - Of a zip, at most one member is inflated: the first of kZipPreviewNames that the central
//   directory names (the BMP, the older layout's, then the PNG; the files of either layout hold
//   one or the other), chosen by name alone. Never more than kMaxPreviewBytes + 1 bytes of it
//   are inflated, whatever its header claims. A member that cannot be read gives no preview,
//   not a second inflation of the other.
// - A picture beyond the caps of picture_caps.h raises PictureTooLarge before anything is
//   written; one with a side above 65535 pixels, which the outcome cannot name, has no preview.
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "platform/bmp_headers.h"
#include "platform/files.h"
#include "platform/little_endian.h"
#include "platform/picture_caps.h"
#include "preview/dib_copy.h"
#include "preview/extractors.h"
#include "preview/picture_size.h"
#include "preview/preview_state.h"  // PreviewFilePath
#include "preview/zip_member.h"

namespace glemu {
namespace {

// Drawings without a readable preview: the dispatch draws them as PNG.
constexpr char kNoPreviewExtension[] = ".png";

constexpr std::uint64_t kFormAt = 8;
constexpr std::uint64_t kFirstChunkAt = 12;
constexpr std::uint64_t kChunkHeaderBytes = 8;
// Real files have a handful of top-level chunks, DISP second, after vrsn.
constexpr int kMaxChunks = 1024;
// The clipboard format word in front of the DISP bitmap.
constexpr std::uint64_t kDispFormatBytes = 4;

constexpr std::array<std::uint8_t, 4> kZipSignature = {'P', 'K', 3, 4};

constexpr std::string_view kZipPreviewNames[] = {"metadata/thumbnails/thumbnail.bmp",
                                                 "previews/thumbnail.png"};
constexpr PictureKind kZipPreviewKinds[] = {PictureKind::kBmp, PictureKind::kPng};

std::uint32_t LoadBe32(const std::uint8_t* p) {
  return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
         (static_cast<std::uint32_t>(p[2]) << 8) | static_cast<std::uint32_t>(p[3]);
}

bool Fits(std::uint64_t side) { return side > 0 && side <= UINT16_MAX; }

// The DISP chunk's offset and data size; nothing without one among the first kMaxChunks.
struct Chunk {
  std::uint64_t data_at = 0;
  std::uint64_t size = 0;
};

std::optional<Chunk> FindDisp(const ReadFile& file, std::uint64_t file_size, bool big_endian) {
  std::uint64_t at = kFirstChunkAt;
  for (int i = 0; i < kMaxChunks && at + kChunkHeaderBytes <= file_size; ++i) {
    std::array<std::uint8_t, kChunkHeaderBytes> header{};
    file.ReadAt(at, header);
    const std::uint64_t size =
        big_endian ? LoadBe32(header.data() + 4) : LoadLe32(header.data() + 4);
    const std::uint64_t data_at = at + kChunkHeaderBytes;
    if (std::memcmp(header.data(), "DISP", 4) == 0) {
      return Chunk{data_at, size};
    }
    at = data_at + size + (size & 1);
  }
  return std::nullopt;
}

ExtractOutcome RiffPreview(const std::string& path, const ReadFile& file, std::uint64_t file_size,
                           bool big_endian) {
  const std::optional<Chunk> disp = FindDisp(file, file_size, big_endian);
  if (!disp || disp->size > file_size - disp->data_at ||
      disp->size < kDispFormatBytes + kBmpInfoHeaderSize) {
    return ExtractOutcome::NoPreview(kNoPreviewExtension);
  }
  const std::optional<DibHeader> dib = ReadDibHeader(file, disp->data_at + kDispFormatBytes);
  const std::uint16_t bits = dib ? dib->bit_count : 0;
  // Uncompressed rows only: their length follows from the header, whatever its size field says.
  if (!dib || dib->compression != 0 || dib->height == 0 || dib->width <= 0 ||
      (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)) {
    return ExtractOutcome::NoPreview(kNoPreviewExtension);
  }
  const std::uint64_t table_bytes = dib->TableBytes();
  const std::uint64_t pixel_bytes = dib->PixelBytes();
  const std::uint64_t room = disp->size - kDispFormatBytes - kBmpInfoHeaderSize;
  if (table_bytes > room || pixel_bytes > room - table_bytes) {
    return ExtractOutcome::NoPreview(kNoPreviewExtension);
  }
  CheckPictureCaps(dib->Width(), dib->Rows(),
                   kBmpFileHeaderSize + kBmpInfoHeaderSize + table_bytes + pixel_bytes);
  if (!Fits(dib->Width()) || !Fits(dib->Rows())) {
    return ExtractOutcome::NoPreview(kNoPreviewExtension);
  }
  WriteDibAsBmp(file, *dib, table_bytes, pixel_bytes, PreviewFilePath(path, ".bmp"));
  return ExtractOutcome::Preview(".bmp", static_cast<std::uint16_t>(dib->Width()),
                                 static_cast<std::uint16_t>(dib->Rows()));
}

ExtractOutcome ZipPreview(const std::string& path, const ReadFile& file) {
  const std::optional<ZipMember> member =
      ReadZipMember(file, kZipPreviewNames, kMaxPreviewBytes + 1);
  if (!member) {
    return ExtractOutcome::NoPreview(kNoPreviewExtension);
  }
  const PictureKind kind = kZipPreviewKinds[member->name];
  // Nothing for bytes of another kind, or a header that does not parse.
  const std::optional<PictureSize> size = ReadPictureSize(kind, member->bytes);
  if (!size) {
    return ExtractOutcome::NoPreview(kNoPreviewExtension);
  }
  CheckPictureCaps(size->width, size->height, member->bytes.size());
  if (!Fits(size->width) || !Fits(size->height)) {
    return ExtractOutcome::NoPreview(kNoPreviewExtension);
  }
  const std::string_view extension = PictureExtension(kind);
  // A failed write leaves an empty or missing file, which the dispatch checks.
  WriteWholeFile(PreviewFilePath(path, extension), member->bytes);
  return ExtractOutcome::Preview(extension, static_cast<std::uint16_t>(size->width),
                                 static_cast<std::uint16_t>(size->height));
}

}  // namespace

ExtractOutcome ExtractCdrPreview(const std::string& path) {
  const ReadFile file(path);
  const std::uint64_t file_size = file.Size();
  std::array<std::uint8_t, kFirstChunkAt> start{};
  file.ReadAt(0, start);
  const bool riff = std::memcmp(start.data(), "RIFF", 4) == 0;
  const bool rifx = std::memcmp(start.data(), "RIFX", 4) == 0;
  if ((riff || rifx) && std::memcmp(start.data() + kFormAt, "CDR", 3) == 0) {
    return RiffPreview(path, file, file_size, rifx);
  }
  if (std::memcmp(start.data(), kZipSignature.data(), kZipSignature.size()) == 0) {
    return ZipPreview(path, file);
  }
  return ExtractOutcome::NoPreview(kNoPreviewExtension);
}

}  // namespace glemu
