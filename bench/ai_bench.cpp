// Decoding a 256 x 256 AI thumbnail of mixed runs and literals to its saved BMP. The counter
// "ratio" sets it against reading the drawing and writing a file of the BMP's size, the floor
// any extractor pays, measured in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/work_folder.h"
#include "preview/extractors.h"
#include "preview/preview_state.h"
#include "support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string Hex(int byte) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  return {kDigits[(byte >> 4) & 15], kDigits[byte & 15]};
}

std::string Drawing(int side) {
  std::string hex;
  for (int k = 0; k < 256; ++k) hex += Hex(k) + Hex(255 - k) + Hex(k * 7);
  hex += "524C45";
  std::mt19937 random(3);
  int pixels = 0;
  while (pixels < side * side) {
    if (random() % 3 == 0) {
      const int count = 4 + static_cast<int>(random() % 40);
      hex += "FD" + Hex(count) + Hex(static_cast<int>(random() % 256));
      pixels += count;
    } else {
      const int value = static_cast<int>(random() % 256);
      hex += Hex(value == 0xFD ? 0xFC : value);
      ++pixels;
    }
  }
  std::string text = "%!PS-Adobe-3.0\r\n%AI7_Thumbnail: " + std::to_string(side) + " " +
                     std::to_string(side) + " 8\r\n%%BeginData: 0 Hex Bytes\r\n";
  for (std::size_t at = 0; at < hex.size(); at += 60) text += "%" + hex.substr(at, 60) + "\r\n";
  text += "%%EndData\r\n%%EOF\r\n";
  return text;
}

void BM_AiThumbnail(benchmark::State& state) {
  glemu::test::TempDir work;
  glemu::test::TempDir drawings;
  glemu::SetWorkFolderPath(work.path());
  const std::string drawing = drawings / "bench.ai";
  const std::string content = Drawing(256);
  glemu::test::WriteBytes(drawing, content);
  const std::string preview = glemu::PreviewFilePath(drawing, ".BMP");
  double decode_seconds = 0;
  double floor_seconds = 0;
  std::vector<std::uint8_t> buffer(content.size());
  for (auto _ : state) {
    glemu::ExtractionDone = {};
    std::string extension;
    const auto start = Clock::now();
    glemu::ExtractAiThumbnail(drawing, extension);
    const auto decoded = Clock::now();
    const glemu::ReadFile in(drawing);
    in.ReadAt(0, buffer);
    const glemu::ReadFile out(preview);
    std::vector<std::uint8_t> bmp(out.Size());
    glemu::WriteWholeFile(work / "floor.bin", bmp);
    const auto floored = Clock::now();
    decode_seconds += std::chrono::duration<double>(decoded - start).count();
    floor_seconds += std::chrono::duration<double>(floored - decoded).count();
  }
  state.counters["ratio"] = floor_seconds > 0 ? decode_seconds / floor_seconds : 0;
}
BENCHMARK(BM_AiThumbnail)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
