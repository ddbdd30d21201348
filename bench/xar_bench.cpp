// A cold extraction of 1,000 XAR files with TIFF previews (each loaded, converted to 8 bits and
// saved as BMP), per file; "ratio" is that time over copying each file's 16385-byte block.
#include <benchmark/benchmark.h>
#include <tiffio.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "page/process_state.h"
#include "platform/files.h"
#include "platform/work_folder.h"
#include "preview/extractors.h"
#include "preview/preview_state.h"
#include "tiff/tiff_builder.h"
#include "tiff_bench_image.h"

namespace {

constexpr int kFiles = 1000;

// The preview with its directory first, as it sits in a drawing at offset 30.
std::vector<std::uint8_t> XarWithTiffPreview(const std::string& scratch) {
  // An empty result tells the caller that the picture could not be written.
  if (!glemu::bench::WritePreviewTiff(scratch)) {
    return {};
  }
  TIFF* tif = TIFFOpen(scratch.c_str(), "r");
  // The rebuilt TIFF must declare the same rows per strip as the scratch file, since its strips
  // are copied over unchanged.
  std::uint32_t rows = 0;
  TIFFGetField(tif, TIFFTAG_ROWSPERSTRIP, &rows);
  std::vector<std::vector<std::uint8_t>> strips;
  for (tstrip_t s = 0; s < TIFFNumberOfStrips(tif); ++s) {
    std::vector<std::uint8_t> raw(static_cast<std::size_t>(TIFFRawStripSize(tif, s)));
    // Raw reading keeps the strips compressed, so the extraction being timed still has to decode
    // them.
    TIFFReadRawStrip(tif, s, raw.data(), static_cast<tmsize_t>(raw.size()));
    strips.push_back(std::move(raw));
  }
  TIFFClose(tif);
  const std::vector<std::uint8_t> tiff =
      glemu::test::TiffBuilder()
          .Image(glemu::bench::kPreviewWidth, glemu::bench::kPreviewHeight, 8, 3, 2, 5, rows)
          .Strips(strips)
          .Build();
  // These 30 bytes put the TIFF header at offset 30, the same offset the copy loop reads from.
  std::vector<std::uint8_t> file(30, 0);
  file.insert(file.end(), tiff.begin(), tiff.end());
  file.resize(file.size() + 4096, 0x5A);  // the drawing's records after the preview
  return file;
}

void BM_ColdXarExtraction(benchmark::State& state) {
  const glemu::test::TempDir drawings;
  const glemu::test::TempDir work;
  const std::vector<std::uint8_t> xar = XarWithTiffPreview(drawings / "scratch.tif");
  if (xar.empty()) {
    state.SkipWithError("libtiff cannot write the picture");
    return;
  }
  std::vector<std::string> paths;
  // Every drawing has the same bytes but its own name, so each extraction opens a different path.
  for (int i = 0; i < kFiles; ++i) {
    paths.push_back(drawings / ("drawing" + std::to_string(i) + ".xar"));
    glemu::WriteWholeFile(paths.back(), xar);
  }
  // The reset comes before the folder is set, so whatever it clears, the folder chosen next
  // stands.
  glemu::ResetProcessState();
  glemu::SetWorkFolderPath(work.path());
  using Clock = std::chrono::steady_clock;
  Clock::duration ours{};
  Clock::duration copy{};
  // Allocated once outside the timing. Read at offset 30, it covers file bytes 30 to 16414.
  std::vector<std::uint8_t> block(16385);
  for (auto _ : state) {
    const auto t0 = Clock::now();
    for (const std::string& path : paths) {
      glemu::ExtractXarPreview(path);
    }
    const auto t1 = Clock::now();
    // The yardstick opens, reads and writes once per drawing, with no decoding or conversion. The
    // ".copy" ending gives its output a name of its own.
    for (const std::string& path : paths) {
      const glemu::ReadFile in(path);
      in.ReadAt(30, block);
      glemu::WriteWholeFile(glemu::PreviewFilePath(path, ".copy"), block);
    }
    ours += t1 - t0;
    copy += Clock::now() - t1;
  }
  // Both totals add up over all iterations, so 3 iterations of 1,000 files divide by 3,000.
  const double files = static_cast<double>(state.iterations()) * kFiles;
  state.counters["per_file_us"] = std::chrono::duration<double, std::micro>(ours).count() / files;
  state.counters["copy_per_file_us"] =
      std::chrono::duration<double, std::micro>(copy).count() / files;
  // Both totals cover the same number of files, so the count cancels out and the ratio needs no
  // per-file division.
  state.counters["ratio"] =
      std::chrono::duration<double>(ours).count() / std::chrono::duration<double>(copy).count();
}
// The count is fixed because one iteration already runs 1,000 extractions and 1,000 copies.
// Otherwise the library would choose it from the measured time.
BENCHMARK(BM_ColdXarExtraction)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
