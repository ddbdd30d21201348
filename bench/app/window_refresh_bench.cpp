// A spin step on a folder of 1,000 drawings: the refresh plus the browser's reload, from the
// change to load-finished, against a plain reload of the same page and against the 100 ms
// between two auto-repeat steps. refresh_ms is the part that holds the GUI thread (the
// browser loads asynchronously). Also the cold first refresh of the folder, against a warm one.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <chrono>
#include <memory>

#include "app/Unit1.h"

namespace {

constexpr int kDrawings = 1000;
constexpr double kBudgetMs = 100.0;

class SilentDialogs final : public glemu::Dialogs {
 public:
  void Message(QWidget* /*parent*/, const QString& /*caption*/, const QString& /*text*/,
               QMessageBox::Icon /*icon*/) override {}
};

QString scratch;
QString drawings;
std::unique_ptr<glemu::TForm1> form;
double first_start_ms = 0;  // the window built and the start folder's page loaded, once

// Runs the event loop until the browser has loaded a page; milliseconds since timer start.
double WaitForLoad(const QElapsedTimer& timer) {
  QEventLoop loop;
  const auto connection =
      QObject::connect(form->WB1, &QWebEngineView::loadFinished, &loop, &QEventLoop::quit);
  QTimer::singleShot(30000, &loop, &QEventLoop::quit);
  loop.exec();
  QObject::disconnect(connection);
  return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

bool MakeFolder() {
  drawings = scratch + "/drawings";
  QDir().mkpath(drawings);
  const QString samples = QStringLiteral(GLEMU_SAMPLES_DIR);
  const QStringList sources = QDir(samples + "/xar").entryList({"*.xar"}, QDir::Files);
  if (sources.isEmpty()) {
    return false;
  }
  for (int i = 0; i < kDrawings; ++i) {
    const QString source = samples + "/xar/" + sources[i % sources.size()];
    QFile::copy(source, drawings + QStringLiteral("/drawing%1.xar").arg(i, 4, 10, QChar('0')));
  }
  return true;
}

void StartWindow() {
  static SilentDialogs dialogs;
  glemu::FormServices services;
  services.dialogs = &dialogs;
  services.arguments = {drawings.toStdString()};
  QElapsedTimer timer;
  timer.start();
  form = std::make_unique<glemu::TForm1>(std::move(services));
  first_start_ms = WaitForLoad(timer);
}

void Report(benchmark::State& state, double total_ms, double reference_ms) {
  const double n = static_cast<double>(state.iterations());
  state.counters["ms"] = total_ms / n;
  state.counters["ratio_vs_budget"] = total_ms / n / kBudgetMs;
  if (reference_ms > 0) {
    state.counters["reference_ms"] = reference_ms / n;
    state.counters["ratio_vs_reference"] = total_ms / reference_ms;
  }
}

// Warm: one spin step (the column count up or down) to load-finished.
void BM_WarmSpinStep(benchmark::State& state) {
  double total = 0;
  double reference = 0;
  double refresh = 0;
  bool up = true;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    up ? form->SpinEdit1->stepUp() : form->SpinEdit1->stepDown();
    up = !up;
    refresh += static_cast<double>(timer.nsecsElapsed()) / 1e6;
    const double ms = WaitForLoad(timer);
    state.SetIterationTime(ms / 1000.0);
    total += ms;
    // Reference: the browser's reload of the same page alone.
    QElapsedTimer reload;
    reload.start();
    form->WB1->page()->triggerAction(QWebEnginePage::ReloadAndBypassCache);
    reference += WaitForLoad(reload);
  }
  Report(state, total, reference);
  state.counters["refresh_ms"] = refresh / static_cast<double>(state.iterations());
}
BENCHMARK(BM_WarmSpinStep)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// Cold: the folder selected anew, so every preview is extracted again.
void BM_ColdFolderRefresh(benchmark::State& state) {
  double total = 0;
  double reference = 0;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    form->ShellTreeView1->SetPath(drawings);
    const double ms = WaitForLoad(timer);
    state.SetIterationTime(ms / 1000.0);
    total += ms;
    QElapsedTimer warm;
    warm.start();
    form->SpinEdit1->stepUp();
    reference += WaitForLoad(warm);
  }
  Report(state, total, reference);
  state.counters["first_start_ms"] = first_start_ms;
}
BENCHMARK(BM_ColdFolderRefresh)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  char pattern[] = "/tmp/glemu-bench-XXXXXX";
  scratch = QString::fromLocal8Bit(::mkdtemp(pattern));
  for (const char* sub : {"home", "config", "tmp"}) {
    QDir().mkpath(scratch + '/' + sub);
  }
  qputenv("HOME", (scratch + "/home").toLocal8Bit());
  qputenv("XDG_CONFIG_HOME", (scratch + "/config").toLocal8Bit());
  qputenv("TMPDIR", (scratch + "/tmp").toLocal8Bit());
  qunsetenv("temp");
  qunsetenv("TEMP");
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  if (::geteuid() == 0) {
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  }
  int status = 0;
  {
    QApplication application(argc, argv);
    if (!MakeFolder()) {
      std::fprintf(stderr, "samples are absent: nothing to measure\n");
    } else {
      StartWindow();
      benchmark::Initialize(&argc, argv);
      benchmark::RunSpecifiedBenchmarks();
      benchmark::Shutdown();
      form.reset();
    }
  }
  QDir(scratch).removeRecursively();
  return status;
}
