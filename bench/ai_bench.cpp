// Decoding a 256 x 256 AI thumbnail of mixed runs and literals to its saved BMP. The counter
// "ratio" sets it against reading the drawing and writing a file of the BMP's size, the floor
// any extractor pays, measured in the same run. And a cold refresh of 1,000 PDF-based drawings
// whose one thumbnail is the XMP JPEG, against reading each drawing and writing its JPEG.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "page/fixed_window.h"
#include "page/refresh.h"
#include "platform/files.h"
#include "platform/work_folder.h"
#include "preview/extractors.h"
#include "preview/preview_state.h"
#include "support/ai_drawing.h"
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

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Floor: read each drawing whole and write its JPEG to a new file.
double ReadAndWriteFloor(const std::string& folder, const std::string& out_folder,
                         const std::vector<std::uint8_t>& jpeg) {
  std::filesystem::remove_all(out_folder);
  std::filesystem::create_directory(out_folder);
  const auto start = Clock::now();
  std::vector<std::uint8_t> buffer;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      if (entry->d_name[0] == '.') {
        continue;
      }
      const glemu::ReadFile in(folder + "/" + entry->d_name);
      buffer.resize(in.Size());
      in.ReadAt(0, buffer);
      benchmark::DoNotOptimize(buffer.data());
      glemu::WriteWholeFile(out_folder + "/" + entry->d_name + ".jpg", jpeg);
    }
    ::closedir(dir);
  }
  return Seconds(Clock::now() - start);
}

void BM_ColdRefresh1kXmpAi(benchmark::State& state) {
  glemu::test::TempDir temp;
  glemu::test::TempDir drawings;
  glemu::test::TempDir copies;
  ::setenv("temp", temp.path().c_str(), 1);
  // As Illustrator writes it: a 256 x 196 JPEG, its base64 broken every 76 characters.
  const auto jpeg = glemu::test::PillowJpeg(temp / "thumbnail.jpg", 256, 196);
  if (jpeg.empty()) {
    state.SkipWithError("Pillow made no JPEG");
    return;
  }
  const std::string drawing =
      glemu::test::PdfAiFile(glemu::test::XmpPacket(glemu::test::XmpThumbnails(
                                 glemu::test::Base64(jpeg, "&#xA;"), 256, 196)),
                             2000);
  for (int i = 0; i < 1000; ++i) {
    glemu::test::WriteBytes(drawings / ("drawing number " + std::to_string(i) + ".ai"), drawing);
  }
  glemu::FixedWindow window;
  window.folder = drawings.path();
  window.xar = false;
  window.cmx = false;
  window.ai = true;
  double refresh = 0;
  double floor = 0;
  for (auto _ : state) {
    glemu::ClearWorkFolder();  // a first visit: the work folder starts empty, like the floor's
    const auto start = Clock::now();
    glemu::ShellTreeView1Change(window);
    const double took = Seconds(Clock::now() - start);
    refresh += took;
    floor += ReadAndWriteFloor(drawings.path(), copies / "out", jpeg);
    state.SetIterationTime(took);
  }
  state.counters["drawing_bytes"] = static_cast<double>(drawing.size());
  state.counters["jpeg_bytes"] = static_cast<double>(jpeg.size());
  state.counters["refresh_ms"] = 1000 * refresh / state.iterations();
  state.counters["floor_ms"] = 1000 * floor / state.iterations();
  state.counters["ratio"] = refresh / floor;  // target: at most 2
}
BENCHMARK(BM_ColdRefresh1kXmpAi)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace

BENCHMARK_MAIN();
