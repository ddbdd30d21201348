// A launch that GIO itself reports as failed gives code 27. GLib reads GIO_LAUNCH_DESKTOP
// once per process, so this case has a process of its own.
#include <QCoreApplication>
#include <QDir>
#include <QTest>

#include "app/shell_open.h"
#include "app_test_support.h"

class GioLaunchFailureTest : public QObject {
  Q_OBJECT

 private slots:
  void launchFailureIs27() {
    const QString root = glemu::test::ScratchRoot();
    QDir().mkpath(root + "/data/applications");
    QVERIFY(glemu::test::WriteAll(root + "/data/applications/glemu-test-true.desktop",
                                  "[Desktop Entry]\nType=Application\nName=t\n"
                                  "Exec=/bin/true %f\n"));
    QVERIFY(glemu::test::WriteAll(root + "/config/mimeapps.list",
                                  "[Default Applications]\n"
                                  "text/plain=glemu-test-true.desktop\n"));
    // The helper that GIO starts every application through cannot be started.
    qputenv("GIO_LAUNCH_DESKTOP", "/nonexistent/glemu-launch-helper");
    const QString path = root + "/note.txt";
    QVERIFY(glemu::test::WriteAll(path, "hello\n"));
    QCOMPARE(int(glemu::GioOpener().Open(path.toStdString())), 27);
  }
};

GLEMU_APP_TEST_MAIN(GioLaunchFailureTest, QCoreApplication)
#include "gio_launch_failure_test.moc"
