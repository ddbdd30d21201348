// The slowest and largest drawings a hostile folder can hold, one extraction each through the
// preview dispatch as a refresh runs it (a picture beyond the caps ends in the no-thumbnail
// picture and an error). "ms" is the time per drawing; "budget" sets it against the 0.2 s any
// one drawing may take (at most 1), and "preview_kib" is the largest file the extraction left
// in the work folder.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "page/process_state.h"
#include "platform/work_folder.h"
#include "preview/dispatch.h"
#include "support/cmx_drawing.h"
#include "support/temp_dir.h"
#include "tiff/tiff_builder.h"

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

constexpr double kBudgetSeconds = 0.2;

// A Xara drawing whose TIFF preview (directory first) starts at byte 30; the strip holds a few
// bytes and the rest of the picture lies past the end of the file.
std::string Xara(std::uint32_t width, std::uint32_t height, std::uint32_t samples,
                 std::uint32_t photometric) {
  glemu::test::TiffBuilder tiff;
  tiff.Image(width, height, 8, samples, photometric, 1, 0);
  if (photometric == 3) {
    std::vector<std::uint32_t> map(768);
    for (std::size_t i = 0; i < map.size(); ++i) {
      map[i] = static_cast<std::uint32_t>(i * 85 % 65536);
    }
    tiff.Add(glemu::tiff::kColorMap, glemu::test::kShort, map);
  }
  tiff.Strips({Bytes(64, 0x47)});
  const Bytes bytes = tiff.Build();
  std::string file(30, '\0');
  file.append(bytes.begin(), bytes.end());
  return file;
}

// An AI drawing declaring width x height whose data block holds the palette and pixels of
// random literals (or none).
std::string Ai(int width, int height, int literals) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string hex(1542, '7');
  std::mt19937 random(5);
  for (int i = 0; i < literals; ++i) {
    const auto v = static_cast<unsigned>(random() % 253);
    hex += kDigits[v >> 4];
    hex += kDigits[v & 15];
  }
  std::string text = "%!PS-Adobe-3.0\n%AI7_Thumbnail: " + std::to_string(width) + " " +
                     std::to_string(height) + " 8\n%%BeginData: 0 Hex Bytes\n";
  for (std::size_t at = 0; at < hex.size(); at += 254) {
    text.append("%").append(hex, at, 254).append("\n");
  }
  return text + "%%EndData\n";
}

void Extract(benchmark::State& state, const std::string& name,
             const std::function<void(const std::string&)>& write) {
  const glemu::test::TempDir work;
  const glemu::test::TempDir drawings;
  const std::string drawing = drawings / name;
  write(drawing);
  glemu::ResetProcessState();
  glemu::SetWorkFolderPath(work.path());
  Clock::duration total{};
  std::uintmax_t largest = 0;
  for (auto _ : state) {
    std::string extension;
    const auto start = Clock::now();
    // Beyond a cap: the no-thumbnail picture, reported.
    benchmark::DoNotOptimize(glemu::ExtractPreview(drawing, extension));
    total += Clock::now() - start;
    for (const auto& entry : std::filesystem::directory_iterator(work.path())) {
      largest = std::max(largest, entry.file_size());
    }
  }
  const double seconds =
      std::chrono::duration<double>(total).count() / static_cast<double>(state.iterations());
  state.counters["ms"] = seconds * 1000;
  state.counters["budget"] = seconds / kBudgetSeconds;
  state.counters["preview_kib"] = static_cast<double>(largest) / 1024;
  glemu::ResetProcessState();
}

void WriteText(const std::string& path, const std::string& text) {
  glemu::test::WriteBytes(path, text);
}

void BM_XarPalette1x65535(benchmark::State& state) {
  Extract(state, "tall.xar", [](const std::string& p) { WriteText(p, Xara(1, 65535, 1, 3)); });
}
void BM_XarPalette64x65535(benchmark::State& state) {
  Extract(state, "tall.xar", [](const std::string& p) { WriteText(p, Xara(64, 65535, 1, 3)); });
}
void BM_XarGrey256x65535(benchmark::State& state) {
  Extract(state, "tall.xar", [](const std::string& p) { WriteText(p, Xara(256, 65535, 1, 1)); });
}
void BM_XarRgb2048x2048(benchmark::State& state) {
  Extract(state, "big.xar", [](const std::string& p) { WriteText(p, Xara(2048, 2048, 3, 2)); });
}
void BM_XarRgba4096x4096(benchmark::State& state) {
  Extract(state, "big.xar", [](const std::string& p) { WriteText(p, Xara(4096, 4096, 4, 2)); });
}
void BM_Ai2048x2048Literals(benchmark::State& state) {
  Extract(state, "big.ai", [](const std::string& p) { WriteText(p, Ai(2048, 2048, 2048 * 2048)); });
}
void BM_Ai2048x2048Empty(benchmark::State& state) {
  Extract(state, "big.ai", [](const std::string& p) { WriteText(p, Ai(2048, 2048, 0)); });
}
void BM_Ai4096x4096Empty(benchmark::State& state) {
  Extract(state, "big.ai", [](const std::string& p) { WriteText(p, Ai(4096, 4096, 0)); });
}
// Sparse 256 MiB, image size field 0xFFFFFFFF, the largest picture within the caps.
void BM_CmxSizeFieldAllOnes(benchmark::State& state) {
  Extract(state, "big.cmx", [](const std::string& p) {
    WriteText(p, glemu::test::CmxDrawing(2048, 2048, 8, 0xFFFFFFFF, 0, 0));
    std::filesystem::resize_file(p, std::uintmax_t{256} << 20);
  });
}

BENCHMARK(BM_XarPalette1x65535)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_XarPalette64x65535)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_XarGrey256x65535)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_XarRgb2048x2048)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_XarRgba4096x4096)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Ai2048x2048Literals)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Ai2048x2048Empty)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Ai4096x4096Empty)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CmxSizeFieldAllOnes)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
