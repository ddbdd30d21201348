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

// What a load read: every row, or why it read none or fewer (the rows it did not set stay
// black). Whenever fewer rows than the length are set, the load also shows "Picture reading
// failed!".
enum class TiffLoadOutcome : std::uint8_t {
  kComplete,                // every row set
  kCannotOpen,              // the file cannot be opened: the beep, a 1 x 1 bitmap
  kEmptyImage,              // a width or length of 0: no row to read
  kUnsupportedDepth,        // bits per pixel other than 1, 4, 8, 24 or 32
  kMissingColorMap,         // a palette image without a colour map of 3 x 2^bits values
  kNoStrips,                // no StripOffsets entry
  kBadStripLayout,          // more strips than the rows per strip and the length allow
  kUnsupportedCompression,  // neither uncompressed (1) nor LZW (5)
  kTooFewStrips,            // the strips listed hold fewer rows than the length
  kRowsNotTransferred,      // the strips were read, but rows could not be set
};

// A short English text for the outcome, for messages and test output.
std::string_view TiffLoadOutcomeText(TiffLoadOutcome outcome);

class TTIFFBitMap : public TBitmap {
 public:
  TTIFFBitMap();
  ~TTIFFBitMap() override;

  // Replaces the picture with the file's first image. A file that cannot be opened gives the
  // default beep and a 1 x 1 bitmap; fewer rows set than the height give the message box
  // "Picture reading failed!" and the file's name, titled "Error". An image above
  // kMaxPreviewPixels raises PictureTooLarge (picture_caps.h) and leaves the bitmap 1 x 1, with
  // no message box. Returns what the load read.
  TiffLoadOutcome LoadFromTiffFile(const std::string& file_name);
  // The same load from bytes in memory; name is what the message names.
  TiffLoadOutcome LoadFromTiffBytes(std::span<const std::uint8_t> bytes,
                                    std::string_view name = {});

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
  TiffLoadOutcome Load(const ByteSource& file, std::string_view name);
  // Reads every strip into the bitmap; rows_set counts the rows set.
  TiffLoadOutcome ReadStrips(const ByteSource& file, std::span<const std::uint8_t> row_header,
                             int& rows_set);

  std::unique_ptr<TIFD> Directory;  // live only while a load runs
  PaletteRef SavedPalette;          // the palette right after construction: none
};

}  // namespace glemu
