/*
 * Has a separate helper process draw files, one at a time, over a socket pair. Draw starts a
 * helper when none runs, sends it the opened drawing, waits for the answer within the time limit
 * and writes the PNG once its bytes have been checked. Start sets pid_ and socket_ together and
 * Stop clears them; mutex_ is held for a whole exchange, so two threads cannot take each other's
 * answers. The helper stays for the next drawing unless the exchange broke down or its picture was
 * unusable. The free functions at the end share one instance for the process.
 */
#include "preview/drawing_helper.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

#include "platform/env.h"
#include "preview/draw_channel.h"
#include "preview/png_write.h"

namespace glemu {
namespace {

// The helper's socket is this descriptor in the helper.
constexpr int kHelperSocket = 3;
// How long a helper whose socket closed may take to end by itself.
constexpr int kEndingWaitMs = 500;

DrawnPicture Outcome(DrawnPicture::Status status, std::string reason) {
  DrawnPicture out;
  out.status = status;
  out.reason = std::move(reason);
  return out;
}

DrawnPicture Failed(std::string reason) {
  return Outcome(DrawnPicture::Status::kFailed, std::move(reason));
}

// A limit of 20000 ms reads "20 s", one of 1500 ms stays "1500 ms".
std::string LimitText(std::chrono::milliseconds limit) {
  if (limit.count() % 1000 == 0) {
    return std::to_string(limit.count() / 1000) + " s";
  }
  return std::to_string(limit.count()) + " ms";
}

// The regular-file test matters because a directory can pass the X_OK check too.
bool IsExecutable(const std::string& path) {
  struct stat info {};
  return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

// Releases the actions on every return from Start. A copy would destroy the same actions twice, so
// copying is deleted.
struct FileActions {
  posix_spawn_file_actions_t actions{};
  FileActions() { posix_spawn_file_actions_init(&actions); }
  ~FileActions() { posix_spawn_file_actions_destroy(&actions); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
};

struct SpawnAttributes {
  posix_spawnattr_t attributes{};
  SpawnAttributes() { posix_spawnattr_init(&attributes); }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attributes); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
};

}  // namespace

DrawingHelper::DrawingHelper(std::string program, std::chrono::milliseconds time_limit,
                             std::uint16_t side)
    : program_(std::move(program)), time_limit_(time_limit), side_(side) {}

// Takes the lock, so it waits for a drawing in progress on another thread.
DrawingHelper::~DrawingHelper() {
  const std::lock_guard lock(mutex_);
  Stop();
}

pid_t DrawingHelper::HelperPid() const {
  const std::lock_guard lock(mutex_);
  return pid_;
}

// Needs mutex_ held and no helper running. The members are set only once the spawn has succeeded;
// on failure reason is filled and they stay as they were.
bool DrawingHelper::Start(std::string& reason) {
  int ends[2] = {-1, -1};
  // Close-on-exec keeps both ends out of other programs this process starts. A stray copy of an
  // end would hide its closing from the other side.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    reason = std::string("the drawing helper's socket cannot be made: ") + std::strerror(errno);
    return false;
  }
  int child_end = ends[1];
  // dup2 onto itself would keep close-on-exec set.
  if (child_end == kHelperSocket) {
    child_end = ::fcntl(ends[1], F_DUPFD_CLOEXEC, kHelperSocket + 1);
    ::close(ends[1]);
  }
  FileActions files;
  SpawnAttributes attributes;
  posix_spawn_file_actions_addopen(&files.actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files.actions, 1, "/dev/null", O_WRONLY, 0);
  // Its diagnostics are dropped unless asked for.
  if (GetEnvironment("GLEMU_DRAW_HELPER_STDERR") != "1") {
    posix_spawn_file_actions_addopen(&files.actions, 2, "/dev/null", O_WRONLY, 0);
  }
  // The child runs these actions in the order added: the copy to descriptor 3 must come before the
  // close of everything from 4 up, which takes child_end with it. The copy has no close-on-exec
  // flag and so survives into the helper.
  posix_spawn_file_actions_adddup2(&files.actions, child_end, kHelperSocket);
  posix_spawn_file_actions_addclosefrom_np(&files.actions, kHelperSocket + 1);
  // The caller's blocked and ignored signals are not the helper's.
  sigset_t none;
  sigemptyset(&none);
  sigset_t all;
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes.attributes, &none);
  posix_spawnattr_setsigdefault(&attributes.attributes, &all);
  posix_spawnattr_setflags(&attributes.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::string argv0 = program_;
  char* const argv[] = {argv0.data(), nullptr};
  pid_t pid = 0;
  const int rc = child_end < 0 ? errno
                               : posix_spawn(&pid, program_.c_str(), &files.actions,
                                             &attributes.attributes, argv, environ);
  if (child_end >= 0) {
    ::close(child_end);
  }
  // posix_spawn returns its error number instead of setting errno.
  if (rc != 0) {
    ::close(ends[0]);
    reason = std::string("the drawing helper cannot be started: ") + std::strerror(rc);
    return false;
  }
  pid_ = pid;
  socket_ = ends[0];
  return true;
}

void DrawingHelper::End() {
  const std::lock_guard<std::mutex> hold(mutex_);
  Stop(true);
}

// Needs mutex_ held, and does nothing when no helper runs. The socket is closed first, as that
// tells the helper to exit; then the process is reaped. The text returned describes an end the
// helper came to by itself, and is empty when it had to be killed here.
std::string DrawingHelper::Stop(bool ending) {
  std::string ended;
  if (socket_ >= 0) {
    ::close(socket_);
    socket_ = -1;
  }
  if (pid_ > 0) {
    // A helper whose socket closed is ending: its descriptors close before it becomes a
    // zombie, so it gets a moment to end by itself before the signal, for its own status.
    int status = 0;
    pid_t reaped = ::waitpid(pid_, &status, WNOHANG);
    // Up to 500 checks about 1 ms apart. Without ending, the single check above decides and a
    // running helper is killed at once.
    for (int waited = 0; ending && reaped == 0 && waited < kEndingWaitMs; ++waited) {
      ::usleep(1000);
      reaped = ::waitpid(pid_, &status, WNOHANG);
    }
    if (reaped == 0) {
      ::kill(pid_, SIGKILL);
      // Waits for the killed process so that no zombie is left; its status would only show the
      // signal just sent.
      do {
        reaped = ::waitpid(pid_, &status, 0);
      } while (reaped < 0 && errno == EINTR);
    } else if (reaped == pid_) {
      if (WIFSIGNALED(status)) {
        ended = "the drawing helper was stopped by signal " + std::to_string(WTERMSIG(status)) +
                " (" + strsignal(WTERMSIG(status)) + ")";
      } else if (WIFEXITED(status)) {
        ended = "the drawing helper exited with status " + std::to_string(WEXITSTATUS(status));
      }
    }
    pid_ = 0;
  }
  return ended;
}

DrawnPicture DrawingHelper::Draw(DrawingKind kind, const std::string& drawing_path,
                                 const std::string& png_path) {
  // O_NONBLOCK keeps the open from hanging on a named pipe without a writer. Opening before the
  // lock lets a missing file fail without waiting for another drawing or starting a helper.
  const int fd = ::open(drawing_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    return Failed("cannot open " + drawing_path + ": " + std::strerror(errno));
  }
  const std::lock_guard lock(mutex_);
  DrawRequest request;
  request.kind = static_cast<std::uint8_t>(kind);
  request.side = side_;
  // A helper that died since its last drawing (killed, or ended at its own limit) is replaced
  // once; a send that fails on a fresh helper costs the drawing.
  bool sent = false;
  std::string reason;
  // If the old helper is gone, the first send fails, Stop clears pid_, and the second round starts
  // a new one and sends again. A helper that cannot be started ends the loop at once.
  for (int attempt = 0; attempt < 2 && !sent; ++attempt) {
    if (pid_ == 0 && !Start(reason)) {
      break;
    }
    sent = SendDrawRequest(socket_, request, fd);
    if (!sent) {
      // errno is read before Stop, whose own calls may change it.
      reason = "the drawing helper cannot be reached: " + std::string(std::strerror(errno));
      Stop();
    }
  }
  ::close(fd);
  if (!sent) {
    return Failed(reason);
  }

  // The limit counts from here, so time spent waiting for the lock or starting the helper is not
  // charged to the drawing. A helper lost from now on fails this drawing; there is no second try.
  const ReceivedAnswer answer =
      ReceiveDrawAnswer(socket_, std::chrono::steady_clock::now() + time_limit_);
  switch (answer.result) {
    case ChannelResult::kOk:
      break;
    case ChannelResult::kTimedOut:
      // The late answer would otherwise be read as the answer to the next drawing.
      Stop();
      return Failed("drawing it took longer than " + LimitText(time_limit_));
    case ChannelResult::kClosed: {
      // Waits briefly for the helper's own end, so a crash can be reported with its signal, such
      // as 11 for a segmentation fault.
      std::string ended = Stop(true);
      return Failed(ended.empty() ? "the drawing helper stopped" : ended);
    }
    case ChannelResult::kMalformed:
      Stop();
      return Failed("the drawing helper gave a malformed answer");
    case ChannelResult::kError:
      Stop();
      return Failed("the drawing helper's socket failed");
  }

  // For this status and kFailed the whole answer has been read, so the helper is kept for the next
  // request.
  if (answer.header.status == DrawStatus::kNothing) {
    return Outcome(DrawnPicture::Status::kNothing, ReasonLine(answer.payload));
  }
  if (answer.header.status == DrawStatus::kFailed) {
    return Failed(ReasonLine(answer.payload));
  }
  if (std::string fault = DrawnPictureFault(answer.header, answer.payload, side_); !fault.empty()) {
    Stop();
    return Failed(fault);
  }
  // A failed write is no fault of the helper, which keeps running.
  if (!ReplaceFile(png_path, answer.payload)) {
    return Failed("cannot write " + png_path);
  }
  DrawnPicture drawn;
  drawn.status = DrawnPicture::Status::kDrawn;
  drawn.width = answer.header.width;
  drawn.height = answer.header.height;
  return drawn;
}

std::string DrawingHelperProgram() {
  std::vector<char> self(4096);
  // readlink adds no terminating zero, so the string is built from the returned length.
  const ssize_t n = ::readlink("/proc/self/exe", self.data(), self.size() - 1);
  if (n > 0) {
    std::string folder(self.data(), static_cast<std::size_t>(n));
    // Cuts the program's own name off: /usr/bin/app becomes /usr/bin, and the helper is sought at
    // /usr/bin/../libexec/glemu/glemu-draw.
    folder.erase(folder.rfind('/') == std::string::npos ? 0 : folder.rfind('/'));
    std::string installed = folder + "/../libexec/glemu/glemu-draw";
    if (IsExecutable(installed)) {
      return installed;
    }
  }
#ifdef GLEMU_DRAW_HELPER_BUILD_PATH
  if (IsExecutable(GLEMU_DRAW_HELPER_BUILD_PATH)) {
    return GLEMU_DRAW_HELPER_BUILD_PATH;
  }
#endif
  return {};
}

namespace {

// Never destroyed: a static destructor at exit could wait on a drawing of another thread.
// The helper sees its socket close when this process ends, and exits.
DrawingHelper* ProcessHelper() {
  static const std::string program = DrawingHelperProgram();
  // The search runs once, on first use: a helper installed later is not noticed until this process
  // is restarted.
  static auto* const helper = program.empty() ? nullptr : new DrawingHelper(program);
  return helper;
}

}  // namespace

DrawnPicture DrawInHelper(DrawingKind kind, const std::string& drawing_path,
                          const std::string& png_path) {
  DrawingHelper* helper = ProcessHelper();
  if (helper == nullptr) {
    return Failed("the drawing helper is not installed");
  }
  return helper->Draw(kind, drawing_path, png_path);
}

// Waits for a drawing in progress, as End takes the same lock. A later DrawInHelper starts a new
// helper.
void StopDrawingHelper() {
  if (DrawingHelper* helper = ProcessHelper()) {
    helper->End();
  }
}

}  // namespace glemu
