#include "page/safe_form.h"

#include <array>

namespace glemu {
namespace {

enum : std::uint8_t { kPlain = 0, kPercent = 1, kEntity = 2 };

constexpr std::array<std::uint8_t, 256> MakeClasses() {
  std::array<std::uint8_t, 256> classes{};
  for (int c = 0; c < 0x20; ++c) {
    classes[c] = kPercent;
  }
  classes[0x7F] = kPercent;
  classes['%'] = kPercent;
  classes['#'] = kPercent;
  classes['?'] = kPercent;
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

template <bool kUrl>
void Append(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::size_t plain_from = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const std::uint8_t cls = kClasses[byte];
    if (cls == kPlain || (!kUrl && cls == kPercent)) {
      continue;
    }
    out.append(text.substr(plain_from, i - plain_from));
    plain_from = i + 1;
    if (cls == kPercent) {
      out.push_back('%');
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 15]);
    } else {
      AppendEntity(out, text[i]);
    }
  }
  out.append(text.substr(plain_from));
}

}  // namespace

void AppendSafeUrl(std::string& out, std::string_view text) { Append<true>(out, text); }
void AppendSafeText(std::string& out, std::string_view text) { Append<false>(out, text); }

}  // namespace glemu
