#pragma once
// `TLZW`: expands one LZW strip (TIFF Compression 5, code width growing one code early).
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace glemu {

// Why a strip's decoding stopped.
enum class LzwStop : std::uint8_t {
  kEndOfInformation,  // the EoiCode: the strip's own end
  kEndOfData,         // the source holds no whole code more
  kDestinationFull,   // the destination is full; the codes after are not read
  kTableFull,         // a code would define an entry past 4095 without a ClearCode
  kBadCode,           // a code above LastCode + 1, which no stream can hold
};

// A short English text for the reason, for messages and test output.
std::string_view LzwStopText(LzwStop stop);

struct LzwDecoded {
  std::size_t written = 0;  // bytes of the destination written; the rest is zeroed
  LzwStop stop = LzwStop::kEndOfInformation;
};

class TLZW {
 public:
  static constexpr std::uint16_t ClearCode = 256;
  static constexpr std::uint16_t EoiCode = 257;
  static constexpr std::uint16_t kMaxCode = 4095;

  // Expands src into dst and returns the bytes written and why it stopped (LzwStop). Never
  // reads past src nor writes past dst; the rest of dst is zeroed.
  LzwDecoded Decode(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst);

 private:
  // A string is kept as where it was written in this strip's output and its length: the
  // string of a new entry always lies in the output already (the previous string and the
  // first byte of the one after it), so writing it is one copy, not a walk along prefixes.
  struct TableEntry {
    std::uint32_t Offset;  // into the destination of the current Decode
    std::uint32_t Length;  // 2..4096 bytes
  };

  void InitTable();

  // Indexed by code 258..4095; entries above LastCode hold nothing meaningful. Codes below
  // 256 are their own byte and need no entry.
  std::array<TableEntry, kMaxCode + 1> Table{};
  std::uint16_t LastCode = 0;  // highest code defined; 257..4095, reset by InitTable
  std::uint8_t CodeWidth = 9;  // 9..12, reset by InitTable, grown by storing 510, 1022, 2046
};

}  // namespace glemu
