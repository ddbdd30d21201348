#pragma once
// Keywords of Illustrator text: upper-case ASCII words matched in any case.
#include <string_view>

namespace glemu {

// The first place in [first, last) where keyword (upper case) stands in any case; last when
// none. Candidates are found by memchr on a keyword character that is no hex digit ('N' of
// "ENDDATA", 'I' of "AI7_THUMBNAIL"), so that hex text, which is most of what is searched,
// holds none; the letter is looked for in both cases.
const char* FindKeyword(const char* first, const char* last, std::string_view keyword);

// keyword (upper case) anywhere in text, in any case.
inline bool ContainsKeyword(std::string_view text, std::string_view keyword) {
  const char* const last = text.data() + text.size();
  return FindKeyword(text.data(), last, keyword) != last;
}

}  // namespace glemu
