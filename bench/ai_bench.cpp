// A cold extraction of 1,000 AI files with 256 x 256 thumbnails of mixed runs and literals, per
// file. The counter "ratio" sets it against the floor any extractor pays, measured in the same
// run: reading each drawing whole and writing a new file of its BMP's size. And a cold refresh of
// 1,000 PDF-based drawings whose one thumbnail is the XMP JPEG, against reading each drawing and
// writing its JPEG. And a drawing without a thumbnail read through with Mac line ends (lone
// CRs) against its twin with LF ends, measured in the same run ("ratio": CR-only / LF).
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "page/fixed_window.h"
#include "page/process_state.h"
#include "page/refresh.h"
#include "platform/files.h"
#include "platform/work_folder.h"
#include "preview/extractors.h"
#include "preview/preview_state.h"
#include "support/ai_drawing.h"
#include "support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kFiles = 1000;

// User and system CPU time of the calling thread.
struct CpuTimes {
  double user = 0;
  double system = 0;
};
CpuTimes ThreadCpu() {
  rusage usage{};
  ::getrusage(RUSAGE_THREAD, &usage);
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + 1e-6 * t.tv_usec;
  };
  return {seconds(usage.ru_utime), seconds(usage.ru_stime)};
}

void AppendHex(std::string& text, int byte) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  text += kDigits[(byte >> 4) & 15];
  text += kDigits[byte & 15];
}

std::string Drawing(int side) {
  std::string hex;
  for (int k = 0; k < 256; ++k) {
    AppendHex(hex, k);
    AppendHex(hex, 255 - k);
    AppendHex(hex, k * 7);
  }
  hex += "524C45";
  std::mt19937 random(3);
  int pixels = 0;
  while (pixels < side * side) {
    if (random() % 3 == 0) {
      const int count = 4 + static_cast<int>(random() % 40);
      hex += "FD";
      AppendHex(hex, count);
      AppendHex(hex, static_cast<int>(random() % 256));
      pixels += count;
    } else {
      const int value = static_cast<int>(random() % 256);
      AppendHex(hex, value == 0xFD ? 0xFC : value);
      ++pixels;
    }
  }
  std::string text = "%!PS-Adobe-3.0\r\n%AI7_Thumbnail: " + std::to_string(side) + " " +
                     std::to_string(side) + " 8\r\n%%BeginData: 0 Hex Bytes\r\n";
  for (std::size_t at = 0; at < hex.size(); at += 60) {
    text.append("%").append(hex, at, 60).append("\r\n");
  }
  text += "%%EndData\r\n%%EOF\r\n";
  return text;
}

void BM_ColdAiExtraction(benchmark::State& state) {
  const glemu::test::TempDir work;
  const glemu::test::TempDir drawings;
  glemu::ResetProcessState();
  glemu::SetWorkFolderPath(work.path());
  const std::string content = Drawing(256);
  std::vector<std::string> paths;
  for (int i = 0; i < kFiles; ++i) {
    paths.push_back(drawings / ("drawing" + std::to_string(i) + ".ai"));
    glemu::test::WriteBytes(paths.back(), content);
  }
  // The floor writes a file of the BMP's size: one extraction tells it.
  glemu::ExtractAiThumbnail(paths[0]);
  const std::vector<std::uint8_t> bmp(
      glemu::ReadFile(glemu::PreviewFilePath(paths[0], ".BMP")).Size());
  std::vector<std::uint8_t> buffer(content.size());
  Clock::duration ours{};
  Clock::duration floor{};
  CpuTimes ours_cpu;
  CpuTimes floor_cpu;
  // One side's pass over the files, added to its wall and CPU time.
  const auto timed = [](Clock::duration& wall, CpuTimes& cpu, const auto& pass) {
    const CpuTimes c0 = ThreadCpu();
    const auto t0 = Clock::now();
    pass();
    wall += Clock::now() - t0;
    const CpuTimes c1 = ThreadCpu();
    cpu.user += c1.user - c0.user;
    cpu.system += c1.system - c0.system;
  };
  const auto extract = [&] {
    for (const std::string& path : paths) {
      glemu::ExtractAiThumbnail(path);
    }
  };
  const auto read_and_write = [&] {
    for (const std::string& path : paths) {
      const glemu::ReadFile in(path);
      in.ReadAt(0, buffer);
      glemu::WriteWholeFile(glemu::PreviewFilePath(path, ".floor"), bmp);
    }
  };
  bool ours_first = true;
  for (auto _ : state) {
    // Cold: no preview and no floor file exists yet, so both sides create every file.
    state.PauseTiming();
    for (const std::string& path : paths) {
      glemu::DeleteFile(glemu::PreviewFilePath(path, ".BMP"));
      glemu::DeleteFile(glemu::PreviewFilePath(path, ".floor"));
    }
    state.ResumeTiming();
    // The sides take turns going first, so that neither always meets the fuller folder.
    if (ours_first) {
      timed(ours, ours_cpu, extract);
      timed(floor, floor_cpu, read_and_write);
    } else {
      timed(floor, floor_cpu, read_and_write);
      timed(ours, ours_cpu, extract);
    }
    ours_first = !ours_first;
  }
  const double files = static_cast<double>(state.iterations()) * kFiles;
  // Where the time goes (user and system CPU per file), as getrusage counts it.
  state.counters["user_us"] = 1e6 * ours_cpu.user / files;
  state.counters["sys_us"] = 1e6 * ours_cpu.system / files;
  state.counters["floor_user_us"] = 1e6 * floor_cpu.user / files;
  state.counters["floor_sys_us"] = 1e6 * floor_cpu.system / files;
  state.counters["per_file_us"] = std::chrono::duration<double, std::micro>(ours).count() / files;
  state.counters["floor_per_file_us"] =
      std::chrono::duration<double, std::micro>(floor).count() / files;
  state.counters["ratio"] =
      std::chrono::duration<double>(ours).count() / std::chrono::duration<double>(floor).count();
}
BENCHMARK(BM_ColdAiExtraction)->Unit(benchmark::kMillisecond)->Iterations(4);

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

// A cold refresh of 10,000 drawings as real folders mix them: a third PDF-based with the XMP
// JPEG, a third with a 128-pixel hex thumbnail, a third PDF-based without any (the no-thumbnail
// picture). Floor: reading each drawing whole and writing, as a new file, the bytes of the
// preview the refresh wrote for it. Target: at most 2x.
void BM_ColdRefresh10kMixedAi(benchmark::State& state) {
  glemu::test::TempDir temp;
  glemu::test::TempDir drawings;
  glemu::test::TempDir copies;
  ::setenv("temp", temp.path().c_str(), 1);
  const auto jpeg = glemu::test::PillowJpeg(temp / "thumbnail.jpg", 256, 196);
  if (jpeg.empty()) {
    state.SkipWithError("Pillow made no JPEG");
    return;
  }
  const std::string kinds[] = {
      glemu::test::PdfAiFile(glemu::test::XmpPacket(glemu::test::XmpThumbnails(
                                 glemu::test::Base64(jpeg, "&#xA;"), 256, 196)),
                             2000),
      Drawing(128), glemu::test::PdfAiFile(glemu::test::XmpPacket(""), 2000)};
  constexpr int kMixed = 10000;
  std::vector<std::string> names;
  for (int i = 0; i < kMixed; ++i) {
    names.push_back("drawing number " + std::to_string(i) + ".ai");
    glemu::test::WriteBytes(drawings / names.back(), kinds[i % 3]);
  }
  glemu::FixedWindow window;
  window.folder = drawings.path();
  window.xar = false;
  window.cmx = false;
  window.ai = true;
  // The previews one refresh writes, for the floor to write again.
  glemu::ClearWorkFolder();
  glemu::ShellTreeView1Change(window);
  std::vector<std::vector<std::uint8_t>> previews;
  for (int kind = 0; kind < 3; ++kind) {
    for (const char* extension : {".jpg", ".BMP"}) {
      const glemu::ReadFile in(glemu::WorkFolderPath() + "/" + names[kind] + extension);
      if (in.IsOpen()) {
        previews.emplace_back(in.Size());
        in.ReadAt(0, previews.back());
        break;
      }
    }
  }
  if (previews.size() != 3) {
    state.SkipWithError("a kind of drawing left no preview");
    return;
  }
  double refresh = 0;
  double floor = 0;
  std::vector<std::uint8_t> buffer;
  for (auto _ : state) {
    glemu::ClearWorkFolder();
    const auto start = Clock::now();
    glemu::ShellTreeView1Change(window);
    const double took = Seconds(Clock::now() - start);
    refresh += took;
    std::filesystem::remove_all(copies / "out");
    std::filesystem::create_directory(copies / "out");
    const auto floor_start = Clock::now();
    for (int i = 0; i < kMixed; ++i) {
      const glemu::ReadFile in(drawings / names[i]);
      buffer.resize(in.Size());
      in.ReadAt(0, buffer);
      benchmark::DoNotOptimize(buffer.data());
      glemu::WriteWholeFile(copies / ("out/" + names[i] + ".p"), previews[i % 3]);
    }
    floor += Seconds(Clock::now() - floor_start);
    state.SetIterationTime(took);
  }
  state.counters["refresh_ms"] = 1000 * refresh / state.iterations();
  state.counters["floor_ms"] = 1000 * floor / state.iterations();
  state.counters["ratio"] = refresh / floor;  // target: at most 2
}
BENCHMARK(BM_ColdRefresh10kMixedAi)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// About 560 KB of PostScript-like lines of 10 to 90 characters and no thumbnail, as an
// Illustrator 3 file holds, each line ended by end.
std::string PlainDrawing(const std::string& end) {
  static constexpr char kWords[][12] = {"0 0 m",   "12.5 30 L", "f",       "S",      "0 g",
                                        "1 w",     "/_ ",       "(Text) ", "Tj",     "q Q",
                                        "%%Note ", "1 0 0 1 ",  "cm",      "<0a1b> "};
  std::mt19937 random(7);
  std::string text = "%!PS-Adobe-2.0 EPSF-1.2" + end + "%%Creator:Adobe Illustrator(TM) 3.2" + end;
  while (text.size() < 559 * 1000) {
    const std::size_t length = 10 + random() % 81;
    std::string line;
    while (line.size() < length) {
      line += kWords[random() % std::size(kWords)];
    }
    text += line + end;
  }
  return text;
}

void BM_CrOnlyAgainstLf(benchmark::State& state) {
  const glemu::test::TempDir work;
  const glemu::test::TempDir drawings;
  glemu::ResetProcessState();
  glemu::SetWorkFolderPath(work.path());
  const std::string cr = drawings / "mac.ai";
  const std::string lf = drawings / "unix.ai";
  glemu::test::WriteBytes(cr, PlainDrawing("\r"));
  glemu::test::WriteBytes(lf, PlainDrawing("\n"));
  constexpr int kRounds = 50;
  Clock::duration cr_time{};
  Clock::duration lf_time{};
  const auto timed = [](const std::string& path, Clock::duration& total) {
    const auto start = Clock::now();
    for (int i = 0; i < kRounds; ++i) {
      glemu::ExtractAiThumbnail(path);
    }
    total += Clock::now() - start;
  };
  bool cr_first = true;
  for (auto _ : state) {
    if (cr_first) {
      timed(cr, cr_time);
      timed(lf, lf_time);
    } else {
      timed(lf, lf_time);
      timed(cr, cr_time);
    }
    cr_first = !cr_first;
  }
  const double files = static_cast<double>(state.iterations()) * kRounds;
  state.counters["cr_us"] = std::chrono::duration<double, std::micro>(cr_time).count() / files;
  state.counters["lf_us"] = std::chrono::duration<double, std::micro>(lf_time).count() / files;
  state.counters["ratio"] = Seconds(cr_time) / Seconds(lf_time);  // target: at most 1.2
}
BENCHMARK(BM_CrOnlyAgainstLf)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
