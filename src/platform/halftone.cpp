// The halftone palette and its exact nearest-colour lookup.
//
// Order of the 256 entries: index r * 36 + g * 6 + b (r, g, b in 0..5) is the cube colour with
// the levels 51 * r, 51 * g, 51 * b; indices 216..255 are 40 greys in ascending order, 8 in each
// of the 5 gaps between the cube's grey levels: 51 * k + round(51 * j / 9) for k = 0..4,
// j = 1..8 (6, 11, 17, 23, 28, 34, 40, 45, 57, ...).
//
// The nearest entry (least squared distance, lowest index on a tie) decomposes exactly: the
// nearest cube colour is the nearest level in each channel on its own (the lower level on a
// tie gives the lowest index), and the distance to a grey v is 3v^2 - 2vS + Q with S the sum
// of the channels, so the nearest extra grey depends on S alone. A grey wins only when it is
// strictly nearer, since every cube index is below every grey index.
#include <algorithm>
#include <array>
#include <vector>

#include "platform/bitmap.h"
#include "platform/halftone_table.h"

namespace glemu {
namespace {

constexpr int kCubeSize = 216;
constexpr int kGreyCount = 40;

constexpr std::array<std::uint8_t, kGreyCount> MakeGreys() {
  std::array<std::uint8_t, kGreyCount> greys{};
  int n = 0;
  for (int k = 0; k < 5; ++k) {
    for (int j = 1; j <= 8; ++j) {
      greys[n++] = static_cast<std::uint8_t>(51 * k + (51 * j + 4) / 9);
    }
  }
  return greys;
}
constexpr std::array<std::uint8_t, kGreyCount> kGreys = MakeGreys();

halftone::Tables BuildExactTables() {
  halftone::Tables t;
  constexpr std::uint32_t kShare[3] = {36, 6, 1};
  for (int v = 0; v < 256; ++v) {
    int best = 0;
    int best_error = 1 << 30;
    for (int level = 0; level < 6; ++level) {
      const int d = v - 51 * level;
      if (d * d < best_error) {  // strict: the lower level wins a tie
        best_error = d * d;
        best = level;
      }
    }
    const auto error = static_cast<std::uint32_t>(best_error);
    const auto level = static_cast<std::uint32_t>(best);
    t.red[v] = (level * kShare[0]) << 16U | error;
    t.green[v] = (level * kShare[1]) << 16U | error;
    t.blue[v] = (level * kShare[2]) << 16U | error;
  }
  for (int s = 0; s <= 765; ++s) {
    int best = 0;
    int best_cost = 1 << 30;
    for (int i = 0; i < kGreyCount; ++i) {
      const int v = kGreys[i];
      const int cost = 3 * v * v - 2 * v * s;
      if (cost < best_cost) {  // strict: the lower grey wins a tie
        best_cost = cost;
        best = i;
      }
    }
    t.grey[s] = static_cast<std::uint16_t>((kCubeSize + best) << 8 | kGreys[best]);
  }
  return t;
}

std::vector<PaletteEntry> HalftoneEntries() {
  std::vector<PaletteEntry> entries;
  entries.reserve(256);
  for (int r = 0; r < 6; ++r) {
    for (int g = 0; g < 6; ++g) {
      for (int b = 0; b < 6; ++b) {
        entries.push_back({static_cast<std::uint8_t>(51 * r), static_cast<std::uint8_t>(51 * g),
                           static_cast<std::uint8_t>(51 * b), 0});
      }
    }
  }
  for (const std::uint8_t v : kGreys) {
    entries.push_back({v, v, v, 0});
  }
  return entries;
}

}  // namespace

namespace halftone {

const Tables& ExactTables() {
  static const Tables tables = BuildExactTables();
  return tables;
}

}  // namespace halftone

const PaletteRef& HalftonePalette() {
  static const PaletteRef palette = std::make_shared<const TPalette>(HalftoneEntries());
  return palette;
}

std::uint8_t HalftoneIndex(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  return halftone::Nearest(halftone::ExactTables(), red, green, blue);
}

}  // namespace glemu
