#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "platform/bitmap.h"
#include "platform/halftone_table.h"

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

// Every way of mapping against a brute-force search of the 256 entries, for every one of the
// 2^24 colours (least squared distance, lowest index on a tie): the single-colour lookup and
// each row path on 3- and 4-byte pixels, split at a varying point so that every row length
// modulo the paths' block size occurs, and in place.
TEST(Halftone, EveryPathIsExactForEveryColour) {
  const auto& e = HalftonePalette()->Entries();
  const halftone::Path paths[] = {halftone::Path::kScalar, halftone::Path::kAvx2};
  const unsigned threads = 4;
  std::vector<long> mismatches(threads, 0);
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      std::vector<std::uint8_t> expected(256);
      std::vector<std::uint8_t> pixels[5];  // indexed by bytes per pixel
      std::vector<std::uint8_t> mapped(256);
      for (int r = static_cast<int>(t); r < 256; r += threads) {
        for (int g = 0; g < 256; ++g) {
          pixels[3].clear();
          pixels[4].clear();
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
            expected[b] = static_cast<std::uint8_t>(best);
            const auto red = static_cast<std::uint8_t>(r);
            const auto green = static_cast<std::uint8_t>(g);
            const auto blue = static_cast<std::uint8_t>(b);
            mismatches[t] += HalftoneIndex(red, green, blue) != best;
            pixels[3].insert(pixels[3].end(), {blue, green, red});
            pixels[4].insert(pixels[4].end(), {blue, green, red, 0xA5});
          }
          const int split = (r * 256 + g) % 67;
          for (const halftone::Path path : paths) {
            for (const int step : {3, 4}) {
              const std::uint8_t* src = pixels[step].data();
              halftone::MapRow(src, step, split, mapped.data(), path);
              halftone::MapRow(src + split * step, step, 256 - split, mapped.data() + split, path);
              mismatches[t] += mapped != expected;
              std::vector<std::uint8_t> in_place = pixels[step];
              halftone::MapRow(in_place.data(), step, 256, in_place.data(), path);
              mismatches[t] += !std::equal(expected.begin(), expected.end(), in_place.begin());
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
