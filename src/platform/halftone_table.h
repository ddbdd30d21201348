#pragma once
// Inner helpers of the halftone mapping, shared by the bitmap's conversion loops.
#include <cstdint>

namespace glemu::halftone {

// Exact nearest halftone entry, computed from the palette's structure (no table).
std::uint8_t ExactIndex(std::uint8_t red, std::uint8_t green, std::uint8_t blue);

// 64 x 64 x 64 cells of 4 x 4 x 4 colours, indexed by CellOf. A cell holds the index that all
// its colours map to, or kAmbiguous when they do not all map to one entry (index 255 itself
// is stored as kAmbiguous too, so it is always recomputed).
inline constexpr std::uint8_t kAmbiguous = 255;
const std::uint8_t* CellTable();
inline std::uint32_t CellOf(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  return (std::uint32_t{red} >> 2U) << 12U | (std::uint32_t{green} >> 2U) << 6U |
         std::uint32_t{blue} >> 2U;
}

inline std::uint8_t Lookup(const std::uint8_t* cells, std::uint8_t red, std::uint8_t green,
                           std::uint8_t blue) {
  const std::uint8_t index = cells[CellOf(red, green, blue)];
  return index != kAmbiguous ? index : ExactIndex(red, green, blue);
}

}  // namespace glemu::halftone
