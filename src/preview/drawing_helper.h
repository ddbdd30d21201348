#pragma once
// Drawings without a preview drawn in the drawing helper, glemu-draw: a process of its own,
// limited (preview/render/sandbox.h), started on first use with posix_spawn and kept for later
// drawings. Whatever the helper does with a drawing (crash, hang, answer garbage) costs that
// drawing only: the helper is killed and reaped and the next drawing starts a fresh one.
//
// Outcomes: kDrawn with the PNG file written; kNothing when libcdr cannot read the drawing, its
// page paints nothing, or it is larger than kMaxDrawingBytes; kFailed when the helper is
// missing or cannot start, the drawing cannot be opened or the picture written, and for every
// fault of the helper: past the time limit, crashed or exited, an answer that is short,
// malformed, over its cap, or a picture that does not decode to the size asked for.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

#include "preview/draw_protocol.h"

namespace glemu {

struct DrawnPicture {
  enum class Status : std::uint8_t { kDrawn, kNothing, kFailed };
  Status status = Status::kFailed;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::string reason;  // one line, when not drawn
};

// Wall-clock time one drawing may take in the helper.
inline constexpr std::chrono::milliseconds kDrawTimeLimit{3000};

// One helper process for the calls of any thread, one drawing at a time.
class DrawingHelper {
 public:
  explicit DrawingHelper(std::string program, std::chrono::milliseconds time_limit = kDrawTimeLimit,
                         std::uint16_t side = kDrawnSide);
  DrawingHelper(const DrawingHelper&) = delete;
  DrawingHelper& operator=(const DrawingHelper&) = delete;
  // Closes the socket and kills and reaps the helper.
  ~DrawingHelper();

  // Draws the drawing at drawing_path with its longer side of side pixels and writes the PNG
  // file at png_path (replacing it whole, or leaving it as it was).
  DrawnPicture Draw(DrawingKind kind, const std::string& drawing_path, const std::string& png_path);

  // The running helper's process id, 0 when none runs.
  pid_t HelperPid() const;
  // Ends the helper, if one runs; the next drawing starts a fresh one.
  void End();

 private:
  bool Start(std::string& reason);
  // Kills and reaps the helper, first waiting a moment for it to end by itself when ending;
  // says how it ended when it had ended by itself.
  std::string Stop(bool ending = false);

  const std::string program_;
  const std::chrono::milliseconds time_limit_;
  const std::uint16_t side_;
  mutable std::mutex mutex_;
  pid_t pid_ = 0;
  int socket_ = -1;
};

// The helper program: <folder of this program>/../libexec/glemu/glemu-draw when installed,
// else the build tree's; empty when neither exists.
std::string DrawingHelperProgram();

// Draws the drawing at drawing_path (kind CMX or CDR) in the process-wide helper and writes the
// PNG at png_path. The helper lives until the process ends; it exits by itself when the
// process's end of its socket closes.
DrawnPicture DrawInHelper(DrawingKind kind, const std::string& drawing_path,
                          const std::string& png_path);
// Ends the process-wide helper, if one runs (benchmarks of a first drawing).
void StopDrawingHelper();

}  // namespace glemu
