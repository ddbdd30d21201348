#pragma once
#include <stdexcept>
#include <string>
#include <vector>

namespace glemu {

class PageWindow;

// The work folder cannot be used: nothing was written. The window shows it and exits with 1.
class WorkFolderError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The page could not be written or closed in full (a full disk, a work folder that cannot be
// written): nothing is shown.
class PageWriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Errors of single drawings in one refresh, a line each ("NAME: MESSAGE"), reported once after
// the page was shown.
using DrawingErrors = std::vector<std::string>;
// The errors as one text, a line each.
std::string JoinLines(const DrawingErrors& lines);

// A refresh ended between two drawings because a newer one was asked for. The extraction flag
// of the section it was in stays clear; errors holds those of the sections that finished,
// which no later refresh reports again.
class RefreshCancelled : public std::exception {
 public:
  const char* what() const noexcept override { return "refresh cancelled"; }
  std::vector<std::string> errors;
};

// Rebuilds the index page from the window's state, sends the browser to it and returns the
// errors of single drawings. It throws only when no page is shown: WorkFolderError,
// PageWriteError, RefreshCancelled.
DrawingErrors RefreshPage(PageWindow& window);
// Event handlers of the refresh cycle; each returns what RefreshPage returns.
DrawingErrors ShellTreeView1Change(PageWindow& window);
// For each of the four type buttons.
DrawingErrors SB1Click(PageWindow& window);
// For both spin edits, the columns' and the scale's.
DrawingErrors SpinEdit1Change(PageWindow& window);

// Creates and opens the work folder, holding its lock from now on (see OpenWorkFolder); throws
// WorkFolderError when it cannot be made or another program holds it.
void CreateWorkFolder();
// Empties the work folder and removes it, which ends this program's hold on it.
void ClearWorkFolder();
// Empties the work folder and keeps it, and the hold on it.
void EmptyWorkFolder();

}  // namespace glemu
