// glemu-page: builds a folder's thumbnail page in the work folder without a window.
#include <dirent.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "page/fixed_window.h"
#include "page/page_writer.h"
#include "page/refresh.h"
#include "platform/path.h"
#include "platform/signal_end.h"
#include "platform/work_folder.h"

namespace {

constexpr int kUsageError = 2;
constexpr int kFailure = 1;

constexpr char kUsage[] =
    "Usage: glemu-page [--types=LIST] [--columns=N] [--scale=P] [FOLDER]\n"
    "Writes the thumbnail page of FOLDER (default: the current directory) into the work\n"
    "folder and prints the page's path.\n"
    "  --types=LIST   comma-separated subset of xar,cmx,ai,cdr (default xar,cmx)\n"
    "  --columns=N    thumbnails a row, 1 to 1000 (default 4)\n"
    "  --scale=P      thumbnail scale in percent, 50 to 300 (default 100)\n"
    "  --wait=S       seconds to wait for another Glemu program using the work folder,\n"
    "                 0 to 3600 (default 30)\n"
    "  --help         show this text\n"
    "  --version      show the version\n";

int UsageError(const std::string& message) {
  std::fprintf(stderr, "glemu-page: %s\nTry 'glemu-page --help'.\n", message.c_str());
  return kUsageError;
}

bool ParseNumber(std::string_view text, int low, int high, int& value) {
  long long parsed = 0;
  const char* end = text.data() + text.size();
  const auto result = std::from_chars(text.data(), end, parsed);
  if (text.empty() || result.ec == std::errc::invalid_argument || result.ptr != end) {
    return false;
  }
  if (result.ec == std::errc::result_out_of_range) {
    parsed = text.front() == '-' ? low : high;
  }
  value = static_cast<int>(std::clamp<long long>(parsed, low, high));
  return true;
}

bool ParseTypes(std::string_view list, glemu::FixedWindow& window) {
  window.xar = window.cmx = window.ai = window.cdr = false;
  while (!list.empty()) {
    const auto comma = list.find(',');
    const std::string type = glemu::UpperAscii(list.substr(0, comma));
    if (type == "XAR") {
      window.xar = true;
    } else if (type == "CMX") {
      window.cmx = true;
    } else if (type == "AI") {
      window.ai = true;
    } else if (type == "CDR") {
      window.cdr = true;
    } else {
      return false;
    }
    if (comma == std::string_view::npos) {
      break;
    }
    list.remove_prefix(comma + 1);
    if (list.empty()) {
      return false;
    }
  }
  return true;
}

bool FolderReadable(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) {
    return false;
  }
  ::closedir(dir);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  glemu::CleanUpOnEndSignals(glemu::RemoveUnfinishedPageNow);
  glemu::FixedWindow window;
  std::string folder;
  bool have_folder = false;
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg(argv[i]);
    if (!options_done && arg == "--") {
      options_done = true;
    } else if (!options_done && arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (!options_done && arg == "--version") {
      std::printf("glemu-page (Glemu) %s\n", GLEMU_FILE_VERSION);
      return 0;
    } else if (!options_done && arg.starts_with("--types=")) {
      if (!ParseTypes(arg.substr(8), window)) {
        return UsageError("unknown type in '" + std::string(arg.substr(8)) +
                          "' (use xar, cmx, ai, cdr)");
      }
    } else if (!options_done && arg.starts_with("--columns=")) {
      if (!ParseNumber(arg.substr(10), 1, 1000, window.columns)) {
        return UsageError("--columns needs a whole number, not '" + std::string(arg.substr(10)) +
                          "'");
      }
    } else if (!options_done && arg.starts_with("--wait=")) {
      int seconds = 0;
      if (!ParseNumber(arg.substr(7), 0, 3600, seconds)) {
        return UsageError("--wait needs a whole number, not '" + std::string(arg.substr(7)) + "'");
      }
      glemu::SetWorkFolderLockWait(std::chrono::seconds(seconds));
    } else if (!options_done && arg.starts_with("--scale=")) {
      if (!ParseNumber(arg.substr(8), 50, 300, window.scale)) {
        return UsageError("--scale needs a whole number, not '" + std::string(arg.substr(8)) + "'");
      }
    } else if (!options_done && arg.size() > 1 && arg.front() == '-') {
      return UsageError("unknown option '" + std::string(arg) + "'");
    } else if (have_folder) {
      return UsageError("only one FOLDER may be given");
    } else {
      folder = std::string(arg);
      have_folder = true;
    }
  }

  window.folder = glemu::MakeAbsolute(have_folder ? folder : std::string("."));
  if (window.folder.empty() || !FolderReadable(window.folder)) {
    std::fprintf(stderr, "glemu-page: cannot read the folder '%s': %s\n", window.folder.c_str(),
                 std::strerror(errno));
    return kFailure;
  }

  glemu::DrawingErrors errors;
  try {
    // Held from here to the program's end, so that no other Glemu program changes the page.
    glemu::CreateWorkFolder();
    glemu::EmptyWorkFolder();
    errors = glemu::ShellTreeView1Change(window);
  } catch (const glemu::WorkFolderError& error) {
    std::fprintf(stderr, "glemu-page: %s\n", error.what());
    return kFailure;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "glemu-page: %s\n", error.what());
    return kFailure;
  }
  std::printf("%s\n", window.navigations.back().c_str());
  if (!errors.empty()) {
    // The page is complete; the drawings that could not be read are named after its path.
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", glemu::JoinLines(errors).c_str());
  }
  return 0;
}
