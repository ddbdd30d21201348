#pragma once
// `TIFD`: the first image file directory of a TIFF file, read little-endian whatever the file's
// byte-order mark says, with the strip tables and the colour map in memory.
#include <cstdint>
#include <optional>
#include <vector>

namespace glemu {

class ByteSource;

// Largest colour map kept: three channels of 65536 values (a 16-bit palette); a longer entry
// is cut to this.
inline constexpr std::uint32_t kMaxColorMapCount = 3u * 65536u;

class TIFD {
 public:
  // Reads the directory at once; the source stays the caller's.
  explicit TIFD(const ByteSource& file);
  virtual ~TIFD() = default;
  TIFD(const TIFD&) = delete;
  TIFD& operator=(const TIFD&) = delete;

  void ReadDirectory(const ByteSource& file);

  // Colour-map value of palette index (0..255) and channel (0 red, 1 green, 2 blue) on the
  // square-root curve: round(sqrt(w + 1)) - 1, 0..255. The map holds per_channel values a
  // channel, 2^bits for a palette of bits per pixel. A value the map does not hold reads 0.
  int ColorMapValue(std::uint8_t index, std::uint8_t channel,
                    std::uint32_t per_channel = 256) const;

  // Values as stored (red values, then green, then blue); ColorMapCount of them when loaded.
  std::vector<std::uint16_t> ColorMap;
  bool ColorMapLoaded = false;
  std::uint32_t ColorMapCount = 0;  // count of the ColorMap entry, at most kMaxColorMapCount
  std::uint16_t EntryCount = 0;     // 0 once the directory is read
  std::uint32_t NextIFDOffset = 0;  // read, never followed
  std::uint16_t ImageWidth = 0;
  std::uint16_t ImageLength = 0;
  std::uint16_t BitsPerSample = 0;  // first value
  std::uint16_t BitsPerPixel = 0;   // SamplesPerPixel x BitsPerSample, low 16 bits
  std::uint32_t StripOffset = 0;    // after reading: offset of the first strip
  std::uint16_t Compression = 0;
  std::uint16_t StripCount = 0;  // count of the StripOffsets entry, low 16 bits
  std::uint16_t RowsPerStrip = 0;
  std::uint16_t SamplesPerPixel = 0;
  std::uint8_t FillOrder = 0;
  std::uint8_t Orientation = 0;
  std::uint16_t PlanarConfiguration = 0;
  std::uint32_t ColorMapOffset = 0;
  std::uint32_t StripByteCount = 0;  // after reading: byte count of the first strip
  std::uint8_t Photometric = 0;
  std::uint8_t RowTailBits = 0;                // (ImageWidth x BitsPerSample) mod 8
  std::vector<std::uint32_t> StripOffsets;     // StripCount values
  std::vector<std::uint32_t> StripByteCounts;  // StripCount values
  bool HorizontalDifferencing = false;         // Predictor 2

 private:
  struct Entry {
    std::uint16_t tag = 0;
    std::uint16_t type = 0;
    std::uint32_t count = 0;
    std::uint32_t value = 0;  // the value field as stored
  };

  // Entry accessors; meaningful only while ReadDirectory runs. Indices are 0..255.
  std::uint16_t TagOf(std::uint8_t index) const { return entries_[index].tag; }
  std::uint16_t TypeOf(std::uint8_t index) const { return entries_[index].type; }
  std::uint32_t CountOf(std::uint8_t index) const { return entries_[index].count; }
  std::uint32_t RawValueOf(std::uint8_t index) const { return entries_[index].value; }
  std::uint32_t ValueOf(std::uint8_t index) const;
  // Index of the first entry carrying tag; none when no entry does.
  std::optional<std::uint8_t> FindTag(std::uint16_t tag) const;
  std::uint32_t CountStrips() const;
  std::vector<std::uint32_t> ReadStripTable(std::optional<std::uint8_t> index,
                                            std::uint32_t raw_value) const;

  const ByteSource* file_ = nullptr;  // only while ReadDirectory runs
  std::vector<Entry> entries_;        // the first 256 entries, only while ReadDirectory runs
};

}  // namespace glemu
