/*
 * Turns the bytes of a GIF, JPEG, PNG or BMP into rows of 8-bit RGB or RGBA. DecodePicture holds
 * the input to the byte cap and picks a decoder by the leading signature. Each decoder learns the
 * dimensions first, checks them with WithinPixelCap and only then allocates through Blank, so a
 * tiny file that claims a huge picture gets no pixel buffer. Library handles sit in unique_ptr, so
 * an early return releases them too. DropOpaqueAlpha finishes GIF and PNG, whose alpha may turn
 * out to be unneeded.
 */
#include "preview/picture_decode.h"

#include <gif_lib.h>
#include <spng.h>
#include <turbojpeg.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <memory>

#include "platform/bmp_headers.h"
#include "platform/little_endian.h"
#include "platform/picture_caps.h"
#include "preview/picture_size.h"

namespace glemu {
namespace {

// Each side is held to the cap before the multiplication, because the product of two huge sides
// could wrap in 64 bits and look small: 2^32 by 2^32 gives 0.
bool WithinPixelCap(std::uint64_t width, std::uint64_t height) {
  return width > 0 && height > 0 && width <= kMaxPreviewPixels && height <= kMaxPreviewPixels &&
         width * height <= kMaxPreviewPixels;
}

// The zero fill matters: with 4 channels it is fully transparent, which GIF relies on for
// uncovered pixels, and with 3 it is black, which BMP relies on for bad indexes. Check the size
// with WithinPixelCap before calling.
Picture Blank(std::uint32_t width, std::uint32_t height, std::uint32_t channels) {
  Picture picture;
  picture.width = width;
  picture.height = height;
  picture.channels = channels;
  picture.pixels.assign(picture.RowBytes() * height, 0);
  return picture;
}

// RGBA with every alpha at 255 becomes RGB.
void DropOpaqueAlpha(Picture& picture) {
  if (picture.channels != 4) {
    return;
  }
  const std::size_t count = std::size_t{picture.width} * picture.height;
  const std::uint8_t* p = picture.pixels.data();
  // A single pixel that is not fully opaque keeps the alpha channel for the whole picture.
  for (std::size_t i = 0; i < count; ++i) {
    if (p[i * 4 + 3] != 255) {
      return;
    }
  }
  std::uint8_t* out = picture.pixels.data();
  // Packs in place, front to back. The write position i * 3 never passes the read position i * 4,
  // so no sample is overwritten before it is read: pixel 2 moves from bytes 8-10 to bytes 6-8.
  for (std::size_t i = 0; i < count; ++i) {
    out[i * 3] = p[i * 4];
    out[i * 3 + 1] = p[i * 4 + 1];
    out[i * 3 + 2] = p[i * 4 + 2];
  }
  picture.pixels.resize(count * 3);
  picture.channels = 3;
}

// --- GIF ---------------------------------------------------------------------------------

struct GifInput {
  std::span<const std::uint8_t> bytes;
  // Next unread byte; it never passes bytes.size(), so the subtraction in ReadGifBytes cannot
  // wrap.
  std::size_t at = 0;
};

// The read callback giflib calls. Near the end it returns fewer bytes than asked, which giflib
// takes as a failed read; a negative length counts as 0.
int ReadGifBytes(GifFileType* gif, GifByteType* out, int length) {
  auto* input = static_cast<GifInput*>(gif->UserData);
  const std::size_t n =
      std::min(input->bytes.size() - input->at, static_cast<std::size_t>(std::max(length, 0)));
  std::memcpy(out, input->bytes.data() + input->at, n);
  input->at += n;
  return static_cast<int>(n);
}

struct GifCloser {
  void operator()(GifFileType* gif) const {
    int error = 0;
    // The close error is dropped, since the pixels are already in the Picture's own buffer.
    DGifCloseFile(gif, &error);
  }
};

// Reads the frame's rows (in interlaced order when it is interlaced) onto the screen.
bool ReadGifFrame(GifFileType* gif, int transparent, Picture& screen) {
  // DGifGetImageDesc must have succeeded just before, as it fills gif->Image.
  const GifImageDesc& desc = gif->Image;
  // The frame's own colour table wins over the screen's; with neither, the indexes have no colours
  // and the frame is refused.
  const ColorMapObject* map = desc.ColorMap != nullptr ? desc.ColorMap : gif->SColorMap;
  // The frame gets its own cap check because its size is independent of the screen's, and the line
  // buffer and row loops follow the frame.
  if (map == nullptr || desc.Width <= 0 || desc.Height <= 0 ||
      !WithinPixelCap(static_cast<std::uint64_t>(desc.Width),
                      static_cast<std::uint64_t>(desc.Height))) {
    return false;
  }
  std::vector<GifPixelType> line(static_cast<std::size_t>(desc.Width));
  // Clips the row to the screen. With Left 90, Width 20 and a screen 100 wide, columns 0-9 land at
  // x 90-99 and the rest are skipped. Rows off the screen are still decoded by the loops below,
  // because the compressed data can only be read in sequence.
  const auto put_row = [&](int row) {
    const long y = long{desc.Top} + row;
    if (y < 0 || y >= static_cast<long>(screen.height)) {
      return;
    }
    std::uint8_t* out = screen.pixels.data() + static_cast<std::size_t>(y) * screen.RowBytes();
    for (int col = 0; col < desc.Width; ++col) {
      const long x = long{desc.Left} + col;
      if (x < 0 || x >= static_cast<long>(screen.width)) {
        continue;
      }
      const int index = line[static_cast<std::size_t>(col)];
      // When there is no transparent colour the value is -1, which no index equals.
      if (index == transparent) {
        continue;  // stays transparent
      }
      std::uint8_t* px = out + static_cast<std::size_t>(x) * 4;
      // An index past the colour table is drawn as opaque black instead of reading beyond the
      // table.
      if (index < map->ColorCount) {
        px[0] = map->Colors[index].Red;
        px[1] = map->Colors[index].Green;
        px[2] = map->Colors[index].Blue;
      } else {
        px[0] = px[1] = px[2] = 0;
      }
      px[3] = 255;
    }
  };
  if (desc.Interlace) {
    // Interlaced rows arrive in four passes. For a height of 10 the order is 0, 8, then 4, then 2,
    // 6, then 1, 3, 5, 7, 9.
    constexpr int kStart[] = {0, 4, 2, 1};
    constexpr int kStep[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
      for (int row = kStart[pass]; row < desc.Height; row += kStep[pass]) {
        // A frame that breaks off fails the whole GIF; the rows already placed are not returned.
        if (DGifGetLine(gif, line.data(), desc.Width) == GIF_ERROR) {
          return false;
        }
        put_row(row);
      }
    }
  } else {
    for (int row = 0; row < desc.Height; ++row) {
      if (DGifGetLine(gif, line.data(), desc.Width) == GIF_ERROR) {
        return false;
      }
      put_row(row);
    }
  }
  return true;
}

std::optional<Picture> DecodeGif(std::span<const std::uint8_t> bytes) {
  // giflib keeps a pointer to input, so it is declared before the handle and is destroyed after
  // it.
  GifInput input{bytes};
  int error = 0;
  const std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&input, &ReadGifBytes, &error));
  if (!gif || !WithinPixelCap(static_cast<std::uint64_t>(std::max(gif->SWidth, 0)),
                              static_cast<std::uint64_t>(std::max(gif->SHeight, 0)))) {
    return std::nullopt;
  }
  Picture screen =
      Blank(static_cast<std::uint32_t>(gif->SWidth), static_cast<std::uint32_t>(gif->SHeight), 4);
  // Set by a graphic control extension ahead of the frame; a later one replaces an earlier one.
  int transparent = -1;
  // Each record consumes input, so the walk ends within the bytes.
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) {
      return std::nullopt;
    }
    // The first frame ends the walk, so later frames of an animation are never read.
    if (type == IMAGE_DESC_RECORD_TYPE) {
      if (DGifGetImageDesc(gif.get()) == GIF_ERROR ||
          !ReadGifFrame(gif.get(), transparent, screen)) {
        return std::nullopt;
      }
      DropOpaqueAlpha(screen);
      return screen;
    }
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR) {
        return std::nullopt;
      }
      // block[0] is the length of the data after it: flags in block[1], the delay in block[2] and
      // block[3], the transparent index in block[4]. A length of at least 4 is therefore needed
      // before block[4] is read, and bit 0 of the flags says whether the index counts.
      if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4) {
        transparent = (block[1] & 0x01) != 0 ? block[4] : -1;
      }
      // The remaining sub-blocks must be read up to the terminator, or the next record type would
      // be taken from the middle of this extension.
      while (block != nullptr) {
        if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR) {
          return std::nullopt;
        }
      }
    } else {
      return std::nullopt;  // the trailer, or anything else, before any frame
    }
  }
}

// --- JPEG --------------------------------------------------------------------------------

struct TjCloser {
  void operator()(void* handle) const { tjDestroy(handle); }
};

std::optional<Picture> DecodeJpeg(std::span<const std::uint8_t> bytes) {
  // TurboJPEG takes the size as unsigned long, which is 32 bits on some platforms; the test keeps
  // the cast below from cutting it.
  if (bytes.size() > ULONG_MAX) {
    return std::nullopt;
  }
  const std::unique_ptr<void, TjCloser> handle(tjInitDecompress());
  if (!handle) {
    return std::nullopt;
  }
  const auto size = static_cast<unsigned long>(bytes.size());
  int width = 0;
  int height = 0;
  int subsampling = 0;
  int colorspace = 0;
  if (tjDecompressHeader3(handle.get(), bytes.data(), size, &width, &height, &subsampling,
                          &colorspace) != 0 ||
      !WithinPixelCap(static_cast<std::uint64_t>(std::max(width, 0)),
                      static_cast<std::uint64_t>(std::max(height, 0)))) {
    return std::nullopt;
  }
  // TurboJPEG does not convert CMYK or YCCK to RGB, so these are decoded to four CMYK samples per
  // pixel and converted below. Until then the Picture's fourth channel holds black, not alpha.
  const bool cmyk = colorspace == TJCS_CMYK || colorspace == TJCS_YCCK;
  Picture picture =
      Blank(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), cmyk ? 4 : 3);
  // A progressive file with a flood of scans is refused rather than decoded for minutes; a
  // warning (a truncated file, say) still gives the picture, as browsers show it.
  if (tjDecompress2(handle.get(), bytes.data(), size, picture.pixels.data(), width, 0, height,
                    cmyk ? TJPF_CMYK : TJPF_RGB, TJFLAG_LIMITSCANS) != 0 &&
      tjGetErrorCode(handle.get()) != TJERR_WARNING) {
    return std::nullopt;
  }
  if (cmyk) {
    // Adobe writes CMYK JPEGs inverted, so each stored value is already 255 minus the ink.
    const std::size_t count = std::size_t{picture.width} * picture.height;
    std::uint8_t* p = picture.pixels.data();
    // Each colour is scaled by k and rounded: 200 with k 128 gives (25600 + 127) / 255 = 100. A k
    // of 255 leaves the colour as it is and 0 gives black. Packing in place works as in
    // DropOpaqueAlpha.
    for (std::size_t i = 0; i < count; ++i) {
      const unsigned k = p[i * 4 + 3];
      p[i * 3] = static_cast<std::uint8_t>((p[i * 4] * k + 127) / 255);
      p[i * 3 + 1] = static_cast<std::uint8_t>((p[i * 4 + 1] * k + 127) / 255);
      p[i * 3 + 2] = static_cast<std::uint8_t>((p[i * 4 + 2] * k + 127) / 255);
    }
    picture.pixels.resize(count * 3);
    picture.channels = 3;
  }
  return picture;
}

// --- PNG ---------------------------------------------------------------------------------

struct SpngCloser {
  void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};

std::optional<Picture> DecodePng(std::span<const std::uint8_t> bytes) {
  const std::unique_ptr<spng_ctx, SpngCloser> ctx(spng_ctx_new(0));
  // The two limits cap the size of a single chunk and of the chunks libspng keeps in memory.
  if (!ctx || spng_set_png_buffer(ctx.get(), bytes.data(), bytes.size()) != 0 ||
      spng_set_chunk_limits(ctx.get(), kMaxPreviewBytes, kMaxPreviewBytes) != 0) {
    return std::nullopt;
  }
  spng_ihdr ihdr{};
  std::size_t length = 0;
  if (spng_get_ihdr(ctx.get(), &ihdr) != 0 || !WithinPixelCap(ihdr.width, ihdr.height) ||
      spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &length) != 0) {
    return std::nullopt;
  }
  Picture picture = Blank(ihdr.width, ihdr.height, 4);
  // The length libspng expects must equal the buffer's before it writes there. SPNG_DECODE_TRNS
  // applies the tRNS chunk; without it, colours marked transparent there would come out opaque.
  if (length != picture.pixels.size() || spng_decode_image(ctx.get(), picture.pixels.data(), length,
                                                           SPNG_FMT_RGBA8, SPNG_DECODE_TRNS) != 0) {
    return std::nullopt;
  }
  DropOpaqueAlpha(picture);
  return picture;
}

}  // namespace

// --- BMP ---------------------------------------------------------------------------------

std::optional<Picture> DecodeBmp(std::span<const std::uint8_t> bytes) {
  constexpr std::uint32_t kBiRgb = 0;
  // The length test comes first, so the fixed header offsets read below lie inside the bytes.
  if (bytes.size() < kBmpFileHeaderSize + kBmpInfoHeaderSize || bytes[0] != 'B' ||
      bytes[1] != 'M') {
    return std::nullopt;
  }
  const std::uint8_t* base = bytes.data();
  const std::uint32_t info_size = LoadLe32(base + 14);
  const auto width = static_cast<std::int32_t>(LoadLe32(base + 18));
  const auto height = static_cast<std::int32_t>(LoadLe32(base + 22));
  const std::uint16_t bits = LoadLe16(base + 28);
  const std::uint32_t compression = LoadLe32(base + 30);
  const std::uint32_t colours_used = LoadLe32(base + 46);
  // Bounding info_size by the bytes left keeps table_at within the input, so the subtraction in
  // the table check cannot wrap.
  if (info_size < kBmpInfoHeaderSize || info_size > bytes.size() - kBmpFileHeaderSize ||
      width <= 0 || height == 0 || height == INT32_MIN || compression != kBiRgb ||
      (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)) {
    return std::nullopt;
  }
  const bool top_down = height < 0;
  // A negative height marks rows stored top first: -50 means 50 rows, top down.
  const auto rows = static_cast<std::uint32_t>(top_down ? -std::int64_t{height} : height);
  if (!WithinPixelCap(static_cast<std::uint32_t>(width), rows)) {
    return std::nullopt;
  }

  // The colour table follows the information header.
  std::vector<std::array<std::uint8_t, 3>> table;
  const std::size_t table_at = kBmpFileHeaderSize + info_size;
  if (bits <= 8) {
    const std::uint32_t most = 1U << bits;
    // Zero colours used means a full table, 16 entries at 4 bits; a larger claim than the depth
    // allows is cut to that.
    const std::uint32_t entries = colours_used == 0 ? most : std::min(colours_used, most);
    if (std::uint64_t{entries} * 4 > bytes.size() - table_at) {
      return std::nullopt;
    }
    for (std::uint32_t i = 0; i < entries; ++i) {
      const std::uint8_t* e = base + table_at + std::size_t{i} * 4;
      // Entries are stored blue, green, red and a reserved byte; the table holds red first.
      table.push_back({e[2], e[1], e[0]});
    }
  }

  const std::uint32_t declared_offset = LoadLe32(base + 10);
  // A declared offset of 0 is taken to mean that the pixels follow the colour table directly.
  const std::uint64_t offset =
      declared_offset != 0 ? declared_offset : table_at + table.size() * std::uint64_t{4};
  const std::uint64_t row_bits = std::uint64_t{static_cast<std::uint32_t>(width)} * bits;
  // Rows are padded to 4 bytes. At width 10 and 4 bits, 40 bits give a stride of 8 bytes, of which
  // 5 hold pixels.
  const std::uint64_t stride = (row_bits + 31) / 32 * 4;
  const std::uint64_t last_row_bytes = (row_bits + 7) / 8;
  // The last row may lack its padding, so only its pixel bytes are required. This one check covers
  // the row reads below.
  if (offset > bytes.size() || (rows - 1) * stride + last_row_bytes > bytes.size() - offset) {
    return std::nullopt;
  }

  Picture picture = Blank(static_cast<std::uint32_t>(width), rows, 3);
  for (std::uint32_t y = 0; y < rows; ++y) {
    // Bottom-up files store the last row first: of 3 rows, y 0 reads stored row 2.
    const std::uint32_t stored = top_down ? y : rows - 1 - y;
    const std::uint8_t* in = base + offset + stored * stride;
    std::uint8_t* out = picture.pixels.data() + std::size_t{y} * picture.RowBytes();
    for (std::uint32_t x = 0; x < picture.width; ++x, out += 3) {
      // Pixels are blue, green, red; the fourth byte at 32 bits is ignored, so the result has no
      // alpha.
      if (bits >= 24) {
        const std::uint8_t* px = in + std::size_t{x} * (bits / 8);
        out[0] = px[2];
        out[1] = px[1];
        out[2] = px[0];
        continue;
      }
      const std::size_t bit = std::size_t{x} * bits;
      // The leftmost pixel sits in the highest bits. At 4 bits, x 3 starts at bit 12, so it is in
      // byte 1 with shift 8 - 4 - 4 = 0, the low half.
      const unsigned shift = 8 - bits - static_cast<unsigned>(bit % 8);
      const unsigned index = (in[bit / 8] >> shift) & ((1U << bits) - 1);
      if (index < table.size()) {
        std::memcpy(out, table[index].data(), 3);
      }  // an index past the table stays black
    }
  }
  return picture;
}

std::optional<Picture> DecodePicture(std::span<const std::uint8_t> bytes) {
  if (bytes.size() > kMaxPreviewBytes) {
    return std::nullopt;
  }
  // The four signatures differ in their first byte, so at most one matches. Its decoder's answer
  // is final: a failure is not retried as another kind.
  if (StartsAsPicture(PictureKind::kGif, bytes)) {
    return DecodeGif(bytes);
  }
  if (StartsAsPicture(PictureKind::kJpeg, bytes)) {
    return DecodeJpeg(bytes);
  }
  if (StartsAsPicture(PictureKind::kPng, bytes)) {
    return DecodePng(bytes);
  }
  if (StartsAsPicture(PictureKind::kBmp, bytes)) {
    return DecodeBmp(bytes);
  }
  return std::nullopt;
}

}  // namespace glemu
