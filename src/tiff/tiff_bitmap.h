#pragma once
// `TTIFFBitMap`: a bitmap that fills itself from a little-endian, strip-organised TIFF file,
// uncompressed or LZW.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/bitmap.h"
#include "tiff/image_file_directory.h"

namespace glemu {

class ByteSource;

// Largest compressed strip read, besides the bytes the file holds after the strip's offset.
inline constexpr std::uint64_t kMaxCompressedStrip = std::uint64_t{64} * 1024 * 1024;

class TTIFFBitMap : public TBitmap {
 public:
  TTIFFBitMap();
  ~TTIFFBitMap() override;

  // Replaces the picture with the file's first image. A file that cannot be opened gives the
  // default beep and a 1 x 1 bitmap; fewer rows set than the height give the message box
  // "Picture reading failed!" and the file's name, titled "Error". An image above
  // kMaxPreviewPixels raises PictureTooLarge (picture_caps.h) and leaves the bitmap 1 x 1, with
  // no message box.
  void LoadFromTiffFile(const std::string& file_name);
  // The same load from bytes in memory; name is what the message names.
  void LoadFromTiffBytes(std::span<const std::uint8_t> bytes, std::string_view name = {});

  // Colour table of the row header (after its 40 bytes) and the bitmap's palette for 1-, 4-
  // and 8-bit images; palette images of each depth read the directory's colour map.
  void BuildPalette(std::uint8_t bits, std::uint8_t photometric,
                    std::span<std::uint8_t> row_header);

  // Exchange bytes 0 and 2 of n pixels of 3 or 4 bytes (never past the buffer).
  static void SwapRedBlue24(std::span<std::uint8_t> buffer, std::size_t n);
  static void SwapRedBlue32(std::span<std::uint8_t> buffer, std::size_t n);
  // Undo horizontal differencing within one row: byte k + d += byte k for k = 0 .. d * n - 1
  // with d = 1, 3 or 4 (never past the row).
  static void UndoDifferencing8(std::span<std::uint8_t> row, std::size_t n);
  static void UndoDifferencing24(std::span<std::uint8_t> row, std::size_t n);
  static void UndoDifferencing32(std::span<std::uint8_t> row, std::size_t n);

 private:
  void StartLoad();
  void Load(const ByteSource& file, std::string_view name);
  int ReadStrips(const ByteSource& file, std::span<const std::uint8_t> row_header);

  std::unique_ptr<TIFD> Directory;  // live only while a load runs
  PaletteRef SavedPalette;          // the palette right after construction: none
};

}  // namespace glemu
