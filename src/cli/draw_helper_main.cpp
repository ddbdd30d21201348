// glemu-draw: draws Illustrator, CorelDRAW and CMX drawings that carry no preview, for one caller,
// in a process that has given up what it does not need (preview/render/sandbox.h).
//
// The caller starts it with a connected unix stream socket on descriptor 3 and /dev/null (or
// its own stderr) on 0 to 2. Requests and answers follow preview/draw_protocol.h; the drawing
// comes as a read-only descriptor, so the helper opens no path. It exits when the socket closes,
// on a malformed request, and when one drawing takes longer than kSelfLimitSeconds (a backstop
// for a caller that is gone; the caller's own limit is shorter).
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "preview/draw_channel.h"
#include "preview/draw_protocol.h"
#include "preview/picture_decode.h"
#include "preview/png_write.h"
#include "preview/render/ai_render.h"
#include "preview/render/render.h"
#include "preview/render/sandbox.h"

#if GLEMU_DRAW_TEST_HOOKS
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <cstdio>
#include <new>
#endif

namespace {

constexpr int kSocket = 3;
constexpr unsigned kSelfLimitSeconds = 30;

struct Answer {
  glemu::DrawStatus status = glemu::DrawStatus::kNothing;
  std::vector<std::uint8_t> payload;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
};

Answer Reason(glemu::DrawStatus status, const std::string& reason) {
  Answer answer;
  answer.status = status;
  answer.payload.assign(reason.begin(), reason.end());
  answer.payload.resize(std::min<std::size_t>(answer.payload.size(), glemu::kMaxReasonBytes));
  return answer;
}

// The whole drawing, or a reason why it is not read: not a regular file, beyond the cap.
bool ReadDrawing(int fd, std::vector<std::uint8_t>& bytes, std::string& reason) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    reason = "the drawing is not a regular file";
    return false;
  }
  if (static_cast<std::uint64_t>(info.st_size) > glemu::kMaxDrawingBytes) {
    reason = "the drawing is larger than 256 MiB";
    return false;
  }
  // Read to the end whatever the size said: the file may have grown.
  bytes.resize(static_cast<std::size_t>(info.st_size) + 1);
  std::size_t done = 0;
  for (;;) {
    if (done == bytes.size()) {
      if (bytes.size() > glemu::kMaxDrawingBytes) {
        reason = "the drawing is larger than 256 MiB";
        return false;
      }
      bytes.resize(std::min<std::size_t>(bytes.size() * 2, glemu::kMaxDrawingBytes + 1));
    }
    const ssize_t n =
        ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      reason = std::string("the drawing cannot be read: ") + std::strerror(errno);
      return false;
    }
    if (n == 0) {
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  bytes.resize(done);
  return true;
}

Answer Draw(glemu::DrawingKind kind, int fd, std::uint16_t side) {
  if (kind != glemu::DrawingKind::kCmx && kind != glemu::DrawingKind::kCdr &&
      kind != glemu::DrawingKind::kAi) {
    return Reason(glemu::DrawStatus::kNothing, "the helper draws no drawing of this kind");
  }
  std::vector<std::uint8_t> bytes;
  std::string reason;
  if (!ReadDrawing(fd, bytes, reason)) {
    return Reason(glemu::DrawStatus::kNothing, reason);
  }
  try {
    glemu::RenderedDrawing drawn = glemu::RenderDrawing(kind, bytes, side);
    if (!drawn.drawn) {
      return Reason(glemu::DrawStatus::kNothing, drawn.reason);
    }
    if (drawn.png.size() > glemu::kMaxPreviewBytes) {
      return Reason(glemu::DrawStatus::kFailed, "the drawn picture is larger than 8 MiB");
    }
    Answer answer;
    answer.status = glemu::DrawStatus::kDrawn;
    answer.payload = std::move(drawn.png);
    answer.width = drawn.width;
    answer.height = drawn.height;
    return answer;
  } catch (const std::bad_alloc&) {
    return Reason(glemu::DrawStatus::kFailed, "drawing it needs more memory than the helper has");
  }
}

// Loads what drawing needs before the limits forbid it, and what is cheaper done once: GLib's
// types, fontconfig's configuration and caches, Pango's fonts, and the image loaders of
// gdk-pixbuf that librsvg uses for embedded bitmaps; and the CMYK profile of Illustrator
// drawings.
void WarmUp() {
  (void)glemu::PrepareCmykConversion();
  glemu::Picture dot;
  dot.width = 1;
  dot.height = 1;
  dot.pixels = {0, 0, 0};
  const std::vector<std::uint8_t> png = glemu::EncodePng(dot);
  gchar* png64 = g_base64_encode(png.data(), png.size());
  const std::string svg =
      std::string(
          "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
          "width='32' height='16'><defs><linearGradient id='g'><stop offset='0' "
          "stop-color='#f00'/><stop offset='1' stop-color='#00f'/></linearGradient></defs>"
          "<rect width='32' height='16' fill='url(#g)'/><text x='1' y='12' "
          "font-family='sans-serif' font-size='10'>Ag</text><image width='4' height='4' "
          "xlink:href='data:image/png;base64,") +
      png64 + "'/></svg>";
  g_free(png64);
  (void)glemu::RenderSvg(svg, 32);
}

#if GLEMU_DRAW_TEST_HOOKS
std::string Outcome(const char* what, bool refused, int error) {
  return std::string(what) + (refused ? ": refused (" : ": allowed (") + std::strerror(error) +
         "); ";
}

std::string DrawingPath(int fd) {
  std::string link = "/proc/self/fd/" + std::to_string(fd);
  std::vector<char> target(4096);
  const ssize_t n = ::readlink(link.c_str(), target.data(), target.size() - 1);
  return n > 0 ? std::string(target.data(), static_cast<std::size_t>(n)) : std::string();
}

Answer Probe(glemu::DrawTestKind kind, int fd) {
  std::string said;
  switch (kind) {
    case glemu::DrawTestKind::kCrash:
      std::raise(SIGSEGV);
      break;
    case glemu::DrawTestKind::kHang:
      for (;;) {
        ::pause();
      }
    case glemu::DrawTestKind::kWriteFile: {
      const std::string path = DrawingPath(fd);
      errno = 0;
      int out = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
      said += Outcome("open for writing", out < 0, errno);
      errno = 0;
      const std::string beside = path + ".new";
      out = ::open(beside.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
      said += Outcome("create", out < 0, errno);
      errno = 0;
      said += Outcome("unlink", ::unlink(path.c_str()) != 0, errno);
      errno = 0;
      said += Outcome("rename", ::rename(path.c_str(), beside.c_str()) != 0, errno);
      errno = 0;
      said += Outcome("truncate", ::truncate(path.c_str(), 0) != 0, errno);
      break;
    }
    case glemu::DrawTestKind::kSocket:
      errno = 0;
      said += Outcome("inet socket", ::socket(AF_INET, SOCK_STREAM, 0) < 0, errno);
      errno = 0;
      said += Outcome("unix socket", ::socket(AF_UNIX, SOCK_STREAM, 0) < 0, errno);
      break;
    case glemu::DrawTestKind::kExec: {
      char program[] = "/bin/true";
      char* const argv[] = {program, nullptr};
      ::execve(program, argv, nullptr);
      said += Outcome("execve", true, errno);
      break;
    }
    case glemu::DrawTestKind::kFork: {
      const pid_t child = ::fork();
      if (child == 0) {
        ::_exit(0);
      }
      said += Outcome("fork", child < 0, errno);
      break;
    }
    case glemu::DrawTestKind::kSignal:
      errno = 0;
      said += Outcome("signal to the parent", ::kill(::getppid(), SIGCONT) != 0, errno);
      break;
    case glemu::DrawTestKind::kAllocate: {
      bool refused = false;
      try {
        std::vector<char> block(std::size_t{2} << 30, 1);
        refused = block[12345] != 1;
      } catch (const std::bad_alloc&) {
        refused = true;
      }
      said += Outcome("2 GiB", refused, ENOMEM);
      break;
    }
  }
  return Reason(glemu::DrawStatus::kNothing, said);
}
#endif

}  // namespace

int main() {
  struct stat info {};
  if (::fstat(kSocket, &info) != 0 || !S_ISSOCK(info.st_mode)) {
    return 2;
  }
  glemu::CloseOtherDescriptors(kSocket);
  WarmUp();
  // Nothing is drawn without the limits.
  if (!glemu::EnterSandbox().empty()) {
    return 3;
  }
  for (;;) {
    const glemu::ReceivedRequest received = glemu::ReceiveDrawRequest(kSocket);
    if (received.result == glemu::ChannelResult::kClosed) {
      return 0;
    }
    if (received.result != glemu::ChannelResult::kOk) {
      return 2;
    }
    ::alarm(kSelfLimitSeconds);
    Answer answer;
#if GLEMU_DRAW_TEST_HOOKS
    if (received.request.kind >= static_cast<std::uint8_t>(glemu::DrawTestKind::kCrash)) {
      answer = Probe(static_cast<glemu::DrawTestKind>(received.request.kind), received.fd);
    } else
#endif
    {
      answer = Draw(static_cast<glemu::DrawingKind>(received.request.kind), received.fd,
                    received.request.side);
    }
    ::close(received.fd);
    glemu::DrawAnswerHeader header;
    header.status = answer.status;
    header.payload_bytes = static_cast<std::uint32_t>(answer.payload.size());
    header.width = answer.width;
    header.height = answer.height;
    if (!glemu::SendDrawAnswer(kSocket, header, answer.payload)) {
      return 0;
    }
    ::alarm(0);
  }
}
