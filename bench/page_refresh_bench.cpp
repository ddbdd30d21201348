// Refresh speed against floors measured in the same run, and glemu-page's peak memory.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "page/fixed_window.h"
#include "page/refresh.h"
#include "platform/files.h"
#include "preview/preview_state.h"
#include "support/cmx_drawing.h"
#include "support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Fixture {
  glemu::test::TempDir temp;
  glemu::test::TempDir drawings;
  glemu::FixedWindow window;
  explicit Fixture(int files, const std::string& content) {
    ::setenv("temp", temp.path().c_str(), 1);
    for (int i = 0; i < files; ++i) {
      glemu::test::WriteBytes(drawings / ("drawing number " + std::to_string(i) + ".cmx"), content);
    }
    window.folder = drawings.path();
    window.xar = false;
    window.scale = 110;
  }
};

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Floor: list the folder and write as many bytes as the page has, with one buffered loop.
double ListAndWriteFloor(const std::string& folder, const std::string& out, std::size_t bytes) {
  const auto start = Clock::now();
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
  }
  benchmark::DoNotOptimize(names.data());
  FILE* file = std::fopen(out.c_str(), "wb");
  const std::string line(128, 'x');
  for (std::size_t done = 0; done < bytes; done += line.size()) {
    std::fwrite(line.data(), 1, std::min(line.size(), bytes - done), file);
  }
  std::fclose(file);
  return Seconds(Clock::now() - start);
}

void BM_WarmRefresh10k(benchmark::State& state) {
  Fixture fixture(10000, "");
  glemu::ShellTreeView1Change(fixture.window);  // cold once; all flags set from here on
  const std::string page = fixture.temp / "_Glemu/index.htm";
  const std::size_t page_bytes = glemu::test::ReadBytes(page).size();
  double refresh = 0;
  double floor = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    glemu::SpinEdit1Change(fixture.window);
    const double took = Seconds(Clock::now() - start);
    refresh += took;
    floor += ListAndWriteFloor(fixture.drawings.path(), fixture.temp / "floor.htm", page_bytes);
    state.SetIterationTime(took);
  }
  state.counters["refresh_ms"] = 1000 * refresh / state.iterations();
  state.counters["floor_ms"] = 1000 * floor / state.iterations();
  state.counters["ratio"] = refresh / floor;  // target: at most 2
}
BENCHMARK(BM_WarmRefresh10k)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);

// Floor: read each drawing's bytes and write them to a new file.
double CopyFloor(const std::string& folder, const std::string& out_folder) {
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
      glemu::WriteWholeFile(out_folder + "/" + entry->d_name + ".bmp", buffer);
    }
    ::closedir(dir);
  }
  return Seconds(Clock::now() - start);
}

void BM_ColdRefresh1kCmx(benchmark::State& state) {
  Fixture fixture(1000, glemu::test::CmxDrawing(128, 128));
  glemu::test::TempDir copies;
  double refresh = 0;
  double floor = 0;
  for (auto _ : state) {
    glemu::ClearWorkFolder();  // a first visit: the work folder starts empty, like the floor's
    const auto start = Clock::now();
    glemu::ShellTreeView1Change(fixture.window);
    const double took = Seconds(Clock::now() - start);
    refresh += took;
    floor += CopyFloor(fixture.drawings.path(), copies / "out");
    state.SetIterationTime(took);
  }
  state.counters["refresh_ms"] = 1000 * refresh / state.iterations();
  state.counters["floor_ms"] = 1000 * floor / state.iterations();
  state.counters["ratio"] = refresh / floor;  // target: at most 1.5
}
BENCHMARK(BM_ColdRefresh1kCmx)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);

#ifdef GLEMU_PAGE_BINARY
long PeakKib(const std::string& folder, const std::string& temp) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setenv("temp", temp.c_str(), 1);
    std::freopen("/dev/null", "w", stdout);
    ::execl(GLEMU_PAGE_BINARY, "glemu-page", "--types=xar,cmx,ai", folder.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  return usage.ru_maxrss;
}

void BM_GlemuPagePeakMemory(benchmark::State& state) {
  Fixture small(1000, glemu::test::CmxDrawing(32, 32));
  Fixture large(10000, glemu::test::CmxDrawing(32, 32));
  long small_kib = 0;
  long large_kib = 0;
  for (auto _ : state) {
    small_kib = PeakKib(small.drawings.path(), small.temp.path());
    large_kib = PeakKib(large.drawings.path(), large.temp.path());
  }
  state.counters["peak_kib_1k"] = static_cast<double>(small_kib);
  state.counters["peak_kib_10k"] = static_cast<double>(large_kib);
  // Growth per entry beyond the first thousand: the listing's own names (about 50 bytes each).
  state.counters["bytes_per_entry"] = (large_kib - small_kib) * 1024.0 / 9000;
}
BENCHMARK(BM_GlemuPagePeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK_MAIN();
