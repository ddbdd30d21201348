#pragma once
// Shows the pages of steps that extract nothing by applying them to the document shown (see
// page_patch.h), rather than loading them: first the rows in view, then the whole page in
// parts, one part in the renderer at a time, so that a step coming meanwhile waits for one
// part at most. It loads the page through the browser whenever a script declines.
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QTimer>
#include <QVariant>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "app/page_patch.h"
#include "page/page_model.h"

namespace glemu {

class TWebBrowser;

class TPagePatcher : public QObject {
  Q_OBJECT

 public:
  // Where the whole page's chain stands.
  enum class WholePhase : std::uint8_t {
    kIdle,      // no whole page to come
    kWaiting,   // a page to put in place once the steps pause
    kQuoting,   // its scripts are being made away from the GUI thread
    kSent,      // a part is in the renderer; its answer decides what follows
    kHeld,      // the next part waits for the rows of a refresh asked for, or its end
    kRetrying,  // the document's text was still being parsed: the part goes again soon
  };

  explicit TPagePatcher(TWebBrowser* browser);
  ~TPagePatcher() override;
  TPagePatcher(const TPagePatcher&) = delete;
  TPagePatcher& operator=(const TPagePatcher&) = delete;

  // The rows in view of the page at path, while request id's refresh goes on writing the
  // rest: applied when the document shown is that page, from the last navigation and parsed
  // whole (its pictures may still be loading); otherwise dropped, and the request's ShowPage
  // does what it would have done.
  void ShowFirstRows(std::uint64_t id, const QString& path, const QString& script);
  // Shows the page at path, written by request id, by applying patch_first to the document
  // shown, when that is the page at path, as for ShowFirstRows; otherwise, or when a script
  // declines, the browser loads it. patch_first already went to ShowFirstRows when
  // first_rows_sent. The whole page's scripts are made from page, away from this thread, and
  // run one part at a time once the steps have paused (page null: the first part was the
  // whole page).
  void ShowPage(std::uint64_t id, const QString& path, const QString& patch_first,
                std::shared_ptr<const PageModel> page, bool first_rows_sent);
  // Request id ended without a page to show: rows it put in place are taken back by loading
  // the page file as it is.
  void PageNotShown(std::uint64_t id);
  // A refresh was asked for: no further part of a whole page is sent until the request's
  // rows or page come (ShowFirstRows, ShowPage) or it ends without one (PageNotShown), so that
  // its rows do not wait behind a part sent while the page is being written.
  void HoldWholePage() { whole_held_ = true; }
  // While steps are held (a spin button or key held down, repeating), the whole page waits:
  // applying it keeps the renderer busy long enough at 10,000 entries to delay the next step.
  void SetStepsHeld(bool held);
  // The browser began loading a document: nothing patched carries over into it.
  void LoadStarted();
  // A load ended; shown is the page its document was made from, when that is known.
  void LoadFinished(bool ok, std::shared_ptr<const PageModel> shown);
  // The whole page's chain is of no use any more (a load is asked for).
  void CancelWholePage();

  WholePhase Phase() const { return phase_; }
  // Page patches applied since the view was made.
  int PatchesApplied() const { return patches_applied_; }
  // Parts of whole pages run since the view was made.
  int WholePartsRun() const { return whole_parts_run_; }
  // The whole page's slices of text and images placed a part (tests make them small).
  void SetWholePartSizes(qsizetype slice_chars, int cells);

 private:
  // First rows shown ahead of their request's end, and what that end asked for.
  struct FirstRows {
    enum class State : std::uint8_t { kNone, kPending, kApplied, kDeclined };
    std::uint64_t id = 0;
    State state = State::kNone;
    bool ended = false;   // the request's ShowPage or PageNotShown came
    bool failed = false;  // PageNotShown
    QString path;
    std::shared_ptr<const PageModel> page;
  };

  // Sends script to the document shown; answer gets what it answered, unless this is gone.
  void Send(const QString& script, std::function<void(PatchAnswer)> answer);
  void FirstRowsAnswered(std::uint64_t id, bool applied);
  void Conclude();
  // Waits for the steps to pause, then puts page in place as the page at path.
  void StartWholePage(const QString& path, std::shared_ptr<const PageModel> page);
  void MakeWholePage();
  void WholePageMade(std::uint64_t generation, std::vector<QString> text,
                     std::vector<QString> cells, std::shared_ptr<const PageModel> page, int mark);
  // The next part of the whole page under way.
  void RunWholePart();
  void WholePartAnswered(std::uint64_t generation, const std::shared_ptr<const PageModel>& page,
                         int mark, PatchAnswer answer);
  void ReleaseWholePage();

  TWebBrowser* browser_;
  // False once this is being destroyed: the scripts' answers then do nothing.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  FirstRows first_;
  WholePhase phase_ = WholePhase::kIdle;
  bool steps_held_ = false;  // kWaiting waits for their release
  bool whole_held_ = false;  // a refresh asked for: a part to send goes to kHeld
  QTimer finish_timer_;      // kWaiting: the whole page once the steps have paused
  QTimer warm_timer_;        // the first step's work done ahead, after a load
  QString whole_path_;       // the page of the whole page pending or under way
  std::shared_ptr<const PageModel> whole_page_;  // kWaiting's
  std::uint64_t generation_ = 0;      // drops the answers and scripts of an earlier whole page
  std::vector<QString> whole_parts_;  // the whole page's scripts, in order
  std::vector<QString> text_parts_;   // the whole text, when whole_parts_ move cells instead
  std::size_t next_part_ = 0;
  std::shared_ptr<const PageModel> chain_page_;  // the page of the parts under way, marked
  int chain_mark_ = 0;                           // so once in place
  // The page the browser's body last marked was made from: its cells can be moved.
  std::shared_ptr<const PageModel> basis_page_;
  int basis_mark_ = 0;
  int whole_marks_ = 0;
  QString continue_script_;
  qsizetype whole_slice_chars_;
  int whole_part_cells_;
  int patches_applied_ = 0;
  int whole_parts_run_ = 0;
  QThreadPool quoting_;  // makes the whole page's scripts; last, so it is waited for first
};

}  // namespace glemu
