// Work URLs: which the handler serves, and how they turn into paths and file URLs.
#include "app/work_scheme.h"

#include <QTest>
#include <QUrl>

class WorkSchemeTest : public QObject {
  Q_OBJECT

 private slots:
  // The rows are judged against the folder /tmp/work/. A URL is served only if its decoded path is
  // that folder plus one plain file name.
  void servesOnlyFilesDirectlyInTheFolder_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("served");
    QTest::newRow("the page") << "glemu-work:/tmp/work/index.htm" << true;
    QTest::newRow("escaped name") << "glemu-work:/tmp/work/a%20b%23%25.gif" << true;
    // The name is a lone byte FF, which is no valid UTF-8, and it still has to be served.
    QTest::newRow("name not UTF-8") << "glemu-work:/tmp/work/%FF.bmp" << true;
    QTest::newRow("the folder") << "glemu-work:/tmp/work" << false;
    QTest::newRow("the folder, slash") << "glemu-work:/tmp/work/" << false;
    QTest::newRow("subfolder") << "glemu-work:/tmp/work/sub/x.gif" << false;
    QTest::newRow("dot dot") << "glemu-work:/tmp/work/../work/x.gif" << false;
    // Decoding gives "..", so the check has to look at the decoded name.
    QTest::newRow("escaped dot dot") << "glemu-work:/tmp/work/%2E%2E" << false;
    // %2F decodes to a slash, which would turn the single name into a path leading out of the
    // folder.
    QTest::newRow("escaped slash") << "glemu-work:/tmp/work/..%2F..%2Fetc%2Fpasswd" << false;
    QTest::newRow("NUL") << "glemu-work:/tmp/work/a%00.gif" << false;
    // "/tmp/work2/" begins with "/tmp/work", so comparing without the closing slash would let it
    // in.
    QTest::newRow("folder name as prefix") << "glemu-work:/tmp/work2/x.gif" << false;
    QTest::newRow("elsewhere") << "glemu-work:/etc/passwd" << false;
    QTest::newRow("query") << "glemu-work:/tmp/work/x.gif?a" << false;
    QTest::newRow("fragment") << "glemu-work:/tmp/work/x.gif#a" << false;
    QTest::newRow("file URL") << "file:///tmp/work/x.gif" << false;
  }

  void servesOnlyFilesDirectlyInTheFolder() {
    QFETCH(QString, url);
    QFETCH(bool, served);
    glemu::TWorkFolderHandler handler(nullptr);
    // Before SetFolder every URL is refused, also those the row expects to be served later.
    QVERIFY(!handler.Serves(QUrl(url)));  // no folder yet
    handler.SetFolder(QStringLiteral("/tmp/work/"));
    QCOMPARE(handler.Serves(QUrl(url)), served);
  }

  void linksAreHandedOnAsFileUrls_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("file");
    QTest::newRow("drawing") << "glemu-work:/home/ann/plan.xar"
                             << "file:///home/ann/plan.xar";
    // The escapes pass through unchanged: %5C stays as it is and does not become a backslash.
    QTest::newRow("escapes kept") << "glemu-work:/home/a%20b%23%25%5C.xar"
                                  << "file:///home/a%20b%23%25%5C.xar";
    QTest::newRow("UTF-8") << "glemu-work:/home/%C3%A9.ai"
                           << "file:///home/%C3%A9.ai";
    // Going through a decoded QString would lose these bytes, as they are not UTF-8.
    QTest::newRow("not UTF-8") << "glemu-work:/home/%FF%FE.cmx"
                               << "file:///home/%FF%FE.cmx";
    QTest::newRow("query and fragment") << "glemu-work:/a.htm?x=1#f"
                                        << "file:///a.htm?x=1#f";
    // A URL of another scheme comes back as it was.
    QTest::newRow("file URL") << "file:///a.xar"
                              << "file:///a.xar";
    QTest::newRow("other") << "about:blank"
                           << "about:blank";
  }

  void linksAreHandedOnAsFileUrls() {
    QFETCH(QString, url);
    QFETCH(QString, file);
    // Comparing the fully encoded form shows differences in escaping that a decoded text would
    // hide.
    QCOMPARE(glemu::AsFileUrl(QUrl(url)).toString(QUrl::FullyEncoded), file);
  }

  // A path's work URL has the escapes of its file URL, and gives the path back.
  void pathsGoThereAndBack_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("plain") << "/tmp/_Glemu/index.htm";
    QTest::newRow("space") << "/tmp/a b/index.htm";
    // The "%20" here is three characters of the folder's name, so its percent sign must be escaped
    // as %25 or the way back would give a space.
    QTest::newRow("URL characters") << "/tmp/#1%20?/index.htm";
    QTest::newRow("non-ASCII") << QStringLiteral("/tmp/\u00e9t\u00e9/index.htm");
  }

  void pathsGoThereAndBack() {
    QFETCH(QString, path);
    const QUrl work = glemu::WorkUrl(path);
    QVERIFY(glemu::IsWorkUrl(work));
    QCOMPARE(glemu::LocalPathOf(work), path);
    // The same trip through text, as when the URL has been written into a page and parsed again.
    QCOMPARE(glemu::LocalPathOf(QUrl(work.toString(QUrl::FullyEncoded))), path);
    QCOMPARE(glemu::AsFileUrl(work), QUrl::fromLocalFile(path));
    QCOMPARE(glemu::LocalPathOf(QUrl::fromLocalFile(path)), path);
    // A URL that is neither a work nor a file URL has no local path.
    QCOMPARE(glemu::LocalPathOf(QUrl(QStringLiteral("about:blank"))), QString());
  }
};

QTEST_GUILESS_MAIN(WorkSchemeTest)
#include "work_scheme_test.moc"
