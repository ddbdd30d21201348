/*
 * Searches raw bytes for XMP text and decodes the first whole JPEG thumbnail listed in it, in one
 * pass that holds no packet in memory. ReadXmpThumbnail feeds chunks to the reader; Feed skips or
 * bulk-decodes what it can and gives the rest to Step, a character-by-character state machine for
 * tags, attributes and references. Finished tags reach EndStartTag and EndEndTag, which follow the
 * nesting by depth numbers and open and close the list, its items and their fields. Image text
 * streams through Base64, and EndItem judges the gathered item. Parser state lives in members, so
 * a chunk may end anywhere, and a NUL byte starts the parser afresh.
 */
#include "preview/ai_xmp.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "platform/path.h"
#include "platform/picture_caps.h"

namespace glemu {
namespace {

constexpr char kXmpNamespace[] = "http://ns.adobe.com/xap/1.0/";
constexpr char kImageNamespace[] = "http://ns.adobe.com/xap/1.0/g/img/";
constexpr char kRdfNamespace[] = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";

// Caps on the text held while tokenizing: names and values past them are cut (and then match
// nothing), attributes and prefixes past them are dropped. Real packets stay far below.
constexpr std::size_t kMaxNameBytes = 256;
constexpr std::size_t kMaxValueBytes = 1024;
constexpr std::size_t kMaxAttributes = 64;
constexpr std::size_t kMaxPrefixes = 64;
constexpr std::size_t kMaxFieldText = 64;
// Counts the text between '&' and ';', so a numeric reference with some leading zeros, such as
// "#x00000041", still fits.
constexpr std::size_t kMaxRefBytes = 12;
constexpr std::size_t kChunkBytes = std::size_t{16} << 10;
// What an unknown or overlong reference stands for: a character that is neither base64 nor
// white space, so an image holding one is damaged.
constexpr char kBadCharacter = '\x01';

// Each character's 6-bit value; kNotBase64 (high bit set) for the rest.
constexpr std::uint8_t kNotBase64 = 0xFF;
constexpr std::array<std::uint8_t, 256> kBase64Values = [] {
  std::array<std::uint8_t, 256> table{};
  // Valid values are 0 to 63 and leave the high bit clear, which lets PutGroups test four
  // characters with one OR.
  table.fill(kNotBase64);
  const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (int i = 0; i < 64; ++i) {
    table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
  }
  return table;
}();

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Bytes from 0x80 up are accepted as parts of UTF-8 names without being decoded. A digit or a
// space is refused, so "a < 5" in text opens no tag.
bool IsNameStart(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_' || u == ':' || u >= 0x80;
}

std::string_view LocalName(std::string_view name) {
  const std::size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Ignores ASCII case and surrounding white space, since element text may be laid out on its own
// line: "\n jpeg " matches.
bool EqualsJpeg(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && IsSpace(text.back())) {
    text.remove_suffix(1);
  }
  constexpr std::string_view kJpeg = "JPEG";
  if (text.size() != kJpeg.size()) {
    return false;
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (UpperAscii(text[i]) != kJpeg[i]) {
      return false;
    }
  }
  return true;
}

// The character a reference (the text between '&' and ';') stands for; non-ASCII and unknown
// references give kBadCharacter, as only ASCII matters in the fields read.
char Referenced(std::string_view ref) {
  if (ref == "amp") {
    return '&';
  }
  if (ref == "lt") {
    return '<';
  }
  if (ref == "gt") {
    return '>';
  }
  if (ref == "quot") {
    return '"';
  }
  if (ref == "apos") {
    return '\'';
  }
  if (ref.size() < 2 || ref[0] != '#') {
    return kBadCharacter;
  }
  const bool hex = ref[1] == 'x' || ref[1] == 'X';
  // "#x41" leaves "41", read as 4 * 16 + 1 = 65, and "#65" leaves "65", read as 6 * 10 + 5 = 65:
  // both stand for 'A'.
  std::string_view digits = ref.substr(hex ? 2 : 1);
  if (digits.empty()) {
    return kBadCharacter;
  }
  std::uint32_t code = 0;
  for (const char c : digits) {
    int v = -1;
    if (c >= '0' && c <= '9') {
      v = c - '0';
    } else if (hex && c >= 'a' && c <= 'f') {
      v = c - 'a' + 10;
    } else if (hex && c >= 'A' && c <= 'F') {
      v = c - 'A' + 10;
    }
    if (v < 0) {
      return kBadCharacter;
    }
    code = code * (hex ? 16 : 10) + static_cast<std::uint32_t>(v);
    // Tested after each digit, which also rules out overflow: code is at most 127 before a step
    // and so at most 127 * 16 + 15 = 2047 after it, however many digits follow.
    if (code >= 0x80) {
      return kBadCharacter;
    }
  }
  return code == 0 ? kBadCharacter : static_cast<char>(code);
}

}  // namespace

void XmpThumbnailReader::Base64::Reset() {
  bytes.clear();
  bits_ = 0;
  held_ = 0;
  pad_ = 0;
  bad_ = false;
}

// Gathers four 6-bit values into 24 bits, then stores three bytes. "TWFu" has the values 19, 22, 5
// and 46, which make 0x4D616E and so the bytes 4D 61 6E. Once bad_ is set the rest of the text is
// ignored, and Finish reports the failure.
void XmpThumbnailReader::Base64::Put(char c) {
  if (bad_ || IsSpace(c)) {
    return;
  }
  if (c == '=') {
    // Padding can only follow two or three characters of an unfinished group, so a '=' at the
    // start of a group or a third '=' spoils the image.
    bad_ = ++pad_ > 2 || held_ < 2;
    return;
  }
  const std::uint8_t value = kBase64Values[static_cast<unsigned char>(c)];
  // A data character after padding is an error: the text ended at the '='.
  if (pad_ > 0 || value == kNotBase64) {
    bad_ = true;
    return;
  }
  bits_ = bits_ << 6 | static_cast<std::uint32_t>(value);
  if (++held_ < 4) {
    return;
  }
  if (bytes.size() + 3 > kMaxPreviewBytes) {
    bad_ = true;
    return;
  }
  bytes.push_back(static_cast<std::uint8_t>(bits_ >> 16));
  bytes.push_back(static_cast<std::uint8_t>(bits_ >> 8));
  bytes.push_back(static_cast<std::uint8_t>(bits_));
  bits_ = 0;
  held_ = 0;
}

// Consumes text up to a '<', '&' or NUL, which it leaves for Step, and returns where it stopped.
// PutGroups does the bulk; what it cannot take goes through Put, which moves on by one character
// even when PutGroups made no progress, so the loop ends.
const char* XmpThumbnailReader::Base64::PutRun(const char* p, const char* end) {
  while (p != end && *p != '<' && *p != '&' && *p != '\0') {
    if (!bad_ && pad_ == 0) {
      p = PutGroups(p, end);
      if (p == end || *p == '<' || *p == '&' || *p == '\0') {
        break;
      }
    }
    // White space, padding or a stray character: one at a time.
    Put(*p++);
  }
  return p;
}

const char* XmpThumbnailReader::Base64::PutGroups(const char* p, const char* end) {
  // Whole groups go to a small buffer first, then to bytes in one append; the state is held in
  // locals, which the buffer's byte stores cannot alias.
  std::uint8_t out[768];
  std::size_t n = 0;
  std::uint32_t bits = bits_;
  int held = held_;
  for (; p != end; ++p) {
    // The fast path needs a group boundary and four characters at hand. A group split by white
    // space or by the end of the chunk goes through the single-character path below, and its part
    // is carried over in bits_ and held_.
    if (held == 0 && end - p >= 4 && n + 3 <= sizeof out) {
      const auto* u = reinterpret_cast<const unsigned char*>(p);
      const std::uint32_t v0 = kBase64Values[u[0]];
      const std::uint32_t v1 = kBase64Values[u[1]];
      const std::uint32_t v2 = kBase64Values[u[2]];
      const std::uint32_t v3 = kBase64Values[u[3]];
      if (((v0 | v1 | v2 | v3) & 0x80U) == 0) {
        const std::uint32_t group = v0 << 18 | v1 << 12 | v2 << 6 | v3;
        out[n] = static_cast<std::uint8_t>(group >> 16);
        out[n + 1] = static_cast<std::uint8_t>(group >> 8);
        out[n + 2] = static_cast<std::uint8_t>(group);
        n += 3;
        // Three here and one by the loop's own step make the four characters of the group.
        p += 3;
        // 768 is a multiple of 3, so the buffer fills exactly, after 256 groups, and is emptied
        // before another group could run past it.
        if (n == sizeof out) {
          Append(out, n);
          n = 0;
        }
        continue;
      }
    }
    const std::uint8_t value = kBase64Values[static_cast<unsigned char>(*p)];
    if (value == kNotBase64) {
      break;
    }
    // Bits of an earlier group are not cleared here: they move above the 24 in use, and the casts
    // to a byte drop them.
    bits = bits << 6 | static_cast<std::uint32_t>(value);
    if (++held == 4) {
      out[n] = static_cast<std::uint8_t>(bits >> 16);
      out[n + 1] = static_cast<std::uint8_t>(bits >> 8);
      out[n + 2] = static_cast<std::uint8_t>(bits);
      n += 3;
      held = 0;
      if (n == sizeof out) {
        Append(out, n);
        n = 0;
      }
    }
  }
  bits_ = bits;
  held_ = held;
  Append(out, n);
  return p;
}

void XmpThumbnailReader::Base64::Append(const std::uint8_t* group_bytes, std::size_t n) {
  // Appends the block whole or not at all; past the cap the image is marked bad, so Finish refuses
  // it instead of returning a shortened picture.
  if (bad_ || bytes.size() + n > kMaxPreviewBytes) {
    bad_ = true;
    return;
  }
  bytes.insert(bytes.end(), group_bytes, group_bytes + n);
}

// Completes the last group and tells whether the text was whole base64. A single left-over
// character holds 6 bits, too few for a byte, and fails. Padding may be absent, but where present
// it must bring the group to exactly four characters.
bool XmpThumbnailReader::Base64::Finish() {
  // The last group: 2 characters give one byte, 3 give two; '=' may pad it to 4.
  if (bad_ || held_ == 1 || (pad_ == 1 && held_ != 3) || (pad_ == 2 && held_ != 2) ||
      bytes.size() + 2 > kMaxPreviewBytes) {
    return false;
  }
  if (held_ == 2) {
    // Two characters hold 12 bits, of which the upper 8 are data: "QQ==" gives 16 << 6 | 16 =
    // 1040, and 1040 >> 4 is 65, the byte of 'A'.
    bytes.push_back(static_cast<std::uint8_t>(bits_ >> 4));
  } else if (held_ == 3) {
    // Three characters hold 18 bits: the upper 8 and the next 8 are data, and the last 2 are
    // dropped.
    bytes.push_back(static_cast<std::uint8_t>(bits_ >> 10));
    bytes.push_back(static_cast<std::uint8_t>(bits_ >> 2));
  }
  held_ = 0;
  return true;
}

XmpThumbnailReader::XmpThumbnailReader() { item_.image.Reset(); }

// Forgets the packet being parsed but leaves status_ and found_ alone, so a result already reached
// outlives it. Buffers such as name_ and value_ are not cleared here because they are started anew
// where their tag or value begins.
void XmpThumbnailReader::Reset() {
  pristine_ = true;
  state_ = State::kText;
  attributes_.clear();
  prefixes_.clear();
  depth_ = 0;
  thumbnails_depth_ = 0;
  item_depth_ = 0;
  field_depth_ = 0;
  field_ = Field::kNone;
  item_ = Item{};
  damaged_ = false;
}

void XmpThumbnailReader::Feed(std::span<const std::uint8_t> bytes) {
  const auto* data = reinterpret_cast<const char*>(bytes.data());
  // Where the next '<' and the next NUL are, each searched for again only once passed, so that
  // no byte is searched twice for either.
  constexpr std::size_t kUnknown = std::numeric_limits<std::size_t>::max();
  std::size_t next_lt = kUnknown;
  std::size_t next_nul = kUnknown;
  // The cached positions are offsets into this chunk and so are local to the call. A miss is
  // stored as bytes.size(), which spares searching the rest of the chunk again.
  const auto find = [&](std::size_t& cached, std::size_t from, char c) {
    if (cached == kUnknown || cached < from) {
      const void* hit = std::memchr(data + from, c, bytes.size() - from);
      cached = hit != nullptr ? static_cast<std::size_t>(static_cast<const char*>(hit) - data)
                              : bytes.size();
    }
    return cached;
  };
  std::size_t i = 0;
  // A result ends the work: the remaining bytes of the chunk, and of later ones, are left unread.
  while (i < bytes.size() && status_ == XmpThumbnailStatus::kNone) {
    if (state_ == State::kText && field_ == Field::kNone) {
      // Text outside a field is not read: go straight to the next tag (or a NUL, which no XML
      // text holds and which ends the packet).
      i = std::min(find(next_lt, i, '<'), find(next_nul, i, '\0'));
      if (i == bytes.size()) {
        return;
      }
    }
    // The depth test keeps out text of an element nested in the image element; that goes through
    // Step, and TextChar drops it. Where the run stops short of the chunk's end, the character
    // there is handled below in the same pass.
    if (state_ == State::kText && field_ == Field::kImage && depth_ == field_depth_) {
      // The image text, the bulk of a packet, straight into its decoder.
      const char* stop = item_.image.PutRun(data + i, data + bytes.size());
      i = static_cast<std::size_t>(stop - data);
      if (i == bytes.size()) {
        return;
      }
    }
    if (data[i] == '\0') {
      // A run of NULs resets once.
      Step('\0');
      while (i < bytes.size() && data[i] == '\0') {
        ++i;
      }
      continue;
    }
    Step(data[i++]);
  }
}

void XmpThumbnailReader::Step(char c) {
  // Applies in whatever state the parser is, so an unclosed tag, comment or quote in binary data
  // cannot swallow a packet that follows a NUL.
  if (c == '\0') {
    if (!pristine_) {
      Reset();
    }
    return;
  }
  pristine_ = false;
  switch (state_) {
    case State::kText:
      if (c == '<') {
        state_ = State::kTagOpen;
      } else if (c == '&') {
        ref_.clear();
        ref_return_ = State::kText;
        state_ = State::kRef;
      } else {
        TextChar(c);
      }
      break;
    case State::kRef:
      if (c == ';') {
        EndRef();
      } else if (ref_.size() < kMaxRefBytes) {
        ref_ += c;
      } else {
        ref_ = "?";  // too long to be a reference: stands for a bad character
        EndRef();
      }
      break;
    case State::kTagOpen:
      if (c == '/') {
        state_ = State::kEndName;
      } else if (c == '?') {
        marks_ = 0;
        state_ = State::kPi;
      } else if (c == '!') {
        marks_ = 0;
        state_ = State::kBang;
      } else if (IsNameStart(c)) {
        name_.assign(1, c);
        attributes_.clear();
        attr_image_seen_ = false;
        state_ = State::kName;
      } else {
        // Not markup: the '<' was text.
        state_ = State::kText;
        TextChar('<');
        // The character is looked at again as text, one call deep, since kText does not come back
        // here. In "<<a" the first '<' is therefore text and the second opens the tag.
        Step(c);
      }
      break;
    case State::kName:
      if (IsSpace(c)) {
        state_ = State::kAttrs;
      } else if (c == '>') {
        state_ = State::kText;
        EndStartTag(false);
      } else if (c == '/') {
        state_ = State::kSelfClose;
      } else if (name_.size() < kMaxNameBytes) {
        name_ += c;
      }
      break;
    case State::kAttrs:
      if (c == '>') {
        state_ = State::kText;
        EndStartTag(false);
      } else if (c == '/') {
        state_ = State::kSelfClose;
      } else if (!IsSpace(c)) {
        attr_name_.assign(1, c);
        state_ = State::kAttrName;
      }
      break;
    case State::kAttrName:
      if (c == '=') {
        state_ = State::kAttrQuote;
      } else if (IsSpace(c)) {
        state_ = State::kAttrEq;
      } else if (c == '>') {
        state_ = State::kText;
        // A name without a value, as in "<a b>", is dropped: attributes are stored by EndValue
        // alone.
        EndStartTag(false);
      } else if (c == '/') {
        state_ = State::kSelfClose;
      } else if (attr_name_.size() < kMaxNameBytes) {
        attr_name_ += c;
      }
      break;
    case State::kAttrEq:
      if (c == '=') {
        state_ = State::kAttrQuote;
      } else if (!IsSpace(c)) {
        state_ = c == '>' ? State::kText : State::kSkipTag;  // not XML: the tag is dropped
      }
      break;
    case State::kAttrQuote:
      if (c == '"' || c == '\'') {
        quote_ = c;
        BeginValue();
        state_ = State::kAttrValue;
      } else if (!IsSpace(c)) {
        state_ = c == '>' ? State::kText : State::kSkipTag;
      }
      break;
    case State::kAttrValue:
      // Just the quote that opened the value closes it, so the other quote, '>' and '/' are plain
      // characters inside.
      if (c == quote_) {
        EndValue();
        state_ = State::kAttrs;
      } else if (c == '&') {
        ref_.clear();
        ref_return_ = State::kAttrValue;
        state_ = State::kRef;
      } else {
        ValueChar(c);
      }
      break;
    case State::kSelfClose:
      if (c == '>') {
        state_ = State::kText;
        EndStartTag(true);
      } else {
        state_ = State::kSkipTag;
      }
      break;
    case State::kEndName:
      // The name in an end tag is not kept or compared: elements are matched by depth alone.
      if (c == '>') {
        state_ = State::kText;
        EndEndTag();
      }
      break;
    case State::kBang:
      // Two dashes are needed to enter a comment. The count then restarts, so the dashes of "<!--"
      // do not serve as those of its closing "-->".
      if (c == '-' && ++marks_ == 2) {
        marks_ = 0;
        state_ = State::kComment;
      } else if (c != '-') {
        state_ = c == '>' ? State::kText : State::kSkipTag;  // a declaration or CDATA
      }
      break;
    case State::kComment:
      if (c == '-') {
        // Counts dashes in a row, so "--->" closes the comment too, while a '>' after fewer than
        // two does not.
        ++marks_;
      } else if (c == '>' && marks_ >= 2) {
        state_ = State::kText;
      } else {
        marks_ = 0;
      }
      break;
    case State::kPi:
      if (c == '>' && marks_ > 0) {
        state_ = State::kText;
      } else {
        // Remembers whether the last character was '?', so that "?>" ends the instruction and a
        // lone '>' does not.
        marks_ = c == '?' ? 1 : 0;
      }
      break;
    case State::kSkipTag:
      if (c == '>') {
        state_ = State::kText;
      }
      break;
  }
}

// Hands the character straight to the text or value it was met in, not to Step, so a '<' or a
// quote written as a reference cannot open a tag or close a value.
void XmpThumbnailReader::EndRef() {
  const char c = Referenced(ref_);
  state_ = ref_return_;
  if (state_ == State::kAttrValue) {
    ValueChar(c);
  } else {
    TextChar(c);
  }
}

// Keeps text that lies directly in the open field's element; text outside a field or in an element
// nested in it is dropped.
void XmpThumbnailReader::TextChar(char c) {
  if (field_ == Field::kNone || depth_ != field_depth_) {
    return;
  }
  if (field_ == Field::kImage) {
    item_.image.Put(c);
  } else if (field_ == Field::kFormat && field_text_.size() < kMaxFieldText) {
    field_text_ += c;
  }
}

void XmpThumbnailReader::ValueChar(char c) {
  if (value_is_image_) {
    attr_image_.Put(c);
  } else if (value_.size() < kMaxValueBytes) {
    value_ += c;
  }
}

void XmpThumbnailReader::BeginValue() {
  value_.clear();
  // An image attribute is decoded as it streams; whether its prefix names the image namespace
  // is settled when the tag ends.
  value_is_image_ = thumbnails_depth_ != 0 && LocalName(attr_name_) == "image";
  // Inside the list such a value goes to the decoder and escapes the kMaxValueBytes cut. If a tag
  // has several attributes with this local name, the last one replaces the others, name and data
  // alike.
  if (value_is_image_) {
    attr_image_.Reset();
    attr_image_seen_ = true;
    attr_image_name_ = attr_name_;
  }
}

void XmpThumbnailReader::EndValue() {
  if (value_is_image_) {
    attr_image_whole_ = attr_image_.Finish();
    return;
  }
  std::string_view prefix;
  bool declares = false;
  if (attr_name_ == "xmlns") {
    declares = true;
  } else if (attr_name_.starts_with("xmlns:")) {
    declares = true;
    prefix = std::string_view(attr_name_).substr(6);
  }
  // A declaration goes to prefixes_ and not to attributes_. "xmlns:xmp" is stored under "xmp" and
  // plain "xmlns" under the empty prefix; a later declaration of the same prefix replaces the
  // earlier one and stays in force until Reset.
  if (declares) {
    if (const auto known = prefixes_.find(prefix); known != prefixes_.end()) {
      known->second = value_;
    } else if (prefixes_.size() < kMaxPrefixes) {
      prefixes_.emplace(std::string(prefix), value_);
    }
    return;
  }
  if (attributes_.size() < kMaxAttributes) {
    attributes_.push_back({attr_name_, value_});
  }
}

// Gives the namespace bound to the name's prefix, or an empty view when the prefix is unknown; the
// empty view equals none of the namespaces compared here. The result points into prefixes_ and
// holds until that entry changes.
std::string_view XmpThumbnailReader::Namespace(const std::string& qualified_name,
                                               bool is_attribute) const {
  const std::size_t colon = qualified_name.find(':');
  if (colon == std::string::npos && is_attribute) {
    return {};  // an attribute without a prefix is in no namespace
  }
  const std::string_view prefix = colon == std::string::npos
                                      ? std::string_view{}
                                      : std::string_view(qualified_name).substr(0, colon);
  const auto known = prefixes_.find(prefix);
  return known != prefixes_.end() ? std::string_view(known->second) : std::string_view{};
}

// Compares the namespace rather than the prefix, so a packet may bind these namespaces to whatever
// prefixes it likes.
bool XmpThumbnailReader::Is(const std::string& qualified_name, bool is_attribute, const char* ns,
                            std::string_view local) const {
  return LocalName(qualified_name) == local && Namespace(qualified_name, is_attribute) == ns;
}

// Acts on a whole start tag, once its xmlns attributes are known, wherever they stood in the tag.
// depth is this element's own level: with the list at 3, its container is at 4, an item at 5 and
// an image element at 6, and those numbers tell EndEndTag what is closing. A self-closing tag
// leaves depth_ as it was, since no end tag will lower it.
void XmpThumbnailReader::EndStartTag(bool self_closing) {
  const int depth = depth_ + 1;
  if (thumbnails_depth_ == 0) {
    // A self-closing list is empty and has no end tag to close it, so it is not entered.
    if (!self_closing && Is(name_, false, kXmpNamespace, "Thumbnails")) {
      thumbnails_depth_ = depth;
      damaged_ = false;
      item_ = Item{};
    }
  } else {
    if (item_depth_ == 0 && Is(name_, false, kRdfNamespace, "li")) {
      EndItem();  // fields met outside an item, if any
      item_depth_ = depth;
    }
    // Fields written as attributes, of the item or of an rdf:Description inside it.
    for (const Attribute& a : attributes_) {
      if (Is(a.name, true, kImageNamespace, "format")) {
        item_.format = a.value;
      }
    }
    if (attr_image_seen_ && Is(attr_image_name_, true, kImageNamespace, "image")) {
      // Taken after the tag name was handled, because EndItem above clears item_ and would
      // otherwise discard an image carried by the item's own tag.
      item_.image = std::move(attr_image_);
      item_.has_image = true;
      item_.image_whole = attr_image_whole_;
      attr_image_.Reset();
    }
    // A field is not begun inside another one, so the outer field keeps its depth until its own
    // end tag.
    if (field_ == Field::kNone && !self_closing) {
      if (Is(name_, false, kImageNamespace, "format")) {
        field_ = Field::kFormat;
        field_text_.clear();
      } else if (Is(name_, false, kImageNamespace, "image")) {
        field_ = Field::kImage;
        item_.image.Reset();
        item_.has_image = true;
        item_.image_whole = false;
      }
      field_depth_ = depth;
    }
    // An item without content has its fields in its attributes, which are in item_ by now, so it
    // is judged at once.
    if (self_closing && depth == item_depth_) {
      EndItem();
      item_depth_ = 0;
    }
  }
  attr_image_seen_ = false;
  if (!self_closing) {
    depth_ = depth;
  }
}

// Closes what began at the current depth, innermost first: the field settles image_whole and
// format, EndItem reads them, and the list then reads the damaged_ that EndItem may have set. In
// another order an item would be judged before its image was finished.
void XmpThumbnailReader::EndEndTag() {
  // A stray end tag at the top level is ignored, which keeps depth_ from going below 0.
  if (depth_ == 0) {
    return;
  }
  if (field_ != Field::kNone && depth_ == field_depth_) {
    if (field_ == Field::kFormat) {
      item_.format = field_text_;
    } else if (field_ == Field::kImage) {
      item_.image_whole = item_.image.Finish();
    }
    field_ = Field::kNone;
  }
  if (item_depth_ != 0 && depth_ == item_depth_) {
    EndItem();
    item_depth_ = 0;
  }
  if (thumbnails_depth_ != 0 && depth_ == thumbnails_depth_) {
    // Judges fields that stood in the list outside an item; after a closed item it finds item_
    // empty and does nothing.
    EndItem();
    thumbnails_depth_ = 0;
    // Damage is reported when the list closes, so a whole JPEG later in the same list still wins
    // over a damaged one.
    if (status_ == XmpThumbnailStatus::kNone && damaged_) {
      status_ = XmpThumbnailStatus::kDamaged;
    }
  }
  --depth_;
}

// Judges the gathered item and clears it for the next. An item without an image, or whose format
// is not JPEG, is passed over without counting as damaged. The first whole one sets status_, which
// ends the reading.
void XmpThumbnailReader::EndItem() {
  if (status_ == XmpThumbnailStatus::kNone && item_.has_image && EqualsJpeg(item_.format)) {
    if (item_.image_whole) {
      found_ = std::move(item_.image.bytes);
      status_ = XmpThumbnailStatus::kFound;
    } else {
      damaged_ = true;
    }
  }
  item_ = Item{};
}

XmpThumbnail ReadXmpThumbnail(const ByteSource& source, std::uint64_t limit) {
  XmpThumbnailReader reader;
  std::vector<std::uint8_t> chunk(kChunkBytes);
  const std::uint64_t end = source.Available(0, limit);
  for (std::uint64_t at = 0; at < end && reader.Status() == XmpThumbnailStatus::kNone;) {
    // Cuts the last chunk to what is left: 40 KiB is read as 16, 16 and 8 KiB. A list still open
    // at the end of the range has not set a damaged status and so counts as no thumbnail.
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), end - at));
    source.ReadAt(at, std::span(chunk).first(n));
    reader.Feed(std::span(chunk).first(n));
    at += n;
  }
  XmpThumbnail result;
  result.status = reader.Status();
  if (result.status == XmpThumbnailStatus::kFound) {
    result.image = reader.TakeImage();
  }
  return result;
}

}  // namespace glemu
