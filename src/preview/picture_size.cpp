/*
 * Finds a picture's width and height without decoding its pixels, and holds the signatures and
 * extensions of the four kinds. ReadPictureSize first checks that the bytes begin as the kind the
 * caller names, then hands them to that kind's reader, which passes what it finds through Checked.
 * No pixel cap is applied here, and a size does not promise that the pixels decode.
 */
#include "preview/picture_size.h"

#include <gif_lib.h>
#include <spng.h>
#include <turbojpeg.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/bmp_headers.h"
#include "platform/little_endian.h"

namespace glemu {
namespace {

// The common start of GIF87a and GIF89a.
constexpr std::array<std::uint8_t, 4> kGifSignature = {'G', 'I', 'F', '8'};
constexpr std::array<std::uint8_t, 3> kJpegSignature = {0xFF, 0xD8, 0xFF};
constexpr std::array<std::uint8_t, 8> kPngSignature = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr std::array<std::uint8_t, 2> kBmpSignature = {'B', 'M'};

template <std::size_t N>
bool BeginsWith(std::span<const std::uint8_t> bytes, const std::array<std::uint8_t, N>& prefix) {
  // The length is tested first, so input shorter than the signature is a plain mismatch and is not
  // read past its end.
  return bytes.size() >= N && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

// Takes 64-bit values so that the range test happens before the narrowing casts. A zero side gives
// nothing, so a PictureSize from here has both sides at least 1.
std::optional<PictureSize> Checked(std::uint64_t width, std::uint64_t height) {
  if (width == 0 || height == 0 || width > UINT32_MAX || height > UINT32_MAX) {
    return std::nullopt;
  }
  return PictureSize{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
}

struct MemoryInput {
  std::span<const std::uint8_t> bytes;
  // Stays at or below bytes.size(), which ReadGifBytes needs for its subtraction.
  std::size_t at = 0;
};

// Copies what is left when giflib asks for more, and the short count tells it that the input
// ended.
int ReadGifBytes(GifFileType* gif, GifByteType* out, int length) {
  auto* input = static_cast<MemoryInput*>(gif->UserData);
  const std::size_t left = input->bytes.size() - input->at;
  const std::size_t n = std::min(left, static_cast<std::size_t>(std::max(length, 0)));
  std::memcpy(out, input->bytes.data() + input->at, n);
  input->at += n;
  return static_cast<int>(n);
}

std::optional<PictureSize> GifSize(std::span<const std::uint8_t> bytes) {
  // Must stay alive until DGifCloseFile, as giflib reads through a pointer to it.
  MemoryInput input{bytes};
  int error = 0;
  // DGifOpen reads the header and the logical screen descriptor only.
  GifFileType* gif = DGifOpen(&input, &ReadGifBytes, &error);
  if (gif == nullptr) {
    return std::nullopt;
  }
  // The size is copied out before the close, which frees gif. Negative sides become 0 and are then
  // refused by Checked.
  const auto size = Checked(static_cast<std::uint64_t>(std::max(gif->SWidth, 0)),
                            static_cast<std::uint64_t>(std::max(gif->SHeight, 0)));
  DGifCloseFile(gif, &error);
  return size;
}

std::optional<PictureSize> JpegSize(std::span<const std::uint8_t> bytes) {
  // Guards the cast to unsigned long below, which may be narrower than size_t.
  if (bytes.size() > ULONG_MAX) {
    return std::nullopt;
  }
  const std::unique_ptr<void, decltype(&tjDestroy)> handle(tjInitDecompress(), &tjDestroy);
  if (!handle) {
    return std::nullopt;
  }
  int width = 0;
  int height = 0;
  int subsampling = 0;
  int colorspace = 0;
  // Reads the headers only, so damage in the image data after them does not show here.
  if (tjDecompressHeader3(handle.get(), bytes.data(), static_cast<unsigned long>(bytes.size()),
                          &width, &height, &subsampling, &colorspace) != 0) {
    return std::nullopt;
  }
  return Checked(static_cast<std::uint64_t>(std::max(width, 0)),
                 static_cast<std::uint64_t>(std::max(height, 0)));
}

std::optional<PictureSize> PngSize(std::span<const std::uint8_t> bytes) {
  const std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(0), &spng_ctx_free);
  if (!ctx || spng_set_png_buffer(ctx.get(), bytes.data(), bytes.size()) != 0) {
    return std::nullopt;
  }
  // A damaged critical chunk fails the picture, as browsers fail it; a damaged ancillary one is
  // skipped, as they skip it.
  spng_set_crc_action(ctx.get(), SPNG_CRC_ERROR, SPNG_CRC_DISCARD);
  spng_ihdr ihdr{};
  if (spng_get_ihdr(ctx.get(), &ihdr) != 0) {
    return std::nullopt;
  }
  // The header chunk's checksum is checked only when the chunks up to the first IDAT are read,
  // which asking for the palette does; a picture without one answers "not available".
  spng_plte palette{};
  // Only the return code is used, not the palette: any answer other than success or "not
  // available" means a chunk before the image data is bad.
  const int chunks = spng_get_plte(ctx.get(), &palette);
  if (chunks != 0 && chunks != SPNG_ECHUNKAVAIL) {
    return std::nullopt;
  }
  return Checked(ihdr.width, ihdr.height);
}

// Looks at the dimensions alone. Bit depth and compression are not checked, so a compressed BMP
// can have a size here and still be refused by DecodeBmp.
std::optional<PictureSize> BmpSize(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kBmpFileHeaderSize + kBmpInfoHeaderSize) {
    return std::nullopt;
  }
  const std::uint8_t* info = bytes.data() + kBmpFileHeaderSize;
  if (LoadLe32(info) < kBmpInfoHeaderSize) {
    return std::nullopt;
  }
  // Offsets count from the information header, so 4 and 8 here are bytes 18 and 22 of the file.
  const auto width = static_cast<std::int32_t>(LoadLe32(info + 4));
  const auto height = static_cast<std::int32_t>(LoadLe32(info + 8));
  if (width <= 0 || height == 0 || height == INT32_MIN) {
    return std::nullopt;
  }
  // A negative height only means top-down rows, so -50 is reported as 50.
  return Checked(static_cast<std::uint64_t>(width),
                 static_cast<std::uint64_t>(height < 0 ? -std::int64_t{height} : height));
}

}  // namespace

// The extension includes its dot. The view points at a string literal, so it stays valid for the
// whole run; a value outside the enum gives an empty view.
std::string_view PictureExtension(PictureKind kind) {
  switch (kind) {
    case PictureKind::kGif:
      return ".gif";
    case PictureKind::kJpeg:
      return ".jpg";
    case PictureKind::kPng:
      return ".png";
    case PictureKind::kBmp:
      return ".bmp";
  }
  return {};
}

// Compares the leading bytes only, so true does not mean that the rest is well formed.
bool StartsAsPicture(PictureKind kind, std::span<const std::uint8_t> bytes) {
  switch (kind) {
    case PictureKind::kGif:
      return BeginsWith(bytes, kGifSignature);
    case PictureKind::kJpeg:
      return BeginsWith(bytes, kJpegSignature);
    case PictureKind::kPng:
      return BeginsWith(bytes, kPngSignature);
    case PictureKind::kBmp:
      return BeginsWith(bytes, kBmpSignature);
  }
  return false;
}

std::optional<PictureSize> ReadPictureSize(PictureKind kind, std::span<const std::uint8_t> bytes) {
  // A file whose content is another kind than the one named gives nothing, even when that other
  // kind is readable.
  if (!StartsAsPicture(kind, bytes)) {
    return std::nullopt;
  }
  switch (kind) {
    case PictureKind::kGif:
      return GifSize(bytes);
    case PictureKind::kJpeg:
      return JpegSize(bytes);
    case PictureKind::kPng:
      return PngSize(bytes);
    case PictureKind::kBmp:
      return BmpSize(bytes);
  }
  return std::nullopt;
}

}  // namespace glemu
