/*
 * Runs StrToInt over a table of texts, each with its value or an empty optional for a refusal.
 * Accepted texts are leading spaces, at most one sign, then decimal digits or "$" with hex digits.
 */
#include "platform/int_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace glemu {
namespace {

TEST(StrToInt, AcceptedAndRefusedForms) {
  struct Case {
    std::string text;
    std::optional<std::int32_t> value;  // empty: refused
  };
  // The range applies to the signed result: "-$80000000" is the lowest 32-bit value, while
  // "$80000000" is refused instead of wrapping to it. Leading zeros do not count as overflow.
  const Case cases[] = {
      {"0", 0},
      {"128", 128},
      {"007", 7},
      {"   42", 42},
      {"+5", 5},
      {"-5", -5},
      {"$ff", 255},
      {"$0Fe", 254},
      {"-$10", -16},
      {" +$7FFFFFFF", 2147483647},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"-$80000000", -2147483647 - 1},
      {"00000000000000000000001", 1},
      {"", std::nullopt},
      {" ", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"$", std::nullopt},
      {"-$", std::nullopt},
      {"12 ", std::nullopt},
      {"1 2", std::nullopt},
      {"- 5", std::nullopt},
      {"\t5", std::nullopt},
      {"+-5", std::nullopt},
      {"$-5", std::nullopt},
      {"0x10", std::nullopt},
      {"ff", std::nullopt},
      {"$0xy", std::nullopt},
      {"1e3", std::nullopt},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"$80000000", std::nullopt},
      {"$FFFFFFFF", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"5\x01", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("'" + c.text + "'");
    if (c.value) {
      EXPECT_EQ(StrToInt(c.text), *c.value);
      continue;
    }
    try {
      StrToInt(c.text);
      ADD_FAILURE() << "accepted";
    } catch (const EConvertError& error) {
      // The message quotes the input unchanged, so "12 " keeps its trailing space inside the
      // quotes.
      EXPECT_EQ(std::string(error.what()), "'" + c.text + "' is not a valid integer value");
    }
  }
}

}  // namespace
}  // namespace glemu
