// Refreshes on the worker thread: the same page as one on the GUI thread, progress, a request
// superseding the one running, Esc during a refresh, and errors reported once.
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "../support/cmx_drawing.h"
#include "app/main_window.h"
#include "app_test_support.h"
#include "page/fixed_window.h"
#include "platform/work_folder.h"
#include "preview/preview_state.h"

using glemu::FormServices;
using glemu::PageWindow;
using glemu::TForm1;

namespace {

class RecordingDialogs final : public glemu::Dialogs {
 public:
  void Message(QWidget* /*parent*/, const QString& /*caption*/, const QString& text,
               QMessageBox::Icon /*icon*/) override {
    texts << text;
    on_gui_thread = on_gui_thread && QThread::currentThread() == qApp->thread();
  }
  QStringList texts;
  bool on_gui_thread = true;
};

// Lets the worker through a given number of drawings, then holds it until opened.
class Gate {
 public:
  void Allow(int drawings) {
    {
      const std::lock_guard lock(mutex_);
      permits_ += drawings;
    }
    changed_.notify_all();
  }
  void Open() {
    {
      const std::lock_guard lock(mutex_);
      open_ = true;
    }
    changed_.notify_all();
  }
  void Reset() {
    const std::lock_guard lock(mutex_);
    permits_ = 0;
    open_ = false;
  }
  void Pass() {
    std::unique_lock lock(mutex_);
    // Never holds a test forever.
    changed_.wait_for(lock, std::chrono::seconds(20), [this] { return open_ || permits_ > 0; });
    if (permits_ > 0) {
      --permits_;
    }
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int permits_ = 0;
  bool open_ = false;
};

// The window as a handler sees it, passing the gate once per drawing (the page writer reads
// the column count once for each), and taking pace longer for each.
class GatedWindow final : public PageWindow {
 public:
  GatedWindow(PageWindow& inner, Gate& gate, std::chrono::microseconds pace)
      : inner_(inner), gate_(gate), pace_(pace) {}
  std::string SelectedFolderPath() const override { return inner_.SelectedFolderPath(); }
  bool XarSwitch() const override { return inner_.XarSwitch(); }
  bool CmxSwitch() const override { return inner_.CmxSwitch(); }
  bool AiSwitch() const override { return inner_.AiSwitch(); }
  bool CdrSwitch() const override { return inner_.CdrSwitch(); }
  int ColumnCount() const override {
    if (pace_.count() > 0) {
      std::this_thread::sleep_for(pace_);
    } else {
      gate_.Pass();
    }
    return inner_.ColumnCount();
  }
  int Scale() const override { return inner_.Scale(); }
  void ShowStatusText(const std::string& text) override { inner_.ShowStatusText(text); }
  void NavigateBrowser(const std::string& path) override { inner_.NavigateBrowser(path); }

 private:
  PageWindow& inner_;
  Gate& gate_;
  std::chrono::microseconds pace_;
};

bool Settle(TForm1& form) {
  for (int waited = 0; form.RefreshPending() && waited < 30000; waited += 5) {
    QTest::qWait(5);
  }
  return !form.RefreshPending();
}

QString WorkFolder() { return QString::fromStdString(glemu::WorkFolderPath()); }

// Every file of the work folder by name, with its bytes.
std::map<QString, QByteArray> WorkFolderFiles() {
  std::map<QString, QByteArray> files;
  for (const QString& name : QDir(WorkFolder()).entryList(QDir::Files)) {
    files[name] = glemu::test::ReadAll(WorkFolder() + '/' + name);
  }
  return files;
}

struct Harness {
  RecordingDialogs dialogs;
  Gate gate;
  bool gated = false;
  std::chrono::microseconds pace{0};  // when gated: each drawing's delay instead of the gate
  std::atomic<int> cancelled{0};
  std::atomic<int> finished{0};
  int terminated = 0;
  std::unique_ptr<TForm1> form;

  glemu::DrawingErrors Run(PageWindow& w, glemu::DrawingErrors (*handler)(PageWindow&)) {
    try {
      glemu::DrawingErrors errors;
      if (gated) {
        GatedWindow g(w, gate, pace);
        errors = handler(g);
      } else {
        errors = handler(w);
      }
      ++finished;
      return errors;
    } catch (const glemu::RefreshCancelled&) {
      ++cancelled;
      throw;
    } catch (...) {
      ++finished;
      throw;
    }
  }

  void Start(const QString& folder) {
    FormServices services;
    services.tree_change = [this](PageWindow& w) { return Run(w, glemu::ShellTreeView1Change); };
    services.type_click = [this](PageWindow& w) { return Run(w, glemu::SB1Click); };
    services.spin_change = [this](PageWindow& w) { return Run(w, glemu::SpinEdit1Change); };
    services.dialogs = &dialogs;
    services.terminate = [this] { ++terminated; };
    services.exit_program = [](int) {};
    services.arguments = {folder.toStdString()};
    const QString root = glemu::test::ScratchRoot();
    services.folders.home = root + "/home";
    services.folders.desktop = root + "/home";
    services.folders.documents = root + "/home";
    services.folders.network = root + "/runtime";
    form = std::make_unique<TForm1>(std::move(services));
    Settle(*form);
    cancelled = 0;
    finished = 0;
  }
};

// What one refresh on the GUI thread leaves for the window's values now, from an empty work
// folder; the window's own work folder is emptied first.
std::map<QString, QByteArray> GuiThreadRefresh(TForm1& form) {
  glemu::FixedWindow window;
  window.folder = form.SelectedFolderPath();
  window.xar = form.XarSwitch();
  window.cmx = form.CmxSwitch();
  window.ai = form.AiSwitch();
  window.cdr = form.CdrSwitch();
  window.columns = form.ColumnCount();
  window.scale = form.Scale();
  form.StopRefreshes();
  glemu::ClearWorkFolder();
  glemu::ShellTreeView1Change(window);
  return WorkFolderFiles();
}

}  // namespace

class BackgroundRefreshTest : public QObject {
  Q_OBJECT

  QString mixed_;  // drawings of all three types, samples and fixtures
  QString many_;   // 40 small CMX drawings
  QString large_;  // 4,000 CMX drawings
  QString empty_;

 private slots:
  void initTestCase() {
    mixed_ = glemu::test::MakeFolder("mixed");
    many_ = glemu::test::MakeFolder("many");
    large_ = glemu::test::MakeFolder("large");
    empty_ = glemu::test::MakeFolder("empty");
    for (int i = 0; i < 6; ++i) {
      QVERIFY(glemu::test::WriteAll(
          mixed_ + QStringLiteral("/fixture %1.cmx").arg(i),
          QByteArray::fromStdString(glemu::test::CmxDrawing(8 + 4 * i, 10 + 3 * i))));
    }
    QVERIFY(glemu::test::WriteAll(mixed_ + "/bad.ai", "%!PS-Adobe\n%AI7_Thumbnail: 12x 2 8\n"));
    QVERIFY(glemu::test::WriteAll(mixed_ + "/empty.xar", ""));
    if (glemu::test::HaveSamples()) {
      for (const char* type : {"xar", "cmx", "ai"}) {
        QDirIterator it(glemu::test::SamplesDir() + '/' + type, {QStringLiteral("*.") + type});
        for (int n = 0; it.hasNext() && n < 4; ++n) {
          const QString path = it.next();
          QVERIFY(QFile::copy(path, mixed_ + '/' + QFileInfo(path).fileName()));
        }
      }
    }
    for (int i = 0; i < 40; ++i) {
      QVERIFY(glemu::test::WriteAll(many_ + QStringLiteral("/d%1.cmx").arg(i, 2, 10, QChar('0')),
                                    QByteArray::fromStdString(glemu::test::CmxDrawing(16, 16))));
    }
    const QByteArray drawing = QByteArray::fromStdString(glemu::test::CmxDrawing(96, 96));
    for (int i = 0; i < 4000; ++i) {
      QVERIFY(glemu::test::WriteAll(large_ + QStringLiteral("/d%1.cmx").arg(i, 4, 10, QChar('0')),
                                    drawing));
    }
  }

  void init() { QFile::remove(QString::fromStdString(glemu::SettingsFilePath())); }

  // The page, the previews and their names exactly as a refresh on the GUI thread leaves them,
  // cold and after steps that find the flags set.
  void sameFilesAsOnTheGuiThread() {
    Harness h;
    h.Start(mixed_);
    TForm1& f = *h.form;
    f.SB3->click();  // AI on
    QVERIFY(Settle(f));
    QCOMPARE(h.dialogs.texts.filter(QStringLiteral("bad.ai: ")).size(), 1);
    const auto reported = h.dialogs.texts.size();
    const auto cold = WorkFolderFiles();
    f.SpinEdit1->SetValue(3);
    f.SpinEdit2->SetValue(130);
    QVERIFY(Settle(f));
    const auto warm = WorkFolderFiles();
    QVERIFY(warm.count("index.htm") == 1);
    QCOMPARE(h.dialogs.texts.size(), reported);  // reported once, by the refresh that extracted
    const auto reference = GuiThreadRefresh(f);
    QVERIFY(reference == warm);
    QVERIFY(cold.size() == warm.size());
    QVERIFY(h.dialogs.on_gui_thread);
  }

  // The bar shows drawings done of drawings listed once a refresh has run for a while, and
  // never for a quick one.
  void progressOfALongRefresh() {
    Harness h;
    h.Start(many_);
    TForm1& f = *h.form;
    QProgressBar& bar = *f.ProgressBar();
    bool ever_shown = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] { ever_shown |= bar.isVisibleTo(&f); });
    watch.start(5);
    f.SpinEdit1->stepUp();  // flags set: a quick step
    QVERIFY(Settle(f));
    QVERIFY(!ever_shown);

    h.gated = true;
    h.gate.Allow(7);
    f.ShellTreeView1->SetPath(empty_);
    f.ShellTreeView1->SetPath(many_);  // the folder anew: every preview again
    QTRY_VERIFY_WITH_TIMEOUT(bar.isVisibleTo(&f) && bar.value() == 7, 10000);
    QCOMPARE(bar.maximum(), 40);
    QCOMPARE(bar.text(), QStringLiteral("7 of 40 drawings"));
    h.gate.Open();
    QVERIFY(Settle(f));
    QVERIFY(!bar.isVisibleTo(&f));
  }

  // A new request cancels the one running at its next drawing; what the window shows and what
  // is on disk are the newer one's, and the unfinished section's flag is clear meanwhile.
  void newRequestSupersedesTheRunningOne() {
    Harness h;
    h.Start(empty_);
    TForm1& f = *h.form;
    QSignalSpy loads(f.WB1, &QWebEngineView::loadStarted);
    h.gated = true;
    h.gate.Allow(10);
    f.ShellTreeView1->SetPath(many_);
    QTRY_COMPARE_WITH_TIMEOUT(f.ProgressBar()->value(), 10, 10000);
    f.SpinEdit1->SetValue(6);
    h.gate.Allow(1);  // the running one ends at its next drawing
    f.StopRefreshes();
    QCOMPARE(h.cancelled.load(), 2);
    QCOMPARE(h.finished.load(), 0);
    QVERIFY(!glemu::ExtractionDone.cmx);
    h.gated = false;
    loads.clear();
    f.SpinEdit1->SetValue(5);
    QVERIFY(Settle(f));
    QCOMPARE(h.finished.load(), 1);
    QTRY_COMPARE(loads.size(), 1);
    QVERIFY(glemu::ExtractionDone.cmx);
    const auto shown = WorkFolderFiles();
    QVERIFY(GuiThreadRefresh(f) == shown);
  }

  // Esc during a refresh cancels it, then saves the settings and empties the work folder.
  void escDuringARefresh() {
    Harness h;
    h.Start(empty_);
    TForm1& f = *h.form;
    h.gated = true;
    h.gate.Allow(3);
    f.ShellTreeView1->SetPath(many_);
    QTRY_COMPARE_WITH_TIMEOUT(f.ProgressBar()->value(), 3, 10000);
    // The worker is held at its fourth drawing until Esc has asked it to stop.
    std::thread opener([&h] {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      h.gate.Open();
    });
    QTest::keyRelease(f.StatBar1, Qt::Key_Escape);
    opener.join();
    QCOMPARE(h.terminated, 1);
    QCOMPARE(h.finished.load(), 0);
    QVERIFY(!QFileInfo::exists(WorkFolder()));
    QVERIFY(QFile::exists(QString::fromStdString(glemu::SettingsFilePath())));
  }

  // Esc and closing the window in the middle of a long refresh (4,000 drawings at 1 ms more
  // each) with a thousand previews written: the refresh is cut short at its next drawing, and
  // the settings are saved and the work folder emptied before the key or close returns. (How
  // long that takes is printed; the figure belongs to benchmarks, not to a pass or fail here.)
  void stopDuringALongRefreshIsQuick_data() {
    QTest::addColumn<bool>("esc");
    QTest::newRow("Esc") << true;
    QTest::newRow("close") << false;
  }
  void stopDuringALongRefreshIsQuick() {
    QFETCH(bool, esc);
    Harness h;
    h.Start(empty_);
    TForm1& f = *h.form;
    f.show();
    h.gated = true;
    h.pace = std::chrono::milliseconds(1);
    f.ShellTreeView1->SetPath(large_);
    QTRY_VERIFY_WITH_TIMEOUT(f.ProgressBar()->isVisible() && f.ProgressBar()->value() >= 1000,
                             20000);
    QVERIFY(f.ProgressBar()->value() < f.ProgressBar()->maximum());
    QElapsedTimer clock;
    clock.start();
    if (esc) {
      QTest::keyRelease(f.StatBar1, Qt::Key_Escape);
    } else {
      f.close();
    }
    const qint64 took = clock.elapsed();
    QVERIFY(!QFileInfo::exists(WorkFolder()));
    QVERIFY(QFile::exists(QString::fromStdString(glemu::SettingsFilePath())));
    qInfo("stopped, saved and cleared in %lld ms", static_cast<long long>(took));
    QCOMPARE(h.terminated, esc ? 1 : 0);
    QCOMPARE(h.finished.load(), 0);
    QCOMPARE(h.cancelled.load(), 1);
  }

  // A drawing's error in a section that a newer request cut short is reported once, by the
  // refresh that finishes that section.
  void errorOfACancelledSectionReportedOnce() {
    const QString folder = glemu::test::MakeFolder("errors");
    QVERIFY(glemu::test::WriteAll(folder + "/a bad.ai", "%!PS-Adobe\n%AI7_Thumbnail: 12x 2 8\n"));
    for (int i = 0; i < 5; ++i) {
      QVERIFY(glemu::test::WriteAll(folder + QStringLiteral("/b%1.ai").arg(i), "%!PS-Adobe\n"));
    }
    glemu::SettingsRecord record;
    record.ai = true;
    QVERIFY(glemu::WriteSettingsFile(glemu::SettingsFilePath(), record));
    Harness h;
    h.gated = true;
    h.gate.Allow(1000);
    h.Start(folder);
    QCOMPARE(h.dialogs.texts.size(), 1);
    h.dialogs.texts.clear();
    h.gate.Reset();
    h.gate.Allow(2);
    h.form->ShellTreeView1->SetPath(empty_);
    h.form->ShellTreeView1->SetPath(folder);
    QTRY_COMPARE_WITH_TIMEOUT(h.form->ProgressBar()->value(), 2, 10000);
    h.form->SpinEdit1->stepUp();
    h.gate.Open();
    QVERIFY(Settle(*h.form));
    QCOMPARE(h.dialogs.texts, QStringList({"a bad.ai: '12x' is not a valid integer value"}));
    h.form->SpinEdit1->stepUp();
    QVERIFY(Settle(*h.form));
    QCOMPARE(h.dialogs.texts.size(), 1);
  }
};

GLEMU_APP_TEST_MAIN(BackgroundRefreshTest, QApplication)
#include "background_refresh_test.moc"
