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

struct ChannelFit {
  std::uint8_t level = 0;   // 0..5
  std::uint16_t error = 0;  // squared distance to 51 * level, at most 25^2 + 1
};

struct Tables {
  std::array<ChannelFit, 256> channel{};
  std::array<std::uint8_t, 766> grey_for_sum{};  // index into kGreys, by r + g + b (0..765)
  std::vector<std::uint8_t> cells;               // 64^3, see halftone_table.h
};

Tables BuildExactTables() {
  Tables t;
  for (int v = 0; v < 256; ++v) {
    int best = 0;
    int best_error = 1 << 30;
    for (int level = 0; level < 6; ++level) {
      const int d = v - 51 * level;
      if (d * d < best_error) {
        best_error = d * d;
        best = level;
      }
    }
    t.channel[v] = {static_cast<std::uint8_t>(best), static_cast<std::uint16_t>(best_error)};
  }
  for (int s = 0; s <= 765; ++s) {
    int best = 0;
    int best_cost = 1 << 30;
    for (int i = 0; i < kGreyCount; ++i) {
      const int v = kGreys[i];
      const int cost = 3 * v * v - 2 * v * s;
      if (cost < best_cost) {
        best_cost = cost;
        best = i;
      }
    }
    t.grey_for_sum[s] = static_cast<std::uint8_t>(best);
  }
  return t;
}

const Tables& ExactTables() {
  static const Tables tables = BuildExactTables();
  return tables;
}

// Voronoi regions of a nearest-point rule are convex (intersections of half-spaces, strict or
// not by the tie rule), so a box whose 8 corners map to one entry maps to it everywhere.
std::vector<std::uint8_t> BuildCells() {
  std::vector<std::uint8_t> cells(std::size_t{64} * 64 * 64);
  for (int r = 0; r < 64; ++r) {
    for (int g = 0; g < 64; ++g) {
      for (int b = 0; b < 64; ++b) {
        std::uint8_t first = 0;
        bool same = true;
        for (int corner = 0; corner < 8 && same; ++corner) {
          const auto cr = static_cast<std::uint8_t>(4 * r + ((corner & 1) != 0 ? 3 : 0));
          const auto cg = static_cast<std::uint8_t>(4 * g + ((corner & 2) != 0 ? 3 : 0));
          const auto cb = static_cast<std::uint8_t>(4 * b + ((corner & 4) != 0 ? 3 : 0));
          const std::uint8_t index = halftone::ExactIndex(cr, cg, cb);
          if (corner == 0) {
            first = index;
          } else {
            same = index == first;
          }
        }
        cells[r << 12 | g << 6 | b] = same ? first : halftone::kAmbiguous;
      }
    }
  }
  return cells;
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

std::uint8_t ExactIndex(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  const Tables& t = ExactTables();
  const ChannelFit& fr = t.channel[red];
  const ChannelFit& fg = t.channel[green];
  const ChannelFit& fb = t.channel[blue];
  const int cube_distance = fr.error + fg.error + fb.error;
  const int grey = t.grey_for_sum[red + green + blue];
  const int v = kGreys[grey];
  const int grey_distance =
      (red - v) * (red - v) + (green - v) * (green - v) + (blue - v) * (blue - v);
  if (grey_distance < cube_distance) {
    return static_cast<std::uint8_t>(kCubeSize + grey);
  }
  return static_cast<std::uint8_t>(fr.level * 36 + fg.level * 6 + fb.level);
}

const std::uint8_t* CellTable() {
  static const std::vector<std::uint8_t> cells = BuildCells();
  return cells.data();
}

}  // namespace halftone

const PaletteRef& HalftonePalette() {
  static const PaletteRef palette = std::make_shared<const TPalette>(HalftoneEntries());
  return palette;
}

std::uint8_t HalftoneIndex(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  return halftone::Lookup(halftone::CellTable(), red, green, blue);
}

}  // namespace glemu
