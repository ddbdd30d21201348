// `StrToInt` on arbitrary text: it returns a value or raises EConvertError naming the text, and
// an accepted text's value prints back to the same number.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/int_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const std::int32_t value = glemu::StrToInt(text);
    if (glemu::StrToInt(std::to_string(value)) != value) {
      std::abort();
    }
  } catch (const glemu::EConvertError& error) {
    const std::string expected = "'" + std::string(text) + "' is not a valid integer value";
    if (std::string_view(error.what()) != std::string_view(expected.c_str())) {
      std::abort();
    }
  }
  return 0;
}
