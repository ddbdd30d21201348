/*
 * Moves whole protocol messages over a stream socket, where one call may carry only part of a
 * message. The two request functions use sendmsg and recvmsg for the first piece, because the
 * descriptor travels with it, and finish with the plain loops SendAll and ReadAll; answers use the
 * loops alone. Packing and checking of bytes is left to the protocol functions, whose refusal
 * becomes kMalformed. Nothing is remembered between calls, so after a failure the stream may stand
 * inside a message and the socket should not be used for another.
 */
#include "preview/draw_channel.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "preview/picture_decode.h"

namespace glemu {
namespace {

// Room for a few descriptors, so that a request with too many is seen and all are closed.
constexpr std::size_t kMaxReceivedFds = 4;
// One wait of poll at most (its timeout is an int of milliseconds): a day.
constexpr std::int64_t kMaxPollMs = std::int64_t{24} * 3600 * 1000;

// Resumes after a partial send until all bytes are out. An empty span succeeds without a call,
// which is how an answer without a payload passes.
bool SendAll(int socket, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::send(socket, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Reads exactly bytes.size() bytes, waiting until deadline (none when the deadline is max()).
ChannelResult ReadAll(int socket, std::span<std::uint8_t> bytes,
                      std::chrono::steady_clock::time_point deadline) {
  using Clock = std::chrono::steady_clock;
  std::size_t done = 0;
  while (done < bytes.size()) {
    if (deadline != Clock::time_point::max()) {
      // Rounded up, so 0.4 ms left still waits 1 ms instead of polling with 0, and a count of 0 or
      // less means the deadline has really come.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) {
        return ChannelResult::kTimedOut;
      }
      pollfd waiting{socket, POLLIN, 0};
      const int ready =
          ::poll(&waiting, 1, static_cast<int>(std::min<std::int64_t>(left.count(), kMaxPollMs)));
      if (ready < 0 && errno == EINTR) {
        continue;
      }
      if (ready < 0) {
        return ChannelResult::kError;
      }
      if (ready == 0) {
        continue;  // the deadline is checked above
      }
    }
    const ssize_t n = ::recv(socket, bytes.data() + done, bytes.size() - done, 0);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      // A unix peer that closes with unread data in its queue shows up as a reset, which is still
      // a peer that has gone.
      return errno == ECONNRESET ? ChannelResult::kClosed : ChannelResult::kError;
    }
    if (n == 0) {
      return ChannelResult::kClosed;
    }
    done += static_cast<std::size_t>(n);
  }
  return ChannelResult::kOk;
}

}  // namespace

ReceivedRequest ReceiveDrawRequest(int socket) {
  ReceivedRequest received;
  std::array<std::uint8_t, kDrawRequestBytes> bytes{};
  iovec part{bytes.data(), bytes.size()};
  // The CMSG macros read cmsghdr structures in place, so the byte buffer needs their alignment.
  alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(int) * kMaxReceivedFds)> control{};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  message.msg_control = control.data();
  message.msg_controllen = control.size();
  ssize_t n = -1;
  do {
    // Close-on-exec is set as the descriptors arrive, leaving no moment in which a program started
    // by another thread could inherit them.
    n = ::recvmsg(socket, &message, MSG_CMSG_CLOEXEC);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    received.result = errno == ECONNRESET ? ChannelResult::kClosed : ChannelResult::kError;
    return received;
  }
  if (n == 0) {
    received.result = ChannelResult::kClosed;
    return received;
  }
  // The kernel has already opened these descriptors in this process, so they are collected before
  // the request is judged: each is then either closed or handed to the caller.
  std::vector<int> fds;
  for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
    if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS && c->cmsg_len >= CMSG_LEN(0)) {
      // The length includes the control header: with a 16-byte header and 4-byte ints, a length of
      // 24 gives (24 - 16) / 4 = 2 descriptors.
      const std::size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
      for (std::size_t i = 0; i < count; ++i) {
        int fd = -1;
        std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
        fds.push_back(fd);
      }
    }
  }
  // The rest of a request split by the stream carries no descriptors.
  received.result = ReadAll(socket, std::span(bytes).subspan(static_cast<std::size_t>(n)),
                            std::chrono::steady_clock::time_point::max());
  // The array has its full size even after a short read, so parsing it is harmless; the result
  // counts only when the read was kOk.
  const auto request = ParseDrawRequest(bytes);
  // MSG_CTRUNC tells that more descriptors were sent than the control buffer holds.
  if (received.result == ChannelResult::kOk &&
      (!request || fds.size() != 1 || (message.msg_flags & MSG_CTRUNC) != 0)) {
    received.result = ChannelResult::kMalformed;
  }
  if (received.result != ChannelResult::kOk) {
    for (const int fd : fds) {
      ::close(fd);
    }
    return received;
  }
  received.request = *request;
  received.fd = fds.front();
  return received;
}

// header.payload_bytes must equal payload.size(): the receiver reads as many bytes as the header
// says, and a difference would shift every later message.
bool SendDrawAnswer(int socket, const DrawAnswerHeader& header,
                    std::span<const std::uint8_t> payload) {
  const auto head = EncodeDrawAnswerHeader(header);
  return SendAll(socket, head) && SendAll(socket, payload);
}

bool SendDrawRequest(int socket, const DrawRequest& request, int fd) {
  auto bytes = EncodeDrawRequest(request);
  iovec part{bytes.data(), bytes.size()};
  alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(int))> control{};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  message.msg_control = control.data();
  message.msg_controllen = control.size();
  cmsghdr* c = CMSG_FIRSTHDR(&message);
  c->cmsg_level = SOL_SOCKET;
  c->cmsg_type = SCM_RIGHTS;
  c->cmsg_len = CMSG_LEN(sizeof(int));
  // The receiver gets its own duplicate, so fd stays open here and the caller still has to close
  // it.
  std::memcpy(CMSG_DATA(c), &fd, sizeof fd);
  ssize_t n = -1;
  do {
    n = ::sendmsg(socket, &message, MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    return false;
  }
  // The descriptor went with the first byte; the rest, if the stream split it, follows.
  return SendAll(socket, std::span(bytes).subspan(static_cast<std::size_t>(n)));
}

// One deadline covers header and payload together, so a peer that sends slowly cannot extend the
// wait.
ReceivedAnswer ReceiveDrawAnswer(int socket, std::chrono::steady_clock::time_point deadline) {
  ReceivedAnswer received;
  std::array<std::uint8_t, kDrawAnswerHeaderBytes> head{};
  received.result = ReadAll(socket, head, deadline);
  if (received.result != ChannelResult::kOk) {
    return received;
  }
  const auto header = ParseDrawAnswerHeader(head);
  if (!header) {
    received.result = ChannelResult::kMalformed;
    return received;
  }
  received.header = *header;
  // The parser has already capped this length for the status, which bounds the allocation.
  received.payload.resize(header->payload_bytes);
  received.result = ReadAll(socket, received.payload, deadline);
  if (received.result != ChannelResult::kOk) {
    received.payload.clear();
  }
  return received;
}

std::string DrawnPictureFault(const DrawAnswerHeader& header, std::span<const std::uint8_t> payload,
                              std::uint16_t side) {
  static constexpr std::array<std::uint8_t, 8> kPngSignature{0x89, 'P',  'N',  'G',
                                                             '\r', '\n', 0x1A, '\n'};
  // The length is tested first because the comparison reads eight bytes of the payload.
  if (payload.size() < kPngSignature.size() ||
      !std::equal(kPngSignature.begin(), kPngSignature.end(), payload.begin())) {
    return "the drawn picture is not a PNG file";
  }
  const auto picture = DecodePicture(payload);
  if (!picture) {
    return "the drawn picture does not decode";
  }
  // The header has to agree with the decoded pixels, as callers report its size. For a side of
  // 256, a picture of 256 by 171 passes and one of 200 by 100 does not.
  if (picture->width != header.width || picture->height != header.height ||
      std::max(picture->width, picture->height) != side) {
    return "the drawn picture has the wrong size";
  }
  return {};
}

}  // namespace glemu
