#pragma once
// A cold refresh of a folder whose drawings are all drawn in the drawing helper, timed.
#include <chrono>
#include <string>
#include <vector>

#include "page/fixed_window.h"
#include "page/process_state.h"
#include "page/refresh.h"
#include "platform/work_folder.h"
#include "preview/drawing_helper.h"
#include "support/temp_dir.h"

namespace glemu::bench {

// Refreshes window's folder from a fresh process state and a helper not yet started, as
// glemu-page's run does; adds to failures the refresh's errors and each of drawings without its
// drawn N.png. The refresh's seconds.
inline double DrawnRefreshSeconds(glemu::FixedWindow& window,
                                  const std::vector<std::string>& drawings, int& failures) {
  glemu::ResetProcessState();
  glemu::StopDrawingHelper();
  const auto start = std::chrono::steady_clock::now();
  failures += static_cast<int>(glemu::ShellTreeView1Change(window).size());
  const double took =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  for (const std::string& drawing : drawings) {
    failures += !glemu::test::Exists(glemu::WorkFolderPath() + "/" +
                                     drawing.substr(drawing.rfind('/') + 1) + ".png");
  }
  return took;
}

}  // namespace glemu::bench
