// glemu-page: builds a folder's thumbnail page in the work folder without a window.
#include <dirent.h>
#include <getopt.h>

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

// Turns the command line into a FixedWindow, has the page built from it and prints the page's path
// on stdout, with messages on stderr. The parsers report bad text by returning false, and main
// turns that into a message and an exit status. Arguments and the source folder are checked before
// the work folder is created and emptied, so a mistyped call ends without reaching either step.
// The window then carries the settings into the build and the resulting path back out.
constexpr int kUsageError = 2;
constexpr int kFailure = 1;

// The ranges and type names here are repeated in main's option cases and in ParseTypes, so a
// change to one must be made in all of them.
constexpr char kUsage[] =
    "Usage: glemu-page [--types=LIST] [--columns=N] [--scale=P] [--wait=S] [FOLDER]\n"
    "Writes the thumbnail page of FOLDER (default: the current directory) into the work\n"
    "folder and prints the page's path.\n"
    "  --types=LIST   comma-separated subset of xar,cmx,ai,cdr (default xar,cmx)\n"
    "  --columns=N    thumbnails a row, 1 to 1000 (default 4)\n"
    "  --scale=P      thumbnail scale in percent, 50 to 300 (default 100)\n"
    "  --wait=S       seconds to wait for another Glemu program using the work folder,\n"
    "                 0 to 3600 (default 30)\n"
    "  -h, --help     show this text\n"
    "  --version      show the version\n";

// Returns the exit status so that main can report and leave in one return statement.
int UsageError(const std::string& message) {
  std::fprintf(stderr, "glemu-page: %s\nTry 'glemu-page --help'.\n", message.c_str());
  return kUsageError;
}

// A whole number from low to high, all of text; anything else is refused, not brought into
// range.
bool ParseNumber(std::string_view text, int low, int high, int& value) {
  int parsed = 0;
  const char* end = text.data() + text.size();
  const auto result = std::from_chars(text.data(), end, parsed);
  // Comparing the end pointer refuses trailing text: "4x" parses as 4 but stops before the x. "-5"
  // parses and falls to the range check, and a number too large for int comes back as an error
  // code. value is written only on success.
  if (text.empty() || result.ec != std::errc() || result.ptr != end || parsed < low ||
      parsed > high) {
    return false;
  }
  value = parsed;
  return true;
}

int NumberError(const char* option, int low, int high, std::string_view text) {
  return UsageError(std::string(option) + " needs a whole number from " + std::to_string(low) +
                    " to " + std::to_string(high) + ", not '" + std::string(text) + "'");
}

bool ParseTypes(std::string_view list, glemu::FixedWindow& window) {
  // Cleared first, so the list replaces the defaults, and a repeated --types replaces the one
  // before it.
  window.xar = window.cmx = window.ai = window.cdr = false;
  if (list.empty()) {
    return false;
  }
  for (;;) {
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
      // An empty item ends here too: after "xar", the rest of "xar,,cdr" is ",cdr", whose first
      // item is empty.
      return false;
    }
    if (comma == std::string_view::npos) {
      break;
    }
    list.remove_prefix(comma + 1);
    // A trailing comma, as in "xar,", is refused.
    if (list.empty()) {
      return false;
    }
  }
  return true;
}

// A long option as written, up to any '='.
std::string OptionWord(std::string_view arg) { return std::string(arg.substr(0, arg.find('='))); }

bool FolderReadable(const std::string& folder) {
  // A failed opendir leaves its reason in errno, which main puts in its message.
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
  enum Option { kTypes = 1, kColumns, kScale, kWait, kVersion };
  static const option kOptions[] = {
      {"types", required_argument, nullptr, kTypes},
      {"columns", required_argument, nullptr, kColumns},
      {"scale", required_argument, nullptr, kScale},
      {"wait", required_argument, nullptr, kWait},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, kVersion},
      {nullptr, 0, nullptr, 0},
  };
  glemu::FixedWindow window;
  opterr = 0;  // the messages below name the problem
  for (;;) {
    // The leading colon in ":h" makes a missing value come back as ':' rather than '?', so the two
    // mistakes get separate messages.
    const int c = ::getopt_long(argc, argv, ":h", kOptions, nullptr);
    if (c == -1) {
      break;
    }
    // optarg is null for options without a value, and a string_view must not be built from null.
    const std::string_view value = optarg != nullptr ? optarg : "";
    switch (c) {
      case kTypes:
        if (!ParseTypes(value, window)) {
          return UsageError(value.empty() ? std::string("--types needs at least one type")
                                          : "unknown type in '" + std::string(value) + "'" +
                                                " (use xar, cmx, ai, cdr)");
        }
        break;
      case kColumns:
        if (!ParseNumber(value, 1, 1000, window.columns)) {
          return NumberError("--columns", 1, 1000, value);
        }
        break;
      case kScale:
        if (!ParseNumber(value, 50, 300, window.scale)) {
          return NumberError("--scale", 50, 300, value);
        }
        break;
      case kWait: {
        int seconds = 0;
        if (!ParseNumber(value, 0, 3600, seconds)) {
          return NumberError("--wait", 0, 3600, value);
        }
        // This has to come before CreateWorkFolder.
        glemu::SetWorkFolderLockWait(std::chrono::seconds(seconds));
        break;
      }
      case 'h':
        std::fputs(kUsage, stdout);
        return 0;
      case kVersion:
        std::printf("glemu-page (Glemu) %s\n", GLEMU_FILE_VERSION);
        return 0;
      case ':':
        return UsageError(OptionWord(argv[optind - 1]) + " needs a value");
      default:
        // An unknown short option leaves its letter in optopt; an unknown long one leaves 0, and
        // its word is taken from the argument just passed.
        return UsageError("unknown option '" +
                          (optopt != 0 ? std::string{'-', static_cast<char>(optopt)}
                                       : OptionWord(argv[optind - 1])) +
                          "'");
    }
  }
  if (argc - optind > 1) {
    return UsageError("only one FOLDER may be given");
  }
  const std::string folder = optind < argc ? argv[optind] : ".";
  // getopt_long treats a lone "-" as an operand, so it arrives here; "./-" still passes.
  if (folder == "-") {
    return UsageError("FOLDER must be a folder; '-' is not read");
  }

  window.folder = glemu::MakeAbsolute(folder);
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
  // The build must have added at least one navigation, since back() on an empty container is
  // undefined.
  std::printf("%s\n", window.navigations.back().c_str());
  if (!errors.empty()) {
    // The page is complete; the drawings that could not be read are named after its path.
    std::fflush(stdout);
    // Without the flush, a buffered stdout could put the path after these names when both streams
    // go to one place.
    std::fprintf(stderr, "%s\n", glemu::JoinLines(errors).c_str());
  }
  // Drawings that could not be read do not change the exit status.
  return 0;
}
