// Which navigations go ahead, the warning texts, and the GIO opener's result codes.
#include "app/shell_open.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QUrl>
#include <algorithm>

#include "app_test_support.h"
#include "support/unprivileged.h"

namespace {

QString Root() { return glemu::test::ScratchRoot(); }

// A desktop entry in the private data folder whose command runs program with the file.
void WriteApplication(const QString& id, const QString& program) {
  QDir().mkpath(Root() + "/data/applications");
  // The id doubles as the Name, so a test that finds the entry by id can compare its name with the
  // same string. The %f in Exec asks for a local path: a launcher hands the program a decoded file
  // name even when it was given a URL.
  glemu::test::WriteAll(
      Root() + "/data/applications/" + id,
      ("[Desktop Entry]\nType=Application\nName=" + id + "\nExec=" + program + " %f\n").toUtf8());
}

std::intptr_t Open(const QString& target) { return glemu::GioOpener().Open(target.toStdString()); }

}  // namespace

// The first three tests pass plain strings and numbers and touch no files. Those whose names begin
// with gio open real files under the scratch root and depend on the launcher and the default
// application that initTestCase sets up.
class ShellOpenTest : public QObject {
  Q_OBJECT

 private slots:
  void navigationRule_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("ahead");
    QTest::newRow("index page") << "file:///tmp/_Glemu/index.htm" << true;
    QTest::newRow("upper case") << "file:///tmp/A.HTM" << true;
    QTest::newRow("mixed case") << "file:///tmp/a.Htm" << true;
    QTest::newRow("html") << "file:///tmp/a.html" << false;
    QTest::newRow("query after htm") << "file:///tmp/a.htm?x=1" << false;
    QTest::newRow("no extension") << "about:blank" << false;
    QTest::newRow("drawing") << "file:///home/ann/plan.xar" << false;
    QTest::newRow("slash ends nothing") << "file:///a.htm/b" << false;
    QTest::newRow("colon ends the extension") << "x.htm:" << false;
    QTest::newRow("backslash ends the extension") << "C:\\a.b\\c" << false;
  }

  void navigationRule() {
    QFETCH(QString, url);
    QFETCH(bool, ahead);
    QCOMPARE(glemu::NavigationGoesAhead(url.toStdString()), ahead);
  }

  void extensionTakesInLaterPathParts() {
    QCOMPARE(QString::fromStdString(std::string(glemu::NavigationExtension("/a.b/c"))),
             QStringLiteral(".b/c"));
  }

  void warningTexts() {
    // value_or turns a missing text into an empty string, so a code without a text fails the
    // comparison instead of reading an empty optional.
    QCOMPARE(QString::fromStdString(glemu::ShellErrorText(2).value_or("")),
             QStringLiteral("The specified file was not found."));
    QCOMPARE(QString::fromStdString(glemu::ShellErrorText(31).value_or("")),
             QStringLiteral("There is no application associated with the given filename "
                            "extension."));
    QCOMPARE(QString::fromStdString(glemu::ShellErrorText(32).value_or("")),
             QStringLiteral("The specified dynamic-link library was not found."));
    // 33 and 42 lie above 32, where a launch counts as successful. 1, 4 and -1 have no text
    // either, so a caller must not take a missing text for success.
    for (const std::intptr_t silent : {1, 4, 33, 42, -1}) {
      QVERIFY2(!glemu::ShellErrorText(silent), QByteArray::number(qint64(silent)));
    }
  }

  // Qt Test runs this slot once before the first test, wherever it is declared.
  void initTestCase() {
    // A launcher that records what it was given.
    const QString script = Root() + "/record-open.sh";
    // The script writes its argument to a file named after it, so "x.txt" gives "x.txt.opened".
    // With '%s' no newline is added, and the content can be compared with the path byte for byte.
    glemu::test::WriteAll(script, "#!/bin/sh\nprintf '%s' \"$1\" > \"$1.opened\"\n");
    ::chmod(script.toLocal8Bit().constData(), 0755);
    WriteApplication("glemu-test-record.desktop", script);
    QDir().mkpath(Root() + "/config");
    // Only text/plain gets a default here; the .glemuzz files of the tests below rely on having
    // none.
    glemu::test::WriteAll(Root() + "/config/mimeapps.list",
                          "[Default Applications]\ntext/plain=glemu-test-record.desktop\n");
    QDir().mkpath(Root() + "/files");
  }

  void gioResultCodes_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("code");
    QTest::newRow("missing file") << "files/gone.txt" << QByteArray() << 2;
    QTest::newRow("missing folder") << "files/no-such-folder/gone.txt" << QByteArray() << 3;
    QTest::newRow("no application for the type")
        << "files/data.glemuzz" << QByteArray("\x01\x02\x03\xff\xfe", 5) << 31;
  }

  void gioResultCodes() {
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(int, code);
    const QString path = Root() + '/' + name;
    // The rows for missing files leave the content empty, so nothing is created for them.
    if (!content.isEmpty()) {
      QVERIFY(glemu::test::WriteAll(path, content));
    }
    QCOMPARE(int(Open(path)), code);
    // The same file given as a URL must yield the same code as its plain path.
    QCOMPARE(int(Open(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded))), code);
  }

  void gioDeniedFile() {
    const QString path = Root() + "/files/secret.txt";
    QVERIFY(glemu::test::WriteAll(path, "secret\n"));
    ::chmod(path.toLocal8Bit().constData(), 0);
    // Root may read any file: as root the open runs with nobody's permissions.
    int code = 0;
    {
      // The guard lives only in this block, so the comparison below runs after it has ended. If
      // QVERIFY fails it returns from the function, which destroys the guard too.
      const glemu::test::Unprivileged unprivileged({(Root() + "/files").toStdString()});
      QVERIFY(unprivileged.ok());
      code = int(Open(path));
    }
    QCOMPARE(code, 5);
  }

  void gioLaunchesTheDefaultApplication() {
    // A name that needs decoding from the URL reaches the application as the plain path.
    const QString path = Root() + "/files/notes #1 100%.txt";
    QVERIFY(glemu::test::WriteAll(path, "hello\n"));
    // Full encoding writes the space, "#" and "%" as %20, %23 and %25. A bare "#" would start a
    // fragment and cut the name short.
    const std::intptr_t code = Open(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded));
    QVERIFY2(code > 32, QByteArray::number(qint64(code)));
    // The launch returns without waiting for the script, hence the polling. The shell creates the
    // output file before printf fills it, so the content is polled for separately.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path + ".opened"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(glemu::test::ReadAll(path + ".opened"), path.toUtf8(), 5000);
  }

  // A file of a type no application is set for: the installed applications are offered, and
  // the one chosen opens it. Without a session bus there is no portal to ask.
  void gioChosenApplicationOpensTheFile() {
    const QString path = Root() + "/files/drawing.glemuzz";
    QVERIFY(glemu::test::WriteAll(path, QByteArray("\x01\x02\x03\xff\xfe", 5)));
    const std::string url = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded).toStdString();
    glemu::FileOpener& opener = glemu::GioOpener();
    QCOMPARE(int(opener.Open(url)), 31);
    const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    // No socket exists at this address, so connecting to the bus fails whatever session the test
    // runs in. The former value is put back after the call.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + Root().toLocal8Bit() + "/no-bus");
    QCOMPARE(int(opener.AskDesktop(url)), 31);
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
    const auto apps = opener.Applications(url);
    const auto found = std::find_if(apps.begin(), apps.end(), [](const auto& app) {
      return app.id == "glemu-test-record.desktop";
    });
    QVERIFY(found != apps.end());
    QCOMPARE(QString::fromStdString(found->name), QStringLiteral("glemu-test-record.desktop"));
    QVERIFY(int(opener.OpenWith(found->id, url)) > 32);
    QTRY_COMPARE_WITH_TIMEOUT(glemu::test::ReadAll(path + ".opened"), path.toUtf8(), 10000);
    // An unknown application gives 31, like a type without one; a known application with a missing
    // file gives 2.
    QCOMPARE(int(opener.OpenWith("glemu-no-such-application.desktop", url)), 31);
    QCOMPARE(int(opener.OpenWith(found->id, url + "-gone")), 2);
  }
};

GLEMU_APP_TEST_MAIN(ShellOpenTest, QCoreApplication)
#include "shell_open_test.moc"
