#pragma once
// UTF-8 as the browser and the terminal read it: well-formed sequences only (no overlong forms,
// no surrogates, nothing above U+10FFFF).
#include <cstddef>
#include <string_view>

namespace glemu {

struct Utf8Unit {
  std::size_t length;  // bytes of the unit, at least 1
  bool valid;          // a well-formed sequence, or else a maximal ill-formed subpart
};

// The unit that starts at text[at] (at < text.size()). An ill-formed unit is the longest
// prefix of a sequence that could still have been well-formed, or one byte: what a decoder
// replaces by one U+FFFD.
Utf8Unit NextUtf8Unit(std::string_view text, std::size_t at);

}  // namespace glemu
