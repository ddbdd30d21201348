#pragma once
// The messages between a caller and the drawing helper (glemu-draw) on their socket.
//
// A request is 8 bytes sent with exactly one file descriptor (SCM_RIGHTS), the drawing opened
// read-only: "GD", version 1, the kind, the longer side of the picture wanted (16 bits, little
// endian) and two zero bytes. An answer is a 12-byte header, "GA", the status, a zero byte, the
// payload length (32 bits), the picture's width and height (16 bits each), then the payload: a
// PNG file when the status is kDrawn (width and height nonzero), otherwise a line of UTF-8 that
// says why (width and height zero).
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/picture_caps.h"

namespace glemu {

// The formats the helper draws; the values are the request's kind byte.
enum class DrawingKind : std::uint8_t { kCmx = 1, kCdr = 2, kAi = 3 };

// Kinds that only the test build of the helper (glemu-draw-test) answers, each after its limits
// are in place: it crashes, hangs, or tries what its limits forbid and says what happened.
enum class DrawTestKind : std::uint8_t {
  kCrash = 0xF0,
  kHang = 0xF1,
  // On the drawing's own path (from /proc/self/fd): open for writing, creating a file beside
  // it, unlink, rename and truncate.
  kWriteFile = 0xF2,
  kSocket = 0xF3,    // socket(AF_INET) and socket(AF_UNIX)
  kExec = 0xF4,      // execve("/bin/true")
  kFork = 0xF5,      // fork()
  kSignal = 0xF6,    // kill(parent, SIGCONT)
  kAllocate = 0xF7,  // 2 GiB of memory
};

inline constexpr std::size_t kDrawRequestBytes = 8;
inline constexpr std::size_t kDrawAnswerHeaderBytes = 12;
inline constexpr std::uint8_t kDrawProtocolVersion = 1;
// The longer side of a drawn picture unless the request asks for another.
inline constexpr std::uint16_t kDrawnSide = 256;
// The largest longer side a request may ask for.
inline constexpr std::uint16_t kMaxDrawnSide = 2048;
// A drawn picture's PNG file is at most kMaxPreviewBytes; a reason line at most this.
inline constexpr std::uint32_t kMaxReasonBytes = 1024;
// The helper reads at most this much of a drawing; a larger drawing is not drawn (kNothing).
inline constexpr std::uint64_t kMaxDrawingBytes = std::uint64_t{256} << 20;

struct DrawRequest {
  std::uint8_t kind = 0;  // any value: the helper answers kNothing to a kind it does not know
  std::uint16_t side = kDrawnSide;
};

enum class DrawStatus : std::uint8_t { kDrawn = 0, kNothing = 1, kFailed = 2 };

struct DrawAnswerHeader {
  DrawStatus status = DrawStatus::kNothing;
  std::uint32_t payload_bytes = 0;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
};

std::array<std::uint8_t, kDrawRequestBytes> EncodeDrawRequest(const DrawRequest& request);
// Nothing unless the bytes are a whole request of this version with a side of 1 to
// kMaxDrawnSide.
std::optional<DrawRequest> ParseDrawRequest(std::span<const std::uint8_t> bytes);

std::array<std::uint8_t, kDrawAnswerHeaderBytes> EncodeDrawAnswerHeader(
    const DrawAnswerHeader& header);
// Nothing unless the bytes are a whole header with a known status, a payload within its cap
// (a PNG file of kDrawn within kMaxPreviewBytes, a reason within kMaxReasonBytes) and sizes that
// fit the status: 1 to kMaxDrawnSide for kDrawn, 0 otherwise.
std::optional<DrawAnswerHeader> ParseDrawAnswerHeader(std::span<const std::uint8_t> bytes);

// A reason payload as one printable line: control characters become spaces, and bytes past
// kMaxReasonBytes are dropped.
std::string ReasonLine(std::span<const std::uint8_t> payload);

}  // namespace glemu
