/*
 * Reads a TIFF file's first image directory into plain fields. One pass copies the raw entries, a
 * second sorts them by tag into fields, and a last step fills in defaults and derives the strip
 * tables, which need the strip count first. The entries and the file pointer live only during that
 * read; afterwards just the fields and the color map remain for use.
 */
#include "tiff/image_file_directory.h"

#include <algorithm>
#include <cmath>

#include "platform/byte_source.h"
#include "platform/little_endian.h"
#include "tiff/tiff_tags.h"

namespace glemu {
namespace {

using tiff::kTypeByte;
using tiff::kTypeShort;

// The accessors index entries with 8 bits, so only the first 256 entries are looked at.
constexpr std::size_t kMaxEntriesRead = 256;
// Tag 2 bytes, type 2, count 4, value or offset 4.
constexpr std::size_t kEntrySize = 12;

}  // namespace

TIFD::TIFD(const ByteSource& file) { ReadDirectory(file); }

// Works only while ReadDirectory runs, since it needs both the entries and file_.
std::uint32_t TIFD::ValueOf(std::uint8_t index) const {
  std::uint32_t v = RawValueOf(index);
  if (CountOf(index) > 1) {
    v = file_->U32(v);
  }
  // In little-endian order a short value sits in the low bits, so the mask drops the padding: a
  // SHORT field of 0xABCD0003 gives 3.
  switch (TypeOf(index)) {
    case kTypeByte:
      return v & 0xFFu;
    case kTypeShort:
      return v & 0xFFFFu;
    default:
      return v;
  }
}

// The first match wins when a tag is repeated. The cast cannot lose bits, as at most 256 entries
// are kept.
std::optional<std::uint8_t> TIFD::FindTag(std::uint16_t tag) const {
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].tag == tag) {
      return static_cast<std::uint8_t>(i);
    }
  }
  return std::nullopt;
}

std::uint32_t TIFD::CountStrips() const {
  const std::optional<std::uint8_t> index = FindTag(tiff::kStripOffsets);
  return index ? CountOf(*index) : 0;
}

// A strip table of StripCount values, read by its field type: SHORT 2 bytes a value, any other
// type 4 bytes. Values that fit into the four bytes of the value field are taken from there,
// as TIFF 6.0 stores them; a table that holds fewer values than StripCount gives zeros for the
// rest.
std::vector<std::uint32_t> TIFD::ReadStripTable(std::optional<std::uint8_t> index,
                                                std::uint32_t raw_value) const {
  std::vector<std::uint32_t> table(StripCount, 0);
  if (StripCount == 0) {
    return table;
  }
  const std::uint16_t type = index ? TypeOf(*index) : 0;
  const std::uint64_t count = index ? CountOf(*index) : 0;
  const std::size_t size = type == kTypeShort ? 2 : 4;
  // Two SHORT offsets 16 and 32 arrive as 0x00200010 and are split here, low half first. A missing
  // entry has count 0 and also lands here, so raw_value becomes the first element.
  if (count * size <= 4) {
    if (size == 2) {
      table[0] = raw_value & 0xFFFFu;
      if (StripCount > 1 && count > 1) {
        table[1] = raw_value >> 16;
      }
    } else {
      table[0] = raw_value;
    }
    return table;
  }
  // Sized by StripCount, which is cut to 16 bits, so this is at most 65535 * 4 bytes whatever
  // count the file claims.
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(StripCount) * size);
  file_->ReadAt(raw_value, bytes);
  for (std::size_t i = 0; i < table.size(); ++i) {
    const std::uint8_t* p = bytes.data() + i * size;
    table[i] = size == 2 ? LoadLe16(p) : LoadLe32(p);
  }
  return table;
}

void TIFD::ReadDirectory(const ByteSource& file) {
  // Borrowed for this call only; ValueOf and ReadStripTable read through it.
  file_ = &file;
  ColorMapLoaded = false;
  // Bytes 4 to 7 of the TIFF header hold the offset of the first directory.
  const std::uint64_t ifd = file.U32(4);
  EntryCount = file.U16(ifd);

  const std::size_t read_count = std::min<std::size_t>(EntryCount, kMaxEntriesRead);
  std::vector<std::uint8_t> raw(read_count * kEntrySize);
  file.ReadAt(ifd + 2, raw);
  entries_.assign(read_count, Entry{});
  for (std::size_t i = 0; i < read_count; ++i) {
    const std::uint8_t* p = raw.data() + i * kEntrySize;
    Entry& e = entries_[i];
    e.tag = LoadLe16(p);
    e.type = LoadLe16(p + 2);
    e.count = LoadLe32(p + 4);
    e.value = LoadLe32(p + 8);
  }

  // The strip-table entries the walk took StripOffset and StripByteCount from.
  std::optional<std::uint8_t> offsets_entry;
  std::optional<std::uint8_t> byte_counts_entry;
  // The counter is wider than the 8-bit index because with 256 entries an 8-bit one would wrap to
  // 0 and never end the loop.
  for (std::size_t n = 0; n < entries_.size(); ++n) {
    const auto i = static_cast<std::uint8_t>(n);
    // When a tag is repeated, the later entry overwrites the earlier one.
    switch (TagOf(i)) {
      case tiff::kImageWidth:
        ImageWidth = static_cast<std::uint16_t>(ValueOf(i));
        break;
      case tiff::kImageLength:
        ImageLength = static_cast<std::uint16_t>(ValueOf(i));
        break;
      case tiff::kBitsPerSample:
        // Two SHORT values fit into the value field, where TIFF 6.0 stores them.
        if (CountOf(i) == 1 || (CountOf(i) == 2 && TypeOf(i) == kTypeShort)) {
          BitsPerSample = static_cast<std::uint16_t>(RawValueOf(i));
        } else {
          // With three samples, as in RGB, the field is an offset; the first sample's depth is
          // taken for all of them.
          BitsPerSample = file.U16(RawValueOf(i));
        }
        break;
      case tiff::kCompression:
        Compression = static_cast<std::uint16_t>(ValueOf(i));
        break;
      case tiff::kPhotometric:
        Photometric = static_cast<std::uint8_t>(ValueOf(i));
        break;
      case tiff::kFillOrder:
        FillOrder = static_cast<std::uint8_t>(ValueOf(i));
        break;
      case tiff::kStripOffsets:
        // Kept raw, since it may be the only strip's offset or the position of a table.
        // ReadStripTable decides once the whole directory is known.
        StripOffset = RawValueOf(i);
        offsets_entry = i;
        break;
      case tiff::kOrientation:
        Orientation = static_cast<std::uint8_t>(ValueOf(i));
        break;
      case tiff::kSamplesPerPixel:
        SamplesPerPixel = static_cast<std::uint16_t>(ValueOf(i));
        break;
      case tiff::kRowsPerStrip:
        RowsPerStrip = static_cast<std::uint16_t>(ValueOf(i));
        break;
      case tiff::kStripByteCounts:
        StripByteCount = RawValueOf(i);
        byte_counts_entry = i;
        break;
      case tiff::kPlanarConfiguration:
        PlanarConfiguration = static_cast<std::uint16_t>(ValueOf(i));
        break;
      case tiff::kPredictor:
        HorizontalDifferencing = ValueOf(i) == 2;
        break;
      case tiff::kColorMap: {
        ColorMapOffset = RawValueOf(i);
        // The cap bounds the allocation below, whatever count the file states.
        ColorMapCount = std::min(CountOf(i), kMaxColorMapCount);
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(ColorMapCount) * 2);
        file.ReadAt(ColorMapOffset, bytes);
        ColorMap.resize(ColorMapCount);
        for (std::size_t k = 0; k < ColorMap.size(); ++k) {
          ColorMap[k] = LoadLe16(bytes.data() + 2 * k);
        }
        ColorMapLoaded = true;
        break;
      }
      default:
        break;
    }
  }

  // Uses the full EntryCount, not the capped one, because the link follows the last entry in the
  // file. A directory at 8 with 10 entries has it at 8 + 2 + 120 = 130.
  NextIFDOffset = file.U32(ifd + 2 + kEntrySize * static_cast<std::uint64_t>(EntryCount));
  // 0 is not a valid orientation; 1 is the TIFF default, with the first row at the top.
  if (Orientation == 0) {
    Orientation = 1;
  }
  if (FillOrder == 0) {
    FillOrder = 1;
  }
  // Unsigned: the product of two 16-bit values does not fit a signed int.
  BitsPerPixel = static_cast<std::uint16_t>(std::uint32_t{SamplesPerPixel} * BitsPerSample);
  // Must come before both tables, which take their length from it, and before the entries are
  // dropped.
  StripCount = static_cast<std::uint16_t>(CountStrips());
  StripOffsets = ReadStripTable(offsets_entry, StripOffset);
  StripByteCounts = ReadStripTable(byte_counts_entry, StripByteCount);
  // From here these two describe the first strip itself, no longer the place of a table.
  if (StripCount >= 1) {
    StripOffset = StripOffsets[0];
    StripByteCount = StripByteCounts[0];
  }
  // Bits used in a row's last, partly filled byte, counting one sample per pixel: 10 pixels of 1
  // bit leave 2, and 0 means the row ends on a byte boundary.
  RowTailBits =
      static_cast<std::uint8_t>((static_cast<std::uint32_t>(ImageWidth) * BitsPerSample) % 8);

  // After this FindTag finds nothing and CountStrips gives 0.
  entries_.clear();
  entries_.shrink_to_fit();
  EntryCount = 0;
  file_ = nullptr;
}

// The map stores one channel's values after another, so index 5 of channel 1 with 256 per channel
// is position 261. A missing map or a position beyond it gives 0.
int TIFD::ColorMapValue(std::uint8_t index, std::uint8_t channel, std::uint32_t per_channel) const {
  const std::size_t position = static_cast<std::size_t>(channel) * per_channel + index;
  if (!ColorMapLoaded || position >= ColorMap.size()) {
    return 0;
  }
  // Brings 16 bits down to 0..255 along a square root, which lifts dark values: 0 gives 0, 16383
  // gives 127, 65535 gives 255. The added 1 makes both ends exact.
  const double root = std::sqrt(static_cast<double>(ColorMap[position]) + 1.0);
  return static_cast<int>(std::lround(root)) - 1;
}

}  // namespace glemu
