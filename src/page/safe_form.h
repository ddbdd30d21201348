#pragma once
// Names and paths as they go into the page, so that no file name can add markup or change
// what a link or image refers to. A name without special characters stays byte for byte.
#include <string>
#include <string_view>

namespace glemu {

// href and src values: '%', '#', '?', backslash, 0x00..0x1F, 0x7F and every byte of a sequence that
// is not valid UTF-8 as %XX, then the markup escapes.
void AppendSafeUrl(std::string& out, std::string_view text);
// Captions: '&', '<', '>', '"' and '\'' as entities, a sequence that is not valid UTF-8 as
// U+FFFD.
void AppendSafeText(std::string& out, std::string_view text);

}  // namespace glemu
