// The slowest and largest drawings a hostile folder can hold, one extraction each through the
// preview dispatch as a refresh runs it (a picture beyond the caps ends in the no-thumbnail
// picture and an error). "ms" is the time per drawing; "budget" sets it against the 0.2 s any
// one drawing may take (at most 1), and "preview_kib" is the largest file the extraction left
// in the work folder. "read_mib" is what the extraction read per drawing (the process's read
// count), and "read_ratio" sets its time against reading as many bytes of the drawing once, in
// 16 KiB reads, measured in the same run: a bounded reader with little work per byte stays near
// 1 whatever the drawing holds.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "page/process_state.h"
#include "platform/files.h"
#include "platform/work_folder.h"
#include "preview/dispatch.h"
#include "support/bytes_read.h"
#include "support/cmx_drawing.h"
#include "support/temp_dir.h"
#include "support/xar_drawing.h"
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

using glemu::test::BytesReadSoFar;

// Seconds to read bytes of the file at path in 16 KiB reads, from its start again each time it
// ends.
double ReadingSeconds(const std::string& path, std::uint64_t bytes) {
  const glemu::ReadFile file(path);
  std::vector<std::uint8_t> chunk(std::size_t{16} << 10);
  const std::uint64_t size = std::max<std::uint64_t>(file.Size(), 1);
  const auto start = Clock::now();
  for (std::uint64_t done = 0; done < bytes; done += chunk.size()) {
    file.ReadAt(done % size, chunk);
    benchmark::DoNotOptimize(chunk.data());
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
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
  std::uint64_t read = 0;
  for (auto _ : state) {
    std::string extension;
    const std::uint64_t read_before = BytesReadSoFar();
    const auto start = Clock::now();
    // Beyond a cap: the no-thumbnail picture, reported.
    benchmark::DoNotOptimize(glemu::ExtractPreview(drawing, extension));
    total += Clock::now() - start;
    read += BytesReadSoFar() - read_before;
    for (const auto& entry : std::filesystem::directory_iterator(work.path())) {
      largest = std::max(largest, entry.file_size());
    }
  }
  const double seconds =
      std::chrono::duration<double>(total).count() / static_cast<double>(state.iterations());
  state.counters["ms"] = seconds * 1000;
  state.counters["budget"] = seconds / kBudgetSeconds;
  state.counters["preview_kib"] = static_cast<double>(largest) / 1024;
  const std::uint64_t read_each = read / state.iterations();
  state.counters["read_mib"] = static_cast<double>(read_each) / (1 << 20);
  state.counters["read_ratio"] = seconds / std::max(ReadingSeconds(drawing, read_each), 1e-9);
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

// unit repeated to at least bytes.
std::string Repeated(std::string_view unit, std::size_t bytes) {
  std::string text;
  text.reserve(bytes + unit.size());
  while (text.size() < bytes) {
    text.append(unit);
  }
  return text;
}

constexpr std::uintmax_t kTwoGiB = std::uintmax_t{2} << 30;
constexpr std::size_t kFourMiB = std::size_t{4} << 20;
constexpr char kBlockStart[] = "%!PS-Adobe-3.0\n%AI7_Thumbnail: 2048 2048 8\n%%BeginData: 0 Hex\n";

// A line that never ends: 2 GiB of NULs (a sparse file).
void BM_AiNeverEndingLine(benchmark::State& state) {
  Extract(state, "big.ai", [](const std::string& p) {
    WriteText(p, "%!PS-Adobe-3.0 ");
    std::filesystem::resize_file(p, kTwoGiB);
  });
}
// 4 MiB of lone CRs: four million empty lines, and one LF-counted line.
void BM_AiLoneCrs(benchmark::State& state) {
  Extract(state, "crs.ai", [](const std::string& p) { WriteText(p, std::string(kFourMiB, '\r')); });
}
// Two million comment lines ended by lone CRs, each a candidate for a later header.
void BM_AiCommentCrs(benchmark::State& state) {
  Extract(state, "comments.ai", [](const std::string& p) {
    WriteText(p, Repeated("\n", 70) + Repeated("%\r", kFourMiB));
  });
}
// Lines that hold the keyword but do not open with the comment sign, after LF line 61.
void BM_AiKeywordLines(benchmark::State& state) {
  Extract(state, "keywords.ai", [](const std::string& p) {
    WriteText(p, Repeated("\n", 70) + Repeated("x AI7_Thumbnail\r", kFourMiB));
  });
}
// A block whose data never ends: one line of 2 GiB.
void BM_AiBlockNeverEndingLine(benchmark::State& state) {
  Extract(state, "block.ai", [](const std::string& p) {
    WriteText(p, std::string(kBlockStart) + "%");
    std::filesystem::resize_file(p, kTwoGiB);
  });
}
// A block of 64 MiB of lone CRs and no end.
void BM_AiBlockLoneCrs(benchmark::State& state) {
  Extract(state, "block.ai", [](const std::string& p) {
    WriteText(p, kBlockStart + std::string(std::size_t{64} << 20, '\r'));
  });
}
// A block of 64 MiB of data lines of one digit each and no end: the picture fills, and the
// search for its end goes on.
void BM_AiBlockDigitLines(benchmark::State& state) {
  Extract(state, "block.ai", [](const std::string& p) {
    WriteText(p, kBlockStart + Repeated("%0\r", std::size_t{64} << 20));
  });
}
// An XMP packet whose thumbnail element holds 4 MiB of tags with image-format attributes in an
// other namespace, the last of 64 declared prefixes.
void BM_XmpFormatAttributes(benchmark::State& state) {
  Extract(state, "xmp.ai", [](const std::string& p) {
    std::string prefixes;
    for (int i = 0; i < 64; ++i) {
      prefixes += " xmlns:p" + std::to_string(i) + "=\"" + std::string(900, 'u') + "\"";
    }
    WriteText(p, "%PDF-1.6\n<x:xmpmeta xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"" + prefixes +
                     "><xmp:Thumbnails>" + Repeated("<a p63:format='' p63:format=''/>", kFourMiB));
  });
}
// A Xara TIFF preview of 4096 one-pixel rows, each its own LZW strip, all at offset 0 with a
// byte count of the whole 8 MiB record.
void BM_XarOverlappingStrips(benchmark::State& state) {
  Extract(state, "strips.xar", [](const std::string& p) {
    constexpr std::uint32_t kRows = 4096;
    constexpr std::uint32_t kRecord = (std::uint32_t{8} << 20) - 64;
    glemu::test::TiffBuilder tiff;
    tiff.Image(1, kRows, 8, 1, 1, 5, 1);
    tiff.Add(glemu::tiff::kStripOffsets, glemu::test::kLong, std::vector<std::uint32_t>(kRows, 0));
    tiff.Add(glemu::tiff::kStripByteCounts, glemu::test::kLong,
             std::vector<std::uint32_t>(kRows, kRecord));
    Bytes bytes = tiff.Build();
    bytes.resize(kRecord, 0);
    glemu::test::WriteBytes(p,
                            glemu::test::XaraDrawing("Xara", {glemu::test::XarRecord(64, bytes)}));
  });
}

BENCHMARK(BM_AiNeverEndingLine)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AiLoneCrs)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AiCommentCrs)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AiKeywordLines)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AiBlockNeverEndingLine)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AiBlockLoneCrs)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AiBlockDigitLines)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_XmpFormatAttributes)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_XarOverlappingStrips)->Unit(benchmark::kMillisecond)->Iterations(1);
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
