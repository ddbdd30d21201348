#pragma once
// The index page, written piece by piece during a refresh.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "page/page_model.h"

namespace glemu {

class PageWindow;

// Watches the refreshes of the thread that sets it: told how many drawings each section
// listed and when each one is done. Either call may throw to end the refresh between two
// drawings.
class RefreshObserver {
 public:
  virtual ~RefreshObserver() = default;
  virtual void Listed(std::size_t drawings) = 0;
  // page holds the drawing's cell, the last so far.
  virtual void DrawingDone(const PageModel& page) = 0;
  // Every piece of the page as it is written, in order.
  virtual void PageWritten(std::string_view /*text*/) {}
  // The page file now holds page, whole.
  virtual void PageDone(PageModel&& /*page*/) {}
};
// For the calling thread only; null watches nothing.
void SetRefreshObserver(RefreshObserver* observer);

// Creates index.htm in the work folder and writes the head.
void BeginPage();
// One type's section for mask ("*.xar", "*.cmx", "*.ai", "*.cdr"); per-drawing errors are added to
// errors and the section goes on.
void WriteSection(PageWindow& window, std::string_view mask, std::vector<std::string>& errors);
// Writes the end and closes the page file.
void EndPage();
// Closes the page file if a refresh left it open.
void ClosePageFile();
// Async-signal-safe: removes the page being written, if any, from the work folder.
void RemoveUnfinishedPageNow();
// Counts the pages renamed over the page file, from any thread: each one raises it before the
// rename. The page a refresh wrote is the file's while this is still the value it had after
// that refresh.
std::uint64_t PageFileGeneration();
void PageWrite(std::string_view text);

}  // namespace glemu
