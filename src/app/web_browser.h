#pragma once
// The embedded browser: one view and one profile for the program's life; every navigation
// request passes the before-navigate handler, which may cancel it.
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <functional>
#include <memory>
#include <string>

class QWebEngineProfile;

namespace glemu {

using BeforeNavigateHandler = std::function<void(const QUrl& url, bool& cancel)>;

class TBrowserPage : public QWebEnginePage {
  Q_OBJECT

 public:
  TBrowserPage(QWebEngineProfile* profile, QObject* parent);
  void SetBeforeNavigate(BeforeNavigateHandler handler) { before_navigate_ = std::move(handler); }

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) override;
  // Windows opened by script or by a link's target never open.
  QWebEnginePage* createWindow(WebWindowType type) override;

 private:
  BeforeNavigateHandler before_navigate_;
};

class TWebBrowser : public QWebEngineView {
  Q_OBJECT

 public:
  TWebBrowser(QWidget* parent, const QString& name, QWebEngineProfile* profile);

  TBrowserPage* BrowserPage() const { return page_; }
  // Shows the page at path as it is on disk now: a page already shown is reloaded bypassing
  // every cache, since the page and its preview files keep their names from refresh to
  // refresh.
  void Navigate(const QString& path);
  // Shows the page at path by applying the patch scripts (see page_patch.h) to the document
  // shown, when that is the page at path, loaded and not loading again; otherwise, or when a
  // script declines, as Navigate does. The whole page's script is made from page and applied
  // once the steps have paused (page null: the first part was the whole page).
  void ShowPage(const QString& path, const QString& patch_first,
                std::shared_ptr<const std::string> page);
  // Page patches applied since the view was made.
  int PatchesApplied() const { return patches_applied_; }

 private:
  void FinishPatch();

  TBrowserPage* page_;
  QTimer finish_timer_;  // the whole page once the steps have paused
  QString finish_path_;
  std::shared_ptr<const std::string> finish_page_;
  bool loading_ = false;
  bool loaded_ = false;
  int patches_applied_ = 0;
};

}  // namespace glemu
