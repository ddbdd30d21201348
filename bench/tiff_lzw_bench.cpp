// `TLZW::Decode` against libtiff's LZW decoding of the same strips; "ratio" is glemu's time
// over libtiff's (target at most 1.0).
#include <benchmark/benchmark.h>
#include <tiffio.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "tiff/lzw_decoder.h"
#include "tiff_bench_image.h"

namespace {

void BM_LzwDecodeVsLibtiff(benchmark::State& state) {
  // The process id keeps two runs at the same time from writing the same file.
  const std::string path = "/tmp/glemu-lzw-bench-" + std::to_string(::getpid()) + ".tif";
  if (!glemu::bench::WritePreviewTiff(path, static_cast<std::uint32_t>(state.range(0)))) {
    state.SkipWithError("libtiff cannot write the picture");
    return;
  }
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  std::vector<std::vector<std::uint8_t>> raw;
  // The strips are fetched still compressed before any timing starts, so our share holds only the
  // decoding and no file reads.
  for (tstrip_t s = 0; s < TIFFNumberOfStrips(tif); ++s) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(TIFFRawStripSize(tif, s)));
    TIFFReadRawStrip(tif, s, bytes.data(), static_cast<tmsize_t>(bytes.size()));
    raw.push_back(std::move(bytes));
  }
  // TIFFStripSize is the decoded size of a full strip, so this one buffer also holds a shorter
  // last strip. Both decoders write into it.
  std::vector<std::uint8_t> out(static_cast<std::size_t>(TIFFStripSize(tif)));
  glemu::TLZW lzw;
  using Clock = std::chrono::steady_clock;
  Clock::duration ours{};
  Clock::duration theirs{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    for (const auto& strip : raw) {
      benchmark::DoNotOptimize(lzw.Decode(strip, out).written);
    }
    const auto t1 = Clock::now();
    // The handle stays open across iterations, which keeps opening the file and parsing its
    // directory out of libtiff's time. The index s names the same strip here as in raw.
    for (tstrip_t s = 0; s < raw.size(); ++s) {
      benchmark::DoNotOptimize(
          TIFFReadEncodedStrip(tif, s, out.data(), static_cast<tmsize_t>(out.size())));
    }
    ours += t1 - t0;
    theirs += Clock::now() - t1;
    benchmark::ClobberMemory();
  }
  TIFFClose(tif);
  ::unlink(path.c_str());
  // Reported after the loop, when both totals cover the same strips the same number of times.
  glemu::bench::ReportAgainstLibtiff(state, ours, theirs);
}
// Rows per strip: libtiff's default strips, and the whole picture in one strip.
BENCHMARK(BM_LzwDecodeVsLibtiff)->Arg(0)->Arg(150);

}  // namespace

BENCHMARK_MAIN();
