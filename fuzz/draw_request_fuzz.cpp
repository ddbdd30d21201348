// Arbitrary bytes on the drawing helper's socket, read as the helper reads requests and as the
// caller reads answers (preview/draw_channel.h), through real unix socket pairs.
//
// Input: a flags byte (bit 0: one descriptor goes with the request bytes, bit 1: a second one),
// a byte n, then n bytes of requests followed by the bytes of one answer.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "preview/draw_channel.h"
#include "preview/draw_protocol.h"

namespace {

// Both sides' bytes fit the socket buffer, so that nothing blocks.
constexpr std::size_t kMaxSide = 64 << 10;

void Check(bool ok) {
  if (!ok) {
    std::abort();
  }
}

void SendRequests(int socket, std::span<const std::uint8_t> bytes, unsigned fds) {
  std::array<int, 2> attached{};
  for (unsigned i = 0; i < fds; ++i) {
    attached[i] = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  }
  iovec part{const_cast<std::uint8_t*>(bytes.data()), bytes.size()};
  alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(int) * 2)> control{};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  if (fds > 0 && !bytes.empty()) {
    message.msg_control = control.data();
    message.msg_controllen = CMSG_SPACE(sizeof(int) * fds);
    cmsghdr* c = CMSG_FIRSTHDR(&message);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int) * fds);
    std::memcpy(CMSG_DATA(c), attached.data(), sizeof(int) * fds);
  }
  if (!bytes.empty()) {
    Check(::sendmsg(socket, &message, MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size()));
  }
  for (unsigned i = 0; i < fds; ++i) {
    ::close(attached[i]);
  }
}

void ReadRequests(std::span<const std::uint8_t> bytes, unsigned fds) {
  int ends[2];
  Check(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) == 0);
  SendRequests(ends[0], bytes, fds);
  ::close(ends[0]);
  for (;;) {
    const glemu::ReceivedRequest received = glemu::ReceiveDrawRequest(ends[1]);
    if (received.result != glemu::ChannelResult::kOk) {
      Check(received.fd == -1);
      break;
    }
    Check(received.request.side >= 1 && received.request.side <= glemu::kMaxDrawnSide);
    // The drawing's descriptor is the caller's, and not inherited by a program it starts.
    const int flags = ::fcntl(received.fd, F_GETFD);
    Check(flags >= 0 && (flags & FD_CLOEXEC) != 0);
    ::close(received.fd);
  }
  ::close(ends[1]);
}

void ReadAnswer(std::span<const std::uint8_t> bytes) {
  int ends[2];
  Check(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) == 0);
  Check(bytes.empty() || ::send(ends[0], bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
                             static_cast<ssize_t>(bytes.size()));
  ::close(ends[0]);
  const glemu::ReceivedAnswer answer =
      glemu::ReceiveDrawAnswer(ends[1], std::chrono::steady_clock::now() + std::chrono::seconds(5));
  ::close(ends[1]);
  Check(answer.result != glemu::ChannelResult::kTimedOut);
  if (answer.result != glemu::ChannelResult::kOk) {
    Check(answer.payload.empty());
    return;
  }
  Check(answer.payload.size() == answer.header.payload_bytes);
  if (answer.header.status == glemu::DrawStatus::kDrawn) {
    Check(answer.payload.size() <= glemu::kMaxPreviewBytes);
    (void)glemu::DrawnPictureFault(answer.header, answer.payload, glemu::kDrawnSide);
  } else {
    const std::string line = glemu::ReasonLine(answer.payload);
    Check(line.size() <= glemu::kMaxReasonBytes);
    for (const char c : line) {
      Check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) {
    return 0;
  }
  const unsigned fds = (data[0] & 1U) + ((data[0] >> 1) & 1U);
  const std::span<const std::uint8_t> rest(data + 2, size - 2);
  const std::size_t split = std::min<std::size_t>(data[1], rest.size());
  const auto requests = rest.first(split);
  const auto answer = rest.subspan(split);
  if (requests.size() > kMaxSide || answer.size() > kMaxSide) {
    return 0;
  }
  ReadRequests(requests, fds);
  ReadAnswer(answer);
  return 0;
}
