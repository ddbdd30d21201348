// A cold refresh of a folder of 1,000 Illustrator 3 format drawings without a thumbnail (the
// format other programs export), each drawn from its operators to a 256-pixel PNG file through
// the drawing helper (started by the refresh's first drawing, as in glemu-page), page written;
// against Ghostscript on each file, measured in the same run: gs -q -dNOPAUSE -dBATCH -dSAFER
// -sDEVICE=png16m -r72 -o out.png FILE, which fails on these files (their procsets are not in
// them). The reference runs on a sample of 50 drawings and is scaled to 1,000. Target: a ratio
// of at most 0.3.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "drawn_refresh.h"
#include "page/fixed_window.h"
#include "page/process_state.h"
#include "page/refresh.h"
#include "platform/work_folder.h"
#include "preview/drawing_helper.h"
#include "reference_run.h"
#include "support/ai_script.h"
#include "support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDrawings = 1000;
constexpr int kReferenceSample = 50;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

std::string Number(double v) { return std::to_string(v); }

// Forty paths over a 400 x 300 point box, placed and coloured by the number: CMYK-filled
// curves, stroked lines, a compound path with a hole and a clip group.
std::string Drawing(int number) {
  std::vector<std::string> script = {"%AI5_BeginLayer", "1 1 1 1 0 0 0 79 128 255 Lb",
                                     "(Layer 1) Ln", "0 A 0 O 0 R"};
  for (int i = 0; i < 36; ++i) {
    const double x = 10 * ((number + i * 7) % 30);
    const double y = 8 * ((number * 3 + i) % 30);
    script.push_back(Number((i % 10) / 10.0) + " " + Number(((number + i) % 7) / 7.0) +
                     " 0.2 0 k " + Number(i % 5 / 5.0) + " 0.5 0 0.1 K " + Number(1 + i % 4) +
                     " w");
    script.push_back(Number(x) + " " + Number(y) + " m " + Number(x + 40) + " " + Number(y) + " " +
                     Number(x + 60) + " " + Number(y + 30) + " " + Number(x + 40) + " " +
                     Number(y + 60) + " c " + Number(x) + " " + Number(y + 60) + " L " +
                     (i % 3 == 0   ? "b"
                      : i % 3 == 1 ? "f"
                                   : "S"));
  }
  script.push_back("*u 1 XR 0 0 1 Xa");
  script.push_back(glemu::test::AiRectangle(20, 20, 180, 180) + "f");
  script.push_back(glemu::test::AiRectangle(60, 60, 140, 140) + "f");
  script.push_back("*U q");
  script.push_back(glemu::test::AiRectangle(200, 100, 300, 200) + "h W n");
  script.push_back("0.3 0.9 0 0 k");
  script.push_back(glemu::test::AiRectangle(150, 50, 390, 290) + "f");
  script.push_back("Q LB %AI5_EndLayer--");
  glemu::test::AiScriptOptions options;
  options.urx = 400;
  options.ury = 300;
  options.eol = number % 2 == 0 ? "\r\n" : "\r";
  return glemu::test::AiScript(script, options);
}

void BM_DrawAiWithoutThumbnail(benchmark::State& state) {
  const std::string gs = glemu::bench::FoundProgram("gs");
  if (gs.empty()) {
    state.SkipWithError("gs is missing (ghostscript)");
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
    drawings.push_back(folder / ("drawing " + std::to_string(i) + ".ai"));
    glemu::test::WriteBytes(drawings.back(), Drawing(i));
  }
  glemu::FixedWindow window;
  window.folder = folder.path();
  window.xar = false;
  window.cmx = false;
  window.ai = true;

  double helper = 0;
  double reference = 0;
  int failures = 0;
  for (auto _ : state) {
    const double took = glemu::bench::DrawnRefreshSeconds(window, drawings, failures);
    helper += took;
    state.SetIterationTime(took);

    const auto reference_start = Clock::now();
    for (int i = 0; i < kDrawings; i += kDrawings / kReferenceSample) {
      // gs fails on these files: only whether it ran counts.
      failures +=
          glemu::bench::RunProgram({gs, "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=png16m",
                                    "-r72", "-o", dir / "out.png", drawings[i]}) < 0;
    }
    reference += Seconds(Clock::now() - reference_start) * kDrawings / kReferenceSample;
  }
  state.counters["refresh_ms_per_drawing"] = 1000 * helper / state.iterations() / kDrawings;
  state.counters["reference_ms_per_drawing"] = 1000 * reference / state.iterations() / kDrawings;
  state.counters["ratio"] = helper / reference;  // target: at most 0.3
  state.counters["failures"] = failures;
}
BENCHMARK(BM_DrawAiWithoutThumbnail)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
