#include "app/refresh_runner.h"

#include <QMetaObject>
#include <algorithm>
#include <string_view>
#include <utility>

#include "app/page_patch.h"
#include "page/page_window.h"
#include "page/page_writer.h"
#include "page/refresh.h"
#include "platform/work_folder.h"
#include "preview/preview_state.h"

namespace glemu {

struct RefreshRunner::Job {
  std::uint64_t id = 0;
  Handler handler;
  RefreshSnapshot snapshot;
  std::atomic<bool> cancel{false};
};

namespace {

// The window as the worker sees it: the snapshot's values; the status text goes to the GUI
// thread and the navigation is kept for it.
class SnapshotWindow final : public PageWindow {
 public:
  SnapshotWindow(const RefreshSnapshot& values, std::function<void(const std::string&)> status)
      : values_(values), status_(std::move(status)) {}

  std::string SelectedFolderPath() const override { return values_.folder; }
  bool XarSwitch() const override { return values_.xar; }
  bool CmxSwitch() const override { return values_.cmx; }
  bool AiSwitch() const override { return values_.ai; }
  bool CdrSwitch() const override { return values_.cdr; }
  int ColumnCount() const override { return values_.columns; }
  int Scale() const override { return values_.scale; }
  void ShowStatusText(const std::string& text) override { status_(text); }
  void NavigateBrowser(const std::string& path) override { navigation = path; }

  std::string navigation;

 private:
  const RefreshSnapshot& values_;
  std::function<void(const std::string&)> status_;
};

// Counts the drawings and ends a cancelled refresh between two of them, and keeps the page as
// it is written. For a refresh that extracts nothing, as soon as the page holds more cells than
// the rows in view take, it also hands on the script for those rows, so that they are shown
// while the rest of the page is written.
class ProgressObserver final : public RefreshObserver {
 public:
  ProgressObserver(const std::atomic<bool>& cancel, std::atomic<std::uint64_t>& done,
                   std::atomic<std::uint64_t>& listed)
      : cancel_(cancel), done_(done), listed_(listed) {}

  // Keeps the page; first_rows, unless null, is given the script for the rows in a view of the
  // snapshot's height as soon as the page holds a cell more. A row of the page is at least as high
  // as its tallest image and kRowExtra pixels more: the rows are counted so, plus one, up to
  // max_cells cells.
  void KeepPage(const RefreshSnapshot& values, int max_cells, std::size_t expected_bytes,
                std::function<void(const QString&)> first_rows) {
    page_ = std::make_unique<std::string>();
    page_->reserve(expected_bytes);
    columns_ = std::max(1, values.columns);
    scale_ = values.scale;
    view_height_ = values.view_height;
    max_cells_ = max_cells;
    first_rows_ = std::move(first_rows);
  }

  void Listed(std::size_t drawings) override {
    listed_.fetch_add(drawings, std::memory_order_relaxed);
    GoOn();
    if (in_row_ > 0) {
      EndRow();  // a section's table ends its last row
    }
  }
  void DrawingDone() override {
    done_.fetch_add(1, std::memory_order_relaxed);
    GoOn();
    if (page_ == nullptr || !first_rows_ || !first_script_.isNull()) {
      return;
    }
    ++cells_;
    if (first_cells_ > 0) {
      if (cells_ > first_cells_) {
        FirstPatch first = MakeFirstPatch(*page_, first_cells_);
        first_script_ = first.partial ? std::move(first.script) : QStringLiteral("");
        if (!first_script_.isEmpty()) {
          first_rows_(first_script_);
        }
      }
      return;
    }
    row_height_ = std::max(row_height_, ShownHeight());
    if (++in_row_ == columns_) {
      EndRow();
    }
    if (cells_ >= max_cells_) {
      first_cells_ = cells_;
    }
  }
  void PageWritten(std::string_view text) override {
    if (page_ == nullptr) {
      return;
    }
    if (page_->size() + text.size() > kMaxKeptPageBytes) {
      page_.reset();  // a larger page is loaded as usual
      return;
    }
    page_->append(text);
  }

  std::unique_ptr<std::string> TakePage() { return std::move(page_); }
  // The cells the rows in view take, once the page held them; until then the most there may be.
  int FirstCells() const { return first_cells_ > 0 ? first_cells_ : max_cells_; }
  // The first rows' script handed on; empty when none was.
  const QString& FirstRowsSent() const { return first_script_; }

 private:
  void GoOn() const {
    if (cancel_.load(std::memory_order_relaxed)) {
      throw RefreshCancelled();
    }
  }
  // The height of the image just written, as the page gives it: its size attribute, or at
  // scale 100 the picture's own height. One above 2048 (what a negative header height leaves)
  // counts as none: too many rows are sent rather than too few.
  int ShownHeight() const {
    const int height = PreviewHeight <= kMaxPreviewSide ? PreviewHeight : 0;
    return scale_ == 100 ? height : scale_ * height / 100;
  }
  void EndRow() {
    covered_ += row_height_ + kRowExtra;
    row_height_ = 0;
    in_row_ = 0;
    if (covered_ >= view_height_) {
      if (view_covered_) {
        first_cells_ = cells_;
      }
      view_covered_ = true;
    }
  }

  // Below its image a row has at least a caption line, the cell's padding and its spacing.
  static constexpr int kRowExtra = 20;
  static constexpr int kMaxPreviewSide = 2048;
  static constexpr std::size_t kMaxKeptPageBytes = std::size_t{64} << 20;
  const std::atomic<bool>& cancel_;
  std::atomic<std::uint64_t>& done_;
  std::atomic<std::uint64_t>& listed_;
  std::unique_ptr<std::string> page_;
  int columns_ = 1;
  int scale_ = 100;
  int view_height_ = 0;
  int max_cells_ = 1;
  int first_cells_ = 0;  // set once the rows in view and one more are written
  int cells_ = 0;
  int in_row_ = 0;
  int row_height_ = 0;
  int covered_ = 0;
  bool view_covered_ = false;
  QString first_script_;  // null until the first rows were looked at
  std::function<void(const QString&)> first_rows_;
};

}  // namespace

RefreshRunner::RefreshRunner(QObject* parent, OutcomeSink done, StatusSink status,
                             FirstRowsSink first_rows)
    : QObject(parent),
      done_sink_(std::move(done)),
      status_sink_(std::move(status)),
      first_rows_sink_(std::move(first_rows)) {
  worker_ = std::thread([this] { Work(); });
}

RefreshRunner::~RefreshRunner() {
  {
    const std::lock_guard lock(mutex_);
    quit_ = true;
    for (const auto& job : queue_) {
      job->cancel = true;
    }
    if (running_) {
      running_->cancel = true;
    }
  }
  wake_.notify_all();
  worker_.join();
}

std::uint64_t RefreshRunner::Start(Handler handler, RefreshSnapshot snapshot) {
  auto job = std::make_shared<Job>();
  job->handler = std::move(handler);
  job->snapshot = std::move(snapshot);
  {
    const std::lock_guard lock(mutex_);
    for (const auto& earlier : queue_) {
      earlier->cancel = true;
    }
    if (running_) {
      running_->cancel = true;
    }
    job->id = ++next_id_;
    queue_.push_back(job);
  }
  wake_.notify_all();
  return job->id;
}

void RefreshRunner::Stop() {
  std::unique_lock lock(mutex_);
  for (const auto& job : queue_) {
    job->cancel = true;
  }
  if (running_) {
    running_->cancel = true;
  }
  idle_.wait(lock, [this] { return queue_.empty() && !running_; });
}

void RefreshRunner::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return quit_ || !queue_.empty(); });
    if (queue_.empty()) {
      return;  // quit with nothing left; a queued job still runs to its first drawing
    }
    running_ = queue_.front();
    queue_.pop_front();
    lock.unlock();
    Run(*running_);
    lock.lock();
    running_.reset();
    if (queue_.empty()) {
      idle_.notify_all();
    }
  }
}

void RefreshRunner::Run(Job& job) {
  done_ = 0;
  listed_ = 0;
  RefreshOutcome outcome;
  outcome.id = job.id;
  SnapshotWindow window(job.snapshot, [this](const std::string& text) {
    QMetaObject::invokeMethod(
        this, [this, text] { status_sink_(text); }, Qt::QueuedConnection);
  });
  ProgressObserver observer(job.cancel, done_, listed_);
  const RefreshSnapshot& values = job.snapshot;
  const bool extracts_nothing =
      (!values.xar || ExtractionDone.xar) && (!values.cmx || ExtractionDone.cmx) &&
      (!values.ai || ExtractionDone.ai) && (!values.cdr || ExtractionDone.cdr);
  // Every row is at least a line of text and the cell spacing high.
  const int rows = values.view_height / 20 + 2;
  const int max_cells = std::min(3000, std::max(1, values.columns) * rows);
  std::function<void(const QString&)> first_rows;
  if (extracts_nothing) {
    first_rows = [this, id = job.id](const QString& script) {
      QMetaObject::invokeMethod(
          this,
          [this, id, path = WorkFolderPath() + "/index.htm", script] {
            first_rows_sink_(id, path, script);
          },
          Qt::QueuedConnection);
    };
  }
  observer.KeepPage(values, max_cells, last_page_bytes_, std::move(first_rows));
  SetRefreshObserver(&observer);
  try {
    outcome.errors = job.handler(window);
    std::unique_ptr<std::string> page = observer.TakePage();
    // What was written is the page file, as the handler went on to show it.
    if (page != nullptr && !page->empty() && !window.navigation.empty()) {
      last_page_bytes_ = page->size();
      std::shared_ptr<const std::string> shared(std::move(page));
      // Only this thread renames the page file.
      outcome.written_page = shared;
      outcome.page_generation = PageFileGeneration();
      // A refresh that extracted has new previews under the old names: its page is loaded.
      if (extracts_nothing && !observer.FirstRowsSent().isEmpty()) {
        outcome.patch_first = observer.FirstRowsSent();
        outcome.first_rows_sent = true;
        outcome.patch_page = std::move(shared);
      } else if (extracts_nothing) {
        FirstPatch first = MakeFirstPatch(*shared, observer.FirstCells());
        outcome.patch_first = std::move(first.script);
        if (first.partial) {
          outcome.patch_page = std::move(shared);
        }
      }
    }
  } catch (RefreshCancelled& cancelled) {
    outcome.cancelled = true;
    outcome.late_errors = std::move(cancelled.errors);
  } catch (...) {
    outcome.error = std::current_exception();
  }
  SetRefreshObserver(nullptr);
  outcome.navigation = std::move(window.navigation);
  // Dropped with this object: a window being destroyed is sent nothing.
  QMetaObject::invokeMethod(
      this, [this, outcome = std::move(outcome)]() mutable { done_sink_(std::move(outcome)); },
      Qt::QueuedConnection);
}

}  // namespace glemu
