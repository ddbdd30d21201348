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

// Counts the drawings and ends a cancelled refresh between two of them, and keeps the page
// once it is written. For a refresh that extracts nothing, as soon as the page holds more cells
// than the rows in view take, it also hands on the script for those rows, so that they are
// shown while the rest of the page is written.
class ProgressObserver final : public RefreshObserver {
 public:
  ProgressObserver(const std::atomic<bool>& cancel, std::atomic<std::uint64_t>& done,
                   std::atomic<std::uint64_t>& listed, int view_height)
      : cancel_(cancel), done_(done), listed_(listed), rows_(view_height) {}

  // first_rows, unless null, is given the script for the rows in view as soon as the page
  // holds a cell more.
  void SendFirstRows(std::function<void(const QString&)> first_rows) {
    first_rows_ = std::move(first_rows);
  }

  void Listed(std::size_t drawings) override {
    listed_.fetch_add(drawings, std::memory_order_relaxed);
    GoOn();
  }
  void DrawingDone(const PageModel& page) override {
    done_.fetch_add(1, std::memory_order_relaxed);
    GoOn();
    if (!first_rows_ || !first_script_.isNull()) {
      return;
    }
    const std::optional<std::size_t> cells = rows_.FirstCells(page);
    if (cells && page.CellCount() > *cells) {
      FirstPatch first = MakeFirstPatch(page, *cells);
      first_script_ = first.partial ? std::move(first.script) : QStringLiteral("");
      if (!first_script_.isEmpty()) {
        first_rows_(first_script_);
      }
    }
  }
  void PageWritten(std::string_view text) override { page_bytes_ += text.size(); }
  void PageDone(PageModel&& page) override {
    // A larger page is loaded as usual.
    if (page_bytes_ <= kMaxKeptPageBytes) {
      page_ = std::make_shared<const PageModel>(std::move(page));
    }
  }

  std::shared_ptr<const PageModel> TakePage() { return std::move(page_); }
  // The cells the rows in view take in the page written.
  std::size_t FirstCells(const PageModel& page) {
    return rows_.FirstCells(page).value_or(page.CellCount());
  }
  // The first rows' script handed on; empty when none was.
  const QString& FirstRowsSent() const { return first_script_; }

 private:
  void GoOn() const {
    if (cancel_.load(std::memory_order_relaxed)) {
      throw RefreshCancelled();
    }
  }

  static constexpr std::size_t kMaxKeptPageBytes = std::size_t{64} << 20;
  const std::atomic<bool>& cancel_;
  std::atomic<std::uint64_t>& done_;
  std::atomic<std::uint64_t>& listed_;
  RowsInView rows_;
  std::size_t page_bytes_ = 0;
  std::shared_ptr<const PageModel> page_;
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
  const RefreshSnapshot& values = job.snapshot;
  ProgressObserver observer(job.cancel, done_, listed_, values.view_height);
  const bool extracts_nothing =
      (!values.xar || ExtractionDone.xar) && (!values.cmx || ExtractionDone.cmx) &&
      (!values.ai || ExtractionDone.ai) && (!values.cdr || ExtractionDone.cdr);
  if (extracts_nothing) {
    observer.SendFirstRows([this, id = job.id](const QString& script) {
      QMetaObject::invokeMethod(
          this,
          [this, id, path = WorkFolderPath() + "/index.htm", script] {
            first_rows_sink_(id, path, script);
          },
          Qt::QueuedConnection);
    });
  }
  SetRefreshObserver(&observer);
  try {
    outcome.errors = job.handler(window);
    std::shared_ptr<const PageModel> shared = observer.TakePage();
    // What was written is the page file, as the handler went on to show it.
    if (shared != nullptr && !window.navigation.empty()) {
      // Only this thread renames the page file.
      outcome.written_page = shared;
      outcome.page_generation = PageFileGeneration();
      // A refresh that extracted has new previews under the old names: its page is loaded.
      if (extracts_nothing && !observer.FirstRowsSent().isEmpty()) {
        outcome.patch_first = observer.FirstRowsSent();
        outcome.first_rows_sent = true;
        outcome.patch_page = std::move(shared);
      } else if (extracts_nothing) {
        FirstPatch first = MakeFirstPatch(*shared, observer.FirstCells(*shared));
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
