#include "app/web_browser.h"

#include <QFileInfo>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>

#include "app/page_patch.h"
#include "app/work_scheme.h"
#include "page/page_writer.h"

namespace glemu {
namespace {

// The name of the script that stamps each document with the number of the navigation it came
// from.
constexpr char kStampName[] = "glemu-navigation";

// A link to reveal is looked for this often, this many times at most (a page of 10,000
// drawings may take a while to come whole).
constexpr int kRevealTryMs = 200;
constexpr int kRevealTries = 300;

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
  // The page's links resolve to work URLs: the handler sees the file URLs they stand for.
  const QUrl file = AsFileUrl(url);
  bool cancel = false;
  if (before_navigate_) {
    before_navigate_(file, cancel);
  }
  if (!cancel && IsWorkUrl(url) && (work_folder_ == nullptr || !work_folder_->Serves(url))) {
    // A page outside the work folder is shown as the file it is.
    QMetaObject::invokeMethod(
        this, [this, file] { load(file); }, Qt::QueuedConnection);
    return false;
  }
  return !cancel;
}

QWebEnginePage* TBrowserPage::createWindow(WebWindowType /*type*/) { return nullptr; }

TWebBrowser::TWebBrowser(QWidget* parent, const QString& name, QWebEngineProfile* profile)
    : QWebEngineView(parent),
      page_(new TBrowserPage(profile, this)),
      work_folder_(new TWorkFolderHandler(this)),
      patcher_(new TPagePatcher(this)) {
  setObjectName(name);
  profile->installUrlSchemeHandler(kWorkScheme, work_folder_);
  page_->SetWorkFolder(work_folder_);
  setPage(page_);
  // The patch functions, in every document from its creation on.
  page_->scripts().insert(PatchScript());
  setFocusPolicy(Qt::ClickFocus);
  setContextMenuPolicy(Qt::NoContextMenu);
  connect(this, &QWebEngineView::loadStarted, this, [this] {
    patcher_->LoadStarted();
    load_started_ = true;
    load_ = Load::kLoading;
  });
  connect(this, &QWebEngineView::loadFinished, this, [this](bool ok) {
    load_ = ok ? Load::kShown : Load::kFailed;
    // Only a load seen to start since the last navigation was asked for ends it.
    settled_ = load_started_;
    // The document is the last navigation's when its load started after that navigation was
    // asked for; the file was that page all through the load when no page was renamed over it
    // since.
    std::shared_ptr<const PageModel> shown;
    if (ok && loading_page_ != nullptr && load_started_ && Shows(loading_path_) &&
        PageFileGeneration() == loading_generation_) {
      shown = std::move(loading_page_);
      loading_page_.reset();
    }
    patcher_->LoadFinished(ok, std::move(shown));
  });
  reveal_timer_.setInterval(kRevealTryMs);
  connect(&reveal_timer_, &QTimer::timeout, this, [this] {
    if (++reveal_tries_ > kRevealTries) {
      RevealLinkWhenShown(QString());
      return;
    }
    if (!Loaded()) {
      return;
    }
    Send(reveal_script_,
         [self = this, alive = alive_, script = reveal_script_](const QVariant& found) {
           if (*alive && found.toBool() && self->reveal_script_ == script) {
             self->RevealLinkWhenShown(QString());
           }
         });
  });
}

void TWebBrowser::RevealLinkWhenShown(const QString& script) {
  reveal_script_ = script;
  reveal_tries_ = 0;
  if (script.isEmpty()) {
    reveal_timer_.stop();
  } else {
    reveal_timer_.start();
  }
}

TWebBrowser::~TWebBrowser() {
  *alive_ = false;
  // The page, a child, answers the scripts still pending as it is destroyed, after the members.
  delete patcher_;
  patcher_ = nullptr;
  disconnect(this, nullptr, this, nullptr);
}

void TWebBrowser::PageFileWritten(const QString& path, std::shared_ptr<const PageModel> page,
                                  std::uint64_t generation) {
  written_path_ = path;
  written_page_ = std::move(page);
  written_generation_ = generation;
}

void TWebBrowser::Send(const QString& script, const std::function<void(const QVariant&)>& answer) {
  // Only in the last navigation's document.
  QString guarded = QStringLiteral("window.glemuNavigation === %1 ? ").arg(navigation_);
  guarded.reserve(guarded.size() + script.size() + 8);
  guarded.append(script);
  guarded.append(QStringLiteral(" : false"));
  page_->runJavaScript(guarded, QWebEngineScript::ApplicationWorld, answer);
}

bool TWebBrowser::Patchable(const QString& path) const {
  if (!Shows(path)) {
    return false;
  }
  // A load under way: the scripts find out whether its document is there and parsed. No
  // document of an earlier navigation can carry its stamp when no other load was under way as
  // it was asked for.
  return Loading() ? quiet_ && load_started_ : Loaded();
}

bool TWebBrowser::Shows(const QString& path) const {
  return IsWorkUrl(page_->url()) && LocalPathOf(page_->url()) == path;
}

void TWebBrowser::Stamp() {
  QWebEngineScriptCollection& scripts = page_->scripts();
  for (const QWebEngineScript& old : scripts.find(QLatin1StringView(kStampName))) {
    scripts.remove(old);
  }
  QWebEngineScript stamp;
  stamp.setName(QLatin1StringView(kStampName));
  stamp.setInjectionPoint(QWebEngineScript::DocumentCreation);
  stamp.setWorldId(QWebEngineScript::ApplicationWorld);
  stamp.setRunsOnSubFrames(false);
  stamp.setSourceCode(QStringLiteral("window.glemuNavigation = %1;").arg(navigation_));
  scripts.insert(stamp);
}

void TWebBrowser::Navigate(const QString& path) {
  // The load gives the page file as it is: a whole page still to come is of no use.
  patcher_->CancelWholePage();
  quiet_ = settled_ && !Loading();
  settled_ = false;
  ++navigation_;
  Stamp();
  if (path == written_path_) {
    loading_page_ = written_page_;
    loading_generation_ = written_generation_;
    loading_path_ = path;
  } else {
    loading_page_.reset();
  }
  load_started_ = false;
  work_folder_->SetFolder(QFileInfo(path).absolutePath());
  const QUrl target = WorkUrl(path);
  if (Shows(path)) {
    page_->triggerAction(QWebEnginePage::ReloadAndBypassCache);
  } else {
    page_->load(target);
  }
}

}  // namespace glemu
