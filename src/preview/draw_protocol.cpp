/*
 * Packs requests and answer headers into fixed arrays and parses them back, with every multi-byte
 * field little endian. The encoders check nothing; the parsers refuse values out of range, so
 * receivers can rely on a parsed side or payload length.
 */
#include "preview/draw_protocol.h"

#include "platform/little_endian.h"

namespace glemu {

std::array<std::uint8_t, kDrawRequestBytes> EncodeDrawRequest(const DrawRequest& request) {
  // The bytes not listed start as zero, and the parser insists on that for the last two. A side of
  // 256 is stored as the bytes 0 and 1.
  std::array<std::uint8_t, kDrawRequestBytes> bytes{'G', 'D', kDrawProtocolVersion, request.kind};
  StoreLe16(bytes.data() + 4, request.side);
  return bytes;
}

std::optional<DrawRequest> ParseDrawRequest(std::span<const std::uint8_t> bytes) {
  // The length comes first, so that the indexing after it stays in bounds.
  if (bytes.size() != kDrawRequestBytes || bytes[0] != 'G' || bytes[1] != 'D' ||
      bytes[2] != kDrawProtocolVersion || bytes[6] != 0 || bytes[7] != 0) {
    return std::nullopt;
  }
  DrawRequest request;
  request.kind = bytes[3];
  request.side = LoadLe16(bytes.data() + 4);
  if (request.side == 0 || request.side > kMaxDrawnSide) {
    return std::nullopt;
  }
  return request;
}

std::array<std::uint8_t, kDrawAnswerHeaderBytes> EncodeDrawAnswerHeader(
    const DrawAnswerHeader& header) {
  std::array<std::uint8_t, kDrawAnswerHeaderBytes> bytes{'G', 'A',
                                                         static_cast<std::uint8_t>(header.status)};
  StoreLe32(bytes.data() + 4, header.payload_bytes);
  StoreLe16(bytes.data() + 8, header.width);
  StoreLe16(bytes.data() + 10, header.height);
  return bytes;
}

std::optional<DrawAnswerHeader> ParseDrawAnswerHeader(std::span<const std::uint8_t> bytes) {
  // kFailed is the highest status, which makes this the range check for the cast below; a status
  // added after it must be admitted here.
  if (bytes.size() != kDrawAnswerHeaderBytes || bytes[0] != 'G' || bytes[1] != 'A' ||
      bytes[2] > static_cast<std::uint8_t>(DrawStatus::kFailed) || bytes[3] != 0) {
    return std::nullopt;
  }
  DrawAnswerHeader header;
  header.status = static_cast<DrawStatus>(bytes[2]);
  header.payload_bytes = LoadLe32(bytes.data() + 4);
  header.width = LoadLe16(bytes.data() + 8);
  header.height = LoadLe16(bytes.data() + 10);
  if (header.status == DrawStatus::kDrawn) {
    if (header.payload_bytes == 0 || header.payload_bytes > kMaxPreviewBytes || header.width == 0 ||
        header.height == 0 || header.width > kMaxDrawnSide || header.height > kMaxDrawnSide) {
      return std::nullopt;
    }
  } else if (header.payload_bytes > kMaxReasonBytes || header.width != 0 || header.height != 0) {
    return std::nullopt;
  }
  return header;
}

std::string ReasonLine(std::span<const std::uint8_t> payload) {
  std::string line;
  for (std::size_t i = 0; i < payload.size() && i < kMaxReasonBytes; ++i) {
    const std::uint8_t c = payload[i];
    // A newline becomes a space, while bytes from 0x80 up pass unchanged, which keeps UTF-8
    // letters whole.
    line.push_back(c < 0x20 || c == 0x7F ? ' ' : static_cast<char>(c));
  }
  return line;
}

}  // namespace glemu
