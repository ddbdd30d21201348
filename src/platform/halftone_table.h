#pragma once
// Inner helpers of the halftone mapping, shared by the bitmap's conversion loops.
#include <array>
#include <cstdint>

namespace glemu::halftone {

// Small tables (about 4 KiB, built once) from which the nearest entry follows exactly.
struct Tables {
  // Channel value -> (its nearest level's share of the cube index) << 16 | squared distance
  // to that level (at most 26^2): red shares level * 36, green level * 6, blue level.
  std::array<std::uint32_t, 256> red{};
  std::array<std::uint32_t, 256> green{};
  std::array<std::uint32_t, 256> blue{};
  // red + green + blue (0..765) -> the nearest of the 40 extra greys: its index << 8 | value.
  std::array<std::uint16_t, 766> grey{};
};
const Tables& ExactTables();

// The nearest entry: the nearest cube colour unless the nearest extra grey is strictly nearer
// (every cube index is below every grey index, so the cube wins a tie).
inline std::uint8_t Nearest(const Tables& t, std::uint8_t red, std::uint8_t green,
                            std::uint8_t blue) {
  const std::uint32_t cube = t.red[red] + t.green[green] + t.blue[blue];
  const std::uint32_t grey = t.grey[red + green + blue];
  const int v = static_cast<int>(grey & 0xFFU);
  const int dr = red - v;
  const int dg = green - v;
  const int db = blue - v;
  const int grey_distance = dr * dr + dg * dg + db * db;
  const int cube_distance = static_cast<int>(cube & 0xFFFFU);
  return static_cast<std::uint8_t>(grey_distance < cube_distance ? grey >> 8U : cube >> 16U);
}

// How a row is mapped: the scalar lookup above, or AVX2 (used only where the CPU has it).
enum class Path : std::uint8_t { kScalar, kAvx2 };
// The fastest path this CPU runs.
Path BestPath();
// dst[x] = the nearest entry to pixel x of src, whose pixels are blue, green, red, step (3 or
// 4) bytes apart. dst may be src itself or lie below it: each pixel is read before any index
// is written over it.
void MapRow(const std::uint8_t* src, int step, int count, std::uint8_t* dst,
            Path path = BestPath());

}  // namespace glemu::halftone
