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
// A part's answers when there is more to come: as such, when the whole text is wanted instead
// of the cells moved, and once the page is in place whole.
constexpr int kMorePart = 3;
constexpr int kTextWanted = 4;
constexpr int kInPlace = 5;
constexpr int kParsing = 6;
// How often a whole page asks again whether the page's text is parsed.
constexpr int kParsingRetryMs = 100;

// A link to reveal is looked for this often, this many times at most (a page of 10,000
// drawings may take a while to come whole).
constexpr int kRevealTryMs = 200;
constexpr int kRevealTries = 300;

// Whether a step's script answered that it applied the page (at least its rows in view).
bool Applied(const QVariant& answer) { return answer.toBool() && answer.toInt() != kParsing; }

// The name of the script that stamps each document with the number of the navigation it came
// from.
constexpr char kStampName[] = "glemu-navigation";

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
      whole_slice_chars_(kWholeSliceChars),
      whole_part_cells_(kWholePartCells) {
  setObjectName(name);
  profile->installUrlSchemeHandler(kWorkScheme, work_folder_);
  page_->SetWorkFolder(work_folder_);
  setPage(page_);
  setFocusPolicy(Qt::ClickFocus);
  setContextMenuPolicy(Qt::NoContextMenu);
  quoting_.setMaxThreadCount(1);
  finish_timer_.setSingleShot(true);
  finish_timer_.setInterval(kFinishDelayMs);
  connect(&finish_timer_, &QTimer::timeout, this, &TWebBrowser::FinishPatch);
  connect(this, &QWebEngineView::loadStarted, this, [this] {
    CancelFinish();
    basis_page_.reset();
    load_started_ = true;
    warm_timer_.stop();
    loading_ = true;
    loaded_ = false;
  });
  connect(this, &QWebEngineView::loadFinished, this, [this](bool ok) {
    loading_ = false;
    loaded_ = ok;
    // Chromium reports one load for navigations that overlap: only a load seen to start since
    // the last navigation was asked for ends it.
    settled_ = load_started_;
    // The document is the last navigation's when its load started after that navigation was
    // asked for; the file was that page all through the load when no page was renamed over it
    // since.
    if (ok && loading_page_ != nullptr && load_started_ && Shows(loading_path_) &&
        PageFileGeneration() == loading_generation_) {
      basis_page_ = std::move(loading_page_);
      loading_page_.reset();
      basis_mark_ = ++whole_marks_;
      Send(MarkLoaded(basis_mark_));
    }
    if (ok) {
      warm_timer_.start();
    }
  });
  reveal_timer_.setInterval(kRevealTryMs);
  connect(&reveal_timer_, &QTimer::timeout, this, [this] {
    if (++reveal_tries_ > kRevealTries) {
      RevealLinkWhenShown(QString());
      return;
    }
    if (loading_ || !loaded_) {
      return;
    }
    Send(reveal_script_,
         [self = this, alive = alive_, script = reveal_script_](const QVariant& found) {
           if (*alive && found.toBool() && self->reveal_script_ == script) {
             self->RevealLinkWhenShown(QString());
           }
         });
  });
  warm_timer_.setSingleShot(true);
  warm_timer_.setInterval(kWarmDelayMs);
  connect(&warm_timer_, &QTimer::timeout, this, [this] {
    if (!loading_ && loaded_) {
      Send(WarmUp());
    }
  });
}

TWebBrowser::~TWebBrowser() {
  // The page, a child, answers the scripts still pending as it is destroyed, after the members.
  *alive_ = false;
  disconnect(this, nullptr, this, nullptr);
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

void TWebBrowser::ShowFirstRows(std::uint64_t id, const QString& path, const QString& script) {
  if (script.isEmpty() || !Patchable(path)) {
    return;
  }
  CancelFinish();
  first_ = FirstRows{};
  first_.id = id;
  first_.state = FirstRows::State::kPending;
  Send(script, [self = this, alive = alive_, id](const QVariant& applied) {
    if (*alive) {
      self->FirstRowsAnswered(id, Applied(applied));
    }
  });
}

void TWebBrowser::FirstRowsAnswered(std::uint64_t id, bool applied) {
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

void TWebBrowser::Conclude() {
  FirstRows rows = std::move(first_);
  first_ = FirstRows{};
  if (rows.failed || rows.state == FirstRows::State::kDeclined) {
    Navigate(rows.path);
  } else if (rows.page != nullptr) {
    StartFinish(rows.path, std::move(rows.page));
  }
}

void TWebBrowser::ShowPage(std::uint64_t id, const QString& path, const QString& patch_first,
                           std::shared_ptr<const std::string> page, bool first_rows_sent) {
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
  CancelFinish();
  if (patch_first.isEmpty() || !Patchable(path)) {
    Navigate(path);
    return;
  }
  Send(patch_first,
       [self = this, alive = alive_, path, page = std::move(page)](const QVariant& applied) {
         if (!*alive) {
           return;
         }
         if (!Applied(applied)) {
           self->Navigate(path);
           return;
         }
         ++self->patches_applied_;
         if (applied.toInt() == 2 && page != nullptr) {
           self->StartFinish(path, page);
         }
       });
}

void TWebBrowser::PageNotShown(std::uint64_t id) {
  if (first_.id != id || first_.state == FirstRows::State::kNone) {
    // The page file is as it was: a whole page coming goes on.
    ReleaseWholePage();
    return;
  }
  first_.ended = true;
  first_.failed = true;
  first_.path = LocalPathOf(page_->url());
  first_.page.reset();
  if (first_.state != FirstRows::State::kPending) {
    Conclude();
  }
}

void TWebBrowser::StartFinish(const QString& path, std::shared_ptr<const std::string> page) {
  finish_path_ = path;
  finish_page_ = std::move(page);
  if (!steps_held_) {
    finish_timer_.start();
  }
}

void TWebBrowser::SetStepsHeld(bool held) {
  steps_held_ = held;
  if (held) {
    finish_timer_.stop();
  } else if (finish_page_ != nullptr) {
    finish_timer_.start();
  }
}

void TWebBrowser::CancelFinish() {
  finish_timer_.stop();
  finish_page_.reset();
  whole_parts_.clear();
  text_parts_.clear();
  whole_held_ = false;
  part_held_ = false;
  ++finish_generation_;
}

void TWebBrowser::ReleaseWholePage() {
  whole_held_ = false;
  if (part_held_) {
    // Not cancelled since: CancelFinish drops a held part.
    part_held_ = false;
    RunWholePart();
  }
}

void TWebBrowser::FinishPatch() {
  if (finish_page_ == nullptr) {
    return;
  }
  const int mark = ++whole_marks_;
  // Quoting the whole page takes tens of milliseconds at 10,000 entries: not on this thread.
  quoting_.start([this, page = std::move(finish_page_), basis = basis_page_,
                  basis_mark = basis_mark_, mark, path = finish_path_,
                  generation = finish_generation_, slice = whole_slice_chars_]() mutable {
    std::vector<QString> text = MakeWholeParts(*page, slice, mark);
    std::vector<QString> cells;
    if (basis != nullptr && !text.empty()) {
      cells = MakeCellParts(*basis, *page, slice, mark, basis_mark);
    }
    QMetaObject::invokeMethod(
        this,
        [this, text = std::move(text), cells = std::move(cells), page = std::move(page), mark, path,
         generation]() mutable {
          if (generation != finish_generation_) {
            return;
          }
          if (text.empty()) {
            Navigate(path);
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
        },
        Qt::QueuedConnection);
  });
}

void TWebBrowser::RunWholePart() {
  if (whole_held_) {
    part_held_ = true;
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
  ++whole_parts_run_;
  Send(script, [self = this, alive = alive_, generation = finish_generation_, page = chain_page_,
                mark = chain_mark_](const QVariant& answer) {
    if (*alive) {
      self->WholePartAnswered(generation, page, mark, answer);
    }
  });
}

void TWebBrowser::WholePartAnswered(std::uint64_t generation,
                                    const std::shared_ptr<const std::string>& page, int mark,
                                    const QVariant& answer) {
  const int code = answer.toInt();
  if (code == kInPlace) {
    // Whatever came since: the body is this page's, marked so.
    basis_page_ = page;
    basis_mark_ = mark;
  }
  if (generation != finish_generation_) {
    return;
  }
  if (code == kParsing) {
    // A step came while the page loaded: the whole page follows once the text is parsed. Only
    // the first part, from whole_parts_, can meet a document still parsed.
    --next_part_;
    QTimer::singleShot(kParsingRetryMs, this, [this, generation] {
      if (generation == finish_generation_) {
        RunWholePart();
      }
    });
    return;
  }
  if (code == kTextWanted && !text_parts_.empty()) {
    whole_parts_ = std::move(text_parts_);
    text_parts_.clear();
    next_part_ = 0;
    RunWholePart();
    return;
  }
  if (code == kMorePart || code == kInPlace) {
    RunWholePart();
    return;
  }
  whole_parts_.clear();
  text_parts_.clear();
  if (code == kTextWanted || !answer.toBool()) {
    Navigate(finish_path_);
  }
}

void TWebBrowser::SetWholePartSizes(qsizetype slice_chars, int cells) {
  whole_slice_chars_ = slice_chars;
  whole_part_cells_ = cells;
  continue_script_.clear();
}

void TWebBrowser::PageFileWritten(const QString& path, std::shared_ptr<const std::string> page,
                                  std::uint64_t generation) {
  written_path_ = path;
  written_page_ = std::move(page);
  written_generation_ = generation;
}

void TWebBrowser::Send(const QString& script, const std::function<void(const QVariant&)>& answer) {
  // Only in the last navigation's document; the script itself minds a document still parsed.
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
  return loading_ ? quiet_ && load_started_ : loaded_;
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
  CancelFinish();
  quiet_ = settled_ && !loading_;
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
