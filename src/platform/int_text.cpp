/*
 * Reads a signed 32-bit integer in one left-to-right pass over spaces, sign, base mark and digits.
 * Each failure leaves through the same throwing helper, which quotes the whole text.
 */
#include "platform/int_text.h"

#include <string>

namespace glemu {
namespace {

int DigitValue(char c, int base) {
  // 99 is above both bases, so a non-digit fails the same final test as a digit too large for the
  // base: 'a' gives 10, refused in base 10 and accepted in base 16.
  int v = 99;
  if (c >= '0' && c <= '9') {
    v = c - '0';
  } else if (c >= 'a' && c <= 'f') {
    v = c - 'a' + 10;
  } else if (c >= 'A' && c <= 'F') {
    v = c - 'A' + 10;
  }
  return v < base ? v : -1;
}

[[noreturn]] void Refuse(std::string_view text) {
  throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
}

}  // namespace

std::int32_t StrToInt(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') {
    ++i;
  }
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  }
  if (i == text.size()) {
    Refuse(text);
  }
  // The magnitude may reach 2^31 only for a negative value.
  const std::int64_t limit = negative ? std::int64_t{1} << 31 : (std::int64_t{1} << 31) - 1;
  std::int64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    const int digit = DigitValue(text[i], base);
    if (digit < 0) {
      Refuse(text);
    }
    magnitude = magnitude * base + digit;
    // Testing after each digit keeps the 64-bit product from overflowing, however long the text.
    if (magnitude > limit) {
      Refuse(text);
    }
  }
  return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

}  // namespace glemu
