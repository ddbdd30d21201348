// The settings record against hand-made bytes, and the file that holds it.
#include "app/settings_record.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTest>

#include "app_test_support.h"
#include "support/unprivileged.h"

using glemu::PackSettings;
using glemu::SettingsRecord;
using glemu::UnpackSettings;
using glemu::WindowState;

namespace {

// A record with a distinct value in every field, and its bytes written out by hand.
SettingsRecord SampleRecord() {
  SettingsRecord r;
  r.window_state = WindowState::wsMaximized;
  r.top = -20;
  r.left = 0x01020304;
  r.height = 600;
  r.width = 1000;
  r.splitter_left = 250;
  r.columns = 6;
  r.scale = 150;
  r.xar = false;
  r.cmx = true;
  r.ai = true;
  r.folders_hidden = true;
  r.cdr = false;
  r.hidden_folders_shown = true;
  return r;
}

const QByteArray kSampleBytes = QByteArray::fromHex(
    "02000000"  // state 2, padding
    "ecffffff"  // top -20
    "04030201"  // left
    "58020000"  // height 600
    "e8030000"  // width 1000
    "fa000000"  // splitter 250
    "06000000"  // columns 6
    "96000000"  // scale 150
    "00010101"  // XAR up, CMX, AI down, folders hidden
    "0001");    // CDR up, hidden folders shown

// The span borrows the array's memory without copying it, so the array must outlive the span and
// stay unmodified while it is in use.
std::span<const std::uint8_t> Span(const QByteArray& bytes) {
  return {reinterpret_cast<const std::uint8_t*>(bytes.data()),
          static_cast<std::size_t>(bytes.size())};
}

// Records are compared by their packed bytes, so a difference that PackSettings does not write out
// goes unnoticed here.
bool Same(const SettingsRecord& a, const SettingsRecord& b) {
  return PackSettings(a) == PackSettings(b);
}

}  // namespace

class SettingsRecordTest : public QObject {
  Q_OBJECT

 private slots:
  void packsToHandMadeBytes() {
    const auto bytes = PackSettings(SampleRecord());
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(bytes.data()), bytes.size()), kSampleBytes);
  }

  void unpacksHandMadeBytes() {
    const auto record = UnpackSettings(Span(kSampleBytes));
    QVERIFY(record.has_value());
    QCOMPARE(record->top, -20);
    QCOMPARE(record->left, 0x01020304);
    QCOMPARE(record->scale, 150);
    QCOMPARE(record->window_state, WindowState::wsMaximized);
    QVERIFY(!record->xar && record->cmx && record->ai && record->folders_hidden && !record->cdr);
    QVERIFY(Same(*record, SampleRecord()));
  }

  // A file written before the .CDR switch holds 36 bytes: the switch is then down, and the
  // other fields are read as before. A reader of 36 bytes finds its record in the longer file.
  void recordOfThirtySixBytesHasTheCdrSwitchDown() {
    const auto old = UnpackSettings(Span(kSampleBytes.left(36)));
    QVERIFY(old && old->cdr && !old->hidden_folders_shown);
    SettingsRecord expected = SampleRecord();
    expected.cdr = true;
    expected.hidden_folders_shown = false;
    QVERIFY(Same(*old, expected));
    // One of 37 bytes, from before the hidden folders' byte: they stay hidden.
    const auto older = UnpackSettings(Span(kSampleBytes.left(37)));
    QVERIFY(older && !older->cdr && !older->hidden_folders_shown);
    const auto bytes = PackSettings(expected);
    QCOMPARE(bytes.size(), std::size_t(38));
    QCOMPARE(bytes[36], std::uint8_t(1));
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(bytes.data()), 36), kSampleBytes.left(36));

    const QString path = glemu::test::ScratchRoot() + "/old.ini";
    QVERIFY(glemu::test::WriteAll(path, kSampleBytes.left(36)));
    const auto read = glemu::ReadSettingsFile(path.toStdString());
    QVERIFY(read && read->cdr && !read->xar);
  }

  void unpackEdges_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("xar");
    QByteArray zeros(36, '\0');
    QTest::newRow("35 bytes are ignored") << zeros.left(35) << false << 0 << false;
    QTest::newRow("empty") << QByteArray() << false << 0 << false;
    QByteArray longer = kSampleBytes + QByteArray("trailing bytes");
    QTest::newRow("only the first 38 bytes count") << longer << true << 2 << false;
    QByteArray state3 = zeros;
    state3[0] = 3;
    QTest::newRow("state 3 is normal") << state3 << true << 0 << false;
    QByteArray state255 = zeros;
    state255[0] = char(0xff);
    QTest::newRow("state 255 is normal") << state255 << true << 0 << false;
    QByteArray minimised = zeros;
    minimised[0] = 1;
    minimised[1] = 'x';  // padding is never read
    minimised[3] = char(0x80);
    QTest::newRow("minimised, padding ignored") << minimised << true << 1 << false;
    QByteArray boolean2 = zeros;
    boolean2[32] = 2;
    QTest::newRow("any nonzero byte is down") << boolean2 << true << 0 << true;
  }

  void unpackEdges() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, valid);
    QFETCH(int, state);
    QFETCH(bool, xar);
    const auto record = UnpackSettings(Span(bytes));
    // Presence is compared before the fields, so a record wrongly rejected fails here instead of
    // slipping past the if below.
    QCOMPARE(record.has_value(), valid);
    if (record) {
      QCOMPARE(static_cast<int>(record->window_state), state);
      QCOMPARE(record->xar, xar);
    }
  }

  void fileLocation() {
    const QByteArray saved_config = qgetenv("XDG_CONFIG_HOME");
    // The trailing slash must not produce a double slash in the resulting path.
    qputenv("XDG_CONFIG_HOME", "/some/config/");
    QCOMPARE(QString::fromStdString(glemu::SettingsFilePath()),
             QStringLiteral("/some/config/glemu/glemu.ini"));
    // A relative value must fall back to .config under HOME rather than resolve against the
    // working directory.
    qputenv("XDG_CONFIG_HOME", "relative/is/ignored");
    QCOMPARE(QString::fromStdString(glemu::SettingsFilePath()),
             QString::fromLocal8Bit(qgetenv("HOME")) + "/.config/glemu/glemu.ini");
    qputenv("XDG_CONFIG_HOME", saved_config);
  }

  void saveWritesExactly38BytesAtomically() {
    const QString folder = glemu::test::ScratchRoot() + "/save/nested/glemu";
    const QString path = folder + "/glemu.ini";
    QVERIFY(glemu::WriteSettingsFile(path.toStdString(), SampleRecord()));
    QCOMPARE(glemu::test::ReadAll(path), kSampleBytes);
    // A longer file is cut to the record.
    QVERIFY(glemu::test::WriteAll(path, QByteArray(100, 'z')));
    QVERIFY(glemu::WriteSettingsFile(path.toStdString(), SampleRecord()));
    QCOMPARE(glemu::test::ReadAll(path), kSampleBytes);
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{"glemu.ini"});
    const auto read = glemu::ReadSettingsFile(path.toStdString());
    QVERIFY(read && Same(*read, SampleRecord()));
  }

  void shortOrMissingFileGivesNothing() {
    const QString path = glemu::test::ScratchRoot() + "/short.ini";
    QVERIFY(glemu::test::WriteAll(path, kSampleBytes.left(35)));
    QVERIFY(!glemu::ReadSettingsFile(path.toStdString()));
    QVERIFY(!glemu::ReadSettingsFile((path + ".missing").toStdString()));
    // A path that names a directory must also yield nothing.
    QVERIFY(!glemu::ReadSettingsFile(glemu::test::ScratchRoot().toStdString()));
  }

  void readOnlyFileIsNotReplaced() {
    const QString folder = glemu::test::ScratchRoot() + "/readonly";
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + "/glemu.ini";
    // The old content has the same length as a record but different bytes, so a replacement shows
    // up in the content comparison.
    const QByteArray old(36, '\x01');
    QVERIFY(glemu::test::WriteAll(path, old));
    ::chmod(path.toLocal8Bit().constData(), 0444);
    // Root may write any file: as root the write runs as nobody, in a folder that nobody owns
    // as a user owns their settings folder. A child process, as the writer checks the real ids.
    if (::geteuid() == 0) {
      // Replacing a file by rename needs write permission on the folder, not on the file. Owning
      // the folder makes that possible for nobody, so a refusal has to come from the file's own
      // mode.
      QVERIFY(::chown(folder.toLocal8Bit().constData(), glemu::test::kNobody,
                      glemu::test::kNobody) == 0);
    }
    const std::optional<int> written = glemu::test::RunAsNobody({folder.toStdString()}, [&] {
      return glemu::WriteSettingsFile(path.toStdString(), SampleRecord()) ? 1 : 0;
    });
    // Comparing with an optional holding 0 demands a reported refusal; an empty result fails too.
    QCOMPARE(written, std::optional<int>(0));
    QCOMPARE(glemu::test::ReadAll(path), old);
  }
};

GLEMU_APP_TEST_MAIN(SettingsRecordTest, QCoreApplication)
#include "settings_record_test.moc"
