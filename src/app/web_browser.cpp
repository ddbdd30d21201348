#include "app/web_browser.h"

#include <QPointer>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>

#include "app/page_patch.h"

namespace glemu {
namespace {

// A held spin button steps every 100 ms.
constexpr int kFinishDelayMs = 150;

}  // namespace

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
  finish_timer_.setSingleShot(true);
  finish_timer_.setInterval(kFinishDelayMs);
  connect(&finish_timer_, &QTimer::timeout, this, &TWebBrowser::FinishPatch);
  connect(this, &QWebEngineView::loadStarted, this, [this] {
    finish_timer_.stop();
    loading_ = true;
    loaded_ = false;
  });
  connect(this, &QWebEngineView::loadFinished, this, [this](bool ok) {
    loading_ = false;
    loaded_ = ok;
  });
}

void TWebBrowser::ShowPage(const QString& path, const QString& patch_first,
                           std::shared_ptr<const std::string> page) {
  const QUrl target = QUrl::fromLocalFile(path);
  if (patch_first.isEmpty() || loading_ || !loaded_ || page_->url() != target) {
    Navigate(path);
    return;
  }
  finish_timer_.stop();
  finish_page_.reset();
  const QPointer<TWebBrowser> self(this);
  page_->runJavaScript(patch_first, QWebEngineScript::ApplicationWorld,
                       [self, path, page = std::move(page)](const QVariant& applied) {
                         if (self == nullptr) {
                           return;
                         }
                         if (!applied.toBool()) {
                           self->Navigate(path);
                           return;
                         }
                         ++self->patches_applied_;
                         if (applied.toInt() == 2 && page != nullptr) {
                           self->finish_path_ = path;
                           self->finish_page_ = page;
                           self->finish_timer_.start();
                         }
                       });
}

void TWebBrowser::FinishPatch() {
  if (finish_page_ == nullptr) {
    return;
  }
  const QString script = MakeWholePatch(*finish_page_);
  finish_page_.reset();
  if (script.isEmpty()) {
    Navigate(finish_path_);
    return;
  }
  const QPointer<TWebBrowser> self(this);
  page_->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                       [self, path = finish_path_](const QVariant& done) {
                         if (self != nullptr && !done.toBool()) {
                           self->Navigate(path);
                         }
                       });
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
