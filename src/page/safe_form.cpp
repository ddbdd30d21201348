#include "page/safe_form.h"

#include <array>
#include <cstdint>

#include "platform/hex.h"
#include "platform/utf8.h"

namespace glemu {
namespace {

enum : std::uint8_t { kPlain = 0, kPercent = 1, kEntity = 2, kNonAscii = 3 };

constexpr std::array<std::uint8_t, 256> MakeClasses() {
  std::array<std::uint8_t, 256> classes{};
  for (int c = 0; c < 0x20; ++c) {
    classes[c] = kPercent;
  }
  classes[0x7F] = kPercent;
  classes['%'] = kPercent;
  classes['#'] = kPercent;
  classes['?'] = kPercent;
  classes['\\'] = kPercent;  // a browser reads a backslash in a file URL as '/'
  for (int c = 0x80; c < 0x100; ++c) {
    classes[c] = kNonAscii;
  }
  for (unsigned char c : {'&', '<', '>', '"', '\''}) {
    classes[c] = kEntity;
  }
  return classes;
}
constexpr std::array<std::uint8_t, 256> kClasses = MakeClasses();

void AppendEntity(std::string& out, char c) {
  switch (c) {
    case '&':
      out.append("&amp;");
      break;
    case '<':
      out.append("&lt;");
      break;
    case '>':
      out.append("&gt;");
      break;
    case '"':
      out.append("&quot;");
      break;
    default:
      out.append("&#39;");
      break;
  }
}

void AppendPercent(std::string& out, unsigned char byte) {
  out.push_back('%');
  out.push_back(kUpperHexDigits[byte >> 4]);
  out.push_back(kUpperHexDigits[byte & 15]);
}

// Valid UTF-8 passes byte for byte. The bytes of an ill-formed sequence become %XX each in a
// URL, so that the link reaches the file of that name; in a caption each ill-formed sequence
// shows as one U+FFFD, as a browser decoding the name would show it.
template <bool kUrl>
void Append(std::string& out, std::string_view text) {
  std::size_t plain_from = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const std::uint8_t cls = kClasses[byte];
    if (cls == kPlain || (!kUrl && cls == kPercent)) {
      ++i;
      continue;
    }
    if (cls == kNonAscii) {
      const Utf8Unit unit = NextUtf8Unit(text, i);
      if (unit.valid) {
        i += unit.length;
        continue;
      }
      out.append(text.substr(plain_from, i - plain_from));
      if (kUrl) {
        for (std::size_t k = 0; k < unit.length; ++k) {
          AppendPercent(out, static_cast<unsigned char>(text[i + k]));
        }
      } else {
        out.append("\xEF\xBF\xBD");
      }
      i += unit.length;
      plain_from = i;
      continue;
    }
    out.append(text.substr(plain_from, i - plain_from));
    if (cls == kPercent) {
      AppendPercent(out, byte);
    } else {
      AppendEntity(out, text[i]);
    }
    ++i;
    plain_from = i;
  }
  out.append(text.substr(plain_from));
}

}  // namespace

void AppendSafeUrl(std::string& out, std::string_view text) { Append<true>(out, text); }
void AppendSafeText(std::string& out, std::string_view text) { Append<false>(out, text); }

}  // namespace glemu
