#pragma once
// Shared set-up of the window program's tests: a private HOME, configuration, data and
// temporary folder for the whole process, the offscreen platform, fixture folders.
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <cstdlib>

namespace glemu::test {

// The process's scratch folder; created before any Qt object so the environment is set first.
inline QString& ScratchRoot() {
  static QString root;
  return root;
}

inline void PrepareTestEnvironment() {
  char pattern[] = "/tmp/glemu-app-test-XXXXXX";
  const char* made = ::mkdtemp(pattern);
  if (made == nullptr) {
    std::abort();
  }
  ScratchRoot() = QString::fromLocal8Bit(made);
  const QString root = ScratchRoot();
  for (const char* sub : {"home", "config", "data", "tmp", "runtime"}) {
    QDir().mkpath(root + '/' + sub);
  }
  QFile::setPermissions(root + "/runtime",
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  qputenv("HOME", (root + "/home").toLocal8Bit());
  qputenv("XDG_CONFIG_HOME", (root + "/config").toLocal8Bit());
  qputenv("XDG_DATA_HOME", (root + "/data").toLocal8Bit());
  qputenv("XDG_RUNTIME_DIR", (root + "/runtime").toLocal8Bit());
  qputenv("TMPDIR", (root + "/tmp").toLocal8Bit());
  qunsetenv("temp");
  qunsetenv("TEMP");
  qunsetenv("Temp");
  qputenv("QT_QPA_PLATFORM", "offscreen");
  if (::geteuid() == 0) {
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  }
}

inline void RemoveScratch() {
  if (!ScratchRoot().isEmpty()) {
    QDir(ScratchRoot()).removeRecursively();
  }
}

inline QString SamplesDir() { return QStringLiteral(GLEMU_SAMPLES_DIR); }

inline bool HaveSamples() {
  return QFile::exists(SamplesDir() + "/xar/OneLine.xar") &&
         QFile::exists(SamplesDir() + "/xar/RedStar.xar");
}

// A new folder under the scratch root.
inline QString MakeFolder(const QString& name) {
  const QString path = ScratchRoot() + "/fixtures/" + name;
  QDir(path).removeRecursively();
  QDir().mkpath(path);
  return path;
}

inline bool CopySample(const QString& sample, const QString& target) {
  QFile::remove(target);
  return QFile::copy(SamplesDir() + '/' + sample, target);
}

// A copy of one of the project's demo drawings (tests/tools/demo_drawings.py), which are written
// into the scratch folder once.
inline bool CopyDemoDrawing(const QString& name, const QString& target) {
  static const QString demo = [] {
    const QString folder = ScratchRoot() + "/demo-drawings";
    QProcess writer;
    writer.start("/usr/bin/python3",
                 {QStringLiteral(GLEMU_TESTS_DIR) + "/tools/demo_drawings.py", folder});
    return writer.waitForFinished(60000) && writer.exitStatus() == QProcess::NormalExit &&
                   writer.exitCode() == 0
               ? folder
               : QString();
  }();
  QFile::remove(target);
  return !demo.isEmpty() && QFile::copy(demo + '/' + name, target);
}

inline QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool WriteAll(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

}  // namespace glemu::test

// A test main that prepares the environment before the application object exists.
#define GLEMU_APP_TEST_MAIN(TestClass, AppClass) \
  int main(int argc, char** argv) {              \
    glemu::test::PrepareTestEnvironment();       \
    int status = 0;                              \
    {                                            \
      AppClass app(argc, argv);                  \
      TestClass test;                            \
      status = QTest::qExec(&test, argc, argv);  \
    }                                            \
    glemu::test::RemoveScratch();                \
    return status;                               \
  }
