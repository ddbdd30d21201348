// A step that extracts nothing is applied to the document shown: afterwards the document is
// what a fresh load of the new page file gives, node for node, and no image was fetched again.
#include "app/page_patch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineScript>
#include <csignal>
#include <memory>
#include <string_view>
#include <vector>

#include "../support/cmx_drawing.h"
#include "app/main_window.h"
#include "app/work_scheme.h"
#include "app_test_support.h"
#include "evaluate_script.h"
#include "platform/work_folder.h"

using glemu::FormServices;
using glemu::PatchAnswer;
using glemu::TForm1;
using glemu::test::Evaluate;

namespace {

class SilentDialogs final : public glemu::Dialogs {
 public:
  void Message(QWidget* /*parent*/, const QString& /*caption*/, const QString& /*text*/,
               QMessageBox::Icon /*icon*/) override {}
};

bool Settle(TForm1& form) {
  for (int waited = 0; form.RefreshPending() && waited < 30000; waited += 5) {
    QTest::qWait(5);
  }
  return !form.RefreshPending();
}

QString Dom(TForm1& form) {
  return Evaluate(form, QStringLiteral("document.documentElement.outerHTML")).toString();
}

// What an image stands in, as a script of img: the image itself, its cell (td > a > img) and
// its row.
constexpr char kImage[] = "img";
constexpr char kCell[] = "img.parentNode.parentNode";
constexpr char kRow[] = "img.parentNode.parentNode.parentNode";

// Notes the element that of gives for every image of the shown document; answers how many.
int Mark(TForm1& form, const char* of) {
  return Evaluate(form, QStringLiteral("(window.glemuMarks || (window.glemuMarks = {}))['%1'] = "
                                       "Array.from(document.images).map((img) => %1); "
                                       "document.images.length")
                            .arg(QLatin1StringView(of)))
      .toInt();
}

// Images for which of gives the element noted for the image in their place.
int Marked(TForm1& form, const char* of) {
  return Evaluate(form, QStringLiteral("Array.from(document.images).filter((img, i) => "
                                       "%1 === window.glemuMarks['%1'][i]).length")
                            .arg(QLatin1StringView(of)))
      .toInt();
}

// Images shown whole: decoded and of a size.
int CompleteImages(TForm1& form) {
  return Evaluate(form, QStringLiteral("Array.from(document.images).filter((img) => "
                                       "img.complete && img.naturalWidth > 0).length"))
      .toInt();
}

// Waits until the document shown has loaded with images images, or any when -1.
bool Loaded(TForm1& form, int images = -1) {
  for (int waited = 0; waited < 20000; waited += 10) {
    if (!form.WB1->page()->isLoading() && !form.WB1->Loading() &&
        Evaluate(form, QStringLiteral("document.URL.endsWith('/index.htm') && "
                                      "document.readyState"))
                .toString() == "complete" &&
        (images < 0 || Evaluate(form, QStringLiteral("Array.from(document.images).filter((i) => "
                                                     "i.complete && i.naturalWidth > 0).length"))
                               .toInt() == images)) {
      return true;
    }
    QTest::qWait(10);
  }
  return false;
}

// Selects folder and waits until its page has loaded (with images images, or any when -1).
bool ShowFolder(TForm1& form, const QString& folder, int images = -1) {
  form.ShellTreeView1->SetPath(folder);
  if (!Settle(form)) {
    return false;
  }
  // Until then the page of the folder before may still be shown: its patch is declined.
  const QString of = QStringLiteral(
                         "Array.from(document.links).every((a) => "
                         "a.href.startsWith('%1/'))")
                         .arg(glemu::WorkUrl(folder).toString(QUrl::FullyEncoded));
  for (int waited = 0; !Evaluate(form, of).toBool(); waited += 10) {
    if (waited >= 20000) {
      return false;
    }
    QTest::qWait(10);
  }
  return Loaded(form, images);
}

// True once a patch has put the whole page in place (the rows in view may come first).
bool PatchSettled(TForm1& form) {
  for (int waited = 0; waited < 10000; waited += 10) {
    if (Evaluate(form, QStringLiteral("!window.glemuPatch")).toBool()) {
      return true;
    }
    QTest::qWait(10);
  }
  return false;
}

// Loads the page file as it is on disk now, bypassing every cache.
QString FreshDom(TForm1& form) {
  QSignalSpy finished(form.WB1, &QWebEngineView::loadFinished);
  form.WB1->page()->triggerAction(QWebEnginePage::ReloadAndBypassCache);
  if (!finished.wait(20000)) {
    return QStringLiteral("not loaded");
  }
  return Dom(form);
}

QString PageFileName() { return QString::fromStdString(glemu::WorkFolderPath() + "/index.htm"); }

// The page file's bytes as they are now; empty when it cannot be read.
QByteArray PageFileBytes() {
  QFile file(PageFileName());
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The page the window wrote last.
glemu::PageModel WrittenPage(TForm1& form) {
  const auto& page = form.WB1->WrittenPage();
  return page != nullptr ? *page : glemu::PageModel();
}

// What a script answered.
PatchAnswer Answer(TForm1& form, const QString& script) {
  return glemu::AnswerOf(Evaluate(form, script));
}

// The whole page from the page before to the page after by moving the cells (or rows) of the
// body marked basis, in small parts.
std::vector<QString> CellParts(const glemu::PageModel& before, const glemu::PageModel& after,
                               int basis) {
  return glemu::MakeCellParts(before, after, 2000, 1000, basis);
}

// Runs parts as the window would, then goes on until a few rows are placed; false when a part
// does not answer that more is to come.
bool RunToAFewRows(TForm1& form, const std::vector<QString>& parts) {
  for (const QString& part : parts) {
    if (Answer(form, part) != PatchAnswer::kMorePart) {
      return false;
    }
  }
  const QString go = glemu::ContinueWholePage(7);
  const QString at = QStringLiteral("window.glemuPatch.whole.stage");
  for (int n = 0; Evaluate(form, at).toString() != QStringLiteral("grow"); ++n) {
    if (n == 10 || Answer(form, go) != PatchAnswer::kMorePart) {
      return false;
    }
  }
  for (int n = 0; n < 5; ++n) {
    if (Answer(form, go) != PatchAnswer::kMorePart) {
      return false;
    }
  }
  return true;
}

// Stands a named pipe in the place of a file, so that a load reading it waits until Release
// writes the file's bytes into the pipe; the file is then back in its place unless another was
// put there. The pipe has a second name of its own, so that a reader still waiting for it once
// a file is renamed over it can be let go.
class HeldFile {
 public:
  explicit HeldFile(QString path)
      : path_(std::move(path)), aside_(path_ + ".aside"), pipe_(path_ + ".pipe") {
    QFile file(path_);
    held_ = file.open(QIODevice::ReadOnly);
    bytes_ = file.readAll();
    file.close();
    if (!held_ || !QFile::rename(path_, aside_)) {
      held_ = false;
      return;
    }
    held_ = mkfifo(Name(pipe_).constData(), 0600) == 0 &&
            link(Name(pipe_).constData(), Name(path_).constData()) == 0;
    if (!held_) {
      QFile::remove(pipe_);
      QFile::rename(aside_, path_);
    }
  }
  ~HeldFile() { Release(); }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  bool Held() const { return held_; }

  // The file's first bytes, up to upto, to the reader that has the pipe open; false when none
  // has. The rest follow with Release.
  bool Give(qsizetype upto) {
    if (fd_ < 0) {
      fd_ = open(Name(pipe_).constData(), O_WRONLY | O_NONBLOCK);
      if (fd_ < 0) {
        return false;
      }
      fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    }
    const qsizetype end = std::min(upto, bytes_.size());
    while (given_ < end) {
      const ssize_t n =
          write(fd_, bytes_.constData() + given_, static_cast<std::size_t>(end - given_));
      if (n <= 0) {
        return false;
      }
      given_ += n;
    }
    return true;
  }

  // The file's bytes to a reader, if one has the pipe open, and the file put back.
  void Release() {
    if (!held_) {
      return;
    }
    held_ = false;
    Give(bytes_.size());
    if (fd_ >= 0) {
      close(fd_);
      fd_ = -1;
    }
    struct stat at {};
    if (lstat(Name(path_).constData(), &at) == 0 && S_ISFIFO(at.st_mode)) {
      QFile::remove(path_);
      QFile::rename(aside_, path_);
    } else {
      QFile::remove(aside_);
    }
    QFile::remove(pipe_);
  }

 private:
  static QByteArray Name(const QString& path) { return QFile::encodeName(path); }

  QString path_;
  QString aside_;
  QString pipe_;
  QByteArray bytes_;
  qsizetype given_ = 0;
  int fd_ = -1;
  bool held_ = false;
};

}  // namespace

class PagePatchTest : public QObject {
  Q_OBJECT

  QString folder_;
  QString long_;  // more drawings than rows in view
  std::unique_ptr<TForm1> form_;

 private slots:
  void initTestCase() {
    // A held file's reader may give up on it before all its bytes are written.
    std::signal(SIGPIPE, SIG_IGN);
    folder_ = glemu::test::MakeFolder("patch");
    const char* names[] = {"plain",         "Größe",    "a & b <c>", "quote \" and ' apostrophe",
                           "percent %41 #", "spaces  ", "tab\tname", "ünï"};
    int i = 0;
    for (const char* name : names) {
      QVERIFY(glemu::test::WriteAll(
          folder_ + '/' + QString::fromUtf8(name) + ".cmx",
          QByteArray::fromStdString(glemu::test::CmxDrawing(10 + 7 * i, 12 + 5 * i))));
      ++i;
    }
    // A name that is not UTF-8: the page names it in valid text all the same.
    QFile latin1(QFile::decodeName(QFile::encodeName(folder_) + "/caf\xE9.cmx"));
    QVERIFY(latin1.open(QIODevice::WriteOnly));
    latin1.write(QByteArray::fromStdString(glemu::test::CmxDrawing(9, 9)));
    latin1.close();
    if (glemu::test::HaveSamples()) {
      QVERIFY(glemu::test::CopySample("xar/OneLine.xar", folder_ + "/OneLine.xar"));
      QVERIFY(glemu::test::CopySample("xar/RedStar.xar", folder_ + "/RedStar.xar"));
    }
    long_ = glemu::test::MakeFolder("long");
    for (int n = 0; n < 300; ++n) {
      QVERIFY(glemu::test::WriteAll(
          // Some names outside ASCII and outside the Basic Multilingual Plane, which the whole
          // page's slices of text must not cut apart.
          long_ + (n % 10 == 0 ? QStringLiteral("/d%1 \U0001D11E \u00FC.cmx")
                               : QStringLiteral("/d%1.cmx"))
                      .arg(n, 3, 10, QChar('0')),
          QByteArray::fromStdString(glemu::test::CmxDrawing(6 + n % 13, 5 + n % 7))));
    }
    static SilentDialogs dialogs;
    FormServices services;
    services.dialogs = &dialogs;
    services.arguments = {folder_.toStdString()};
    services.exit_program = [](int) {};
    const QString root = glemu::test::ScratchRoot();
    services.folders.home = root + "/home";
    services.folders.desktop = root + "/home";
    services.folders.documents = root + "/home";
    services.folders.network = root + "/runtime";
    form_ = std::make_unique<TForm1>(std::move(services));
    form_->resize(900, 700);
    // Small parts, so that every whole page here comes in many.
    form_->WB1->Patcher()->SetWholePartSizes(4000, 16);
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    QVERIFY(Settle(*form_));
    QVERIFY(Loaded(*form_));
  }

  void cleanupTestCase() { form_.reset(); }

  // The answers the script names are PatchAnswer's, value for value.
  void answersAgreeWithTheScript() {
    QVERIFY(Loaded(*form_));
    const QJsonObject script =
        QJsonDocument::fromJson(Evaluate(*form_, QStringLiteral("JSON.stringify(glemuPage.Answer)"))
                                    .toString()
                                    .toUtf8())
            .object();
    QCOMPARE(script.size(), static_cast<qsizetype>(glemu::kPatchAnswerNames.size()));
    for (const auto& [answer, name] : glemu::kPatchAnswerNames) {
      const QString key = QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
      QVERIFY2(script.contains(key), qPrintable(key));
      QCOMPARE(script.value(key).toInt(-1), static_cast<int>(answer));
      QCOMPARE(glemu::AnswerOf(QVariant(static_cast<int>(answer))), answer);
    }
    // No document of the last navigation, or no answer at all: declined.
    QCOMPARE(glemu::AnswerOf(QVariant(false)), PatchAnswer::kDeclined);
    QCOMPARE(glemu::AnswerOf(QVariant()), PatchAnswer::kDeclined);
  }

  void stepMatchesAFreshLoad_data() {
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("scale");
    QTest::addColumn<bool>("same_elements");
    QTest::newRow("columns up") << 5 << 100 << true;
    QTest::newRow("columns to 1") << 1 << 100 << true;
    QTest::newRow("scale 100 to 130: width and height come in") << 1 << 130 << false;
    QTest::newRow("scale 130 to 60 with columns: image values change") << 3 << 60 << true;
    QTest::newRow("many columns, largest scale") << 1000 << 300 << true;
    QTest::newRow("scale 300 to 200, columns kept") << 1000 << 200 << true;
    QTest::newRow("scale back to 100") << 4 << 100 << false;
  }

  void stepMatchesAFreshLoad() {
    QFETCH(int, columns);
    QFETCH(int, scale);
    QFETCH(bool, same_elements);
    TForm1& f = *form_;
    QCOMPARE(Evaluate(f, "document.readyState").toString(), QStringLiteral("complete"));
    const int images = Mark(f, kImage);
    QVERIFY(images >= 8);
    const int patches = f.WB1->Patcher()->PatchesApplied();
    QSignalSpy loads(f.WB1, &QWebEngineView::loadStarted);
    f.SpinEdit1->SetValue(columns);
    f.SpinEdit2->SetValue(scale);
    QVERIFY(Settle(f));
    // The first of the two requests is superseded by the second.
    QTRY_COMPARE(f.WB1->Patcher()->PatchesApplied(), patches + 1);
    QVERIFY(PatchSettled(f));
    QCOMPARE(loads.size(), 0);
    QCOMPARE(CompleteImages(f), images);
    if (same_elements) {
      QCOMPARE(Marked(f, kImage), images);
    }
    const QString patched = Dom(f);
    QVERIFY(patched.contains(QStringLiteral("Größe")));
    const QString fresh = FreshDom(f);
    QCOMPARE(patched, fresh);
  }

  // A page longer than the view: the rows in view first, then the whole page, which is what a
  // fresh load gives; a step coming before the whole page is in place starts from the same
  // image elements.
  void longPageInTwoSteps() {
    TForm1& f = *form_;
    QVERIFY(ShowFolder(f, long_, 300));
    QCOMPARE(Mark(f, kImage), 300);
    QSignalSpy loads(f.WB1, &QWebEngineView::loadStarted);
    const int patches = f.WB1->Patcher()->PatchesApplied();
    f.SpinEdit1->SetValue(1);
    QVERIFY(Settle(f));
    QTRY_COMPARE(f.WB1->Patcher()->PatchesApplied(), patches + 1);
    // The rows in view, above the page shown before: fewer than all, and enough to fill the
    // view.
    QVERIFY(Evaluate(f, "document.body.getElementsByTagName('img').length").toInt() < 300);
    QVERIFY(Evaluate(f,
                     "(() => { const imgs = document.body.getElementsByTagName('img'); "
                     "return imgs[imgs.length - 1].getBoundingClientRect().bottom >= "
                     "innerHeight; })()")
                .toBool());
    f.SpinEdit1->SetValue(2);
    QVERIFY(Settle(f));
    QTRY_COMPARE(f.WB1->Patcher()->PatchesApplied(), patches + 2);
    QVERIFY(PatchSettled(f));
    QCOMPARE(loads.size(), 0);
    QCOMPARE(Marked(f, kImage), 300);
    // Scales to and from 100 give the images other attributes: new elements, no load.
    for (const int scale : {130, 100}) {
      f.SpinEdit2->SetValue(scale);
      QVERIFY(Settle(f));
      QTest::qWait(50);
      QVERIFY(PatchSettled(f));
    }
    QCOMPARE(loads.size(), 0);
    QCOMPARE(CompleteImages(f), 300);
    const QString patched = Dom(f);
    QCOMPARE(patched, FreshDom(f));
    QVERIFY(ShowFolder(f, folder_));
  }

  // A step can come between any two parts of the whole page (its text, the check of its image
  // sources, the plan, the rows placed a few at a time, the old page taken apart): the whole page
  // that follows still gives what a fresh load gives, with the same image elements.
  void stepBetweenWholePageParts_data() {
    QTest::addColumn<int>("text_parts");  // slices of the page's text run; -1: all
    QTest::addColumn<QString>("stage");   // then parts run until the whole page is at this stage
    QTest::addColumn<int>("extra");       // and this many parts more
    QTest::newRow("in the text") << 1 << QString() << 0;
    QTest::newRow("text in, not checked") << -1 << QString() << 0;
    QTest::newRow("text closed, sources not checked") << -1 << "check" << 0;
    QTest::newRow("checked") << -1 << "plan" << 0;
    QTest::newRow("planned, nothing placed") << -1 << "grow" << 0;
    QTest::newRow("first rows placed") << -1 << "grow" << 1;
    QTest::newRow("half the rows placed") << -1 << "grow" << 20;
    QTest::newRow("all rows placed, old page not taken apart") << -1 << "tidy" << 0;
    QTest::newRow("done") << -1 << "done" << 0;
  }

  void stepBetweenWholePageParts() {
    QFETCH(int, text_parts);
    QFETCH(QString, stage);
    QFETCH(int, extra);
    TForm1& f = *form_;
    QVERIFY(ShowFolder(f, long_, 300));
    QCOMPARE(Mark(f, kImage), 300);
    QSignalSpy loads(f.WB1, &QWebEngineView::loadStarted);
    const int patches = f.WB1->Patcher()->PatchesApplied();
    // The window's own whole page waits; this test runs the parts of the first step's.
    f.WB1->Patcher()->SetStepsHeld(true);
    f.SpinEdit1->SetValue(f.SpinEdit1->Value() + 1);
    QVERIFY(Settle(f));
    QTRY_COMPARE(f.WB1->Patcher()->PatchesApplied(), patches + 1);
    std::vector<QString> parts = glemu::MakeWholeParts(WrittenPage(f), 2000, 0);
    QVERIFY(parts.size() > 3);
    if (text_parts >= 0) {
      parts.resize(static_cast<std::size_t>(text_parts));
    }
    for (const QString& part : parts) {
      QCOMPARE(Answer(f, part), PatchAnswer::kMorePart);
    }
    const QString go = glemu::ContinueWholePage(7);
    const QString at = QStringLiteral("window.glemuPatch ? window.glemuPatch.whole.stage : 'done'");
    for (int n = 0; !stage.isEmpty() && Evaluate(f, at).toString() != stage && n < 1000; ++n) {
      QVERIFY(Answer(f, go) != PatchAnswer::kDeclined);
    }
    for (int n = 0; n < extra; ++n) {
      QCOMPARE(Answer(f, go), PatchAnswer::kMorePart);
    }
    if (!stage.isEmpty()) {
      QCOMPARE(Evaluate(f, at).toString(), stage);
    }
    f.SpinEdit1->SetValue(f.SpinEdit1->Value() + 1);
    QVERIFY(Settle(f));
    QTRY_COMPARE(f.WB1->Patcher()->PatchesApplied(), patches + 2);
    f.WB1->Patcher()->SetStepsHeld(false);
    QVERIFY(PatchSettled(f));
    QCOMPARE(loads.size(), 0);
    QCOMPARE(Marked(f, kImage), 300);
    QCOMPARE(CompleteImages(f), 300);
    const QString patched = Dom(f);
    QCOMPARE(patched, FreshDom(f));
    f.SpinEdit1->SetValue(4);
    QVERIFY(ShowFolder(f, folder_));
  }

  // While a step key is held (it may repeat any moment), the rows in view stay and the whole
  // page waits; it comes once the key is let go.
  void wholePageWaitsWhileAStepIsHeld() {
    TForm1& f = *form_;
    QVERIFY(ShowFolder(f, long_, 300));
    QSignalSpy loads(f.WB1, &QWebEngineView::loadStarted);
    const int patches = f.WB1->Patcher()->PatchesApplied();
    QTest::keyPress(f.SpinEdit1, Qt::Key_Up);
    QVERIFY(Settle(f));
    QTRY_COMPARE(f.WB1->Patcher()->PatchesApplied(), patches + 1);
    QTest::qWait(1500);
    QVERIFY(Evaluate(f, "document.body.getElementsByTagName('img').length").toInt() < 300);
    QTest::keyRelease(f.SpinEdit1, Qt::Key_Up);
    QVERIFY(PatchSettled(f));
    QCOMPARE(loads.size(), 0);
    const QString patched = Dom(f);
    QCOMPARE(patched, FreshDom(f));
    QVERIFY(ShowFolder(f, folder_));
  }

  // Once a whole page has come in parts, the next one moves its cells into the new rows, with
  // the same elements, also when a step came while it moved them; the document is what a fresh
  // load gives.
  void wholePageMovesTheCellsShown() {
    TForm1& f = *form_;
    QVERIFY(ShowFolder(f, long_, 300));
    QSignalSpy loads(f.WB1, &QWebEngineView::loadStarted);
    int patches = f.WB1->Patcher()->PatchesApplied();
    // The page loaded did not come in parts: this one does.
    f.SpinEdit2->SetValue(130);
    QVERIFY(Settle(f));
    QTRY_COMPARE(f.WB1->Patcher()->PatchesApplied(), patches + 1);
    QVERIFY(PatchSettled(f));
    QCOMPARE(Mark(f, kImage), 300);
    QCOMPARE(Mark(f, kCell), 300);

    // Other columns and scale, this test running the parts of the whole page up to a few rows,
    // with a part that names another body first.
    const glemu::PageModel before = WrittenPage(f);
    QVERIFY(before.CellCount() > 0);
    f.WB1->Patcher()->SetStepsHeld(true);
    f.SpinEdit1->SetValue(f.SpinEdit1->Value() + 1);
    f.SpinEdit2->SetValue(150);
    QVERIFY(Settle(f));
    QTRY_COMPARE(f.WB1->Patcher()->PatchesApplied(), patches + 2);
    const glemu::PageModel after = WrittenPage(f);
    QVERIFY(after.CellCount() > 0);
    const int basis = Evaluate(f, QStringLiteral("window.glemuPatch.mark")).toInt();
    QVERIFY(basis > 0);
    QCOMPARE(Answer(f, CellParts(before, after, basis + 1).front()), PatchAnswer::kTextWanted);
    const std::vector<QString> parts = CellParts(before, after, basis);
    QVERIFY(parts.size() > 1);
    QVERIFY(RunToAFewRows(f, parts));
    // To 100 %: the images lose their sizes.
    f.SpinEdit2->SetValue(100);
    QVERIFY(Settle(f));
    QTRY_COMPARE(f.WB1->Patcher()->PatchesApplied(), patches + 3);
    f.WB1->Patcher()->SetStepsHeld(false);
    QVERIFY(PatchSettled(f));
    QCOMPARE(loads.size(), 0);
    QCOMPARE(Marked(f, kImage), 300);
    QCOMPARE(Marked(f, kCell), 300);
    QCOMPARE(CompleteImages(f), 300);
    const QString patched = Dom(f);
    QCOMPARE(patched, FreshDom(f));
    f.SpinEdit1->SetValue(4);
    QVERIFY(ShowFolder(f, folder_));
  }

  // A page loaded as the window wrote it: the first whole page after it moves its cells.
  void wholePageAfterALoadMovesItsCells() {
    TForm1& f = *form_;
    f.SpinEdit2->SetValue(130);
    QVERIFY(Settle(f));
    QTRY_VERIFY(!f.WB1->page()->isLoading());
    QVERIFY(ShowFolder(f, long_, 300));
    QCOMPARE(Mark(f, kImage), 300);
    QCOMPARE(Mark(f, kCell), 300);
    QSignalSpy loads(f.WB1, &QWebEngineView::loadStarted);
    const int patches = f.WB1->Patcher()->PatchesApplied();
    f.SpinEdit1->SetValue(f.SpinEdit1->Value() + 1);
    QVERIFY(Settle(f));
    QTRY_COMPARE(f.WB1->Patcher()->PatchesApplied(), patches + 1);
    QVERIFY(PatchSettled(f));
    QCOMPARE(loads.size(), 0);
    QCOMPARE(Marked(f, kImage), 300);
    QCOMPARE(Marked(f, kCell), 300);
    const QString patched = Dom(f);
    QCOMPARE(patched, FreshDom(f));
    f.SpinEdit1->SetValue(4);
    f.SpinEdit2->SetValue(100);
    QVERIFY(ShowFolder(f, folder_));
  }

  // A scale step moves the rows shown, with the same elements (but for images that get a size
  // where they had none), also when a step came while it moved them; after a column step that began
  // to move the cells, the way back comes from the page's text. Each time the document is what a
  // fresh load gives.
  void scaleStepMovesTheRowsShown() {
    TForm1& f = *form_;
    QVERIFY(ShowFolder(f, long_, 300));
    QSignalSpy loads(f.WB1, &QWebEngineView::loadStarted);
    const int patches = f.WB1->Patcher()->PatchesApplied();
    // The whole page from before to the page file now, moving rows (one part) or cells.
    const auto start = [&](const glemu::PageModel& before, bool rows) {
      const int basis = Evaluate(f, QStringLiteral("window.glemuPatch.mark")).toInt();
      const std::vector<QString> parts = CellParts(before, WrittenPage(f), basis);
      return basis > 0 && (parts.size() == 1) == rows && RunToAFewRows(f, parts);
    };
    const auto step = [&](int scale, int columns, int applied) {
      f.SpinEdit2->SetValue(scale);
      f.SpinEdit1->SetValue(columns);
      QVERIFY(Settle(f));
      QTRY_COMPARE(f.WB1->Patcher()->PatchesApplied(), patches + applied);
    };
    const int columns = f.SpinEdit1->Value();

    // From the body loaded; its images get new elements, with their sizes first.
    step(130, columns, 1);
    QVERIFY(PatchSettled(f));
    for (const char* of : {kImage, kCell, kRow}) {
      QCOMPARE(Mark(f, of), 300);
    }
    glemu::PageModel before = WrittenPage(f);
    f.WB1->Patcher()->SetStepsHeld(true);
    step(150, columns, 2);
    QVERIFY(start(before, true));
    step(100, columns, 3);
    f.WB1->Patcher()->SetStepsHeld(false);
    QVERIFY(PatchSettled(f));
    for (const char* of : {kImage, kCell, kRow}) {
      QCOMPARE(Marked(f, of), 300);
    }
    QCOMPARE(CompleteImages(f), 300);
    QCOMPARE(loads.size(), 0);
    QString patched = Dom(f);
    QCOMPARE(patched, FreshDom(f));

    // The reloaded body is not marked: a whole page from its text marks one. Some of its rows
    // move to a scale step's page, then some of their cells to a column step's.
    step(130, columns, 4);
    QVERIFY(PatchSettled(f));
    QCOMPARE(Mark(f, kImage), 300);
    before = WrittenPage(f);
    f.WB1->Patcher()->SetStepsHeld(true);
    step(150, columns, 5);
    QVERIFY(start(before, true));
    step(150, columns + 1, 6);
    QVERIFY(start(before, false));
    step(130, columns, 7);
    f.WB1->Patcher()->SetStepsHeld(false);
    QVERIFY(PatchSettled(f));
    QCOMPARE(Marked(f, kImage), 300);
    QCOMPARE(loads.size(), 1);
    patched = Dom(f);
    QCOMPARE(patched, FreshDom(f));
    f.SpinEdit2->SetValue(100);
    QVERIFY(ShowFolder(f, folder_));
  }

  // Rows of more than 32 columns are copied empty and their cells moved in runs; the rest of
  // the grid moves in runs of rows. The page after is the page shown with other sizes, applied
  // as the window applies a whole page, and ends as a fresh load of it.
  void wideRowsMoveTheirCells() {
    TForm1& f = *form_;
    const int columns = f.SpinEdit1->Value();
    f.SpinEdit1->SetValue(40);
    f.SpinEdit2->SetValue(130);
    QVERIFY(Settle(f));
    QTRY_VERIFY(!f.WB1->page()->isLoading());
    QVERIFY(ShowFolder(f, long_, 300));
    const glemu::PageModel before = WrittenPage(f);
    // Every image a few pixels larger.
    glemu::PageModel larger = before;
    int sized = 0;
    for (glemu::PageSection& section : larger.sections) {
      for (glemu::PageCell& cell : section.cells) {
        if (cell.size) {
          cell.size->width += 3;
          cell.size->height += 2;
          ++sized;
        }
      }
    }
    const QByteArray after = QByteArray::fromStdString(glemu::RenderPage(larger));
    QCOMPARE(sized, 300);
    const int basis = Evaluate(f, QStringLiteral("document.body.glemuWhole || 0")).toInt();
    QVERIFY(basis > 0);
    QCOMPARE(Mark(f, kCell), 300);
    const std::vector<QString> parts = CellParts(before, larger, basis);
    QCOMPARE(parts.size(), std::size_t{1});
    PatchAnswer answer = Answer(f, parts.front());
    const QString go = glemu::ContinueWholePage(7);
    for (int n = 0;
         n < 500 && (answer == PatchAnswer::kMorePart || answer == PatchAnswer::kInPlace); ++n) {
      answer = Answer(f, go);
    }
    QCOMPARE(answer, PatchAnswer::kDone);
    QCOMPARE(Marked(f, kCell), 300);
    const QString patched = Dom(f);
    QFile page(PageFileName());
    QVERIFY(page.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(page.write(after), after.size());
    page.close();
    QCOMPARE(patched, FreshDom(f));
    f.SpinEdit1->SetValue(columns);
    f.SpinEdit2->SetValue(100);
    QVERIFY(ShowFolder(f, folder_));
  }

  // A refresh asked for holds the whole page between two parts, so that its rows do not wait
  // behind one; one that ends without a page lets the whole page go on.
  void wholePageHeldForARefresh() {
    TForm1& f = *form_;
    QVERIFY(ShowFolder(f, long_, 300));
    QCOMPARE(Mark(f, kImage), 300);
    QSignalSpy loads(f.WB1, &QWebEngineView::loadStarted);
    const int patches = f.WB1->Patcher()->PatchesApplied();
    const int parts = f.WB1->Patcher()->WholePartsRun();
    f.SpinEdit1->stepUp();
    QVERIFY(Settle(f));
    QTRY_COMPARE(f.WB1->Patcher()->PatchesApplied(), patches + 1);
    f.WB1->Patcher()->HoldWholePage();
    QTest::qWait(1000);
    QCOMPARE(f.WB1->Patcher()->WholePartsRun(), parts);
    QVERIFY(Evaluate(f, "document.body.getElementsByTagName('img').length").toInt() < 300);
    f.WB1->Patcher()->PageNotShown(0);
    QVERIFY(PatchSettled(f));
    QVERIFY(f.WB1->Patcher()->WholePartsRun() > parts);
    QCOMPARE(loads.size(), 0);
    QCOMPARE(Marked(f, kImage), 300);
    const QString patched = Dom(f);
    QCOMPARE(patched, FreshDom(f));
    QVERIFY(ShowFolder(f, folder_));
  }

  // A step while the page is still loading (a picture far down has not come) is applied to the
  // document being loaded, whose text is in: no image is fetched again, and the load goes on.
  void stepWhileThePageLoads() {
    TForm1& f = *form_;
    QVERIFY(ShowFolder(f, long_, 300));
    const QString last = glemu::LocalPathOf(
        QUrl(Evaluate(f, "document.images[document.images.length - 1].src").toString()));
    HeldFile held(last);
    QVERIFY(held.Held());
    QSignalSpy loads(f.WB1, &QWebEngineView::loadStarted);
    QSignalSpy finished(f.WB1, &QWebEngineView::loadFinished);
    f.WB1->Navigate(PageFileName());
    QTRY_COMPARE(Evaluate(f, "document.readyState + document.images.length").toString(),
                 QStringLiteral("interactive300"));
    QCOMPARE(Mark(f, kImage), 300);
    const int patches = f.WB1->Patcher()->PatchesApplied();
    f.SpinEdit1->stepUp();
    QVERIFY(Settle(f));
    QTRY_COMPARE(f.WB1->Patcher()->PatchesApplied(), patches + 1);
    QVERIFY(PatchSettled(f));
    QVERIFY(f.WB1->page()->isLoading());
    QCOMPARE(loads.size(), 1);
    QCOMPARE(finished.size(), 0);
    QCOMPARE(Marked(f, kImage), 300);
    held.Release();
    QVERIFY(finished.wait(20000));
    QCOMPARE(loads.size(), 1);
    const QString patched = Dom(f);
    QCOMPARE(patched, FreshDom(f));
    QVERIFY(ShowFolder(f, folder_));
  }

  // A step while the page's text is still coming is shown in the rows in view at once, in the
  // document being parsed; the parser goes on below them, and the whole page follows once the
  // text is in. No load starts again.
  void stepWhileThePageIsParsed() {
    TForm1& f = *form_;
    QVERIFY(ShowFolder(f, long_, 300));
    const QByteArray before = PageFileBytes();
    qsizetype cut = 0;
    for (int cells = 0; cells < 150 && cut >= 0; ++cells) {
      cut = before.indexOf("</td>\r\n", cut + 1);
    }
    QVERIFY(cut > 0);
    HeldFile held(PageFileName());
    QVERIFY(held.Held());
    QSignalSpy loads(f.WB1, &QWebEngineView::loadStarted);
    QSignalSpy finished(f.WB1, &QWebEngineView::loadFinished);
    f.WB1->Navigate(PageFileName());
    QTRY_VERIFY(held.Give(cut));
    QTRY_VERIFY(
        Evaluate(f, "document.readyState === 'loading' && document.images.length >= 140").toBool());
    const int patches = f.WB1->Patcher()->PatchesApplied();
    f.SpinEdit2->stepUp();
    QVERIFY(Settle(f));
    QTRY_COMPARE(f.WB1->Patcher()->PatchesApplied(), patches + 1);
    QCOMPARE(Evaluate(f, "document.readyState").toString(), QStringLiteral("loading"));
    // The rows in view are the new page's: its first image's size.
    const QByteArray after = PageFileBytes();
    const qsizetype img = after.indexOf("<img ");
    QVERIFY(img > 0);
    const QByteArray tag = after.mid(img, after.indexOf('>', img) - img);
    const qsizetype width = tag.indexOf(" width=\"");
    const QString wanted =
        width < 0
            ? QStringLiteral("none")
            : QString::fromLatin1(tag.mid(width + 8, tag.indexOf('"', width + 8) - width - 8));
    QCOMPARE(Evaluate(f, "document.images[0].getAttribute('width') || 'none'").toString(), wanted);
    // The whole page waits for the text.
    QTest::qWait(800);
    QVERIFY(!Evaluate(f, "!window.glemuPatch").toBool());
    held.Release();
    QVERIFY(finished.wait(20000));
    QVERIFY(PatchSettled(f));
    QCOMPARE(loads.size(), 1);
    const QString patched = Dom(f);
    QCOMPARE(patched, FreshDom(f));
    QVERIFY(ShowFolder(f, folder_));
  }

  // A step while the page asked for has not come, and the document shown is the one before,
  // is not applied to that document, which is about to go: the page is loaded again.
  void stepBeforeTheNextDocument() {
    TForm1& f = *form_;
    QVERIFY(ShowFolder(f, long_, 300));
    HeldFile held(PageFileName());
    QVERIFY(held.Held());
    QSignalSpy loads(f.WB1, &QWebEngineView::loadStarted);
    f.WB1->Navigate(PageFileName());
    QTRY_COMPARE(loads.size(), 1);
    QCOMPARE(Evaluate(f, "document.readyState + document.images.length").toString(),
             QStringLiteral("complete300"));
    const int patches = f.WB1->Patcher()->PatchesApplied();
    const int columns = f.SpinEdit1->Value();
    f.SpinEdit1->stepUp();
    QVERIFY(Settle(f));
    QVERIFY(Loaded(f, 300));
    QCOMPARE(f.WB1->Patcher()->PatchesApplied(), patches);
    held.Release();
    QCOMPARE(
        Evaluate(f, "document.images[0].parentNode.parentNode.parentNode.cells.length").toInt(),
        columns + 1);
    const QString shown = Dom(f);
    QCOMPARE(shown, FreshDom(f));
    QVERIFY(ShowFolder(f, folder_));
  }

  // A drawing added after the rows in view: those rows are put in place while the page is
  // still being written, the whole page then differs from the shown one and is loaded.
  void drawingAddedBelowTheRowsInView() {
    TForm1& f = *form_;
    QVERIFY(ShowFolder(f, long_, 300));
    const QString added = long_ + "/zz.cmx";
    QVERIFY(glemu::test::WriteAll(added, QByteArray::fromStdString(glemu::test::CmxDrawing(9, 9))));
    const int patches = f.WB1->Patcher()->PatchesApplied();
    QSignalSpy finished(f.WB1, &QWebEngineView::loadFinished);
    f.SpinEdit1->stepUp();
    QVERIFY(Settle(f));
    QVERIFY(finished.wait(20000));
    QCOMPARE(f.WB1->Patcher()->PatchesApplied(), patches + 1);  // the first rows
    QVERIFY(Loaded(f, 301));
    QVERIFY(Dom(f).contains(QStringLiteral("zz.cmx")));
    QFile::remove(added);
    QVERIFY(ShowFolder(f, folder_));
  }

  // A drawing added since the folder was selected has a preview the shown page lacks: the page
  // is loaded as usual.
  void newDrawingLoadsThePage() {
    TForm1& f = *form_;
    QVERIFY(glemu::test::WriteAll(folder_ + "/added.cmx",
                                  QByteArray::fromStdString(glemu::test::CmxDrawing(9, 9))));
    const int patches = f.WB1->Patcher()->PatchesApplied();
    QSignalSpy finished(f.WB1, &QWebEngineView::loadFinished);
    f.SpinEdit1->stepUp();
    QVERIFY(Settle(f));
    QVERIFY(finished.wait(20000));
    QCOMPARE(f.WB1->Patcher()->PatchesApplied(), patches);
    QVERIFY(Dom(f).contains(QStringLiteral("added.cmx")));
    QFile::remove(folder_ + "/added.cmx");
  }
};

GLEMU_APP_TEST_MAIN(PagePatchTest, QApplication)
#include "page_patch_test.moc"
