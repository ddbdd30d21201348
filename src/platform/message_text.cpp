/*
 * Walks the text one UTF-8 unit at a time and copies or escapes each unit whole, so neither an
 * escape nor the cut can split a character.
 */
#include "platform/message_text.h"

#include <algorithm>

#include "platform/hex.h"
#include "platform/utf8.h"

namespace glemu {
namespace {

void AppendHex(std::string& out, unsigned char byte) {
  out.append("\\x");
  out.push_back(kUpperHexDigits[byte >> 4]);
  out.push_back(kUpperHexDigits[byte & 15]);
}

}  // namespace

std::string EscapedText(std::string_view text, std::size_t limit) {
  std::string out;
  out.reserve(std::min(text.size(), limit) + 8);
  std::size_t at = 0;
  while (at < text.size()) {
    const Utf8Unit unit = NextUtf8Unit(text, at);
    // The limit counts bytes of the input, not of the longer escaped output. With limit 300, a
    // two-byte character at 299 is left out whole, since 299 + 2 > 300.
    if (at + unit.length > limit) {
      out.append("...");
      break;
    }
    const auto byte = static_cast<unsigned char>(text[at]);
    if (!unit.valid) {
      for (std::size_t i = 0; i < unit.length; ++i) {
        AppendHex(out, static_cast<unsigned char>(text[at + i]));
      }
    } else if (byte == '\n') {
      out.append("\\n");
    } else if (byte == '\r') {
      out.append("\\r");
    } else if (byte == '\t') {
      out.append("\\t");
    } else if (byte == '\\') {
      // Doubled so that a backslash followed by n in the text stays distinct from an escaped
      // newline.
      out.append("\\\\");
    } else if (byte < 0x20 || byte == 0x7F) {
      AppendHex(out, byte);
    } else if (byte == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0) {
      // U+0080..U+009F: a terminal reads these as controls (0x9B is CSI).
      AppendHex(out, byte);
      // C2 leads a two-byte sequence and the unit is valid here, so at + 1 lies inside the text.
      AppendHex(out, static_cast<unsigned char>(text[at + 1]));
    } else {
      out.append(text.substr(at, unit.length));
    }
    at += unit.length;
  }
  return out;
}

std::string DrawingMessage(std::string_view name, std::string_view message) {
  return EscapedText(name) + ": " + EscapedText(message, kMessageLimit);
}

}  // namespace glemu
