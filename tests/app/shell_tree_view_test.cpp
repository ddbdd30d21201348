// The folder tree lists folders in the page's order.
#include "app/shell_tree_view.h"

#include <QApplication>
#include <QDir>
#include <QTest>

#include "app_test_support.h"

using glemu::TShellTreeView;

class ShellTreeViewTest : public QObject {
  Q_OBJECT

 private slots:
  // ASCII letters without regard to case, bytes unsigned, ties by the names themselves; files
  // are left out.
  void foldersInThePagesOrder() {
    const QString root = glemu::test::MakeFolder("sorted");
    // "\x7f" and "del" apart: a hex escape would swallow the letters.
    const QByteArray del = QByteArray("\x7f") + "del";
    const QList<QByteArray> made = {"Zeta",   "apple", "Banana", ".hidden",
                                    "_under", "A",     "a",      "b10",
                                    "B2",     del,     "~tilde", "\xc3\xa9t\xc3\xa9"};
    for (const QByteArray& name : made) {
      QVERIFY(QDir().mkdir(QFile::decodeName(root.toLocal8Bit() + '/' + name)));
    }
    QVERIFY(glemu::test::WriteAll(root + "/file.xar", "x"));
    glemu::SpecialFolders folders;
    folders.home = glemu::test::ScratchRoot() + "/home";
    folders.documents = folders.home;
    folders.desktop = root;
    folders.network = root;
    TShellTreeView tree(nullptr, QStringLiteral("ShellTreeView1"), folders);
    tree.SetRoot(QStringLiteral("rfDesktop"));
    const QTreeWidgetItem* top = tree.topLevelItem(0);
    QVERIFY(top != nullptr);
    QStringList shown;
    for (int i = 0; i < top->childCount(); ++i) {
      shown << top->child(i)->text(0);
    }
    QStringList expected;
    for (const QByteArray& name :
         {QByteArray(".hidden"), QByteArray("A"), QByteArray("a"), QByteArray("apple"),
          QByteArray("b10"), QByteArray("B2"), QByteArray("Banana"), QByteArray("Zeta"),
          QByteArray("_under"), QByteArray("~tilde"), del, QByteArray("\xc3\xa9t\xc3\xa9")}) {
      expected << QFile::decodeName(name);
    }
    expected << "Home"
             << "Computer";
    QCOMPARE(shown, expected);
  }
};

GLEMU_APP_TEST_MAIN(ShellTreeViewTest, QApplication)
#include "shell_tree_view_test.moc"
