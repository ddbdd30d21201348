// The window on folders of 1,000 and 10,000 drawings of each type, with the browser in it.
//
// For each folder, from the folder's selection (a cold refresh):
//   busy_max_ms      the longest the GUI thread went without running a 1 ms timer (target < 50)
//   first_screen_ms  until the thumbnails in view are decoded and painted (as step_ms_max)
//   load_ms          until loadFinished (the browser fetches every image, in view or not)
//   shm_peak_mb      the machine's shared memory at its highest until then, over what it was at
//                    the folder's selection (the browser's buffers for files in flight)
// Then, a second after loadFinished, the scale's up button pressed and held for ten steps: the
// spin edit steps at once, then after its auto-repeat threshold (400 ms) every 100 ms.
//   step_ms_max      the slowest step from the change until the thumbnails in view are painted
//                    at the new size: until the frame after the one that painted them began
//                    (target < 100 at every step)
//   first_step_ms    the first of them, from the whole page (-1: not heard of in time)
//   step_ms_mean, steps_missed (steps painted after 100 ms, or not heard of before the next
//                    step came),
//   step_patched_ms_mean (until the browser answered that the document was patched)
//   step_busy_max_ms the longest GUI-thread stretch during the held steps (target < 20)
//   whole_page_busy_ms  the longest the browser then took to answer once the whole page came,
//                    half a second after the button was let go: a step meanwhile waits as long
//   whole_page_ms    from the last step shown until the whole page was in place
//   click_step_ms_max, clicks_missed  steps by a click on the up button 100, 400 and 1200 ms
//                    into a whole page (target < 100, as every step)
//   later_whole_page_busy_ms, later_whole_page_ms  as whole_page_*, the longest over the whole
//                    pages after those clicks (each following a whole page put in place)
//   step_heard_ms_max  the longest, over the held steps and the clicks, until the benchmark
//                    heard that frame had begun: a long task of the browser's after the paint
//                    (a garbage collection, a part of a whole page) delays this, not the paint
// Then the page loaded again and, once the thumbnails in view are shown, the up button clicked:
//   loading_step_ms  that step, timed as the others (target < 100; -1 when not seen in 3 s)
//   loading_step_in_load  1 when the page was still loading from the click until it was shown
//   loading_step_parsing  1 when its text was still being parsed at the click
//   loading_step_patched_ms  until the browser answered that its rows were in place
//   reload_parsed_ms until that page's text was parsed
//   reload_ms        until that load ended
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTimer>
#include <QWebEngineScript>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/main_window.h"
#include "app/work_scheme.h"

namespace {

// Following a link opens nothing.
class NoOpener final : public glemu::FileOpener {
 public:
  std::intptr_t Open(const std::string& /*url*/) override { return glemu::kOpenSucceeded; }
};

class SilentDialogs final : public glemu::Dialogs {
 public:
  void Message(QWidget* /*parent*/, const QString& /*caption*/, const QString& /*text*/,
               QMessageBox::Icon /*icon*/) override {}
};

QString scratch;
std::unique_ptr<glemu::TForm1> form;

void Le32(QByteArray& s, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) {
    s.append(static_cast<char>(v >> (8 * i)));
  }
}
void Le16(QByteArray& s, std::uint16_t v) {
  s.append(static_cast<char>(v));
  s.append(static_cast<char>(v >> 8));
}

// A 64 x 64 24-bit bitmap with a gradient.
QByteArray Bitmap() {
  constexpr int kSide = 64;
  QByteArray b("BM");
  Le32(b, 54 + kSide * kSide * 3);
  Le32(b, 0);
  Le32(b, 54);
  Le32(b, 40);
  Le32(b, kSide);
  Le32(b, kSide);
  Le16(b, 1);
  Le16(b, 24);
  Le32(b, 0);
  Le32(b, kSide * kSide * 3);
  Le32(b, 2835);
  Le32(b, 2835);
  Le32(b, 0);
  Le32(b, 0);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      b.append(static_cast<char>(x * 4));
      b.append(static_cast<char>(y * 4));
      b.append(static_cast<char>(128));
    }
  }
  return b;
}

// A Xara drawing whose preview is a bitmap record after the file header record.
QByteArray XarDrawing() {
  QByteArray xar("XARA\xA3\xA3\r\n");
  const QByteArray header = QByteArray("CXN") + QByteArray(15, '\0') +
                            QByteArray(
                                "Xara\0"
                                "1\0",
                                7);
  Le32(xar, 2);
  Le32(xar, static_cast<std::uint32_t>(header.size()));
  xar += header;
  const QByteArray bmp = Bitmap();
  Le32(xar, 60);
  Le32(xar, static_cast<std::uint32_t>(bmp.size()));
  xar += bmp;
  return xar;
}

// A CMX drawing with a width x height 8-bit thumbnail (64 x 64 unless given).
QByteArray CmxDrawing(int width = 64, int height = 64) {
  const int row = (width + 3) / 4 * 4;
  QByteArray s(200, '\0');
  std::memcpy(s.data(), "RIFF", 4);
  std::memcpy(s.data() + 8, "CMX1", 4);
  s[112] = static_cast<char>(200);
  QByteArray disp("DISP");
  disp += QByteArray(8, '\0');
  Le32(disp, 40);
  Le32(disp, static_cast<std::uint32_t>(width));
  Le32(disp, static_cast<std::uint32_t>(height));
  Le16(disp, 1);
  Le16(disp, 8);
  Le32(disp, 0);
  Le32(disp, static_cast<std::uint32_t>(row * height));
  Le32(disp, 0);
  Le32(disp, 0);
  Le32(disp, 256);
  Le32(disp, 0);
  s += disp;
  for (int i = 0; i < 256; ++i) {
    s.append(static_cast<char>(i));
    s.append(static_cast<char>(255 - i));
    s.append(static_cast<char>(i / 2));
    s.append('\0');
  }
  for (int i = 0; i < row * height; ++i) {
    s.append(static_cast<char>((i % row + i / row) % 256));
  }
  return s;
}

// A folder of CMX drawings with previews of today's mixed sizes, in turn: 512 x 363, 128 x 100,
// 448 x 512, 256 x 256, 64 x 64.
QString MakeMixedFolder(int drawings) {
  const QString folder = scratch + QStringLiteral("/mixed-%1").arg(drawings);
  QDir().mkpath(folder);
  const QByteArray contents[] = {CmxDrawing(512, 363), CmxDrawing(128, 100), CmxDrawing(448, 512),
                                 CmxDrawing(256, 256), CmxDrawing(64, 64)};
  for (int i = 0; i < drawings; ++i) {
    QFile file(folder + QStringLiteral("/drawing%1.cmx").arg(i, 5, 10, QChar('0')));
    if (file.open(QIODevice::WriteOnly)) {
      file.write(contents[i % 5]);
    }
  }
  return folder;
}

// An Illustrator drawing with a 48 x 48 hex thumbnail.
QByteArray AiDrawing() {
  constexpr int kSide = 48;
  QByteArray text = "%!PS-Adobe-3.0\r\n%AI7_Thumbnail: " + QByteArray::number(kSide) + " " +
                    QByteArray::number(kSide) + " 8\r\n%%BeginData: 0 Hex Bytes\r\n";
  QByteArray hex;
  for (int i = 0; i < kSide * kSide; ++i) {
    hex += QByteArray::number((i * 5) % 0xFC, 16).rightJustified(2, '0').toUpper();
  }
  for (qsizetype at = 0; at < hex.size(); at += 64) {
    text += "%" + hex.mid(at, 64) + "\r\n";
  }
  return text + "%%EndData\r\n%%EOF\r\n";
}

QString MakeFolder(const QString& type, int drawings) {
  const QString folder = scratch + QStringLiteral("/%1-%2").arg(type).arg(drawings);
  QDir().mkpath(folder);
  const QByteArray content = type == "xar"   ? XarDrawing()
                             : type == "cmx" ? CmxDrawing()
                                             : AiDrawing();
  for (int i = 0; i < drawings; ++i) {
    QFile file(folder + QStringLiteral("/drawing%1.%2").arg(i, 5, 10, QChar('0')).arg(type));
    if (file.open(QIODevice::WriteOnly)) {
      file.write(content);
    }
  }
  return folder;
}

double Ms(const QElapsedTimer& timer) { return static_cast<double>(timer.nsecsElapsed()) / 1e6; }

// Runs the event loop for ms milliseconds.
void Pause(int ms) {
  QEventLoop pause;
  QTimer::singleShot(ms, &pause, &QEventLoop::quit);
  pause.exec();
}

// The value of script, run in the application's world of the document shown.
QVariant Ask(const QString& script) {
  bool answered = false;
  QVariant value;
  form->WB1->page()->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                                   [&](const QVariant& v) {
                                     answered = true;
                                     value = v;
                                   });
  while (!answered) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
  }
  return value;
}

// The longest gap between two runs of a 1 ms timer: how long the GUI thread was busy.
class BusyWatch {
 public:
  BusyWatch() {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(1);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      const double now = Ms(clock_);
      longest_ = std::max(longest_, now - last_);
      last_ = now;
    });
    clock_.start();
    timer_.start();
  }
  double Longest() const { return std::max(0.0, longest_ - 1.0); }

 private:
  QTimer timer_;
  QElapsedTimer clock_;
  double last_ = 0;
  double longest_ = 0;
};

// Samples the machine's shared memory (Shmem in /proc/meminfo) every 20 ms on a thread of its
// own, from its making.
class ShmWatch {
 public:
  ShmWatch() : start_(Shmem()), peak_(start_) {
    thread_ = std::thread([this] {
      while (!stop_.load()) {
        const long now = Shmem();
        peak_.store(std::max(peak_.load(), now));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
  }
  ~ShmWatch() {
    stop_.store(true);
    thread_.join();
  }
  ShmWatch(const ShmWatch&) = delete;
  ShmWatch& operator=(const ShmWatch&) = delete;
  double PeakMb() const { return double(peak_.load() - start_) / 1024.0; }

 private:
  // In KiB; 0 when it cannot be read.
  static long Shmem() {
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    if (!meminfo.open(QIODevice::ReadOnly)) {
      return 0;
    }
    for (const QByteArray& line : meminfo.readAll().split('\n')) {
      if (line.startsWith("Shmem:")) {
        return line.mid(6).trimmed().split(' ').value(0).toLong();
      }
    }
    return 0;
  }

  long start_;
  std::atomic<long> peak_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Once the images in view are decoded and laid out at scale and a frame has been made since
// (two animation frames): when that second frame began, in milliseconds since the epoch;
// false before. A frame begins only once the one before it has been painted and handed on,
// so this is when the new size was painted, give or take a frame. Walks the images in
// document order until one is below the view, so it costs the same at 1,000 and 10,000
// drawings.
const char kShownAtScale[] = R"JS(
(function (scale, token, folder) {
  if (!document.URL.endsWith('/index.htm')) return false;
  // The page of this folder, not one shown before.
  if (document.links.length === 0 || !decodeURI(document.links[0].href).includes(folder)) {
    return false;
  }
  if (window.glemuShown === token) return window.glemuShownAt;
  if (window.glemuWaiting === token) return false;
  const imgs = document.images;
  if (imgs.length === 0) return false;
  let seen = 0;
  for (let i = 0; i < imgs.length; ++i) {
    const img = imgs[i];
    const r = img.getBoundingClientRect();
    if (r.top >= innerHeight) break;
    if (!img.complete || img.naturalWidth === 0) return false;
    let want = scale === 100 ? img.naturalWidth : Math.trunc(scale * img.naturalWidth / 100);
    // A picture wider than its cell is shown at the cell's width.
    const cell = img.closest('td');
    if (cell) {
      const style = getComputedStyle(cell);
      const room = cell.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
      want = Math.min(want, room);
    }
    if (Math.abs(r.width - want) > 0.5) return false;
    ++seen;
  }
  if (seen === 0) return false;
  window.glemuWaiting = token;
  requestAnimationFrame(() => requestAnimationFrame((began) => {
    window.glemuShownAt = performance.timeOrigin + began;
    window.glemuShown = token;
  }));
  return false;
})
)JS";

// The pause between loadFinished and the first step.
constexpr int kSettleMs = 1000;

int token_counter = 0;
int patches_seen = 0;
double patched_ms = -1;  // when the last patch was answered, since the timer of WaitShown

QString shown_folder;  // the folder whose page WaitShown waits for
double heard_ms = -1;  // when WaitShown last heard of the frame, since its timer

double EpochMs() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Polls until the view shows the thumbnails at scale: milliseconds from timer start until the
// frame after the one that painted them began, or -1 when not heard of within limit_ms and a
// few hundred milliseconds more (also when superseded() turns true first).
double WaitShown(
    const QElapsedTimer& timer, int scale, double limit_ms,
    const std::function<bool()>& superseded = [] { return false; }) {
  const QString script =
      QString::fromLatin1(kShownAtScale).trimmed() + QStringLiteral("(%1, %2, '%3')")
                                                         .arg(scale)
                                                         .arg(++token_counter)
                                                         .arg(shown_folder + QLatin1Char('/'));
  // The timer's start on the clock the browser's frames are stamped with.
  const double start_epoch = EpochMs() - Ms(timer);
  // A frame painted in time may be heard of later: the browser's next long task delays the
  // answer.
  const double until = limit_ms + 300;
  while (Ms(timer) < until) {
    bool answered = false;
    double shown_at = 0;
    form->WB1->page()->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                                     [&](const QVariant& v) {
                                       answered = true;
                                       shown_at = v.toDouble();
                                     });
    while (!answered && Ms(timer) < until + 1000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
      if (form->WB1->Patcher()->PatchesApplied() != patches_seen) {
        patches_seen = form->WB1->Patcher()->PatchesApplied();
        patched_ms = Ms(timer);
      }
    }
    if (shown_at > 0) {
      heard_ms = Ms(timer);
      return std::max(0.0, shown_at - start_epoch);
    }
    if (superseded()) {
      return -1;
    }
    Pause(2);
  }
  return -1;
}

// A left-button event on the spin edit's up button, as the window system delivers it.
void UpButton(glemu::TSpinEdit* spin, QEvent::Type type) {
  QStyleOptionSpinBox option;
  option.initFrom(spin);
  option.subControls = QStyle::SC_All;
  option.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
  option.frame = true;
  const QPointF at = spin->style()
                         ->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxUp, spin)
                         .center();
  QMouseEvent event(type, at, spin->mapToGlobal(at), Qt::LeftButton,
                    type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                    Qt::NoModifier);
  QApplication::sendEvent(spin, &event);
}

// The scale at 100, then a blank page, so that nothing of the last folder counts; folder is the
// one WaitShown waits for next.
void StartBlank(const QString& folder) {
  form->SpinEdit2->SetValue(100);
  while (form->RefreshPending()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  Pause(300);
  // (The window lets only pages named .htm be shown: setHtml's data URL would be refused, and
  // the last folder's page would stay.)
  form->WB1->Navigate(scratch + "/blank.htm");
  // Until the blank page is the one shown: a load it cut short also ends with loadFinished.
  while (!Ask(QStringLiteral("document.links.length === 0")).toBool()) {
    Pause(5);
  }
  shown_folder = folder;
}

// Where the first row's pictures stand now: their left edges, joined.
QString FirstRowEdges() {
  return Ask(QStringLiteral("Array.from(document.images).slice(0, 4).map((i) => "
                            "Math.round(i.getBoundingClientRect().left)).join(',')"))
      .toString();
}

// The largest move, in pixels, of the first row's left edges between two readings.
double LargestMove(const QString& before, const QString& after) {
  const QStringList a = before.split(',');
  const QStringList b = after.split(',');
  if (a.size() != b.size()) {
    return 1e9;
  }
  double most = 0;
  for (qsizetype i = 0; i < a.size(); ++i) {
    most = std::max(most, std::abs(a[i].toDouble() - b[i].toDouble()));
  }
  return most;
}

// Previews of mixed real sizes: the first row's pictures as the first screenful shows them and
// once the page has loaded, then as a scale step is first painted and once the whole page has
// followed. A step is one change and the first screenful does not reflow: 0 pixels each.
void MeasureMoves(benchmark::State& state, const QString& folder) {
  for (auto _ : state) {
    StartBlank(folder);
    QElapsedTimer timer;
    timer.start();
    form->ShellTreeView1->SetPath(folder);
    const double first_ms = WaitShown(timer, 100, 120000);
    const QString first_screen = FirstRowEdges();
    while (form->WB1->Loading() || !form->WB1->Loaded()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    Pause(kSettleMs);
    const double load_move = LargestMove(first_screen, FirstRowEdges());

    QElapsedTimer step;
    step.start();
    form->SpinEdit2->stepUp();
    const double step_ms = WaitShown(step, 110, 10000);
    const QString painted = FirstRowEdges();
    Pause(4000);  // the whole page follows the step
    const double step_move = LargestMove(painted, FirstRowEdges());
    state.SetIterationTime(step_ms / 1000);
    state.counters["first_screen_ms"] = first_ms;
    state.counters["first_screen_move_px"] = load_move;
    state.counters["step_ms"] = step_ms;
    state.counters["step_move_px"] = step_move;  // target: 0
  }
}

void Measure(benchmark::State& state, const QString& folder) {
  for (auto _ : state) {
    StartBlank(folder);

    double load_ms = -1;
    auto watch = std::make_unique<BusyWatch>();
    auto shm = std::make_unique<ShmWatch>();
    QElapsedTimer timer;
    const auto connection =
        QObject::connect(form->WB1, &QWebEngineView::loadFinished, [&](bool /*ok*/) {
          if (form->WB1->url().path().endsWith(QLatin1String("/index.htm"))) {
            load_ms = Ms(timer);
          }
        });
    const int patches_before = form->WB1->Patcher()->PatchesApplied();
    timer.start();
    form->ShellTreeView1->SetPath(folder);
    const double first_ms = WaitShown(timer, 100, 120000);
    while (load_ms < 0 && Ms(timer) < 180000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    QObject::disconnect(connection);
    const double busy_ms = watch->Longest();
    watch.reset();
    const double shm_mb = shm->PeakMb();
    shm.reset();

    // The page settles (the renderer finishes what the load left it) before the spin button
    // is held, as it does before a user reaches for the button.
    Pause(kSettleMs);
    // The scale's up button held for ten steps.
    constexpr int kSteps = 10;
    struct Step {
      int scale;
      QElapsedTimer since;
    };
    std::vector<Step> steps;
    steps.reserve(kSteps + 4);
    const auto counting =
        QObject::connect(form->SpinEdit2, &QSpinBox::valueChanged, [&](int value) {
          steps.push_back({value, {}});
          steps.back().since.start();
        });
    double first_step = -1;  // from the whole page: its grid is put out of the way
    double step_max = 0;
    double step_sum = 0;
    int shown_steps = 0;
    int missed = 0;
    double patched_sum = 0;
    int patched_steps = 0;
    double heard_max = 0;
    auto step_watch = std::make_unique<BusyWatch>();
    QElapsedTimer hold;
    hold.start();
    UpButton(form->SpinEdit2, QEvent::MouseButtonPress);
    for (std::size_t k = 0; k < kSteps && Ms(hold) < 5000; ++k) {
      while (steps.size() <= k && Ms(hold) < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
      }
      if (steps.size() <= k) {
        break;
      }
      patches_seen = form->WB1->Patcher()->PatchesApplied();
      patched_ms = -1;
      const double ms =
          WaitShown(steps[k].since, steps[k].scale, 100, [&] { return steps.size() > k + 1; });
      if (k == 0) {
        first_step = ms;
      }
      if (patched_ms >= 0) {
        patched_sum += patched_ms;
        ++patched_steps;
      }
      if (ms < 0 || ms > 100) {
        ++missed;
      }
      if (ms < 0) {
        step_max = std::max(step_max, 100.0);
      } else {
        step_max = std::max(step_max, ms);
        step_sum += ms;
        ++shown_steps;
        heard_max = std::max(heard_max, heard_ms);
      }
    }
    UpButton(form->SpinEdit2, QEvent::MouseButtonRelease);
    QObject::disconnect(counting);
    const double step_busy = step_watch->Longest();
    step_watch.reset();
    // A missed step still has to be shown in the end.
    QElapsedTimer last;
    last.start();
    const double settle_ms = WaitShown(last, form->SpinEdit2->Value(), 60000);

    // The whole page comes after the pause (the rows in view stay until then): how long the
    // renderer takes to answer until it is in place, which is what a step coming meanwhile
    // waits.
    const auto whole_page = [&](double* longest) {
      QElapsedTimer since;
      since.start();
      bool done = false;
      while (!done && Ms(since) < 60000) {
        QElapsedTimer round;
        round.start();
        done = Ask(QStringLiteral("document.URL.endsWith('/index.htm') && !window.glemuPatch"))
                   .toBool();
        *longest = std::max(*longest, Ms(round));
        Pause(5);
      }
      return done ? Ms(since) : -1;
    };
    double whole_busy = 0;
    const double whole_ms = whole_page(&whole_busy);

    // Clicks on the up button while the whole page is coming, at a few moments into it: each
    // step is timed as the held ones are.
    double click_max = 0;
    int clicks_missed = 0;
    double later_ms = 0;
    double later_busy = 0;
    for (const int into_ms : {100, 400, 1200}) {
      QElapsedTimer click;
      click.start();
      UpButton(form->SpinEdit2, QEvent::MouseButtonPress);
      UpButton(form->SpinEdit2, QEvent::MouseButtonRelease);
      WaitShown(click, form->SpinEdit2->Value(), 5000);
      // The whole page of that step starts after the pause.
      const int parts = form->WB1->Patcher()->WholePartsRun();
      while (form->WB1->Patcher()->WholePartsRun() == parts && Ms(click) < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
      }
      Pause(into_ms);
      QElapsedTimer step;
      step.start();
      UpButton(form->SpinEdit2, QEvent::MouseButtonPress);
      UpButton(form->SpinEdit2, QEvent::MouseButtonRelease);
      const double ms = WaitShown(step, form->SpinEdit2->Value(), 100);
      if (ms < 0 || ms > 100) {
        ++clicks_missed;
      }
      click_max = std::max(click_max, ms < 0 ? 100.0 : ms);
      if (ms >= 0) {
        heard_max = std::max(heard_max, heard_ms);
      }
      // The whole page after it, which starts from a whole page in place.
      double busy = 0;
      later_ms = std::max(later_ms, whole_page(&busy));
      later_busy = std::max(later_busy, busy);
    }

    // The page loaded again, as after a step that could not be applied, and the up button
    // clicked once the thumbnails in view are shown, with the rest of the page still coming.
    Ask(QStringLiteral("window.glemuBefore = true"));
    QElapsedTimer reload;
    reload.start();
    form->WB1->Navigate(glemu::LocalPathOf(form->WB1->url()));
    while (!Ask(QStringLiteral("!window.glemuBefore")).toBool() && Ms(reload) < 60000) {
      Pause(5);
    }
    WaitShown(reload, form->SpinEdit2->Value(), 60000);
    bool still_loading = form->WB1->Loading();
    const bool parsing = Ask(QStringLiteral("document.readyState === 'loading'")).toBool();
    QElapsedTimer loading_click;
    loading_click.start();
    UpButton(form->SpinEdit2, QEvent::MouseButtonPress);
    UpButton(form->SpinEdit2, QEvent::MouseButtonRelease);
    patches_seen = form->WB1->Patcher()->PatchesApplied();
    patched_ms = -1;
    const double loading_step = WaitShown(loading_click, form->SpinEdit2->Value(), 3000);
    const double loading_patched = patched_ms;
    still_loading = still_loading && form->WB1->Loading();
    while (Ask(QStringLiteral("document.readyState === 'loading'")).toBool() &&
           Ms(reload) < 60000) {
      Pause(5);
    }
    const double parsed_ms = Ms(reload);
    // The load ends before the next folder's, so that the next cold figures have the browser
    // to themselves.
    while (form->WB1->Loading() && Ms(reload) < 180000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    const double reload_ms = Ms(reload);

    state.SetIterationTime(load_ms / 1000.0);
    state.counters["busy_max_ms"] = busy_ms;
    state.counters["first_screen_ms"] = first_ms;
    state.counters["load_ms"] = load_ms;
    state.counters["shm_peak_mb"] = shm_mb;
    state.counters["step_ms_max"] = step_max;
    state.counters["first_step_ms"] = first_step;
    state.counters["step_ms_mean"] = shown_steps > 0 ? step_sum / shown_steps : -1;
    state.counters["steps_missed"] = missed;
    // From the change until the browser answered that the rows in view were replaced.
    state.counters["step_patched_ms_mean"] = patched_steps > 0 ? patched_sum / patched_steps : -1;
    state.counters["step_busy_max_ms"] = step_busy;
    state.counters["last_step_shown_ms"] = settle_ms;
    state.counters["whole_page_busy_ms"] = whole_busy;
    state.counters["whole_page_ms"] = whole_ms;
    state.counters["click_step_ms_max"] = click_max;
    state.counters["later_whole_page_busy_ms"] = later_busy;
    state.counters["later_whole_page_ms"] = later_ms;
    state.counters["clicks_missed"] = clicks_missed;
    state.counters["step_heard_ms_max"] = heard_max;
    state.counters["loading_step_ms"] = loading_step;
    state.counters["loading_step_in_load"] = still_loading ? 1 : 0;
    state.counters["loading_step_parsing"] = parsing ? 1 : 0;
    state.counters["loading_step_patched_ms"] = loading_patched;
    state.counters["reload_ms"] = reload_ms;
    state.counters["reload_parsed_ms"] = parsed_ms;
    state.counters["patches"] = form->WB1->Patcher()->PatchesApplied() - patches_before;
  }
}

}  // namespace

int main(int argc, char** argv) {
  char pattern[] = "/tmp/glemu-bench-XXXXXX";
  scratch = QString::fromLocal8Bit(::mkdtemp(pattern));
  for (const char* sub : {"home", "config", "tmp", "empty"}) {
    QDir().mkpath(scratch + '/' + sub);
  }
  {
    QFile blank(scratch + "/blank.htm");
    if (blank.open(QIODevice::WriteOnly)) {
      blank.write("<html><body></body></html>");
    }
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
  {
    QApplication application(argc, argv);
    static SilentDialogs dialogs;
    glemu::FormServices services;
    services.dialogs = &dialogs;
    static NoOpener opener;
    services.opener = &opener;
    services.arguments = {(scratch + "/empty").toStdString()};
    form = std::make_unique<glemu::TForm1>(std::move(services));
    form->SB3->SetDown(true);  // every type shown; each folder holds one
    form->resize(1000, 700);
    form->show();
    for (const int drawings : {1000, 10000}) {
      for (const char* type : {"xar", "cmx", "ai"}) {
        const QString folder = MakeFolder(QString::fromLatin1(type), drawings);
        benchmark::RegisterBenchmark(
            (std::string("BM_Window/") + type + "/" + std::to_string(drawings)).c_str(),
            [folder](benchmark::State& state) { Measure(state, folder); })
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
      }
    }
    for (const int drawings : {1000, 10000}) {
      const QString folder = MakeMixedFolder(drawings);
      benchmark::RegisterBenchmark(
          ("BM_WindowMixedSizes/" + std::to_string(drawings)).c_str(),
          [folder](benchmark::State& state) { MeasureMoves(state, folder); })
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond)
          ->Iterations(1);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    form.reset();
  }
  QDir(scratch).removeRecursively();
  return 0;
}
