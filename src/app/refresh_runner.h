#pragma once
// Runs the refresh cycle's handlers on one worker thread, one at a time in the order asked. A
// new request cancels the one running (between two drawings) and every one not yet started;
// each cancelled handler still runs up to its first drawing, so what it does before (clearing
// the extraction flags) is never skipped. The process-wide state of the refresh cycle (the
// work folder, flags, preview records, the page file, the TIFF component) is touched by the
// worker alone while any request is outstanding; the GUI thread touches it only after Stop().
#include <QObject>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "page/page_model.h"
#include "page/refresh.h"

namespace glemu {

class PageWindow;

// The window's values a refresh reads, taken on the GUI thread when it is asked for.
struct RefreshSnapshot {
  std::string folder;
  bool xar = false;
  bool cmx = false;
  bool ai = false;
  bool cdr = false;
  int columns = 4;
  int scale = 100;
  int view_height = 0;  // the browser's, for the rows a page patch applies first
};

// What became of one request, delivered on the GUI thread.
struct RefreshOutcome {
  std::uint64_t id = 0;
  bool cancelled = false;
  std::string navigation;                // the page the handler sent the browser to, if any
  std::exception_ptr error;              // what the handler threw, cancellation aside
  DrawingErrors errors;                  // the errors of single drawings it returned
  std::vector<std::string> late_errors;  // a cancelled refresh's errors of finished sections
  // For a refresh that found every shown type's flag set: the scripts that apply its page to
  // the document showing the previous one (see page_patch.h): the first part's script, and
  // the page whose whole script follows it (null when the first part is the whole page).
  // Empty otherwise.
  QString patch_first;
  std::shared_ptr<const PageModel> patch_page;
  // patch_first went to the first-rows sink while the page was being written.
  bool first_rows_sent = false;
  // The page file as the handler wrote it, while PageFileGeneration() is page_generation.
  std::shared_ptr<const PageModel> written_page;
  std::uint64_t page_generation = 0;
};

class RefreshRunner : public QObject {
  Q_OBJECT

 public:
  using Handler = std::function<DrawingErrors(PageWindow&)>;
  using OutcomeSink = std::function<void(RefreshOutcome)>;
  using StatusSink = std::function<void(const std::string&)>;
  // A refresh that extracts nothing, on a page of more cells than the rows in view take: the
  // script for those rows of the page at path, as soon as they are written (see
  // page_patch.h), for request id.
  using FirstRowsSink =
      std::function<void(std::uint64_t id, const std::string& path, const QString& script)>;

  RefreshRunner(QObject* parent, OutcomeSink done, StatusSink status, FirstRowsSink first_rows);
  ~RefreshRunner() override;
  RefreshRunner(const RefreshRunner&) = delete;
  RefreshRunner& operator=(const RefreshRunner&) = delete;

  // Queues handler to run with snapshot and returns the request's id (1, 2, ...).
  std::uint64_t Start(Handler handler, RefreshSnapshot snapshot);
  // Cancels everything asked so far and waits until the worker has nothing left to do.
  void Stop();

  // The running request's progress: drawings done of drawings listed so far.
  std::uint64_t Done() const { return done_.load(std::memory_order_relaxed); }
  std::uint64_t Listed() const { return listed_.load(std::memory_order_relaxed); }

 private:
  struct Job;
  void Work();
  void Run(Job& job);

  OutcomeSink done_sink_;
  StatusSink status_sink_;
  FirstRowsSink first_rows_sink_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<std::shared_ptr<Job>> queue_;
  std::shared_ptr<Job> running_;
  bool quit_ = false;
  std::uint64_t next_id_ = 0;
  std::atomic<std::uint64_t> done_{0};
  std::atomic<std::uint64_t> listed_{0};
  std::thread worker_;
};

}  // namespace glemu
