#pragma once
// The folder tree: folders only, loaded as they are expanded, with a root chosen by
// special-folder name. Folders whose names begin with "." are left out unless they are shown,
// as Linux file managers do; a path into one can still be selected.
#include <QString>
#include <QTreeWidget>

namespace glemu {

struct SpecialFolders {
  QString desktop;  // the XDG desktop folder, else the home folder
  QString home;
  QString documents;  // the XDG documents folder, else the home folder
  QString network;    // $XDG_RUNTIME_DIR/gvfs when it exists, else /mnt
  static SpecialFolders FromEnvironment();
};

class TShellTreeView : public QTreeWidget {
  Q_OBJECT

 public:
  // Starts empty; the owner sets the Root once it listens to Change.
  TShellTreeView(QWidget* parent, const QString& name, SpecialFolders folders);

  QString Root() const { return root_; }
  // "rfDesktop", "rfMyComputer", "rfNetwork" or "rfPersonal". A name equal to the current one
  // (letter case aside) does nothing; another rebuilds the tree and selects its root.
  void SetRoot(const QString& root);
  // The selected folder's path; empty when nothing is selected.
  QString Path() const;
  // Selects the folder, expanding the nodes down to it; raises Change. A path outside the
  // root leaves nothing selected. Throws std::runtime_error for a path that is no folder.
  void SetPath(const QString& path);
  bool ShowsHidden() const { return show_hidden_; }
  // Shows or hides the folders whose names begin with "."; the tree is rebuilt down to the
  // selected folder, which stays selected (raising Change only if it cannot).
  void SetShowHidden(bool show);

 signals:
  // Every change of selection, by the user or by the program.
  void Change();

 private:
  QTreeWidgetItem* AddNode(QTreeWidgetItem* parent, const QString& caption, const QString& path);
  void Populate(QTreeWidgetItem* item);
  QTreeWidgetItem* FindChild(QTreeWidgetItem* item, const QString& name, const QString& path);
  QTreeWidgetItem* Walk(QTreeWidgetItem* from, const QString& base, const QString& path);
  void Select(QTreeWidgetItem* item);
  void ShowMenu(const QPoint& position);

  SpecialFolders folders_;
  QString root_;
  bool programmatic_ = false;
  bool show_hidden_ = false;
};

}  // namespace glemu
