// glemu-thumbnailer: the preview a drawing carries, as a PNG thumbnail for file managers
// (the freedesktop thumbnailer interface: -s SIZE INPUT OUTPUT).
#include <fcntl.h>
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/env.h"
#include "platform/files.h"
#include "platform/hex.h"
#include "platform/scratch_folder.h"
#include "platform/signal_end.h"
#include "platform/work_folder.h"
#include "preview/area_scale.h"
#include "preview/drawing_thumbnail.h"
#include "preview/png_write.h"
#include "preview/preview_state.h"

namespace {

// The status of every failure once the command line has been accepted: an INPUT that is no local
// file, no scratch folder, no preview, or an OUTPUT that cannot be written.
constexpr int kNoThumbnail = 1;
constexpr int kUsageError = 2;
constexpr std::uint32_t kMinSize = 16;
constexpr std::uint32_t kMaxSize = 1024;

constexpr char kUsage[] =
    "Usage: glemu-thumbnailer -s SIZE INPUT OUTPUT\n"
    "Writes the preview picture of the drawing INPUT (.xar, .cmx, .ai, .cdr; a path or a\n"
    "file:// URI) to OUTPUT as a PNG no larger than SIZE pixels a side (16 to 1024).\n"
    "  -s, --size=SIZE  the thumbnail's largest side in pixels\n"
    "  -h, --help       show this text\n"
    "      --version    show the version\n"
    "Exit status 1 when the drawing carries no preview or cannot be read, 2 for usage errors.\n";

int UsageError(const std::string& message) {
  std::fprintf(stderr, "glemu-thumbnailer: %s\n%s", message.c_str(), kUsage);
  return kUsageError;
}

// The first argument is whichever path the message is about: main passes OUTPUT here when the
// thumbnail cannot be written.
int Fail(const std::string& input, const char* reason) {
  std::fprintf(stderr, "glemu-thumbnailer: %s: %s\n", input.c_str(), reason);
  return kNoThumbnail;
}

// A path as it stands, or the path of a local file:// URI ("file:///p" or
// "file://localhost/p"), percent-decoded. False for other URIs, a bad escape or a NUL.
bool InputPath(std::string_view input, std::string& path) {
  constexpr std::string_view kScheme = "file://";
  if (!input.starts_with(kScheme)) {
    path = std::string(input);
    return !path.empty();
  }
  std::string_view rest = input.substr(kScheme.size());
  if (rest.starts_with("localhost/")) {
    // Drops "localhost" but keeps its slash, which the next test needs: "localhost/p" becomes
    // "/p", while "host/p" has no leading slash and is refused.
    rest.remove_prefix(9);
  }
  if (!rest.starts_with('/')) {
    return false;
  }
  path.clear();
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] != '%') {
      path += rest[i];
      continue;
    }
    // Both digits must lie inside the text, so "%4" at the end gives -1. A bad first digit makes
    // low -1 as well, so testing low covers both. "%20" gives 2 and 0, and 2 * 16 + 0 is 32, a
    // space. "%00" is refused because a NUL would cut the path short in C calls.
    const int high = i + 2 < rest.size() ? glemu::HexDigitValue(rest[i + 1]) : -1;
    const int low = high >= 0 ? glemu::HexDigitValue(rest[i + 2]) : -1;
    if (low < 0 || (high == 0 && low == 0)) {
      return false;
    }
    path += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return true;
}

// Nothing is clamped here: "8" and "2000" are refused, as are a sign and trailing text. When this
// returns false, size may already hold the refused number, so the caller must not go on with it.
bool ParseSize(std::string_view text, std::uint32_t& size) {
  const char* end = text.data() + text.size();
  const auto result = std::from_chars(text.data(), end, size);
  return !text.empty() && result.ec == std::errc() && result.ptr == end && size >= kMinSize &&
         size <= kMaxSize;
}

// The unknown option getopt_long stopped at, as written: a short one by its letter (which may
// sit inside a group such as -qs), a long one (arg, the word just read) up to any '='.
std::string UnknownOption(std::string_view arg, int letter) {
  if (letter != 0) {
    return std::string{'-', static_cast<char>(letter)};
  }
  return std::string(arg.substr(0, arg.find('=')));
}

// Works on the text alone: "/a/b.png" gives "/a", "/b.png" gives "/", and a bare "b.png" gives the
// current directory.
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    return glemu::CurrentDirectory();
  }
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The scratch folder, for the signal handler: a run that a signal ends leaves nothing of it.
char scratch_path[4096];

void RemoveScratchNow() {
  if (scratch_path[0] == '\0') {
    return;
  }
  const int fd = ::open(scratch_path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    glemu::RemoveFolderEntriesNow(fd);
    ::close(fd);
  }
  ::rmdir(scratch_path);
}

}  // namespace

int main(int argc, char** argv) {
  static const option kOptions[] = {
      {"size", required_argument, nullptr, 's'},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},
      {nullptr, 0, nullptr, 0},
  };
  std::uint32_t size = 0;
  bool have_size = false;
  opterr = 0;  // the messages below name the problem and show the usage
  for (;;) {
    const int c = ::getopt_long(argc, argv, ":s:h", kOptions, nullptr);
    if (c == -1) {
      break;
    }
    switch (c) {
      case 's':
        if (!ParseSize(optarg, size)) {
          return UsageError("the size must be a whole number from 16 to 1024, not '" +
                            std::string(optarg) + "'");
        }
        have_size = true;
        break;
      case 'h':
        std::fputs(kUsage, stdout);
        return 0;
      case 'V':
        std::printf("glemu-thumbnailer (Glemu) %s\n", GLEMU_FILE_VERSION);
        return 0;
      case ':':
        return UsageError("-s (--size) needs a size");
      default:
        return UsageError("unknown option '" + UnknownOption(argv[optind - 1], optopt) + "'");
    }
  }
  const std::vector<std::string_view> operands(argv + optind, argv + argc);
  if (!have_size || operands.size() != 2) {
    return UsageError("-s SIZE, INPUT and OUTPUT are all needed");
  }
  for (const std::string_view operand : operands) {
    if (operand == "-") {
      return UsageError("INPUT and OUTPUT must be files; '-' is not read or written");
    }
  }
  const std::string input(operands[0]);
  const std::string output(operands[1]);
  std::string path;
  if (!InputPath(input, path)) {
    return Fail(input, "not a local file path or file:// URI");
  }
  if (struct stat st{}; ::stat(path.c_str(), &st) != 0) {
    return Fail(input, std::strerror(errno));
  }

  try {
    // A folder of its own for the extracted preview, never the window program's work folder.
    // A sandboxed run may name a TMPDIR that its sandbox lacks; the output's folder is
    // writable wherever a thumbnail can be written at all.
    std::optional<glemu::ScratchFolder> made;
    {
      const glemu::EndSignalsHeld held;
      glemu::CleanUpOnEndSignals(RemoveScratchNow);
      made.emplace(std::vector<std::string>{glemu::TempFolder(), "/tmp", FolderOf(output)});
      if (made->path().size() < sizeof scratch_path) {
        std::memcpy(scratch_path, made->path().c_str(), made->path().size() + 1);
      }
    }
    const glemu::ScratchFolder& scratch = *made;
    if (scratch.path().empty()) {
      return Fail(input, "no folder for the extracted preview can be created");
    }
    glemu::SetWorkFolderPath(scratch.path());
    glemu::MarkWorkFolderEmpty();  // made just now
    const auto picture = glemu::DrawingPreviewPicture(path);
    if (!picture) {
      return Fail(input, "no preview picture can be read from it");
    }
    const glemu::Picture thumbnail =
        glemu::ScaleDown(*picture, glemu::FitWithin(picture->width, picture->height, size));
    const std::vector<std::uint8_t> png = glemu::EncodePng(thumbnail);
    if (png.empty() || !glemu::WriteOutputFile(output, png)) {
      return Fail(output, "the thumbnail cannot be written");
    }
  } catch (const std::exception& error) {
    return Fail(input, error.what());
  }
  return 0;
}
