#pragma once
// The JPEG thumbnail of an XMP packet (xmp:Thumbnails, an rdf:Alt of items with
// xmpGImg:format, width, height and a base64 image), read as a byte stream: the text is
// tokenized and the base64 decoded as it arrives, so nothing but the picture is held.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/byte_source.h"

namespace glemu {

enum class XmpThumbnailStatus : std::uint8_t {
  kNone,     // no JPEG item in a thumbnail list (yet)
  kFound,    // a JPEG item whose base64 decoded whole
  kDamaged,  // the list's JPEG items all have a damaged or oversized image
};

// Push reader: feed the bytes in order, in chunks of any size, until Status() is not kNone.
class XmpThumbnailReader {
 public:
  XmpThumbnailReader();
  void Feed(std::span<const std::uint8_t> bytes);
  XmpThumbnailStatus Status() const { return status_; }
  // The decoded image bytes of a kFound item (not yet checked to be a JPEG).
  std::vector<std::uint8_t> TakeImage() { return std::move(found_); }

 private:
  class Base64 {
   public:
    void Reset();
    void Put(char c);
    // Puts text from p on; returns where it stopped: at end, or at a '<', '&' or NUL.
    const char* PutRun(const char* p, const char* end);
    // Ends the text: true when it was whole base64 within the byte cap.
    bool Finish();
    std::vector<std::uint8_t> bytes;

   private:
    const char* PutGroups(const char* p, const char* end);
    void Append(const std::uint8_t* group_bytes, std::size_t n);
    std::uint32_t bits_ = 0;
    int held_ = 0;  // characters in bits_, 0..3
    int pad_ = 0;   // '=' seen
    bool bad_ = false;
  };

  enum class State : std::uint8_t {
    kText,
    kRef,
    kTagOpen,
    kName,
    kAttrs,
    kAttrName,
    kAttrEq,
    kAttrQuote,
    kAttrValue,
    kSelfClose,
    kEndName,
    kBang,
    kComment,
    kPi,
    kSkipTag,
  };
  enum class Field : std::uint8_t { kNone, kFormat, kImage, kOther };
  struct Attribute {
    std::string name;
    std::string value;
  };
  struct Item {
    std::string format;
    Base64 image;
    bool has_image = false;
    bool image_whole = false;
  };

  void Step(char c);
  void Reset();
  void TextChar(char c);
  void ValueChar(char c);
  void EndRef();
  void BeginValue();
  void EndValue();
  void EndStartTag(bool self_closing);
  void EndEndTag();
  void EndItem();
  std::string_view Namespace(const std::string& qualified_name, bool is_attribute) const;
  bool Is(const std::string& qualified_name, bool is_attribute, const char* ns,
          std::string_view local) const;

  XmpThumbnailStatus status_ = XmpThumbnailStatus::kNone;
  bool pristine_ = true;  // nothing read since the last reset: a NUL has nothing to reset
  State state_ = State::kText;
  State ref_return_ = State::kText;
  std::string ref_;
  std::string name_;       // tag name being read
  std::string attr_name_;  // attribute being read
  std::string value_;      // its value, unless it is an image
  bool value_is_image_ = false;
  char quote_ = '"';
  int marks_ = 0;  // comment and processing-instruction end marks seen
  std::vector<Attribute> attributes_;
  Base64 attr_image_;  // an image attribute of the tag being read
  std::string attr_image_name_;
  bool attr_image_seen_ = false;
  bool attr_image_whole_ = false;
  // Looked up by string_view, so that a name's prefix needs no copy.
  struct PrefixHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const {
      return std::hash<std::string_view>{}(text);
    }
  };
  // prefix -> namespace, one lookup per name however many prefixes are declared
  std::unordered_map<std::string, std::string, PrefixHash, std::equal_to<>> prefixes_;
  int depth_ = 0;
  int thumbnails_depth_ = 0;  // depth of the open xmp:Thumbnails element, 0 when none
  int item_depth_ = 0;        // depth of the open rdf:li, 0 when none
  int field_depth_ = 0;
  Field field_ = Field::kNone;
  std::string field_text_;
  Item item_;
  bool damaged_ = false;  // a JPEG item of the open list was damaged
  std::vector<std::uint8_t> found_;
};

struct XmpThumbnail {
  XmpThumbnailStatus status = XmpThumbnailStatus::kNone;
  std::vector<std::uint8_t> image;
};

// The first XMP JPEG thumbnail within the first limit bytes of source.
XmpThumbnail ReadXmpThumbnail(const ByteSource& source, std::uint64_t limit);

}  // namespace glemu
