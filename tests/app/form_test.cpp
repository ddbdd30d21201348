// The main window offscreen: start-up order, refreshes per event, settings, keys, the
// before-navigate handler and what the browser shows after a refresh.
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeWidgetItem>
#include <QWebEngineScript>
#include <QWheelEvent>
#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "app/main_window.h"
#include "app/settings_record.h"
#include "app/work_scheme.h"
#include "app_test_support.h"
#include "evaluate_script.h"
#include "platform/work_folder.h"
#include "support/cmx_drawing.h"

using glemu::FormServices;
using glemu::PageWindow;
using glemu::TForm1;
using glemu::TSpeedButton;
using glemu::TSpinEdit;
using glemu::test::Evaluate;

namespace {

// Records every message box instead of showing it.
class RecordingDialogs final : public glemu::Dialogs {
 public:
  struct Shown {
    QString caption;
    QString text;
    QMessageBox::Icon icon;
  };
  void Message(QWidget* /*parent*/, const QString& caption, const QString& text,
               QMessageBox::Icon icon) override {
    shown.push_back({caption, text, icon});
  }
  bool Ask(QWidget* /*parent*/, const QString& caption, const QString& text,
           const QString& action) override {
    shown.push_back({caption, text, QMessageBox::Question});
    actions << action;
    return answer;
  }
  int Choose(QWidget* /*parent*/, const QString& /*caption*/, const QString& text,
             const QStringList& items) override {
    choices.push_back({text, items});
    return chosen;
  }
  std::vector<Shown> shown;
  QStringList actions;
  bool answer = false;
  std::vector<std::pair<QString, QStringList>> choices;
  int chosen = -1;
};

class FakeOpener final : public glemu::FileOpener {
 public:
  std::intptr_t Open(const std::string& url) override {
    opened.push_back(QString::fromStdString(url));
    return result;
  }
  std::intptr_t AskDesktop(const std::string& url) override {
    asked.push_back(QString::fromStdString(url));
    return desktop_result;
  }
  std::vector<Application> Applications(const std::string& /*url*/) override {
    return {{"Viewer", "viewer.desktop"}, {"Editor", "editor.desktop"}};
  }
  std::intptr_t OpenWith(const std::string& id, const std::string& url) override {
    opened_with.push_back(QString::fromStdString(id + " " + url));
    return glemu::kOpenSucceeded;
  }
  std::intptr_t result = glemu::kOpenSucceeded;
  std::intptr_t desktop_result = 31;
  QStringList opened;
  QStringList asked;
  QStringList opened_with;
};

QString WorkFolder() { return QString::fromStdString(glemu::WorkFolderPath()); }
QString IndexPage() { return WorkFolder() + "/index.htm"; }
QString SettingsFile() { return QString::fromStdString(glemu::SettingsFilePath()); }

// Runs the event loop until every refresh asked for has been handled.
bool Settle(TForm1& form) {
  for (int waited = 0; form.RefreshPending() && waited < 20000; waited += 5) {
    QTest::qWait(5);
  }
  return !form.RefreshPending();
}

// A window whose refresh handlers are counted, in the order they ran (on the worker).
struct Harness {
  RecordingDialogs dialogs;
  FakeOpener opener;
  mutable std::mutex mutex;
  QStringList events;  // "tree", "type", "spin"
  QList<int> keys;     // every key release the window acted on
  int terminated = 0;
  int exit_code = -1;
  int columns_seen = 0;
  bool xar_seen = false;
  std::unique_ptr<TForm1> form;

  void Start(const QStringList& arguments) {
    FormServices services;
    services.tree_change = [this](PageWindow& w) {
      {
        const std::lock_guard lock(mutex);
        events << "tree";
      }
      return glemu::ShellTreeView1Change(w);
    };
    services.type_click = [this](PageWindow& w) {
      {
        const std::lock_guard lock(mutex);
        events << "type";
        xar_seen = w.XarSwitch();
      }
      return glemu::SB1Click(w);
    };
    services.spin_change = [this](PageWindow& w) {
      {
        const std::lock_guard lock(mutex);
        events << "spin";
        columns_seen = w.ColumnCount();
      }
      return glemu::SpinEdit1Change(w);
    };
    services.opener = &opener;
    services.dialogs = &dialogs;
    services.terminate = [this] { ++terminated; };
    services.exit_program = [this](int code) { exit_code = code; };
    services.key_seen = [this](int key) { keys << key; };
    for (const QString& argument : arguments) {
      services.arguments.push_back(argument.toStdString());
    }
    const QString root = glemu::test::ScratchRoot();
    services.folders.home = root + "/home";
    services.folders.desktop = root + "/home";
    services.folders.documents = root + "/home";
    services.folders.network = root + "/runtime";
    form = std::make_unique<TForm1>(std::move(services));
    Settle(*form);
  }

  int Count(const QString& kind) const {
    Settle(*form);
    const std::lock_guard lock(mutex);
    return static_cast<int>(events.count(kind));
  }
  QStringList Events() const {
    Settle(*form);
    const std::lock_guard lock(mutex);
    return events;
  }
};

// A settings file written byte by byte, as a hostile or stale one may hold it.
void WriteRecordBytes(std::uint8_t state, std::int32_t left, std::int32_t top, std::int32_t width,
                      std::int32_t height) {
  QByteArray bytes(36, '\0');
  bytes[0] = static_cast<char>(state);
  const auto put = [&bytes](int offset, std::int32_t value) {
    for (int i = 0; i < 4; ++i) {
      bytes[offset + i] = static_cast<char>(static_cast<std::uint32_t>(value) >> (8 * i));
    }
  };
  put(4, top);
  put(8, left);
  put(12, height);
  put(16, width);
  put(20, 196);
  put(24, 4);
  put(28, 100);
  bytes[32] = 1;
  bytes[33] = 1;
  QDir().mkpath(QFileInfo(SettingsFile()).absolutePath());
  QVERIFY(glemu::test::WriteAll(SettingsFile(), bytes));
}

void WriteSettings(const glemu::SettingsRecord& record) {
  QVERIFY(glemu::WriteSettingsFile(glemu::SettingsFilePath(), record));
}

// Waits until the browser has finished loading the index page as it is now.
bool WaitForPage(TForm1& form, QSignalSpy& finished) {
  const bool loaded = finished.wait(20000) || !finished.isEmpty();
  return loaded && finished.last().at(0).toBool() && glemu::IsWorkUrl(form.WB1->url()) &&
         glemu::LocalPathOf(form.WB1->url()) == IndexPage();
}

int RowBreaks(const QByteArray& page) { return static_cast<int>(page.count("</tr>\n\r<tr>")); }

}  // namespace

class FormTest : public QObject {
  Q_OBJECT

  QString folder_a_;
  QString folder_b_;

 private slots:
  void initTestCase() {
    // Two folders holding a drawing of the same name with pictures of different sizes.
    folder_a_ = glemu::test::MakeFolder("a");
    folder_b_ = glemu::test::MakeFolder("b");
    using glemu::test::CopyDemoDrawing;
    QVERIFY(CopyDemoDrawing("Garden & Pond.xar", folder_a_ + "/same.xar"));  // 128 x 100
    QVERIFY(CopyDemoDrawing("harbour_Boats.xar", folder_b_ + "/same.xar"));  // 110 x 128
    for (int i = 0; i < 11; ++i) {
      QVERIFY(CopyDemoDrawing("Sunrise.xar",
                              folder_b_ + QStringLiteral("/copy%1.xar").arg(i, 2, 10, QChar('0'))));
    }
  }

  void init() { QFile::remove(SettingsFile()); }

  void startShowsTheStartFolder() {
    Harness h;
    h.Start({folder_a_, "/ignored/second/argument"});
    QSignalSpy finished(h.form->WB1, &QWebEngineView::loadFinished);
    // The root's selection while building, then the start folder's.
    QCOMPARE(h.Events(), QStringList({"tree", "tree"}));
    QCOMPARE(h.form->ShellTreeView1->Path(), folder_a_);
    QCOMPARE(h.form->StatBar1->SimpleText(), folder_a_ + '/');
    QCOMPARE(h.form->windowTitle(), QStringLiteral("Glemu  (Glemu ver 1.0.0.0)"));
    QCOMPARE(glemu::ApplicationTitle(), QStringLiteral("Glemu  ver 1.0.0.0"));
    QVERIFY(WaitForPage(*h.form, finished));
    QCOMPARE(Evaluate(*h.form, "document.images.length").toInt(), 1);
    QCOMPARE(Evaluate(*h.form, "document.images[0].naturalWidth").toInt(), 128);
    QVERIFY(h.dialogs.shown.empty());
    // The first start's state: XAR, CMX and CDR on, AI off, options hidden, tree 196 wide.
    QVERIFY(h.form->SB1->Down() && h.form->SB2->Down() && !h.form->SB3->Down() &&
            h.form->SB4->Down());
    QVERIFY(!h.form->Panel4->isVisible());
    QCOMPARE(h.form->ShellTreeView1->width(), 196);
    QCOMPARE(h.form->Sp1->Left(), 196);
    QCOMPARE(h.form->geometry(), QRect(33, 35, glemu::kFirstStartWidth, glemu::kFirstStartHeight));
    // The extractors reach the window's TIFF component and message box.
    QCOMPARE(&glemu::TiffComponent(), h.form->TBC1.get());
    glemu::CurrentTiffUi().MessageBox("Picture reading failed!", "Error");
    QCOMPARE(h.dialogs.shown.size(), std::size_t(1));
    QCOMPARE(h.dialogs.shown[0].caption, QStringLiteral("Error"));
    QCOMPARE(h.dialogs.shown[0].icon, QMessageBox::NoIcon);
  }

  // Names and error texts are shown as they are, never read as markup.
  void namesShowAsPlainText() {
    const QString markup = QStringLiteral("<i>F</i> &amp;");
    const QString folder = glemu::test::MakeFolder(markup);
    Harness h;
    h.Start({folder});
    QCOMPARE(h.form->StatBar1->SimpleText(), folder + '/');
    auto* label = h.form->StatBar1->findChild<QLabel*>();
    QVERIFY(label);
    // Drawn as markup, the text would be "F &" in italics: far narrower than the name itself.
    QVERIFY(label->sizeHint().width() >= label->fontMetrics().horizontalAdvance(folder + '/'));
    // The real message box, as it shows a drawing's error text.
    QString shown;
    QTimer::singleShot(0, [&shown] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box != nullptr) {
        auto* text = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        shown = text != nullptr && text->textFormat() == Qt::PlainText ? text->text() : QString();
        box->accept();
      }
    });
    glemu::MessageBoxDialogs().Message(h.form.get(), QStringLiteral("Glemu"), markup,
                                       QMessageBox::Critical);
    QCOMPARE(shown, markup);
  }

  // Previews of today's size, 512 pixels, fit the first-start window: the first screenful shows
  // thumbnails from the top, and nothing lies beyond the right edge.
  void largePreviewsFitTheFirstScreen() {
    const QString folder = glemu::test::MakeFolder("large");
    for (int i = 0; i < 8; ++i) {
      const std::string drawing = glemu::test::CmxDrawing(i % 2 == 0 ? 512 : 448, 363 + i);
      QVERIFY(glemu::test::WriteAll(folder + QStringLiteral("/d%1.cmx").arg(i),
                                    QByteArray::fromStdString(drawing)));
    }
    Harness h;
    h.Start({folder});
    TForm1& f = *h.form;
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    QSignalSpy finished(f.WB1, &QWebEngineView::loadFinished);
    QVERIFY(WaitForPage(f, finished));
    QTRY_VERIFY(Evaluate(f, "Array.from(document.images).every((i) => i.complete)").toBool());
    QVERIFY(Evaluate(f, "document.documentElement.scrollWidth <= window.innerWidth").toBool());
    QVERIFY(Evaluate(f,
                     "Array.from(document.images).slice(0, 4).every((i) => "
                     "i.getBoundingClientRect().bottom <= window.innerHeight && "
                     "i.getBoundingClientRect().right <= window.innerWidth)")
                .toBool());
  }

  // Two hundred drawings' errors: a box that fits the screen, with their count, the first lines
  // and the whole list to scroll.
  void manyErrorsFitTheScreen() {
    Harness h;
    h.Start({folder_a_});
    QStringList lines;
    for (int i = 0; i < 200; ++i) {
      lines.append(QStringLiteral("drawing %1 with a rather long name of its own.ai: the header "
                                  "line's width 'x%1' is not a valid integer value")
                       .arg(i));
    }
    QRect box_frame;
    QRect screen;
    QString text;
    QString details;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box != nullptr) {
        box_frame = box->frameGeometry();
        screen = box->screen()->availableGeometry();
        text = box->text();
        details = box->detailedText();
        box->accept();
      }
    });
    glemu::MessageBoxDialogs().Errors(h.form.get(), QStringLiteral("Glemu"), lines);
    QCOMPARE(text, QStringLiteral("200 drawings could not be read."));
    QCOMPARE(details, lines.join('\n'));
    QVERIFY2(screen.contains(QRect(QPoint(0, 0), box_frame.size()).translated(screen.topLeft())),
             qPrintable(QStringLiteral("%1x%2 on %3x%4")
                            .arg(box_frame.width())
                            .arg(box_frame.height())
                            .arg(screen.width())
                            .arg(screen.height())));
  }

  // Ctrl+H shows the folders whose names begin with "." and hides them again, and the choice is
  // kept with the settings; Ctrl with the wheel over the page, and Ctrl + plus and minus, step
  // the thumbnail scale and never zoom the page.
  void hiddenFoldersAndScaleKeys() {
    const QString folder = glemu::test::MakeFolder("keys");
    QVERIFY(QDir(folder).mkdir(QStringLiteral(".dot")));
    {
      Harness h;
      h.Start({folder});
      TForm1& f = *h.form;
      const auto listed = [&f] {
        QTreeWidgetItem* item = f.ShellTreeView1->currentItem();
        f.ShellTreeView1->expandItem(item);
        return item != nullptr && item->childCount() == 1 &&
               item->child(0)->text(0) == QStringLiteral(".dot");
      };
      QVERIFY(!listed());
      f.FormKeyUp(Qt::Key_H, Qt::ControlModifier);
      QVERIFY(listed());
      QCOMPARE(f.ShellTreeView1->Path(), folder);

      QSignalSpy finished(f.WB1, &QWebEngineView::loadFinished);
      QVERIFY(WaitForPage(f, finished));
      QWidget* page = f.WB1->focusProxy();
      QVERIFY(page != nullptr);
      const int scale = f.SpinEdit2->Value();
      QWheelEvent up(QPointF(10, 10), page->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, 120),
                     Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
      QApplication::sendEvent(page, &up);
      QCOMPARE(f.SpinEdit2->Value(), scale + 10);
      QTest::keyClick(page, Qt::Key_Minus, Qt::ControlModifier);
      QTest::keyClick(page, Qt::Key_Minus, Qt::ControlModifier);
      QCOMPARE(f.SpinEdit2->Value(), scale - 10);
      QTest::keyClick(page, Qt::Key_Plus, Qt::ControlModifier);
      QCOMPARE(f.SpinEdit2->Value(), scale);
      QCOMPARE(f.WB1->zoomFactor(), 1.0);
      f.close();
    }
    const auto saved = glemu::ReadSettingsFile(glemu::SettingsFilePath());
    QVERIFY(saved && saved->hidden_folders_shown);
    Harness h;
    h.Start({folder});
    QVERIFY(h.form->ShellTreeView1->ShowsHidden());
  }

  // A start path that is not there is an error, not a start somewhere else.
  void missingStartPathIsAnError() {
    Harness h;
    const QString missing = glemu::test::ScratchRoot() + "/no/such/folder";
    h.Start({missing});
    QCOMPARE(h.exit_code, 1);
    QVERIFY(!h.dialogs.shown.empty());
    QCOMPARE(h.dialogs.shown[0].caption, QStringLiteral("Glemu"));
    QCOMPARE(h.dialogs.shown[0].text,
             missing + QStringLiteral(" cannot be opened: No such file or directory"));
    QCOMPARE(h.dialogs.shown[0].icon, QMessageBox::Critical);
  }

  // A file to start on: its folder is shown with the file's cell in view, its type listed.
  void startOnAFileShowsItsCell() {
    const QString folder = glemu::test::MakeFolder("many");
    for (int i = 0; i < 60; ++i) {
      QVERIFY(glemu::test::CopyDemoDrawing(
          "Sunrise.xar", folder + QStringLiteral("/d%1.xar").arg(i, 2, 10, QChar('0'))));
    }
    QVERIFY(glemu::test::CopyDemoDrawing("umbrella.AI", folder + "/z & <last>.ai"));
    {
      Harness h;
      h.Start({folder + "/z & <last>.ai"});
      QCOMPARE(h.exit_code, -1);
      QVERIFY(h.dialogs.shown.empty());
      QCOMPARE(h.form->ShellTreeView1->Path(), folder);
      QVERIFY(h.form->SB3->Down());
      const char* in_view =
          "(() => { const a = [...document.links].find(l => l.textContent === 'z & <last>.ai');"
          " if (!a) return false; const r = a.getBoundingClientRect();"
          " return window.scrollY > 0 && r.top >= 0 && r.bottom <= window.innerHeight; })()";
      QTRY_VERIFY_WITH_TIMEOUT(Evaluate(*h.form, in_view).toBool(), 20000);
      // Still there once the page has settled.
      QTest::qWait(1500);
      QVERIFY(Evaluate(*h.form, in_view).toBool());
    }
    // A folder start scrolls nowhere.
    Harness f;
    f.Start({folder});
    QSignalSpy finished(f.form->WB1, &QWebEngineView::loadFinished);
    QVERIFY(WaitForPage(*f.form, finished));
    QTest::qWait(500);
    QCOMPARE(Evaluate(*f.form, "window.scrollY").toInt(), 0);
  }

  void eachEventRunsItsRefreshesOnly() {
    Harness h;
    h.Start({folder_a_});
    TForm1& f = *h.form;
    struct Step {
      const char* what;
      std::function<void()> act;
      int tree;
      int type;
      int spin;
    };
    const std::vector<Step> steps = {
        {"click SB1", [&] { f.SB1->click(); }, 0, 1, 0},
        {"click SB3", [&] { f.SB3->click(); }, 0, 1, 0},
        {"click SB4", [&] { f.SB4->click(); }, 0, 1, 0},
        {"SB2 Down from code", [&] { f.SB2->SetDown(false); }, 0, 0, 0},
        {"columns step up", [&] { f.SpinEdit1->stepUp(); }, 0, 0, 1},
        {"scale step down", [&] { f.SpinEdit2->stepDown(); }, 0, 0, 1},
        {"scale set to its value", [&] { f.SpinEdit2->SetValue(f.SpinEdit2->Value()); }, 0, 0, 0},
        {"columns set past the top", [&] { f.SpinEdit1->SetValue(5000); }, 0, 0, 1},
        {"columns set past the top again", [&] { f.SpinEdit1->SetValue(7000); }, 0, 0, 0},
        {"MB1 on the desktop root", [&] { f.MB1->click(); }, 0, 0, 0},
        {"MB2", [&] { f.MB2->click(); }, 1, 0, 0},
        {"MB2 again", [&] { f.MB2->click(); }, 0, 0, 0},
        {"MB3", [&] { f.MB3->click(); }, 1, 0, 0},
        {"MB4", [&] { f.MB4->click(); }, 1, 0, 0},
        {"MB1", [&] { f.MB1->click(); }, 1, 0, 0},
        {"MB6 opens the options", [&] { f.MB6->click(); }, 0, 0, 0},
        {"MB6 closes them", [&] { f.MB6->click(); }, 0, 0, 0},
        {"MB5 hides the folders", [&] { f.MB5->click(); }, 0, 0, 0},
        {"MB5 shows them", [&] { f.MB5->click(); }, 0, 0, 0},
        {"folder picked in the tree", [&] { f.ShellTreeView1->SetPath(folder_b_); }, 1, 0, 0},
    };
    for (const Step& step : steps) {
      const int tree = h.Count("tree");
      const int type = h.Count("type");
      const int spin = h.Count("spin");
      step.act();
      QVERIFY2(h.Count("tree") - tree == step.tree, step.what);
      QVERIFY2(h.Count("type") - type == step.type, step.what);
      QVERIFY2(h.Count("spin") - spin == step.spin, step.what);
    }
    QCOMPARE(f.SpinEdit1->Value(), 1000);
    QVERIFY(Settle(f));
    QCOMPARE(h.columns_seen, 1000);
    QVERIFY(!h.xar_seen || f.SB1->Down());  // the click saw the toggled state
    QVERIFY(h.dialogs.shown.empty());
  }

  void typeButtonSeesItsNewState() {
    Harness h;
    h.Start({folder_a_});
    h.form->SB1->click();
    QVERIFY(!h.form->SB1->Down());
    QVERIFY(Settle(*h.form));
    QVERIFY(!h.xar_seen);
    h.form->SB1->click();
    QVERIFY(Settle(*h.form));
    QVERIFY(h.xar_seen);
  }

  void viewCommands() {
    Harness h;
    h.Start({folder_a_});
    TForm1& f = *h.form;
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    f.MB5->click();
    QVERIFY(f.MB5->Down());
    QCOMPARE(f.ShellTreeView1->width(), 0);
    QCOMPARE(f.Sp1->Left(), 0);
    QCOMPARE(f.WB1->x(), 3);
    f.SetTreeWidth(300);  // a width dragged to before hiding is not kept
    f.MB5->click();
    QCOMPARE(f.ShellTreeView1->width(), 196);
    QCOMPARE(f.Sp1->Left(), 196);
    // Dragging the splitter: 197 or less snaps the tree shut; the browser keeps 197.
    for (const auto& [wanted, width] :
         {std::pair{150, 0}, {197, 0}, {198, 198}, {300, 300}, {5000, f.width() - 3 - 197}}) {
      emit f.Sp1->Dragged(wanted);
      QCOMPARE(f.ShellTreeView1->width(), width);
      QCOMPARE(f.Sp1->Left(), width);
    }
    // With the mouse, grabbed one pixel into the splitter: it follows with that pixel under the
    // mouse, snaps shut at 197 or less, and comes out again; a move without the button held
    // does nothing.
    const auto mouse = [&](QEvent::Type type, int parent_x, Qt::MouseButtons buttons) {
      const QPointF local(parent_x - f.Sp1->x(), 10);
      QMouseEvent event(type, local, f.Sp1->mapToGlobal(local),
                        type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                        Qt::NoModifier);
      QApplication::sendEvent(f.Sp1, &event);
    };
    mouse(QEvent::MouseButtonPress, f.Sp1->x() + 1, Qt::LeftButton);
    for (const auto& [to, width] : {std::pair{261, 260}, {180, 0}, {199, 198}, {301, 300}}) {
      mouse(QEvent::MouseMove, to, Qt::LeftButton);
      QCOMPARE(f.ShellTreeView1->width(), width);
      QCOMPARE(f.Sp1->Left(), width);
    }
    mouse(QEvent::MouseButtonRelease, 301, Qt::NoButton);
    mouse(QEvent::MouseMove, 150, Qt::NoButton);
    QCOMPARE(f.ShellTreeView1->width(), 300);
    f.MB6->click();
    QVERIFY(f.Panel4->isVisible());
    f.MB6->click();
    QVERIFY(!f.Panel4->isVisible());
    QVERIFY(f.ShellTreeView1->hasFocus() || QApplication::focusWidget() == nullptr);
  }

  // Laid out by Qt in the font in use: at the default size with the options open, every control
  // shows its whole text and none covers another.
  void controlsFitTheirContent() {
    Harness h;
    h.Start({folder_a_});
    TForm1& f = *h.form;
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    f.MB6->click();
    // In the desktop's font the bar may need more than the first-start width: the window
    // grows to what its controls need, and no more.
    QCOMPARE(f.width(), std::max(glemu::kFirstStartWidth, f.minimumSizeHint().width()));
    for (TSpinEdit* spin : {f.SpinEdit1, f.SpinEdit2}) {
      const auto* edit = spin->findChild<QLineEdit*>();
      QVERIFY(edit != nullptr);
      const QString widest = QString::number(spin->MaxValue());
      QVERIFY2(edit->contentsRect().width() >= edit->fontMetrics().horizontalAdvance(widest),
               qPrintable(spin->objectName()));
    }
    for (QLabel* label : {f.Label1, f.Label2, f.LabelPercent}) {
      QVERIFY2(label->width() >= label->fontMetrics().horizontalAdvance(label->text()),
               qPrintable(label->text()));
    }
    // Every control of the top bar inside it and clear of the others.
    QList<QWidget*> controls = {f.MB1,          f.MB2,    f.MB3,    f.MB4,       f.MB5,
                                f.MB6,          f.Label1, f.Label2, f.SpinEdit1, f.SpinEdit2,
                                f.LabelPercent, f.SB1,    f.SB2,    f.SB3,       f.SB4};
    controls.removeAll(nullptr);
    const QRect bar = f.Panel1->rect();
    for (QWidget* a : controls) {
      const QRect ra(a->mapTo(f.Panel1, QPoint(0, 0)), a->size());
      QVERIFY2(bar.contains(ra), qPrintable(a->objectName()));
      QVERIFY2(a->width() >= a->sizeHint().width(), qPrintable(a->objectName()));
      for (QWidget* b : controls) {
        const QRect rb(b->mapTo(f.Panel1, QPoint(0, 0)), b->size());
        QVERIFY2(a == b || !ra.intersects(rb), qPrintable(a->objectName() + " " + b->objectName()));
      }
    }
    // The tree, the splitter and the browser side by side between the bars.
    QCOMPARE(f.WB1->x(), f.Sp1->x() + f.Sp1->width());
    QCOMPARE(f.WB1->x() + f.WB1->width(), f.width());
    QCOMPARE(f.WB1->y(), f.Panel1->height());
    QCOMPARE(f.WB1->y() + f.WB1->height(), f.StatBar1->y());
    QCOMPARE(f.StatBar1->y() + f.StatBar1->height(), f.height());
  }

  // Each view button runs its own command, whatever its object's name.
  void viewButtonsHaveTheirOwnCommands() {
    Harness h;
    h.Start({folder_a_});
    TForm1& f = *h.form;
    for (TSpeedButton* button : {f.MB1, f.MB2, f.MB3, f.MB4, f.MB5, f.MB6}) {
      button->setObjectName(QStringLiteral("renamed"));
    }
    const std::vector<std::pair<TSpeedButton*, QString>> roots = {
        {f.MB2, "rfMyComputer"}, {f.MB3, "rfNetwork"}, {f.MB4, "rfPersonal"}, {f.MB1, "rfDesktop"}};
    for (const auto& [button, root] : roots) {
      button->click();
      QCOMPARE(f.ShellTreeView1->Root(), root);
    }
    f.MB5->click();
    QCOMPARE(f.ShellTreeView1->width(), 0);
    f.MB6->click();
    QVERIFY(f.Panel4->isVisibleTo(&f));
    // The pictures come from the program's resources.
    for (const char* picture :
         {"desktop", "computer", "network", "documents", "folders", "options", "xar_up", "xar_down",
          "cmx_up", "cmx_down", "ai_up", "ai_down", "cdr_up", "cdr_down"}) {
      QVERIFY2(QFile::exists(QStringLiteral(":/pictures/%1.svg").arg(picture)), picture);
    }
    for (TSpeedButton* button : {f.SB1, f.SB2, f.SB3, f.SB4, f.MB5, f.MB6}) {
      const QImage up =
          button->icon().pixmap(button->iconSize(), QIcon::Normal, QIcon::Off).toImage();
      const QImage down =
          button->icon().pixmap(button->iconSize(), QIcon::Normal, QIcon::On).toImage();
      QVERIFY(!up.isNull() && !down.isNull() && up != down);
    }
  }

  void ctrlArrowKeys_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("maximised_before");
    QTest::addColumn<bool>("maximised_after");
    const int ctrl = Qt::ControlModifier;
    QTest::newRow("Ctrl+Up maximises") << int(Qt::Key_Up) << ctrl << false << true;
    QTest::newRow("Ctrl+Down restores") << int(Qt::Key_Down) << ctrl << true << false;
    QTest::newRow("Ctrl+Shift+Up does nothing")
        << int(Qt::Key_Up) << int(ctrl | Qt::ShiftModifier) << false << false;
    QTest::newRow("Alt+Ctrl+Down does nothing")
        << int(Qt::Key_Down) << int(ctrl | Qt::AltModifier) << true << true;
    QTest::newRow("Up alone does nothing") << int(Qt::Key_Up) << 0 << false << false;
    QTest::newRow("Ctrl+Up on a maximised window") << int(Qt::Key_Up) << ctrl << true << true;
    QTest::newRow("Ctrl+Down on a normal window") << int(Qt::Key_Down) << ctrl << false << false;
  }

  void ctrlArrowKeys() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, maximised_before);
    QFETCH(bool, maximised_after);
    Harness h;
    h.Start({folder_a_});
    h.form->SetWindowState(maximised_before ? glemu::WindowState::wsMaximized
                                            : glemu::WindowState::wsNormal);
    QTest::keyRelease(h.form->ShellTreeView1, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(h.form->GetWindowState() == glemu::WindowState::wsMaximized, maximised_after);
  }

  // Stored bounds are brought onto the screen before they are applied; sane ones stand.
  void storedBoundsAreClamped_data() {
    QTest::addColumn<int>("state");
    QTest::addColumn<QRect>("stored");
    QTest::addColumn<bool>("unchanged");
    QTest::newRow("default bounds") << 0 << QRect(33, 35, 732, 487) << true;
    QTest::newRow("normal record") << 0 << QRect(50, 60, 700, 500) << true;
    QTest::newRow("normal record, maximised") << 2 << QRect(40, 30, 600, 400) << true;
    QTest::newRow("40,000 x 40,000") << 0 << QRect(33, 35, 40000, 40000) << false;
    QTest::newRow("60,000 x 60,000") << 0 << QRect(0, 0, 60000, 60000) << false;
    QTest::newRow("40,000 maximised") << 2 << QRect(33, 35, 40000, 40000) << false;
    QTest::newRow("0x7FFFFFFF maximised")
        << 2 << QRect(0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF) << false;
    QTest::newRow("position -100,000") << 0 << QRect(-100000, -100000, 732, 487) << false;
    QTest::newRow("negative size") << 0 << QRect(33, 35, -5, -0x7FFFFFFF) << false;
  }

  void storedBoundsAreClamped() {
    QFETCH(int, state);
    QFETCH(QRect, stored);
    QFETCH(bool, unchanged);
    WriteRecordBytes(static_cast<std::uint8_t>(state), stored.x(), stored.y(), stored.width(),
                     stored.height());
    Harness h;
    h.Start({folder_a_});
    TForm1& f = *h.form;
    const QRect available = f.screen()->availableGeometry();
    const QRect bounds = f.NormalBounds();
    if (unchanged) {
      QCOMPARE(bounds, stored);
    } else {
      QVERIFY2(available.contains(bounds), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                          .arg(bounds.x())
                                                          .arg(bounds.y())
                                                          .arg(bounds.width())
                                                          .arg(bounds.height())));
      QVERIFY(bounds.width() > 0 && bounds.height() > 0);
    }
    QCOMPARE(f.GetWindowState() == glemu::WindowState::wsMaximized, state == 2);
    f.ShowFirstTime();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    QTest::qWait(100);  // painted whole (a window of 40,000 pixels crashed here)
  }

  // Ctrl+Up and Ctrl+Down only maximise and restore: the focused tree keeps its folder.
  void ctrlArrowsLeaveTheTreeAlone_data() {
    QTest::addColumn<bool>("tree_hidden");
    QTest::newRow("tree shown") << false;
    QTest::newRow("tree hidden") << true;
  }

  void ctrlArrowsLeaveTheTreeAlone() {
    QFETCH(bool, tree_hidden);
    Harness h;
    h.Start({folder_a_});
    TForm1& f = *h.form;
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    if (tree_hidden) {
      f.MB5->click();
    } else {
      f.MB1->click();  // a top-bar click gives the tree the focus
    }
    const int refreshes = h.Count("tree");
    for (const Qt::Key key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_Up, Qt::Key_Down}) {
      QTest::keyClick(f.ShellTreeView1, key, Qt::ControlModifier);
    }
    QCOMPARE(f.ShellTreeView1->Path(), folder_a_);
    QCOMPARE(h.Count("tree"), refreshes);
    const int ctrl = Qt::Key_Control;  // released after each arrow
    QCOMPARE(h.keys, QList<int>({Qt::Key_Down, ctrl, Qt::Key_Up, ctrl, Qt::Key_Up, ctrl,
                                 Qt::Key_Down, ctrl}));
    // Without Ctrl the arrows still move through the tree.
    QTest::keyClick(f.ShellTreeView1, Qt::Key_Down);
    QVERIFY(f.ShellTreeView1->Path() != folder_a_);
  }

  // A key released while the page has the focus reaches the key handler once.
  void keyReleaseOnThePageActsOnce() {
    Harness h;
    h.Start({folder_a_});
    TForm1& f = *h.form;
    QSignalSpy finished(f.WB1, &QWebEngineView::loadFinished);
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    QVERIFY(WaitForPage(f, finished));
    f.activateWindow();
    f.WB1->setFocus();
    QWidget* target = f.WB1->focusProxy() != nullptr ? f.WB1->focusProxy() : f.WB1;
    QTRY_VERIFY(target->hasFocus());
    for (const Qt::Key key : {Qt::Key_A, Qt::Key_Left, Qt::Key_F5}) {
      QTest::keyClick(target, key);
    }
    QTest::qWait(1000);  // the engine hands back the keys it did not use a moment later
    QCOMPARE(h.keys, QList<int>({Qt::Key_A, Qt::Key_Left, Qt::Key_F5}));
  }

  void keysInARowEachAct() {
    Harness h;
    h.Start({folder_a_});
    QTest::keyRelease(h.form->ShellTreeView1, Qt::Key_Up, Qt::ControlModifier);
    QCOMPARE(h.form->GetWindowState(), glemu::WindowState::wsMaximized);
    QTest::keyRelease(h.form->ShellTreeView1, Qt::Key_Down, Qt::ControlModifier);
    QCOMPARE(h.form->GetWindowState(), glemu::WindowState::wsNormal);
    QTest::keyRelease(h.form->ShellTreeView1, Qt::Key_Up, Qt::ControlModifier);
    QCOMPARE(h.form->GetWindowState(), glemu::WindowState::wsMaximized);
  }

  void escSavesRemovesAndTerminates() {
    Harness h;
    h.Start({folder_a_});
    QSignalSpy finished(h.form->WB1, &QWebEngineView::loadFinished);
    QVERIFY(WaitForPage(*h.form, finished));
    h.form->SpinEdit1->SetValue(7);
    h.form->SB3->click();
    h.form->MB5->click();
    QVERIFY(QFile::exists(IndexPage()));
    // Esc with Shift held is still Esc; it reaches the filter from whichever control has it.
    QTest::keyRelease(h.form->StatBar1, Qt::Key_Escape, Qt::ShiftModifier);
    QCOMPARE(h.terminated, 1);
    QVERIFY(!QFileInfo::exists(WorkFolder()));
    const QByteArray bytes = glemu::test::ReadAll(SettingsFile());
    QCOMPARE(bytes.size(), 38);
    const auto record = glemu::UnpackSettings(
        {reinterpret_cast<const std::uint8_t*>(bytes.data()), std::size_t(38)});
    QVERIFY(record);
    QCOMPARE(record->columns, 7);
    QVERIFY(record->ai && record->folders_hidden && record->cdr);
    QCOMPARE(record->splitter_left, 196);  // 196 stands for a hidden tree
    // Closing after Esc saves nothing again.
    QFile::remove(SettingsFile());
    h.form->close();
    QVERIFY(!QFile::exists(SettingsFile()));
  }

  void settingsRoundTrip() {
    {
      Harness h;
      h.Start({folder_a_});
      h.form->SetBounds(50, 60, 700, 500);
      h.form->SpinEdit1->SetValue(12);
      h.form->SpinEdit2->SetValue(150);
      h.form->SB2->click();
      h.form->SB3->click();
      h.form->SB4->click();
      h.form->SetTreeWidth(250);
      h.form->close();  // the close handler saves and empties
      QVERIFY(!QFileInfo::exists(WorkFolder()));
    }
    const auto saved = glemu::ReadSettingsFile(glemu::SettingsFilePath());
    QVERIFY(saved);
    QCOMPARE(saved->splitter_left, 250);
    Harness h;
    h.Start({folder_a_});
    TForm1& f = *h.form;
    QCOMPARE(f.geometry(), QRect(50, 60, 700, 500));
    QCOMPARE(f.SpinEdit1->Value(), 12);
    QCOMPARE(f.SpinEdit2->Value(), 150);
    QVERIFY(f.SB1->Down() && !f.SB2->Down() && f.SB3->Down() && !f.SB4->Down() && !f.MB5->Down());
    QCOMPARE(f.ShellTreeView1->width(), 196);  // the tree always starts at its default width
    // Both spin edits differed from their default values: two refreshes before the start's.
    QCOMPARE(h.Events(), QStringList({"tree", "spin", "spin", "tree"}));
  }

  // The window holds its work folder while it is open: glemu-page on the same one waits for it,
  // then fails and leaves the window's page and previews alone.
  void anOpenWindowKeepsItsWorkFolder() {
    Harness h;
    h.Start({folder_a_});
    QSignalSpy finished(h.form->WB1, &QWebEngineView::loadFinished);
    QVERIFY(WaitForPage(*h.form, finished));
    const QByteArray page = glemu::test::ReadAll(IndexPage());
    const QStringList previews = QDir(WorkFolder()).entryList(QDir::Files);
    QProcess other;
    other.start(QStringLiteral(GLEMU_BINARY_DIR "/src/cli/glemu-page"),
                {QStringLiteral("--wait=1"), folder_b_});
    QVERIFY(other.waitForFinished(20000));
    QCOMPARE(other.exitCode(), 1);
    QVERIFY(other.readAllStandardOutput().isEmpty());
    QVERIFY2(other.readAllStandardError().contains("is in use by another Glemu program"),
             "glemu-page names the holder");
    QCOMPARE(glemu::test::ReadAll(IndexPage()), page);
    QCOMPARE(QDir(WorkFolder()).entryList(QDir::Files), previews);
    // Once the window is closed, the work folder is free again.
    h.form->close();
    other.start(QStringLiteral(GLEMU_BINARY_DIR "/src/cli/glemu-page"),
                {QStringLiteral("--wait=1"), folder_b_});
    QVERIFY(other.waitForFinished(20000));
    QCOMPARE(other.exitCode(), 0);
  }

  void storedStateAndHiddenFolders() {
    glemu::SettingsRecord record;
    record.window_state = glemu::WindowState::wsMaximized;
    record.width = 732;  // inside the test screen as it stands
    record.folders_hidden = true;
    record.columns = 0;
    record.scale = 400;
    WriteSettings(record);
    Harness h;
    h.Start({folder_a_});
    TForm1& f = *h.form;
    QCOMPARE(f.GetWindowState(), glemu::WindowState::wsMaximized);
    QVERIFY(f.MB5->Down());
    QCOMPARE(f.ShellTreeView1->width(), 0);
    QCOMPARE(f.SpinEdit1->Value(), 1);
    QCOMPARE(f.SpinEdit2->Value(), 300);
    // Saving again keeps the restored bounds and the maximised state.
    f.close();
    const auto saved = glemu::ReadSettingsFile(glemu::SettingsFilePath());
    QVERIFY(saved);
    QCOMPARE(saved->window_state, glemu::WindowState::wsMaximized);
    QCOMPARE(QRect(saved->left, saved->top, saved->width, saved->height), QRect(33, 35, 732, 487));
    QCOMPARE(saved->splitter_left, 196);
  }

  void storedColumnCountOfSix() {
    glemu::SettingsRecord record;
    record.columns = 6;
    WriteSettings(record);
    Harness h;
    h.Start({folder_b_});
    QSignalSpy finished(h.form->WB1, &QWebEngineView::loadFinished);
    QCOMPARE(h.Events(), QStringList({"tree", "spin", "tree"}));
    QCOMPARE(h.columns_seen, 6);
    QVERIFY(WaitForPage(*h.form, finished));
    // Twelve drawings in rows of six.
    QCOMPARE(Evaluate(*h.form, "document.images.length").toInt(), 12);
    QCOMPARE(RowBreaks(glemu::test::ReadAll(IndexPage())), 2);
    QCOMPARE(Evaluate(*h.form, "document.querySelector('table ~ table tr').cells.length").toInt(),
             6);
  }

  void refreshShowsTheRewrittenPreview() {
    Harness h;
    h.Start({folder_a_});
    QSignalSpy finished(h.form->WB1, &QWebEngineView::loadFinished);
    QVERIFY(WaitForPage(*h.form, finished));
    QCOMPARE(Evaluate(*h.form, "document.images[0].naturalWidth").toInt(), 128);
    finished.clear();
    h.form->ShellTreeView1->SetPath(folder_b_);
    QVERIFY(WaitForPage(*h.form, finished));
    // same.xar's preview file has B's picture now, and so has the page.
    QCOMPARE(Evaluate(*h.form, "document.images[document.images.length - 1].naturalWidth").toInt(),
             110);
    finished.clear();
    h.form->ShellTreeView1->SetPath(folder_a_);
    QVERIFY(WaitForPage(*h.form, finished));
    QCOMPARE(Evaluate(*h.form, "document.images[0].naturalWidth").toInt(), 128);
  }

  void followedLinkReachesTheOpener() {
    Harness h;
    h.Start({folder_a_});
    QSignalSpy finished(h.form->WB1, &QWebEngineView::loadFinished);
    QVERIFY(WaitForPage(*h.form, finished));
    finished.clear();
    h.opener.result = 31;
    Evaluate(*h.form, "document.links[0].click(); true");
    QTRY_COMPARE_WITH_TIMEOUT(h.opener.opened.size(), 1, 10000);
    const QString url = QUrl::fromLocalFile(folder_a_ + "/same.xar").toString(QUrl::FullyEncoded);
    QCOMPARE(h.opener.opened.first(), url);
    // No application opens it: the box names the drawing and offers a choice, here declined.
    QTRY_COMPARE(h.dialogs.shown.size(), std::size_t(1));
    QCOMPARE(h.dialogs.shown[0].caption, QStringLiteral("Warning..."));
    QCOMPARE(h.dialogs.shown[0].text,
             QStringLiteral("No application is set to open the drawing same.xar.\n\n"
                            "Choose an application to open it?"));
    QCOMPARE(h.dialogs.shown[0].icon, QMessageBox::Question);
    QCOMPARE(h.dialogs.actions, QStringList{"Choose Application..."});
    QVERIFY(h.opener.asked.empty());
    // Accepted: the desktop portal is asked first; without one, the window's own list.
    h.dialogs.answer = true;
    h.dialogs.chosen = 1;
    Evaluate(*h.form, "document.links[0].click(); true");
    QTRY_COMPARE_WITH_TIMEOUT(h.opener.opened_with.size(), 1, 10000);
    QCOMPARE(h.opener.asked, QStringList{url});
    QCOMPARE(h.dialogs.choices.size(), std::size_t(1));
    QCOMPARE(h.dialogs.choices[0].first, QStringLiteral("Open the drawing same.xar with:"));
    QCOMPARE(h.dialogs.choices[0].second, QStringList({"Viewer", "Editor"}));
    QCOMPARE(h.opener.opened_with.first(), "editor.desktop " + url);
    // A portal that takes the request leaves the choice to the desktop.
    h.opener.desktop_result = glemu::kOpenSucceeded;
    Evaluate(*h.form, "document.links[0].click(); true");
    QTRY_COMPARE_WITH_TIMEOUT(h.opener.asked.size(), 2, 10000);
    QTest::qWait(200);
    QCOMPARE(h.dialogs.choices.size(), std::size_t(1));
    QCOMPARE(h.dialogs.shown.size(), std::size_t(3));
    h.dialogs.shown.resize(1);
    h.dialogs.answer = false;
    // A success shows nothing, and the page stays.
    h.opener.result = glemu::kOpenSucceeded;
    Evaluate(*h.form, "document.links[0].click(); true");
    QTRY_COMPARE_WITH_TIMEOUT(h.opener.opened.size(), 4, 10000);
    QTest::qWait(200);
    QCOMPARE(h.dialogs.shown.size(), std::size_t(1));
    QCOMPARE(h.form->WB1->url(), glemu::WorkUrl(IndexPage()));
  }

  // Names that URLs escape, and one that is not UTF-8: every preview shows, every link reaches
  // the opener as the file URL of the drawing's own bytes, and the browser is given no file
  // outside the work folder.
  void namesShowAndOpenAsTheyAre() {
    const QString folder = glemu::test::MakeFolder("names");
    QVERIFY(glemu::test::CopyDemoDrawing("Sunrise.xar", folder + "/seed"));
    QFile seed(folder + "/seed");
    QVERIFY(seed.open(QIODevice::ReadOnly));
    const QByteArray drawing = seed.readAll();
    seed.close();
    QVERIFY(seed.remove());
    const QByteArray base = QFile::encodeName(folder) + '/';
    QList<QByteArray> names = {"a b#1%?&'.xar", "\xc3\xa9t\xc3\xa9.xar", "\xff\xfe.xar"};
    for (const QByteArray& name : names) {
      // As bytes: a name that is not UTF-8 has no QString.
      const QByteArray path = base + name;
      const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      QVERIFY(fd >= 0);
      const bool written = ::write(fd, drawing.constData(), drawing.size()) == drawing.size();
      QVERIFY(::close(fd) == 0 && written);
    }
    Harness h;
    h.Start({folder});
    QSignalSpy finished(h.form->WB1, &QWebEngineView::loadFinished);
    QVERIFY(WaitForPage(*h.form, finished));
    QCOMPARE(Evaluate(*h.form, "document.images.length").toInt(), 3);
    QTRY_COMPARE(Evaluate(*h.form,
                          "Array.from(document.images).filter((i) => i.complete && "
                          "i.naturalWidth > 0).length")
                     .toInt(),
                 3);
    for (int i = 0; i < 3; ++i) {
      Evaluate(*h.form, QStringLiteral("document.links[%1].click(); true").arg(i));
      QTRY_COMPARE_WITH_TIMEOUT(h.opener.opened.size(), i + 1, 10000);
    }
    QList<QByteArray> opened;
    for (const QString& url : h.opener.opened) {
      QVERIFY2(url.startsWith("file:///"), qPrintable(url));
      opened.push_back(QByteArray::fromPercentEncoding(url.mid(7).toLatin1()));
    }
    for (QByteArray& name : names) {
      name.prepend(base);
    }
    std::sort(opened.begin(), opened.end());
    std::sort(names.begin(), names.end());
    QCOMPARE(opened, names);
    // A picture of the work folder shows; the same bytes outside it do not.
    const QString preview =
        glemu::LocalPathOf(QUrl(Evaluate(*h.form, "document.images[0].src").toString()));
    QVERIFY(QFile::copy(preview, folder + "/outside.gif"));
    const auto shows_url = [&](const QUrl& target) {
      // The URL escaped once more, so that no character of it ends the script's string.
      const QByteArray url = target.toEncoded().toPercentEncoding();
      Evaluate(*h.form, QStringLiteral("window.probe = new Image(); "
                                       "window.probe.src = decodeURIComponent('%1'); true")
                            .arg(QString::fromLatin1(url)));
      for (int waited = 0; waited < 10000; waited += 10) {
        if (Evaluate(*h.form, "window.probe.complete").toBool()) {
          return Evaluate(*h.form, "window.probe.naturalWidth").toInt() > 0;
        }
        QTest::qWait(10);
      }
      return false;
    };
    const auto shows = [&](const QString& path) { return shows_url(glemu::WorkUrl(path)); };
    QVERIFY(shows(preview));
    QVERIFY(!shows(folder + "/outside.gif"));
    // Nor through a link in the work folder, nor as a file URL, the work folder's own included.
    QVERIFY(QFile::link(folder + "/outside.gif", WorkFolder() + "/link.gif"));
    QVERIFY(!shows(WorkFolder() + "/link.gif"));
    QVERIFY(QFile::remove(WorkFolder() + "/link.gif"));
    QVERIFY(!shows_url(QUrl::fromLocalFile(folder + "/outside.gif")));
    QVERIFY(!shows_url(QUrl::fromLocalFile(preview)));
    // Names in the work folder that are no regular file fail, the endless one too.
    QVERIFY(QFile::link(QStringLiteral("/dev/zero"), WorkFolder() + "/zero.gif"));
    QVERIFY(QDir().mkdir(WorkFolder() + "/folder.gif"));
    QVERIFY(!shows(WorkFolder() + "/zero.gif"));
    QVERIFY(!shows(WorkFolder() + "/folder.gif"));
    QVERIFY(!shows(WorkFolder() + "/missing.gif"));
    QVERIFY(shows(preview));
    QVERIFY(QFile::remove(WorkFolder() + "/zero.gif") &&
            QDir().rmdir(WorkFolder() + "/folder.gif"));
  }

  void htmNavigationsGoAhead() {
    Harness h;
    h.Start({folder_a_});
    QSignalSpy finished(h.form->WB1, &QWebEngineView::loadFinished);
    QVERIFY(WaitForPage(*h.form, finished));
    const QString other = glemu::test::MakeFolder("pages") + "/Other.Htm";
    QVERIFY(glemu::test::WriteAll(other, "<html><body>other</body></html>"));
    finished.clear();
    h.form->WB1->load(QUrl::fromLocalFile(other));
    QVERIFY(finished.wait(20000));
    QCOMPARE(h.form->WB1->url(), QUrl::fromLocalFile(other));
    QVERIFY(h.opener.opened.isEmpty());
    // A page outside the work folder asked for as a work URL is shown as its file.
    finished.clear();
    h.form->WB1->load(glemu::WorkUrl(IndexPage()));
    QVERIFY(finished.wait(20000));
    finished.clear();
    h.form->WB1->load(glemu::WorkUrl(other));
    QTRY_COMPARE_WITH_TIMEOUT(h.form->WB1->url(), QUrl::fromLocalFile(other), 10000);
    QVERIFY(finished.wait(20000) || !finished.isEmpty());
    QCOMPARE(Evaluate(*h.form, "document.body.textContent").toString(), QStringLiteral("other"));
    QVERIFY(h.opener.opened.isEmpty());
    // ".html" is not ".htm": cancelled and handed to the opener.
    const QString html = glemu::test::MakeFolder("pages2") + "/page.html";
    QVERIFY(glemu::test::WriteAll(html, "<html><body>html</body></html>"));
    h.form->WB1->load(QUrl::fromLocalFile(html));
    QTRY_COMPARE_WITH_TIMEOUT(h.opener.opened.size(), 1, 10000);
    QCOMPARE(h.opener.opened.first(), QUrl::fromLocalFile(html).toString(QUrl::FullyEncoded));
    QCOMPARE(h.form->WB1->url(), QUrl::fromLocalFile(other));
  }

  void errorsInHandlersAreShownNotThrown() {
    Harness h;
    h.Start({folder_a_});
    // The tree refuses a path that is no folder; the guard shows the text.
    h.form->Guard([&] { h.form->ShellTreeView1->SetPath("/no/such/folder/at/all"); });
    QCOMPARE(h.dialogs.shown.size(), std::size_t(1));
    QCOMPARE(h.dialogs.shown[0].icon, QMessageBox::Critical);
    QVERIFY(h.dialogs.shown[0].text.contains("/no/such/folder/at/all"));
    QCOMPARE(h.exit_code, -1);
    // A work folder that is not private is reported and ends the program with status 1.
    h.form->Guard([] { throw glemu::WorkFolderError("The work folder /x is not private."); });
    QCOMPARE(h.exit_code, 1);
    QVERIFY(h.dialogs.shown.back().text.contains("/x"));
  }
};

GLEMU_APP_TEST_MAIN(FormTest, QApplication)
#include "form_test.moc"
