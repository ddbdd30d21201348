/*
 * Looks for an upper-case keyword in a byte range by jumping with memchr between places where one
 * chosen keyword character, the anchor, stands. Each jump proposes one start position, which is
 * then compared in full. A keyword of hex digits alone has no anchor and is tried at successive
 * positions instead.
 */
#include "preview/keyword.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "platform/path.h"  // UpperAscii

namespace glemu {
namespace {

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

}  // namespace

const char* FindKeyword(const char* first, const char* last, std::string_view keyword) {
  const auto size = static_cast<std::size_t>(last - first);
  if (keyword.empty() || size < keyword.size()) {
    return last;
  }
  const auto matches_at = [&](const char* at) {
    std::size_t i = 0;
    // Only the text is folded to upper case, so a keyword with a lower-case letter never matches.
    while (i < keyword.size() && UpperAscii(at[i]) == keyword[i]) {
      ++i;
    }
    return i == keyword.size();
  };
  const char* const final_start = last - keyword.size();  // the last place a match can start
  std::size_t anchor = 0;
  while (anchor < keyword.size() && IsHexDigit(keyword[anchor])) {
    ++anchor;
  }
  if (anchor == keyword.size()) {
    for (const char* at = first; at <= final_start; ++at) {
      if (matches_at(at)) {
        return at;
      }
    }
    return last;
  }
  const char upper = keyword[anchor];
  const char lower = upper >= 'A' && upper <= 'Z' ? static_cast<char>(upper - 'A' + 'a') : upper;
  // With 10 bytes and "ENDDATA", final_start is 3 and anchor 1, so end is 5: a hit at 4 gives a
  // start of 3, whose match uses the last byte.
  const char* const end = final_start + anchor + 1;  // past the last place the anchor can be
  const auto find = [end](const char* from, char c) {
    const void* hit = std::memchr(from, c, static_cast<std::size_t>(end - from));
    return hit != nullptr ? static_cast<const char*>(hit) : end;
  };
  // The next hit of each case, each found again only once passed.
  const char* next_upper = find(first + anchor, upper);
  const char* next_lower = lower == upper ? end : find(first + anchor, lower);
  while (next_upper != end || next_lower != end) {
    // Taking the nearer hit first makes the earliest match the one returned, whichever case its
    // anchor has.
    const char* hit = std::min(next_upper, next_lower);
    if (matches_at(hit - anchor)) {
      return hit - anchor;
    }
    if (hit == next_upper) {
      next_upper = find(hit + 1, upper);
    } else {
      next_lower = find(hit + 1, lower);
    }
  }
  return last;
}

}  // namespace glemu
