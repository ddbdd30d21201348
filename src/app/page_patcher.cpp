#include "app/page_patcher.h"

#include <QMetaObject>

#include "app/web_browser.h"
#include "app/work_scheme.h"

namespace glemu {
namespace {

// The whole page comes once the steps have paused this long after the last one, or after a
// held spin button or key is let go: clicks, key taps and wheel turns follow one another
// faster than that.
constexpr int kFinishDelayMs = 500;
// The whole page's parts: its text in slices of this many characters (writing one into the
// parser takes about 10 ms, now and then several times that), then parts placing this many
// images each. A part also lays out the grid placed so far again, which at 10,000 cells costs
// more than its own cells.
constexpr qsizetype kWholeSliceChars = 100'000;
constexpr int kWholePartCells = 80;
// After a load, the browser is left this long before the first step's work is done ahead.
constexpr int kWarmDelayMs = 200;
// How often a whole page asks again whether the page's text is parsed.
constexpr int kParsingRetryMs = 100;

// Whether a step's script applied the page (at least its rows in view).
bool Applied(PatchAnswer answer) {
  return answer != PatchAnswer::kDeclined && answer != PatchAnswer::kParsing;
}

}  // namespace

TPagePatcher::TPagePatcher(TWebBrowser* browser)
    : QObject(browser),
      browser_(browser),
      whole_slice_chars_(kWholeSliceChars),
      whole_part_cells_(kWholePartCells) {
  quoting_.setMaxThreadCount(1);
  finish_timer_.setSingleShot(true);
  finish_timer_.setInterval(kFinishDelayMs);
  connect(&finish_timer_, &QTimer::timeout, this, &TPagePatcher::MakeWholePage);
  warm_timer_.setSingleShot(true);
  warm_timer_.setInterval(kWarmDelayMs);
  connect(&warm_timer_, &QTimer::timeout, this, [this] {
    if (browser_->Loaded()) {
      browser_->Send(WarmUp());
    }
  });
}

TPagePatcher::~TPagePatcher() { *alive_ = false; }

void TPagePatcher::Send(const QString& script, std::function<void(PatchAnswer)> answer) {
  browser_->Send(script, [alive = alive_, answer = std::move(answer)](const QVariant& value) {
    if (*alive) {
      answer(AnswerOf(value));
    }
  });
}

void TPagePatcher::LoadStarted() {
  CancelWholePage();
  basis_page_.reset();
  warm_timer_.stop();
}

void TPagePatcher::LoadFinished(bool ok, std::shared_ptr<const PageModel> shown) {
  if (ok && shown != nullptr) {
    basis_page_ = std::move(shown);
    basis_mark_ = ++whole_marks_;
    browser_->Send(MarkLoaded(basis_mark_));
  }
  if (ok) {
    warm_timer_.start();
  }
}

void TPagePatcher::ShowFirstRows(std::uint64_t id, const QString& path, const QString& script) {
  if (script.isEmpty() || !browser_->Patchable(path)) {
    return;
  }
  CancelWholePage();
  first_ = FirstRows{};
  first_.id = id;
  first_.state = FirstRows::State::kPending;
  Send(script, [this, id](PatchAnswer answer) { FirstRowsAnswered(id, Applied(answer)); });
}

void TPagePatcher::FirstRowsAnswered(std::uint64_t id, bool applied) {
  if (first_.id != id || first_.state != FirstRows::State::kPending) {
    return;  // a later request's rows followed
  }
  if (applied) {
    ++patches_applied_;
  }
  first_.state = applied ? FirstRows::State::kApplied : FirstRows::State::kDeclined;
  if (first_.ended) {
    Conclude();
  }
}

void TPagePatcher::Conclude() {
  FirstRows rows = std::move(first_);
  first_ = FirstRows{};
  if (rows.failed || rows.state == FirstRows::State::kDeclined) {
    browser_->Navigate(rows.path);
  } else if (rows.page != nullptr) {
    StartWholePage(rows.path, std::move(rows.page));
  }
}

void TPagePatcher::ShowPage(std::uint64_t id, const QString& path, const QString& patch_first,
                            std::shared_ptr<const PageModel> page, bool first_rows_sent) {
  if (first_rows_sent && first_.id == id && first_.state != FirstRows::State::kNone) {
    first_.ended = true;
    first_.path = path;
    first_.page = std::move(page);
    if (first_.state != FirstRows::State::kPending) {
      Conclude();
    }
    return;
  }
  first_ = FirstRows{};
  CancelWholePage();
  if (patch_first.isEmpty() || !browser_->Patchable(path)) {
    browser_->Navigate(path);
    return;
  }
  Send(patch_first, [this, path, page = std::move(page)](PatchAnswer answer) {
    if (!Applied(answer)) {
      browser_->Navigate(path);
      return;
    }
    ++patches_applied_;
    if (answer == PatchAnswer::kFirstRows && page != nullptr) {
      StartWholePage(path, page);
    }
  });
}

void TPagePatcher::PageNotShown(std::uint64_t id) {
  if (first_.id != id || first_.state == FirstRows::State::kNone) {
    // The page file is as it was: a whole page coming goes on.
    ReleaseWholePage();
    return;
  }
  first_.ended = true;
  first_.failed = true;
  first_.path = LocalPathOf(browser_->page()->url());
  first_.page.reset();
  if (first_.state != FirstRows::State::kPending) {
    Conclude();
  }
}

void TPagePatcher::StartWholePage(const QString& path, std::shared_ptr<const PageModel> page) {
  whole_path_ = path;
  whole_page_ = std::move(page);
  phase_ = WholePhase::kWaiting;
  if (!steps_held_) {
    finish_timer_.start();
  }
}

void TPagePatcher::SetStepsHeld(bool held) {
  steps_held_ = held;
  if (held) {
    finish_timer_.stop();
  } else if (phase_ == WholePhase::kWaiting) {
    finish_timer_.start();
  }
}

void TPagePatcher::CancelWholePage() {
  finish_timer_.stop();
  whole_page_.reset();
  whole_parts_.clear();
  text_parts_.clear();
  whole_held_ = false;
  phase_ = WholePhase::kIdle;
  ++generation_;
}

void TPagePatcher::ReleaseWholePage() {
  whole_held_ = false;
  if (phase_ == WholePhase::kHeld) {
    RunWholePart();
  }
}

void TPagePatcher::MakeWholePage() {
  if (phase_ != WholePhase::kWaiting) {
    return;
  }
  phase_ = WholePhase::kQuoting;
  const int mark = ++whole_marks_;
  // Quoting the whole page takes tens of milliseconds at 10,000 entries: not on this thread.
  quoting_.start([this, page = std::move(whole_page_), basis = basis_page_,
                  basis_mark = basis_mark_, mark, generation = generation_,
                  slice = whole_slice_chars_]() mutable {
    std::vector<QString> text = MakeWholeParts(*page, slice, mark);
    std::vector<QString> cells;
    if (basis != nullptr && !text.empty()) {
      cells = MakeCellParts(*basis, *page, slice, mark, basis_mark);
    }
    QMetaObject::invokeMethod(
        this,
        [this, generation, text = std::move(text), cells = std::move(cells), page = std::move(page),
         mark]() mutable {
          WholePageMade(generation, std::move(text), std::move(cells), std::move(page), mark);
        },
        Qt::QueuedConnection);
  });
}

void TPagePatcher::WholePageMade(std::uint64_t generation, std::vector<QString> text,
                                 std::vector<QString> cells, std::shared_ptr<const PageModel> page,
                                 int mark) {
  if (generation != generation_) {
    return;
  }
  if (text.empty()) {
    browser_->Navigate(whole_path_);
    return;
  }
  if (cells.empty()) {
    whole_parts_ = std::move(text);
  } else {
    whole_parts_ = std::move(cells);
    text_parts_ = std::move(text);
  }
  chain_page_ = std::move(page);
  chain_mark_ = mark;
  next_part_ = 0;
  RunWholePart();
}

void TPagePatcher::RunWholePart() {
  if (whole_held_) {
    phase_ = WholePhase::kHeld;
    return;
  }
  // One part at a time: a step's script sent meanwhile runs before the next part.
  QString script;
  if (next_part_ < whole_parts_.size()) {
    // Shared, not copied: a part is sent again while the page's text is being parsed.
    script = whole_parts_[next_part_++];
  } else {
    if (continue_script_.isEmpty()) {
      continue_script_ = ContinueWholePage(whole_part_cells_);
    }
    script = continue_script_;
  }
  phase_ = WholePhase::kSent;
  ++whole_parts_run_;
  Send(script, [this, generation = generation_, page = chain_page_, mark = chain_mark_](
                   PatchAnswer answer) { WholePartAnswered(generation, page, mark, answer); });
}

void TPagePatcher::WholePartAnswered(std::uint64_t generation,
                                     const std::shared_ptr<const PageModel>& page, int mark,
                                     PatchAnswer answer) {
  if (answer == PatchAnswer::kInPlace) {
    // Whatever came since: the body is this page's, marked so.
    basis_page_ = page;
    basis_mark_ = mark;
  }
  if (generation != generation_) {
    return;
  }
  switch (answer) {
    case PatchAnswer::kParsing:
      // A step came while the page loaded: the whole page follows once the text is parsed.
      // Only the first part, from whole_parts_, can meet a document still parsed.
      --next_part_;
      phase_ = WholePhase::kRetrying;
      QTimer::singleShot(kParsingRetryMs, this, [this, generation] {
        if (generation == generation_) {
          RunWholePart();
        }
      });
      return;
    case PatchAnswer::kTextWanted:
      if (!text_parts_.empty()) {
        whole_parts_ = std::move(text_parts_);
        text_parts_.clear();
        next_part_ = 0;
        RunWholePart();
        return;
      }
      break;
    case PatchAnswer::kMorePart:
    case PatchAnswer::kInPlace:
      RunWholePart();
      return;
    case PatchAnswer::kDeclined:
    case PatchAnswer::kDone:
    case PatchAnswer::kFirstRows:
      break;
  }
  whole_parts_.clear();
  text_parts_.clear();
  phase_ = WholePhase::kIdle;
  if (answer == PatchAnswer::kTextWanted || answer == PatchAnswer::kDeclined) {
    browser_->Navigate(whole_path_);
  }
}

void TPagePatcher::SetWholePartSizes(qsizetype slice_chars, int cells) {
  whole_slice_chars_ = slice_chars;
  whole_part_cells_ = cells;
  continue_script_.clear();
}

}  // namespace glemu
