/*
 * Cuts a string at its first delimiter.
 */
#include "preview/split_token.h"

namespace glemu {

void SplitToken(std::string& text, std::string_view delimiter, bool remove, std::string& token) {
  // An empty delimiter counts as absent; find would match it at 0.
  const std::size_t at = delimiter.empty() ? std::string::npos : text.find(delimiter);
  if (at == std::string::npos) {
    token = text;
    return;
  }
  token = text.substr(0, at);
  if (remove) {
    text.erase(0, at + delimiter.size());
  }
}

}  // namespace glemu
