// A cold refresh of a folder of 1,000 CMX drawings without a thumbnail, each drawn to a
// 256-pixel PNG file through the drawing helper (started by the refresh's first drawing, as in
// glemu-page), page written; against
// libcdr's and librsvg's own tools per file, measured in the same run: cmx2xhtml FILE >
// out.xhtml, the SVG cut from the XHTML, and rsvg-convert to a PNG of the same size. The
// reference runs on a sample of 50 drawings and is scaled to 1,000. Target: a ratio of at most
// 0.3.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "drawn_refresh.h"
#include "page/fixed_window.h"
#include "page/process_state.h"
#include "page/refresh.h"
#include "platform/work_folder.h"
#include "preview/drawing_helper.h"
#include "reference_run.h"
#include "support/cmx_picture.h"
#include "support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;
using glemu::test::CmxShape;

constexpr int kDrawings = 1000;
constexpr int kReferenceSample = 50;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Twelve shapes of three kinds over a 4 x 3 inch page, placed and coloured by the number.
std::string Drawing(int number) {
  std::vector<CmxShape> shapes;
  for (int i = 0; i < 12; ++i) {
    const double x = 0.3 * ((number + i * 7) % 10);
    const double y = 0.2 * ((number * 3 + i) % 10);
    shapes.push_back({static_cast<CmxShape::Kind>(i % 3), x, y, x + 0.8, y + 0.9,
                      static_cast<std::uint8_t>(number * 37 + i), static_cast<std::uint8_t>(i * 20),
                      static_cast<std::uint8_t>(255 - i * 15)});
  }
  return glemu::test::CmxPicture(4, 3, shapes);
}

// cmx2xhtml writes the SVG inside an XHTML page, which rsvg-convert does not read.
bool CutSvg(const std::string& xhtml_path, const std::string& svg_path) {
  std::ifstream in(xhtml_path);
  std::stringstream text;
  text << in.rdbuf();
  const std::string xhtml = text.str();
  const auto start = xhtml.find("<svg:svg");
  const auto end = xhtml.find("</svg:svg>");
  if (start == std::string::npos || end == std::string::npos) {
    return false;
  }
  std::ofstream(svg_path) << xhtml.substr(start, end + 10 - start);
  return true;
}

void BM_DrawCmxWithoutThumbnail(benchmark::State& state) {
  const std::string cmx2xhtml = glemu::bench::FoundProgram("cmx2xhtml");
  const std::string rsvg_convert = glemu::bench::FoundProgram("rsvg-convert");
  if (cmx2xhtml.empty() || rsvg_convert.empty()) {
    state.SkipWithError("cmx2xhtml or rsvg-convert is missing (libcdr-tools, librsvg2-bin)");
    return;
  }
  if (glemu::DrawingHelperProgram().empty()) {
    state.SkipWithError("the drawing helper glemu-draw is not built");
    return;
  }
  glemu::test::TempDir dir;
  glemu::test::TempDir folder;
  std::vector<std::string> drawings;
  for (int i = 0; i < kDrawings; ++i) {
    drawings.push_back(folder / ("drawing " + std::to_string(i) + ".cmx"));
    glemu::test::WriteBytes(drawings.back(), Drawing(i));
  }
  glemu::FixedWindow window;
  window.folder = folder.path();
  window.xar = false;

  double helper = 0;
  double reference = 0;
  int failures = 0;
  for (auto _ : state) {
    const double took = glemu::bench::DrawnRefreshSeconds(window, drawings, failures);
    helper += took;
    state.SetIterationTime(took);

    const auto reference_start = Clock::now();
    for (int i = 0; i < kDrawings; i += kDrawings / kReferenceSample) {
      const std::string xhtml = dir / "out.xhtml";
      const std::string svg = dir / "out.svg";
      failures += glemu::bench::RunProgram({cmx2xhtml, drawings[i]}, xhtml) != 0 ||
                  !CutSvg(xhtml, svg) ||
                  glemu::bench::RunProgram(
                      {rsvg_convert, "-w", "256", "-h", "192", svg, "-o", dir / "out.png"}) != 0;
    }
    reference += Seconds(Clock::now() - reference_start) * kDrawings / kReferenceSample;
  }
  state.counters["refresh_ms_per_drawing"] = 1000 * helper / state.iterations() / kDrawings;
  state.counters["reference_ms_per_drawing"] = 1000 * reference / state.iterations() / kDrawings;
  state.counters["ratio"] = helper / reference;  // target: at most 0.3
  state.counters["failures"] = failures;
}
BENCHMARK(BM_DrawCmxWithoutThumbnail)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
