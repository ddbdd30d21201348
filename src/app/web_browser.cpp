#include "app/web_browser.h"

#include <QWebEngineProfile>
#include <QWebEngineSettings>

namespace glemu {

TBrowserPage::TBrowserPage(QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent) {
  QWebEngineSettings* s = settings();
  s->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
  s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
  s->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
  s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
  s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
}

bool TBrowserPage::acceptNavigationRequest(const QUrl& url, NavigationType /*type*/,
                                           bool /*is_main_frame*/) {
  bool cancel = false;
  if (before_navigate_) {
    before_navigate_(url, cancel);
  }
  return !cancel;
}

QWebEnginePage* TBrowserPage::createWindow(WebWindowType /*type*/) { return nullptr; }

TWebBrowser::TWebBrowser(QWidget* parent, const QString& name, QWebEngineProfile* profile)
    : QWebEngineView(parent), page_(new TBrowserPage(profile, this)) {
  setObjectName(name);
  setPage(page_);
  setFocusPolicy(Qt::ClickFocus);
  setContextMenuPolicy(Qt::NoContextMenu);
}

void TWebBrowser::Navigate(const QString& path) {
  const QUrl target = QUrl::fromLocalFile(path);
  if (page_->url() == target) {
    page_->triggerAction(QWebEnginePage::ReloadAndBypassCache);
  } else {
    page_->load(target);
  }
}

}  // namespace glemu
