#pragma once
// Names and paths as they go into the page, so that no file name can add markup or change
// what a link or image refers to. A name without special characters stays byte for byte.
#include <string>
#include <string_view>

namespace glemu {

// href and src values: '%', '#', '?', 0x00..0x1F and 0x7F as %XX, then the markup escapes.
void AppendSafeUrl(std::string& out, std::string_view text);
// Captions: '&', '<', '>', '"' and '\'' as entities.
void AppendSafeText(std::string& out, std::string_view text);

}  // namespace glemu
