// Refresh speed against floors measured in the same run, and glemu-page's peak memory.
//
// Warm refresh: a spin step on 10,000 entries whose flags are set, for each type and for all
// three together, against listing the folder and writing as many bytes as the page has
// (target: at most 2x). Cold refresh: 1,000 CMX drawings against reading each drawing and
// writing a new file per drawing (target: at most 1.5x). Peak memory: glemu-page itself, run
// by a small copy of this program, at 1,000 and 10,000 entries.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "page/fixed_window.h"
#include "page/refresh.h"
#include "platform/files.h"
#include "preview/preview_state.h"
#include "support/cmx_drawing.h"
#include "support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

// A 1 x 1 GIF.
constexpr unsigned char kGif[] = {'G',  'I',  'F',  '8',  '9',  'a',  0x01, 0x00, 0x01,
                                  0x00, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF,
                                  0xFF, 0x2C, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01,
                                  0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B};

void PutLe32(std::string& s, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) {
    s.push_back(static_cast<char>(v >> (8 * i)));
  }
}

// A Xara drawing whose preview is a GIF record after the file header record.
std::string XarDrawing() {
  std::string xar = "XARA\xA3\xA3\r\n";
  const std::string header =
      std::string("CXN") + std::string(15, '\0') + "Xara" + '\0' + "1" + '\0';
  PutLe32(xar, 2);
  PutLe32(xar, static_cast<std::uint32_t>(header.size()));
  xar.append(header);
  PutLe32(xar, 61);
  PutLe32(xar, sizeof(kGif));
  xar.append(reinterpret_cast<const char*>(kGif), sizeof(kGif));
  return xar;
}

// An Illustrator drawing with a 4 x 4 hex thumbnail.
std::string AiDrawing() {
  return "%!PS-Adobe-3.0\r\n%AI7_Thumbnail: 4 4 8\r\n%%BeginData: 0 Hex Bytes\r\n%" +
         std::string(32, '7') + "\r\n%%EndData\r\n%%EOF\r\n";
}

enum Types : int { kXar = 1, kCmx = 2, kAi = 4, kAll = 7 };

struct Fixture {
  glemu::test::TempDir temp;
  glemu::test::TempDir drawings;
  glemu::FixedWindow window;
  // entries drawings, the types of types in turn.
  Fixture(int entries, int types) {
    ::setenv("temp", temp.path().c_str(), 1);
    std::vector<std::pair<const char*, std::string>> kinds;
    if ((types & kXar) != 0) {
      kinds.emplace_back(".xar", XarDrawing());
    }
    if ((types & kCmx) != 0) {
      kinds.emplace_back(".cmx", glemu::test::CmxDrawing(32, 32));
    }
    if ((types & kAi) != 0) {
      kinds.emplace_back(".ai", AiDrawing());
    }
    for (int i = 0; i < entries; ++i) {
      const auto& [extension, content] = kinds[static_cast<std::size_t>(i) % kinds.size()];
      glemu::test::WriteBytes(drawings / ("drawing number " + std::to_string(i) + extension),
                              content);
    }
    window.folder = drawings.path();
    window.xar = (types & kXar) != 0;
    window.cmx = (types & kCmx) != 0;
    window.ai = (types & kAi) != 0;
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
  Fixture fixture(10000, static_cast<int>(state.range(0)));
  glemu::ClearWorkFolder();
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
  glemu::ClearWorkFolder();
}
BENCHMARK(BM_WarmRefresh10k)
    ->ArgName("types")
    ->Arg(kXar)
    ->Arg(kCmx)
    ->Arg(kAi)
    ->Arg(kAll)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1);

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
  Fixture fixture(1000, kCmx);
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
  glemu::ClearWorkFolder();
}
BENCHMARK(BM_ColdRefresh1kCmx)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);

#ifdef GLEMU_PAGE_BINARY
constexpr const char* kSpawnFlag = "--peak-kib-of";
std::string self_path;

// A forked child counts the parent's pages in its own peak, and exec keeps that peak: so
// glemu-page is started by a fresh copy of this program that has allocated nothing yet.
long PeakKib(const std::string& folder, const std::string& temp) {
  const std::string command = std::string(self_path) + " " + kSpawnFlag;
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) {
    return -1;
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipe_ends[1], STDOUT_FILENO);
    ::close(pipe_ends[0]);
    ::setenv("temp", temp.c_str(), 1);
    ::execl(self_path.c_str(), self_path.c_str(), kSpawnFlag, GLEMU_PAGE_BINARY,
            "--types=xar,cmx,ai", folder.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(pipe_ends[1]);
  std::array<char, 64> text{};
  std::size_t got = 0;
  for (ssize_t n = 0; got + 1 < text.size() &&
                      (n = ::read(pipe_ends[0], text.data() + got, text.size() - 1 - got)) > 0;) {
    got += static_cast<std::size_t>(n);
  }
  ::close(pipe_ends[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return std::strtol(text.data(), nullptr, 10);
}

// Runs argv[0] with the rest and prints its ru_maxrss in KiB.
int SpawnAndReport(char** argv) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (std::freopen("/dev/null", "w", stdout) == nullptr) {
      ::_exit(126);
    }
    ::execv(argv[0], argv);
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  std::printf("%ld\n", usage.ru_maxrss);
  return 0;
}

void BM_GlemuPagePeakMemory(benchmark::State& state) {
  Fixture small(1000, kAll);
  Fixture large(10000, kAll);
  Fixture none(0, kAll);
  long small_kib = 0;
  long large_kib = 0;
  long none_kib = 0;
  for (auto _ : state) {
    none_kib = PeakKib(none.drawings.path(), none.temp.path());
    small_kib = PeakKib(small.drawings.path(), small.temp.path());
    large_kib = PeakKib(large.drawings.path(), large.temp.path());
  }
  state.counters["peak_kib_0"] = static_cast<double>(none_kib);
  state.counters["peak_kib_1k"] = static_cast<double>(small_kib);
  state.counters["peak_kib_10k"] = static_cast<double>(large_kib);
  state.counters["bytes_per_entry"] = static_cast<double>(large_kib - small_kib) * 1024.0 / 9000;
}
BENCHMARK(BM_GlemuPagePeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

int main(int argc, char** argv) {
#ifdef GLEMU_PAGE_BINARY
  if (argc >= 3 && std::strcmp(argv[1], kSpawnFlag) == 0) {
    return SpawnAndReport(argv + 2);
  }
  self_path = std::filesystem::canonical("/proc/self/exe").string();
#endif
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
