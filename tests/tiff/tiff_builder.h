#pragma once
// Test helpers: little-endian TIFF files built entry by entry (directory first, then value
// arrays, then strips), a recording stand-in for the message box and beep, a temporary folder.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/little_endian.h"
#include "support/temp_dir.h"
#include "tiff/tiff_tags.h"
#include "tiff/tiff_ui.h"

namespace glemu::test {

inline constexpr std::uint16_t kByte = tiff::kTypeByte;
inline constexpr std::uint16_t kShort = tiff::kTypeShort;
inline constexpr std::uint16_t kLong = tiff::kTypeLong;

class TiffBuilder {
 public:
  // An entry whose values are laid out by type: in the value field when they fit in 4 bytes,
  // else in the data area at an offset.
  TiffBuilder& Add(std::uint16_t tag, std::uint16_t type, std::vector<std::uint32_t> values) {
    entries_.push_back({tag, type, static_cast<std::uint32_t>(values.size()), std::move(values),
                        std::nullopt, false});
    return *this;
  }
  TiffBuilder& Short(std::uint16_t tag, std::uint32_t v) { return Add(tag, kShort, {v}); }
  TiffBuilder& Long(std::uint16_t tag, std::uint32_t v) { return Add(tag, kLong, {v}); }
  // An entry with its value field as given.
  TiffBuilder& Raw(std::uint16_t tag, std::uint16_t type, std::uint32_t count,
                   std::uint32_t field) {
    entries_.push_back({tag, type, count, {}, field, false});
    return *this;
  }
  // StripOffsets and StripByteCounts of the strips, laid out after everything else.
  TiffBuilder& Strips(std::vector<std::vector<std::uint8_t>> strips, std::uint16_t type = kLong,
                      bool with_byte_counts = true) {
    strips_ = std::move(strips);
    const auto n = static_cast<std::uint32_t>(strips_.size());
    entries_.push_back(
        {tiff::kStripOffsets, type, n, std::vector<std::uint32_t>(n, 0), std::nullopt, true});
    if (with_byte_counts) {
      std::vector<std::uint32_t> counts;
      for (const auto& s : strips_) {
        counts.push_back(static_cast<std::uint32_t>(s.size()));
      }
      entries_.push_back({tiff::kStripByteCounts, type, n, std::move(counts), std::nullopt, false});
    }
    return *this;
  }
  // A standard 8-bit-sample image header: width, length, bits, samples, photometric,
  // compression, rows per strip.
  TiffBuilder& Image(std::uint32_t width, std::uint32_t length, std::uint32_t bits,
                     std::uint32_t samples, std::uint32_t photometric, std::uint32_t compression,
                     std::uint32_t rows_per_strip) {
    Short(tiff::kImageWidth, width).Short(tiff::kImageLength, length);
    Add(tiff::kBitsPerSample, kShort, std::vector<std::uint32_t>(samples, bits));
    Short(tiff::kCompression, compression).Short(tiff::kPhotometric, photometric);
    Short(tiff::kSamplesPerPixel, samples).Short(tiff::kRowsPerStrip, rows_per_strip);
    return *this;
  }

  std::vector<std::uint8_t> Build() const {
    const std::size_t ifd_size = 2 + 12 * entries_.size() + 4;
    std::size_t data_at = 8 + ifd_size;
    std::vector<std::size_t> value_offsets;
    for (const Entry& e : entries_) {
      value_offsets.push_back(data_at);
      if (!e.raw && Bytes(e) > 4) {
        data_at += Bytes(e) + (Bytes(e) & 1);
      }
    }
    std::vector<std::uint32_t> strip_offsets;
    for (const auto& s : strips_) {
      strip_offsets.push_back(static_cast<std::uint32_t>(data_at));
      data_at += s.size();
    }
    std::vector<std::uint8_t> out(data_at, 0);
    out[0] = 'I';
    out[1] = 'I';
    out[2] = 42;
    Put(out, 4, 4, 8);
    Put(out, 8, 2, entries_.size());
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      const Entry& e = entries_[i];
      const std::vector<std::uint32_t>& values = e.strip_offsets ? strip_offsets : e.values;
      const std::size_t at = 10 + 12 * i;
      Put(out, at, 2, e.tag);
      Put(out, at + 2, 2, e.type);
      Put(out, at + 4, 4, e.count);
      if (e.raw) {
        Put(out, at + 8, 4, *e.raw);
        continue;
      }
      const std::size_t size = TypeSize(e.type);
      const std::size_t base = Bytes(e) > 4 ? value_offsets[i] : at + 8;
      if (Bytes(e) > 4) {
        Put(out, at + 8, 4, base);
      }
      for (std::size_t k = 0; k < values.size(); ++k) {
        Put(out, base + k * size, size, values[k]);
      }
    }
    for (std::size_t i = 0; i < strips_.size(); ++i) {
      std::copy(strips_[i].begin(), strips_[i].end(), out.begin() + strip_offsets[i]);
    }
    return out;
  }

 private:
  struct Entry {
    std::uint16_t tag;
    std::uint16_t type;
    std::uint32_t count;
    std::vector<std::uint32_t> values;
    std::optional<std::uint32_t> raw;
    bool strip_offsets;
  };
  static std::size_t TypeSize(std::uint16_t type) {
    return type == kByte ? 1 : type == kShort ? 2 : 4;
  }
  static std::size_t Bytes(const Entry& e) { return e.values.size() * TypeSize(e.type); }
  static void Put(std::vector<std::uint8_t>& out, std::size_t at, std::size_t size,
                  std::uint64_t v) {
    if (size == 1) {
      out[at] = static_cast<std::uint8_t>(v);
    } else if (size == 2) {
      StoreLe16(out.data() + at, static_cast<std::uint16_t>(v));
    } else {
      StoreLe32(out.data() + at, static_cast<std::uint32_t>(v));
    }
  }

  std::vector<Entry> entries_;
  std::vector<std::vector<std::uint8_t>> strips_;
};

// Counts the message boxes and beeps of the TIFF loader while it is installed.
class RecordingUi final : public TiffUi {
 public:
  RecordingUi() { SetTiffUi(this); }
  ~RecordingUi() override { SetTiffUi(nullptr); }
  RecordingUi(const RecordingUi&) = delete;
  RecordingUi& operator=(const RecordingUi&) = delete;
  void MessageBox(const std::string& text, const std::string& caption) override {
    messages.push_back(caption + ": " + text);
  }
  void Beep() override { ++beeps; }
  std::vector<std::string> messages;
  int beeps = 0;
};

// Runs a shell command; true when it exits with 0.
inline bool Run(const std::string& command) { return std::system(command.c_str()) == 0; }

}  // namespace glemu::test
