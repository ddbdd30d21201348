#pragma once
#include <string>
#include <string_view>

namespace glemu {

// Takes the text before the first delimiter as token; with remove, drops it and the delimiter
// from text. Without a delimiter in text, token is the whole text and text stays.
void SplitToken(std::string& text, std::string_view delimiter, bool remove, std::string& token);

}  // namespace glemu
