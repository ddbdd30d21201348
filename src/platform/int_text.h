#pragma once
// The platform's integer conversion of text.
#include <cstdint>
#include <stdexcept>
#include <string_view>

namespace glemu {

// Raised for text that is not valid integer text; what() is "'<text>' is not a valid integer
// value".
class EConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Accepts optional leading spaces, an optional '+' or '-', then one or more decimal digits or
// '$' and one or more hexadecimal digits, and nothing after them; the value must fit a signed
// 32-bit integer. Anything else throws EConvertError.
std::int32_t StrToInt(std::string_view text);

}  // namespace glemu
