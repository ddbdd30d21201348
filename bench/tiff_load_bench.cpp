// A whole `LoadFromTiffFile` of a 200 x 150 24-bit LZW preview against libtiff reading the same
// file to RGBA; "ratio" is glemu's time over libtiff's (target at most 1.5).
#include <benchmark/benchmark.h>
#include <tiffio.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "tiff/tiff_bitmap.h"
#include "tiff_bench_image.h"

namespace {

// Each iteration times both loaders one after the other into separate totals, because the
// benchmark's own timer covers the two together.
void BM_LoadVsLibtiffRgba(benchmark::State& state) {
  const std::string path = "/tmp/glemu-load-bench-" + std::to_string(::getpid()) + ".tif";
  if (!glemu::bench::WritePreviewTiff(path)) {
    state.SkipWithError("libtiff cannot write the picture");
    return;
  }
  glemu::TTIFFBitMap bitmap;
  // TIFFReadRGBAImage writes one packed 32-bit value per pixel, so 200 x 150 needs 30,000
  // elements.
  std::vector<std::uint32_t> rgba(glemu::bench::kPreviewWidth * glemu::bench::kPreviewHeight);
  using Clock = std::chrono::steady_clock;
  Clock::duration ours{};
  Clock::duration theirs{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    bitmap.LoadFromTiffFile(path);
    benchmark::DoNotOptimize(bitmap.Row(0).data());
    // This one reading ends our share and starts libtiff's. Opening and closing count for libtiff
    // because our load also starts from a path.
    const auto t1 = Clock::now();
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    benchmark::DoNotOptimize(TIFFReadRGBAImage(tif, glemu::bench::kPreviewWidth,
                                               glemu::bench::kPreviewHeight, rgba.data(), 0));
    TIFFClose(tif);
    ours += t1 - t0;
    theirs += Clock::now() - t1;
    // Makes the compiler treat the pixels written to memory as used, so it cannot drop those
    // stores.
    benchmark::ClobberMemory();
  }
  ::unlink(path.c_str());
  glemu::bench::ReportAgainstLibtiff(state, ours, theirs);
}
BENCHMARK(BM_LoadVsLibtiffRgba);

}  // namespace

BENCHMARK_MAIN();
