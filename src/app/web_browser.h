#pragma once
// The embedded browser: one view and one profile for the program's life; every navigation
// request passes the before-navigate handler, which may cancel it.
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <functional>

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

 private:
  TBrowserPage* page_;
};

}  // namespace glemu
