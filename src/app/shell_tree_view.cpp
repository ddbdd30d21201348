/*
 * Shows folders as a tree whose nodes carry their path and a flag telling whether their subfolders
 * were read. Populate reads one level, either when a node is expanded or when Walk steps through
 * it towards a path. SetRoot and SetPath both finish in Select, which silences the selection
 * handler through programmatic_ and then raises Change once itself. SetPath works from the
 * top-level node, so a root must have been set before it is called.
 */
#include "app/shell_tree_view.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <QUrl>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/listing.h"

namespace glemu {
namespace {

constexpr int kPathRole = Qt::UserRole;
constexpr int kLoadedRole = Qt::UserRole + 1;

bool IsFolder(const QString& path) { return !path.isEmpty() && QFileInfo(path).isDir(); }

QString XdgFolderOr(QStandardPaths::StandardLocation location, const QString& fallback) {
  const QString path = QStandardPaths::writableLocation(location);
  // The location may be unset or name a folder that does not exist; both give the fallback.
  return IsFolder(path) ? QDir::cleanPath(path) : fallback;
}

// True when path is base or lies below it.
bool IsBelow(const QString& path, const QString& base) {
  if (path == base) {
    return true;
  }
  // The closing slash keeps "/a/bc" from counting as below "/a/b". A base of "/" already ends in
  // one and is used as it is.
  const QString prefix = base.endsWith('/') ? base : base + '/';
  return path.startsWith(prefix);
}

const QIcon& FolderIcon() {
  // Built on the first call, when the application object that icons need exists, and then shared
  // by the nodes.
  static const QIcon icon = QFileIconProvider().icon(QFileIconProvider::Folder);
  return icon;
}

}  // namespace

SpecialFolders SpecialFolders::FromEnvironment() {
  SpecialFolders folders;
  // Home comes first because it is the fallback for the next two. Documents equal to home later
  // means that there is no separate documents node.
  folders.home = QDir::cleanPath(QDir::homePath());
  folders.desktop = XdgFolderOr(QStandardPaths::DesktopLocation, folders.home);
  folders.documents = XdgFolderOr(QStandardPaths::DocumentsLocation, folders.home);
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  const QString gvfs = runtime.isEmpty() ? QString() : runtime + "/gvfs";
  folders.network = IsFolder(gvfs) ? gvfs : QStringLiteral("/mnt");
  return folders;
}

TShellTreeView::TShellTreeView(QWidget* parent, const QString& name, SpecialFolders folders)
    : QTreeWidget(parent), folders_(std::move(folders)) {
  setObjectName(name);
  setHeaderHidden(true);
  setColumnCount(1);
  setRootIsDecorated(false);
  setIndentation(19);
  setFrameShape(QFrame::NoFrame);
  setFocusPolicy(Qt::ClickFocus);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setContextMenuPolicy(Qt::CustomContextMenu);
  header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  header()->setStretchLastSection(false);
  connect(this, &QTreeWidget::itemExpanded, this, &TShellTreeView::Populate);
  connect(this, &QTreeWidget::currentItemChanged, this, [this] {
    // Lets through the user's own selections; Select raises Change itself for those made by the
    // program.
    if (!programmatic_) {
      emit Change();
    }
  });
  connect(this, &QWidget::customContextMenuRequested, this, &TShellTreeView::ShowMenu);
}

QTreeWidgetItem* TShellTreeView::AddNode(QTreeWidgetItem* parent, const QString& caption,
                                         const QString& path) {
  auto* item = parent != nullptr ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
  item->setText(0, caption);
  item->setIcon(0, FolderIcon());
  item->setData(0, kPathRole, path);
  item->setData(0, kLoadedRole, false);
  item->setToolTip(0, path);
  // Shows the expand arrow before the folder has been read, so adding a node costs no listing.
  // Populate takes the arrow away if nothing is found.
  item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  return item;
}

void TShellTreeView::Populate(QTreeWidgetItem* item) {
  if (item == nullptr || item->data(0, kLoadedRole).toBool()) {
    return;
  }
  // Set before the listing, so a folder is read once: one that cannot be listed counts as empty,
  // and later changes on disk appear only after the tree is rebuilt.
  item->setData(0, kLoadedRole, true);
  const QString path = item->data(0, kPathRole).toString();
  // The page's listing and its order; only folders (links to folders too) become nodes.
  const std::string folder = QFile::encodeName(path).toStdString();
  for (const std::string& name : ListFolder(folder, "*").value_or(std::vector<std::string>())) {
    if (name == "." || name == ".." || (!show_hidden_ && name.starts_with('.'))) {
      continue;
    }
    const QString child =
        QDir::cleanPath(path + '/' + QFile::decodeName(QByteArray::fromStdString(name)));
    if (QFileInfo(child).isDir()) {
      AddNode(item, QFile::decodeName(QByteArray::fromStdString(name)), child);
    }
  }
  // Only the top node of the desktop root gets these extra entries, which is why SetRoot assigns
  // root_ before the node can be populated.
  if (item->parent() == nullptr && root_ == QLatin1String("rfDesktop")) {
    AddNode(item, tr("Home"), folders_.home);
    if (folders_.documents != folders_.home) {
      AddNode(item, tr("Documents"), folders_.documents);
    }
    AddNode(item, tr("Computer"), QStringLiteral("/"));
  }
  if (item->childCount() == 0) {
    item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
  }
}

void TShellTreeView::SetRoot(const QString& root) {
  if (root.compare(root_, Qt::CaseInsensitive) == 0) {
    return;
  }
  QString caption;
  QString path;
  if (root.compare(QLatin1String("rfMyComputer"), Qt::CaseInsensitive) == 0) {
    root_ = QStringLiteral("rfMyComputer");
    caption = tr("Computer");
    path = QStringLiteral("/");
  } else if (root.compare(QLatin1String("rfNetwork"), Qt::CaseInsensitive) == 0) {
    root_ = QStringLiteral("rfNetwork");
    caption = tr("Network");
    path = folders_.network;
  } else if (root.compare(QLatin1String("rfPersonal"), Qt::CaseInsensitive) == 0) {
    root_ = QStringLiteral("rfPersonal");
    caption = folders_.documents == folders_.home ? tr("Home") : tr("Documents");
    path = folders_.documents;
  } else {
    // A name that matches none of the others also ends here, as the desktop root.
    root_ = QStringLiteral("rfDesktop");
    caption = tr("Desktop");
    path = folders_.desktop;
  }
  // Clearing the tree can change the current item; the flag holds back that Change, so listeners
  // hear only the one from Select, when the new root is in place.
  programmatic_ = true;
  clear();
  QTreeWidgetItem* item = AddNode(nullptr, caption, path);
  programmatic_ = false;
  Select(item);
  item->setExpanded(true);
}

void TShellTreeView::SetShowHidden(bool show) {
  if (show == show_hidden_) {
    return;
  }
  show_hidden_ = show;
  // Taken before the rebuild, which deletes the items and the selection with them.
  const QString path = Path();
  {
    const QSignalBlocker quiet(this);
    const QString root = root_;
    // With the name still in place, SetRoot would see an equal root and return without rebuilding.
    root_.clear();
    SetRoot(root);
    // The folder may have been deleted since it was selected, and SetPath would throw; the root
    // then stays selected and the comparison below raises Change.
    if (!path.isEmpty() && IsFolder(path)) {
      SetPath(path);
    }
  }
  if (Path() != path) {
    emit Change();
  }
}

QString TShellTreeView::Path() const {
  const QTreeWidgetItem* item = currentItem();
  return item != nullptr ? item->data(0, kPathRole).toString() : QString();
}

QTreeWidgetItem* TShellTreeView::FindChild(QTreeWidgetItem* item, const QString& name,
                                           const QString& path) {
  // Loads the children even if the node was never expanded, so that a path can be followed through
  // closed branches.
  Populate(item);
  for (int i = 0; i < item->childCount(); ++i) {
    QTreeWidgetItem* child = item->child(i);
    if (child->data(0, kPathRole).toString() == path) {
      return child;
    }
  }
  // A folder that its parent does not list (no read permission on the parent) is still a
  // folder one can select.
  if (IsFolder(path)) {
    // This also admits a folder that Populate left out because its name begins with a dot. Once
    // added, it is found by its path in the loop above.
    return AddNode(item, name, path);
  }
  return nullptr;
}

QTreeWidgetItem* TShellTreeView::Walk(QTreeWidgetItem* from, const QString& base,
                                      const QString& path) {
  // The base is cut off by length alone, so path must be base or lie below it. From base "/a" and
  // path "/a/b/c" the parts are "b" and "c", looked up as "/a/b" and "/a/b/c"; a path equal to
  // base has no parts and gives the starting node.
  QString rest = path.mid(base.size());
  const QStringList parts = rest.split('/', Qt::SkipEmptyParts);
  QString current = base;
  QTreeWidgetItem* item = from;
  for (const QString& part : parts) {
    current = current.endsWith('/') ? current + part : current + '/' + part;
    item = FindChild(item, part, current);
    if (item == nullptr) {
      return nullptr;
    }
  }
  return item;
}

void TShellTreeView::SetPath(const QString& path) {
  // Nodes are matched by exact path text, so relative parts are resolved first: "/a/b/../c"
  // becomes "/a/c". The folder check follows before anything is selected, so a throw leaves the
  // selection as it was.
  const QString wanted = QDir::cleanPath(QDir(path).absolutePath());
  if (!IsFolder(wanted)) {
    throw std::runtime_error("'" + path.toStdString() + "' is not a folder.");
  }
  QTreeWidgetItem* root = topLevelItem(0);
  QTreeWidgetItem* found = nullptr;
  const QString root_path = root->data(0, kPathRole).toString();
  if (IsBelow(wanted, root_path)) {
    found = Walk(root, root_path, wanted);
  } else if (root_ == QLatin1String("rfDesktop")) {
    // The Home and Computer nodes exist only once the root has been populated.
    Populate(root);
    // The extra nodes follow the desktop folder's own subfolders: Home, [Documents,] Computer.
    const int count = root->childCount();
    QTreeWidgetItem* home = root->child(count - (folders_.documents != folders_.home ? 3 : 2));
    QTreeWidgetItem* computer = root->child(count - 1);
    found = IsBelow(wanted, folders_.home) ? Walk(home, folders_.home, wanted)
                                           : Walk(computer, QStringLiteral("/"), wanted);
  }
  // For a path outside the root, or one the walk could not follow, found is null and the selection
  // is cleared.
  Select(found);
}

void TShellTreeView::Select(QTreeWidgetItem* item) {
  programmatic_ = true;
  if (item != nullptr) {
    for (QTreeWidgetItem* up = item->parent(); up != nullptr; up = up->parent()) {
      up->setExpanded(true);
    }
    setCurrentItem(item);
    scrollToItem(item);
  } else {
    setCurrentItem(nullptr);
    clearSelection();
  }
  // Reset before the signal, so a selection made by a listener is not mistaken for part of this
  // one. Change is raised even if the same item was selected already.
  programmatic_ = false;
  emit Change();
}

void TShellTreeView::ShowMenu(const QPoint& position) {
  QTreeWidgetItem* item = itemAt(position);
  if (item == nullptr) {
    return;
  }
  // The right click selects the folder under the mouse first.
  if (item != currentItem()) {
    // Made without programmatic_, so the handler raises Change as for a left click.
    setCurrentItem(item);
  }
  // The actions hold a copy of the path rather than the item, since events run while the menu is
  // open and the tree may be rebuilt meanwhile.
  const QString path = item->data(0, kPathRole).toString();
  QMenu menu(this);
  menu.addAction(tr("Open in file manager"), this,
                 [path] { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); });
  menu.addAction(tr("Copy path"), this, [path] { QApplication::clipboard()->setText(path); });
  menu.exec(viewport()->mapToGlobal(position));
}

}  // namespace glemu
