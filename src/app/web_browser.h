#pragma once
// The embedded browser: one view and one profile for the program's life; every navigation
// request passes the before-navigate handler, which may cancel it.
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/page_patcher.h"
#include "page/page_model.h"

class QWebEngineProfile;

namespace glemu {

class TWorkFolderHandler;

using BeforeNavigateHandler = std::function<void(const QUrl& url, bool& cancel)>;

class TBrowserPage : public QWebEnginePage {
  Q_OBJECT

 public:
  TBrowserPage(QWebEngineProfile* profile, QObject* parent);
  void SetBeforeNavigate(BeforeNavigateHandler handler) { before_navigate_ = std::move(handler); }
  void SetWorkFolder(const TWorkFolderHandler* handler) { work_folder_ = handler; }

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) override;
  // Windows opened by script or by a link's target never open.
  QWebEnginePage* createWindow(WebWindowType type) override;

 private:
  BeforeNavigateHandler before_navigate_;
  const TWorkFolderHandler* work_folder_ = nullptr;
};

// The browser's view: navigation, the stamp that tells its documents apart, and what it knows
// of the load under way; the page patches go through its patcher.
class TWebBrowser : public QWebEngineView {
  Q_OBJECT

 public:
  TWebBrowser(QWidget* parent, const QString& name, QWebEngineProfile* profile);
  ~TWebBrowser() override;
  TWebBrowser(const TWebBrowser&) = delete;
  TWebBrowser& operator=(const TWebBrowser&) = delete;

  TBrowserPage* BrowserPage() const { return page_; }
  // Applies the pages of steps that extract nothing to the document shown.
  TPagePatcher* Patcher() const { return patcher_; }
  // Shows the page at path as it is on disk now: a page already shown is reloaded bypassing
  // every cache, since the page and its preview files keep their names from refresh to
  // refresh.
  void Navigate(const QString& path);
  // The page file at path now holds page, while PageFileGeneration() is generation: a load of
  // it gives the document of page while that holds.
  void PageFileWritten(const QString& path, std::shared_ptr<const PageModel> page,
                       std::uint64_t generation);
  // The page file as last written.
  const std::shared_ptr<const PageModel>& WrittenPage() const { return written_page_; }
  // Runs script in the application's world of the document shown, when that document has the
  // last navigation's stamp; otherwise it answers false. The script itself minds a document
  // still parsed.
  void Send(const QString& script, const std::function<void(const QVariant&)>& answer = {});
  // Whether a step's scripts can be sent to the document shown, the page at path: loaded, or
  // loading for a navigation that overlapped no other.
  bool Patchable(const QString& path) const;
  // Between a load's start and its end, as the view reports them.
  bool Loading() const { return load_ == Load::kLoading; }
  // The last load ended with its document shown, and none is under way.
  bool Loaded() const { return load_ == Load::kShown; }
  // Scrolls the link of script (RevealLink, page_patch.h) into view once the document shown
  // holds it: tried while the page comes, until it answers that it has, for a while at most.
  // An empty script stops trying.
  void RevealLinkWhenShown(const QString& script);

 private:
  // The view's load, as its signals tell it.
  enum class Load : std::uint8_t { kNone, kLoading, kShown, kFailed };

  // Whether the URL shown is the work URL of path.
  bool Shows(const QString& path) const;
  // Stamps the documents made from now on with navigation_.
  void Stamp();

  TBrowserPage* page_;
  TWorkFolderHandler* work_folder_;  // serves the page and its pictures
  TPagePatcher* patcher_;
  Load load_ = Load::kNone;
  // False once this is being destroyed: the scripts' answers then do nothing.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  QTimer reveal_timer_;  // the next try of reveal_script_
  QString reveal_script_;
  int reveal_tries_ = 0;
  // Navigations asked for; every document made is stamped with the number of the last, and
  // the scripts sent run only in a document with the stamp of the last navigation.
  std::uint64_t navigation_ = 0;
  // Of the last navigation: a load was seen to start since it was asked for (Chromium reports
  // one load for navigations that overlap); it was asked for while no load was under way or
  // due; and every navigation asked for has had its load end.
  bool load_started_ = false;
  bool quiet_ = false;
  bool settled_ = true;
  // The page file as last written, and as it was when the last navigation was asked for.
  QString written_path_;
  std::shared_ptr<const PageModel> written_page_;
  std::uint64_t written_generation_ = 0;
  std::shared_ptr<const PageModel> loading_page_;
  std::uint64_t loading_generation_ = 0;
  QString loading_path_;
};

}  // namespace glemu
