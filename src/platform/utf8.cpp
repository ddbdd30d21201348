/*
 * Classifies the lead byte, then takes continuation bytes while they fit. The length is at least 1
 * even on failure, so a caller that advances by it always makes progress.
 */
#include "platform/utf8.h"

namespace glemu {

Utf8Unit NextUtf8Unit(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) {
    return {1, true};
  }
  // Continuation bytes wanted after the lead, and the range allowed for the first of them.
  std::size_t wanted = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    wanted = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    wanted = 2;
    low = lead == 0xE0 ? 0xA0 : 0x80;
    high = lead == 0xED ? 0x9F : 0xBF;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    wanted = 3;
    low = lead == 0xF0 ? 0x90 : 0x80;
    high = lead == 0xF4 ? 0x8F : 0xBF;
  } else {
    return {1, false};
  }
  std::size_t got = 0;
  while (got < wanted && at + 1 + got < text.size()) {
    const auto c = static_cast<unsigned char>(text[at + 1 + got]);
    if (c < low || c > high) {
      break;
    }
    // Only the first continuation byte has a narrowed range.
    low = 0x80;
    high = 0xBF;
    ++got;
  }
  // E2 82 41 gives length 2, not valid; 41 then starts the next unit.
  return {1 + got, got == wanted};
}

}  // namespace glemu
