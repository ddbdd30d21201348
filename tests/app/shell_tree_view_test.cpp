// The folder tree lists folders in the page's order.
#include "app/shell_tree_view.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDir>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include "app_test_support.h"

using glemu::TShellTreeView;

// Takes the file URLs that QDesktopServices is asked to open.
class UrlCatcher : public QObject {
  Q_OBJECT

 public:
  QList<QUrl> opened;

 public slots:
  void Open(const QUrl& url) { opened << url; }
};

// Special folders with the desktop (the tree's root here) at root.
glemu::SpecialFolders DesktopAt(const QString& root) {
  glemu::SpecialFolders folders;
  folders.home = glemu::test::ScratchRoot() + "/home";
  folders.documents = folders.home;
  folders.desktop = root;
  folders.network = root;
  return folders;
}

class ShellTreeViewTest : public QObject {
  Q_OBJECT

  // Right-clicks the tree at position (in its viewport) and, when a menu comes, triggers the
  // action with that text (none: closes it); the texts of the menu's actions.
  static QStringList RightClick(TShellTreeView& tree, const QPoint& position,
                                const QString& action) {
    QStringList texts;
    QTimer::singleShot(0, &tree, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (menu == nullptr) {
        return;
      }
      QAction* chosen = nullptr;
      for (QAction* each : menu->actions()) {
        texts << each->text();
        if (each->text() == action) {
          chosen = each;
        }
      }
      if (chosen != nullptr) {
        menu->setActiveAction(chosen);
        QTest::keyClick(menu, Qt::Key_Return);
      } else {
        menu->close();
      }
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, position,
                            tree.viewport()->mapToGlobal(position));
    QApplication::sendEvent(tree.viewport(), &event);
    QApplication::processEvents();
    return texts;
  }

 private slots:
  // ASCII letters without regard to case, bytes unsigned, ties by the names themselves; files
  // are left out, and so are folders whose names begin with "." until they are shown. The
  // selection stays when they are shown and hidden again.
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
    TShellTreeView tree(nullptr, QStringLiteral("ShellTreeView1"), DesktopAt(root));
    tree.SetRoot(QStringLiteral("rfDesktop"));
    const auto shown_now = [&tree] {
      const QTreeWidgetItem* top = tree.topLevelItem(0);
      QStringList shown;
      for (int i = 0; top != nullptr && i < top->childCount(); ++i) {
        shown << top->child(i)->text(0);
      }
      return shown;
    };
    QVERIFY(!shown_now().contains(QStringLiteral(".hidden")));
    tree.SetPath(root + "/Zeta");
    QSignalSpy changed(&tree, &TShellTreeView::Change);
    tree.SetShowHidden(true);
    QCOMPARE(tree.Path(), root + "/Zeta");
    QCOMPARE(changed.size(), 0);
    const QStringList shown = shown_now();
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
    // Hidden again while one of them is selected: it stays selected, as a path one chose.
    tree.SetPath(root + "/.hidden");
    tree.SetShowHidden(false);
    QCOMPARE(tree.Path(), root + "/.hidden");
  }

  // A right click selects the folder under the mouse and offers to open it in the file manager
  // or to copy its path; elsewhere it offers nothing.
  void rightClickMenu() {
    const QString root = glemu::test::MakeFolder("menu");
    for (const char* name : {"one", "two words"}) {
      QVERIFY(QDir(root).mkdir(QString::fromLatin1(name)));
    }
    TShellTreeView tree(nullptr, QStringLiteral("ShellTreeView1"), DesktopAt(root));
    tree.SetRoot(QStringLiteral("rfDesktop"));
    tree.resize(300, 400);
    tree.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tree));
    QTreeWidgetItem* top = tree.topLevelItem(0);
    QVERIFY(top != nullptr && top->childCount() >= 2);
    tree.expandItem(top);
    QCOMPARE(top->child(1)->text(0), QStringLiteral("two words"));
    const QString two = root + "/two words";
    QSignalSpy changed(&tree, &TShellTreeView::Change);

    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "Open");
    const QPoint on_two = tree.visualItemRect(top->child(1)).center();
    const QStringList texts = RightClick(tree, on_two, QStringLiteral("Open in file manager"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QCOMPARE(texts, QStringList({"Open in file manager", "Copy path"}));
    QCOMPARE(tree.Path(), two);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(catcher.opened, QList<QUrl>{QUrl::fromLocalFile(two)});

    QApplication::clipboard()->clear();
    tree.SetPath(root + "/one");
    RightClick(tree, tree.visualItemRect(top->child(1)).center(), QStringLiteral("Copy path"));
    QCOMPARE(tree.Path(), two);
    QCOMPARE(QApplication::clipboard()->text(), two);

    // Below the last folder: no menu, and the selection stays.
    const QPoint below(10, tree.viewport()->height() - 2);
    QVERIFY(tree.itemAt(below) == nullptr);
    QVERIFY(RightClick(tree, below, QString()).isEmpty());
    QCOMPARE(tree.Path(), two);
  }
};

GLEMU_APP_TEST_MAIN(ShellTreeViewTest, QApplication)
#include "shell_tree_view_test.moc"
