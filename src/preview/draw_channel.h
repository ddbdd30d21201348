#pragma once
// The draw protocol of draw_protocol.h on a connected unix stream socket: the helper's
// receiving of requests and sending of answers, and the caller's sending of requests and
// receiving of answers. Every send is MSG_NOSIGNAL: a peer that is gone gives EPIPE, never
// SIGPIPE.
#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "preview/draw_protocol.h"

namespace glemu {

enum class ChannelResult : std::uint8_t {
  kOk,
  kClosed,     // the peer closed the socket before a whole message
  kTimedOut,   // the deadline passed first
  kMalformed,  // the bytes are no message of the protocol
  kError,      // the socket failed
};

struct ReceivedRequest {
  ChannelResult result = ChannelResult::kError;
  DrawRequest request;
  int fd = -1;  // the drawing, close-on-exec, owned by the caller when kOk
};

// Blocks for the next request. kMalformed when its bytes do not parse or it carries other than
// exactly one descriptor (any it carried are closed); kClosed at the end of the stream.
ReceivedRequest ReceiveDrawRequest(int socket);

bool SendDrawAnswer(int socket, const DrawAnswerHeader& header,
                    std::span<const std::uint8_t> payload);

// Sends the request with fd attached; false with errno set when the socket fails.
bool SendDrawRequest(int socket, const DrawRequest& request, int fd);

struct ReceivedAnswer {
  ChannelResult result = ChannelResult::kError;
  DrawAnswerHeader header;
  std::vector<std::uint8_t> payload;  // header.payload_bytes bytes when kOk
};

// Waits for a whole answer until deadline.
ReceivedAnswer ReceiveDrawAnswer(int socket, std::chrono::steady_clock::time_point deadline);

// Why a kDrawn answer cannot be used, empty when it can: the payload must be a PNG file that
// decodes to the header's width and height, with side pixels on its longer side.
std::string DrawnPictureFault(const DrawAnswerHeader& header, std::span<const std::uint8_t> payload,
                              std::uint16_t side);

}  // namespace glemu
