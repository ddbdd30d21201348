#pragma once
// Texts that come from files (names, header fields) made fit for a terminal and a message box:
// nothing in them can move the cursor, rewrite the screen or fill it.
#include <cstddef>
#include <string>
#include <string_view>

namespace glemu {

// Longest message of one drawing, in bytes of the original text, before it is cut with "...".
inline constexpr std::size_t kMessageLimit = 300;

// Control bytes (0x00..0x1F, 0x7F), C1 controls (U+0080..U+009F) and bytes that are not valid
// UTF-8 as \n, \r, \t or \xHH, a backslash as \\; valid UTF-8 stays. Text beyond limit bytes is
// cut at a character boundary and marked with "...".
std::string EscapedText(std::string_view text, std::size_t limit = std::string_view::npos);
// "NAME: MESSAGE" with both escaped and the message cut at kMessageLimit.
std::string DrawingMessage(std::string_view name, std::string_view message);

}  // namespace glemu
