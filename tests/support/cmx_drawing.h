#pragma once
// Small CMX drawings for tests and benchmarks: RIFF "CMX1", the thumbnail offset at 112, and at
// 200 a DISP chunk with a device-independent bitmap of the given header fields.
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/bmp_headers.h"
#include "platform/little_endian.h"

namespace glemu::test {

inline void PutLe32(std::string& s, std::size_t at, std::uint32_t v) {
  StoreLe32(reinterpret_cast<std::uint8_t*>(s.data() + at), v);
}

inline std::uint32_t GetLe32(const std::string& s, std::size_t at) {
  return LoadLe32(reinterpret_cast<const std::uint8_t*>(s.data() + at));
}

// The colour table has the length the bitmap rules give (colours used, or 2^bits for 1, 4 and
// 8 bits when 0); pixels bytes of pixel data follow it.
inline std::string CmxDrawing(std::int32_t width, std::int32_t height, std::uint16_t bits,
                              std::uint32_t image_size, std::uint32_t colours_used,
                              std::size_t pixels) {
  std::string s(200, '\0');
  std::memcpy(s.data(), "RIFF", 4);
  std::memcpy(s.data() + 8, "CMX1", 4);
  PutLe32(s, 112, 200);
  std::string disp(12 + kBmpInfoHeaderSize, '\0');
  std::memcpy(disp.data(), "DISP", 4);
  PutLe32(disp, 12, kBmpInfoHeaderSize);
  PutLe32(disp, 16, static_cast<std::uint32_t>(width));
  PutLe32(disp, 20, static_cast<std::uint32_t>(height));
  disp[24] = 1;
  disp[26] = static_cast<char>(bits);
  PutLe32(disp, 32, image_size);
  PutLe32(disp, 44, colours_used);
  s += disp;
  const std::size_t table =
      (bits <= 8) ? (colours_used != 0 ? colours_used : (1U << bits)) * 4 : colours_used * 4;
  for (std::size_t i = 0; i < table; ++i) {
    s.push_back(static_cast<char>(i * 7));
  }
  for (std::size_t i = 0; i < pixels; ++i) {
    s.push_back(static_cast<char>(i % 251));
  }
  return s;
}

// A valid 8-bit thumbnail of 256 colours, rows padded to 4 bytes.
inline std::string CmxDrawing(int width, int height) {
  const std::uint32_t bytes = static_cast<std::uint32_t>((width + 3) / 4 * 4 * height);
  return CmxDrawing(width, height, 8, bytes, 256, bytes);
}

}  // namespace glemu::test
