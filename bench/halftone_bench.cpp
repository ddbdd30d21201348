// ConvertTo8Bit of a 1024 x 1024 24-bit picture against a plain copy of the same pixel bytes,
// both measured in the same run; the counter "ratio" is conversion time / copy time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <random>
#include <vector>

#include "platform/bitmap.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kSide = 1024;

// Smooth gradients with noise: what a preview looks like, not a single flat colour.
void Paint(glemu::TBitmap& b) {
  b.SetPixelFormat(glemu::PixelFormat::pf24bit);
  b.SetWidth(kSide);
  b.SetHeight(kSide);
  std::mt19937 random(7);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      const int noise = static_cast<int>(random() % 24);
      b.SetPixel(x, y, static_cast<std::uint8_t>((x / 4 + noise) & 255),
                 static_cast<std::uint8_t>((y / 4 + noise) & 255),
                 static_cast<std::uint8_t>(((x + y) / 8 + 2 * noise) & 255));
    }
  }
}

void BM_ConvertTo8Bit(benchmark::State& state) {
  glemu::TBitmap source;
  Paint(source);
  glemu::HalftoneIndex(0, 0, 0);  // build the lookup before timing
  const std::size_t bytes = source.Stride() * kSide;
  std::vector<std::uint8_t> from(bytes);
  std::vector<std::uint8_t> to(bytes);
  for (int y = 0; y < kSide; ++y) {
    std::memcpy(&from[y * source.Stride()], source.Row(y).data(), source.Stride());
  }
  double convert_seconds = 0;
  double copy_seconds = 0;
  glemu::TBitmap work;
  for (auto _ : state) {
    work.Assign(source);
    auto start = Clock::now();
    work.ConvertTo8Bit();
    const auto converted = Clock::now();
    std::memcpy(to.data(), from.data(), bytes);
    const auto copied = Clock::now();
    benchmark::DoNotOptimize(to.data());
    benchmark::DoNotOptimize(work.Row(0).data());
    const double convert = std::chrono::duration<double>(converted - start).count();
    convert_seconds += convert;
    copy_seconds += std::chrono::duration<double>(copied - converted).count();
    state.SetIterationTime(convert);
  }
  state.counters["ratio"] = copy_seconds > 0 ? convert_seconds / copy_seconds : 0;
}
BENCHMARK(BM_ConvertTo8Bit)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
