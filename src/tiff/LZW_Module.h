#pragma once
// `TLZW`: expands one LZW strip (TIFF Compression 5, code width growing one code early).
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace glemu {

class TLZW {
 public:
  static constexpr std::uint16_t ClearCode = 256;
  static constexpr std::uint16_t EoiCode = 257;
  static constexpr std::uint16_t kMaxCode = 4095;

  // Expands src into dst and returns the bytes written. Never reads past src nor writes past
  // dst. Ends at EoiCode, at a code above LastCode + 1, at a code that would define an entry
  // past 4095 without a ClearCode, when src has no whole code left, or when dst is full; the
  // unwritten rest of dst is left as it was.
  std::size_t Decode(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst);

 private:
  struct TableEntry {
    std::uint16_t Prefix;  // code of the string without its last byte; 256 for a single byte
    std::uint16_t Length;  // bytes in the string, 1..4096
    std::uint8_t LastChar;
    std::uint8_t FirstChar;
  };

  void InitTable();

  // Indexed by code, 0..4095; entries above LastCode hold nothing meaningful.
  std::array<TableEntry, kMaxCode + 1> Table{};
  std::uint16_t LastCode = 0;  // highest code defined; 257..4095, reset by InitTable
  std::uint8_t CodeWidth = 9;  // 9..12, reset by InitTable, grown by storing 510, 1022, 2046
};

}  // namespace glemu
