#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/bitmap.h"

namespace glemu {
namespace {

TEST(Halftone, PaletteOrder) {
  const auto& e = HalftonePalette()->Entries();
  ASSERT_EQ(e.size(), 256U);
  EXPECT_EQ(e[0].red + e[0].green + e[0].blue, 0);
  EXPECT_EQ(e[1 * 36 + 2 * 6 + 3].red, 51);
  EXPECT_EQ(e[1 * 36 + 2 * 6 + 3].green, 102);
  EXPECT_EQ(e[1 * 36 + 2 * 6 + 3].blue, 153);
  EXPECT_EQ(e[215].red & e[215].green & e[215].blue, 255);
  const int greys[] = {6, 11, 17, 23, 28, 34, 40, 45, 57};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(e[216 + i].red, greys[i]);
  EXPECT_EQ(e[255].red, 204 + 45);
  for (int i = 216; i < 256; ++i) {
    EXPECT_EQ(e[i].red, e[i].green);
    EXPECT_EQ(e[i].red, e[i].blue);
    EXPECT_EQ(e[i].red % 51 == 0, false) << i;  // no grey repeats a cube level
  }
}

// The lookup against a brute-force search of the 256 entries, for every one of the 2^24
// colours (least squared distance, lowest index on a tie).
TEST(Halftone, IndexIsExactForEveryColour) {
  const auto& e = HalftonePalette()->Entries();
  const unsigned threads = 4;
  std::vector<long> mismatches(threads, 0);
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      for (int r = static_cast<int>(t); r < 256; r += threads) {
        for (int g = 0; g < 256; ++g) {
          for (int b = 0; b < 256; ++b) {
            int best = 0;
            int best_d = 1 << 30;
            for (int i = 0; i < 256; ++i) {
              const int dr = r - e[i].red, dg = g - e[i].green, db = b - e[i].blue;
              const int d = dr * dr + dg * dg + db * db;
              if (d < best_d) {
                best_d = d;
                best = i;
              }
            }
            if (HalftoneIndex(static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                              static_cast<std::uint8_t>(b)) != best) {
              ++mismatches[t];
            }
          }
        }
      }
    });
  }
  for (auto& w : workers) w.join();
  long total = 0;
  for (long m : mismatches) total += m;
  EXPECT_EQ(total, 0);
}

}  // namespace
}  // namespace glemu
