#pragma once
// The embedded browser: one view and one profile for the program's life; every navigation
// request passes the before-navigate handler, which may cancel it.
#include <QThreadPool>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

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

class TWebBrowser : public QWebEngineView {
  Q_OBJECT

 public:
  TWebBrowser(QWidget* parent, const QString& name, QWebEngineProfile* profile);
  ~TWebBrowser() override;
  TWebBrowser(const TWebBrowser&) = delete;
  TWebBrowser& operator=(const TWebBrowser&) = delete;

  TBrowserPage* BrowserPage() const { return page_; }
  // Shows the page at path as it is on disk now: a page already shown is reloaded bypassing
  // every cache, since the page and its preview files keep their names from refresh to
  // refresh.
  void Navigate(const QString& path);
  // The rows in view of the page at path, while request id's refresh goes on writing the
  // rest: applied when the document shown is that page, from the last navigation and parsed
  // whole (its pictures may still be loading); otherwise dropped, and the request's ShowPage
  // does what it would have done.
  void ShowFirstRows(std::uint64_t id, const QString& path, const QString& script);
  // Shows the page at path, written by request id, by applying the patch scripts (see
  // page_patch.h) to the document shown, when that is the page at path, as for ShowFirstRows;
  // otherwise, or when a script declines, as Navigate does. patch_first already went to
  // ShowFirstRows when first_rows_sent. The whole page's scripts are made from page, away from
  // this thread, and run one part at a time once the steps have paused (page null: the first
  // part was the whole page).
  void ShowPage(std::uint64_t id, const QString& path, const QString& patch_first,
                std::shared_ptr<const std::string> page, bool first_rows_sent);
  // Request id ended without a page to show: rows it put in place are taken back by loading
  // the page file as it is.
  void PageNotShown(std::uint64_t id);
  // The page file at path now holds page, while PageFileGeneration() is generation: a load of
  // it gives the document of page while that holds.
  void PageFileWritten(const QString& path, std::shared_ptr<const std::string> page,
                       std::uint64_t generation);
  // A refresh was asked for: no further part of a whole page is sent until the request's
  // rows or page come (ShowFirstRows, ShowPage) or it ends without one (PageNotShown), so that
  // its rows do not wait behind a part sent while the page is being written.
  void HoldWholePage() { whole_held_ = true; }
  // While steps are held (a spin button or key held down, repeating), the whole page waits:
  // applying it keeps the renderer busy long enough at 10,000 entries to delay the next step.
  void SetStepsHeld(bool held);
  // Scrolls the link of script (RevealLink, page_patch.h) into view once the document shown
  // holds it: tried while the page comes, until it answers that it has, for a while at most.
  // An empty script stops trying.
  void RevealLinkWhenShown(const QString& script);
  // Between a load's start and its end, as the view reports them.
  bool Loading() const { return loading_; }
  // Page patches applied since the view was made.
  int PatchesApplied() const { return patches_applied_; }
  // Parts of whole pages run since the view was made.
  int WholePartsRun() const { return whole_parts_run_; }
  // The whole page's slices of text and images placed a part (tests make them small).
  void SetWholePartSizes(qsizetype slice_chars, int cells);

 private:
  // First rows shown ahead of their request's end, and what that end asked for.
  struct FirstRows {
    enum class State { kNone, kPending, kApplied, kDeclined };
    std::uint64_t id = 0;
    State state = State::kNone;
    bool ended = false;   // the request's ShowPage or PageNotShown came
    bool failed = false;  // PageNotShown
    QString path;
    std::shared_ptr<const std::string> page;
  };

  // Whether a step's scripts can be sent to the document shown, the page at path: loaded, or
  // loading for a navigation that overlapped no other.
  bool Patchable(const QString& path) const;
  // Runs script in the application's world of the document shown, when that document has the
  // last navigation's stamp and its text is all parsed; otherwise it answers false.
  void Send(const QString& script, const std::function<void(const QVariant&)>& answer = {});
  // Whether the URL shown is the work URL of path.
  bool Shows(const QString& path) const;
  // Stamps the documents made from now on with navigation_.
  void Stamp();
  void FirstRowsAnswered(std::uint64_t id, bool applied);
  void Conclude();
  void StartFinish(const QString& path, std::shared_ptr<const std::string> page);
  void CancelFinish();
  void FinishPatch();
  // The next part of the whole page under way (of finish_path_, in finish_generation_).
  void RunWholePart();
  void WholePartAnswered(std::uint64_t generation, const std::shared_ptr<const std::string>& page,
                         int mark, const QVariant& answer);
  void ReleaseWholePage();

  TBrowserPage* page_;
  TWorkFolderHandler* work_folder_;  // serves the page and its pictures
  // False once this is being destroyed: the scripts' answers then do nothing.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  FirstRows first_;
  QTimer finish_timer_;  // the whole page once the steps have paused
  QTimer warm_timer_;    // the first step's work done ahead, after a load
  QTimer reveal_timer_;  // the next try of reveal_script_
  QString reveal_script_;
  int reveal_tries_ = 0;
  QString finish_path_;  // the page of the whole page pending or under way
  std::shared_ptr<const std::string> finish_page_;
  std::uint64_t finish_generation_ = 0;  // drops whole-page scripts made for an earlier step
  bool loading_ = false;
  bool loaded_ = false;
  // Navigations asked for; every document made is stamped with the number of the last, and
  // the scripts sent run only in a document with the stamp of the last navigation.
  std::uint64_t navigation_ = 0;
  bool settled_ = true;  // no navigation asked for has its load still to end
  bool quiet_ = false;   // the last navigation was asked for while no load was under way
  bool steps_held_ = false;
  bool whole_held_ = false;
  bool part_held_ = false;  // the next part, of the whole page under way, waits for release
  int patches_applied_ = 0;
  std::vector<QString> whole_parts_;  // the whole page's text, in slices still to run
  std::vector<QString> text_parts_;   // the whole text, when whole_parts_ move cells instead
  std::shared_ptr<const std::string> chain_page_;  // the page of the parts under way, marked
  int chain_mark_ = 0;                             // so once in place
  // The page the browser's body last marked was made from: its cells can be moved.
  std::shared_ptr<const std::string> basis_page_;
  int basis_mark_ = 0;
  int whole_marks_ = 0;
  // The page file as last written, and as it was when the last navigation was asked for.
  QString written_path_;
  std::shared_ptr<const std::string> written_page_;
  std::uint64_t written_generation_ = 0;
  std::shared_ptr<const std::string> loading_page_;
  std::uint64_t loading_generation_ = 0;
  QString loading_path_;
  bool load_started_ = false;  // since the last navigation was asked for
  std::size_t next_part_ = 0;
  QString continue_script_;
  qsizetype whole_slice_chars_;
  int whole_part_cells_;
  int whole_parts_run_ = 0;
  QThreadPool quoting_;  // makes the whole page's script; last, so it is waited for first
};

}  // namespace glemu
