/*
 * Checks three text helpers against literal bytes: splitting text into UTF-8 units, escaping and
 * cutting text for display, and hashing it. Failures in the unit and escape tables print the input
 * through PrintToString, so that control and broken bytes stay readable. DrawingMessage is tested
 * with the escaping, since the drawing's name comes out escaped and the text after it cut.
 */
#include "platform/message_text.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/sha256.h"
#include "platform/utf8.h"

namespace glemu {
namespace {

TEST(Utf8, UnitsAsADecoderReplacesThem) {
  struct Case {
    std::string text;
    // For an invalid unit this is how many bytes one replacement covers: e2 82 x gives 2, as x
    // cannot continue the sequence and begins the next unit.
    std::size_t length;
    bool valid;
  };
  const Case cases[] = {
      {"a", 1, true},
      {"\xc3\xa9", 2, true},
      {"\xe2\x82\xac", 3, true},
      {"\xf0\x9f\x98\x80", 4, true},
      {"\xf4\x8f\xbf\xbf", 4, true},  // U+10FFFF
      {"\xe9", 1, false},             // Latin-1 e-acute
      {"\xe9t", 1, false},
      {"\x80", 1, false},
      {"\xc0\xaf", 1, false},          // overlong
      {"\xe0\x80\xaf", 1, false},      // overlong
      {"\xed\xa0\x80", 1, false},      // surrogate
      {"\xf4\x90\x80\x80", 1, false},  // above U+10FFFF
      {"\xf5", 1, false},
      {"\xe2\x82", 2, false},   // cut short at the end
      {"\xe2\x82x", 2, false},  // cut short
      {"\xf0\x9f\x98", 3, false},
  };
  for (const Case& c : cases) {
    const Utf8Unit unit = NextUtf8Unit(c.text, 0);
    EXPECT_EQ(unit.length, c.length) << testing::PrintToString(c.text);
    EXPECT_EQ(unit.valid, c.valid) << testing::PrintToString(c.text);
  }
}

TEST(EscapedText, ControlsAndBrokenBytesShowEscaped) {
  struct Case {
    std::string text;
    std::string shown;
  };
  // Some literals are split because a hex escape takes in every hex digit after it, and the b and
  // e of "ber" are hex digits. The row with a NUL passes its length, 3, since a plain literal
  // would end there.
  const Case cases[] = {
      {"plain \xc3\xbc"
       "ber",
       "plain \xc3\xbc"
       "ber"},
      {"\x1b[2J\x1b]0;title\x07", "\\x1B[2J\\x1B]0;title\\x07"},
      {"a\nb\r\tc\\", "a\\nb\\r\\tc\\\\"},
      {"\x7f", "\\x7F"},
      {"\xc2\x9b"
       "31m",
       "\\xC2\\x9B31m"},  // C1 CSI in UTF-8
      {"\x9b"
       "31m",
       "\\x9B31m"},  // raw CSI byte
      {"caf\xe9", "caf\\xE9"},
      {std::string("a\0b", 3), "a\\x00b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EscapedText(c.text), c.shown) << testing::PrintToString(c.text);
  }
}

TEST(EscapedText, LongMessagesAreCutWithTheNameFirst) {
  EXPECT_EQ(EscapedText("abcdef", 4), "abcd...");
  // The text has 5 bytes; cutting at 4 would keep c3 without bc, so the cut moves back to 3.
  EXPECT_EQ(EscapedText("abc\xc3\xbc", 4), "abc...");  // never inside a character
  EXPECT_EQ(EscapedText("abcd", 4), "abcd");

  const std::string field(200 * 1024, 'A');
  const std::string message = DrawingMessage("bad\x1b.ai", "'" + field + "' is not valid");
  EXPECT_TRUE(message.starts_with("bad\\x1B.ai: 'AAA")) << message.substr(0, 40);
  EXPECT_TRUE(message.ends_with("AAA..."));
  // The limit covers neither the name nor the three dots.
  EXPECT_EQ(message.size(), std::string("bad\\x1B.ai: ").size() + kMessageLimit + 3);
}

TEST(Sha256, KnownDigests) {
  const auto hex = [](std::string_view text) {
    std::string out;
    for (const std::uint8_t byte : Sha256(text)) {
      static constexpr char kHex[] = "0123456789abcdef";
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 15]);
    }
    return out;
  };
  // FIPS 180-4 examples, and the lengths around the padding's block boundary.
  EXPECT_EQ(hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  // Padding adds at least one byte and an 8-byte length, so 55 bytes just fit one 64-byte block;
  // the 56-byte text above needs a second.
  EXPECT_EQ(hex(std::string(55, 'a')),
            "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318");
  EXPECT_EQ(hex(std::string(64, 'a')),
            "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb");
  EXPECT_EQ(hex(std::string(1000, 'a')),
            "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3");
}

}  // namespace
}  // namespace glemu
