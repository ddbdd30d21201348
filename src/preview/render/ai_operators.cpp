/*
 * Turns the PostScript text of an AI drawing into a flat list of paint, clip, save and restore
 * items without interpreting PostScript in full. ReadAiDrawing takes the PostScript section out of
 * the file, looks up the bounding box and lets a Reader walk the text from the end of the setup
 * part. The Reader stacks operands; an operator reads them and changes the path, colour or style
 * state, and then the stack is emptied. Points and segments go straight into the result's arrays
 * and items refer to them by index, so entries already appended must stay where they are. Unknown
 * or malformed operators are skipped; passing a size bound ends the run with a reason.
 */
#include "preview/render/ai_operators.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

namespace glemu::ai {
namespace {

constexpr std::string_view kPostScriptMagic = "%!PS-Adobe";
constexpr std::size_t kMaxDashes = 64;

// The caller makes sure that at + 3 lies inside bytes. Each byte is widened before its shift, as a
// high byte shifted by 24 would not fit a signed int. Example: 1E 00 00 00 gives 30.
std::uint32_t Le32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
         static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

bool StartsPostScript(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= kPostScriptMagic.size() &&
         std::memcmp(bytes.data(), kPostScriptMagic.data(), kPostScriptMagic.size()) == 0;
}

constexpr bool IsSpace(char c) {
  return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

constexpr bool IsDelimiter(char c) {
  return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' ||
         c == '}' || c == '/' || c == '%';
}

// CR LF ends a line at the CR; the LF left over is skipped as white space.
constexpr bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }

// A number token as PostScript writes one (no radix form); nothing for anything else.
bool ParseNumber(std::string_view token, double& value) {
  // The token must not be empty. Its first character is tested because from_chars also accepts
  // "inf" and "nan", which are no PostScript numbers.
  const char first = token.front();
  if (!(first == '-' || first == '+' || first == '.' || (first >= '0' && first <= '9'))) {
    return false;
  }
  // from_chars takes no leading plus, so it is removed; without the second test "+-5" would then
  // read as -5.
  if (first == '+') {
    token.remove_prefix(1);
    if (token.empty() || token.front() == '-') {
      return false;
    }
  }
  const char* end = token.data() + token.size();
  const auto [stop, error] = std::from_chars(token.data(), end, value);
  // The whole token must be used up, so "16#FF" is no number. A value too large for a double, such
  // as 1e999, is refused as well.
  return error == std::errc() && stop == end && std::isfinite(value);
}

// The offset of the line that starts with marker, from `from` on; npos when none does.
std::size_t FindLine(std::string_view text, std::string_view marker, std::size_t from = 0) {
  for (std::size_t at = text.find(marker, from); at != std::string_view::npos;
       at = text.find(marker, at + 1)) {
    // A match in the middle of a line does not count, and the search goes on one character later.
    if (at == 0 || IsLineEnd(text[at - 1])) {
      return at;
    }
  }
  return std::string_view::npos;
}

std::size_t LineEnd(std::string_view text, std::size_t at) {
  while (at < text.size() && !IsLineEnd(text[at])) {
    ++at;
  }
  return at;
}

// "%%BoundingBox: llx lly urx ury" among the header comments, or after the trailer for
// "(atend)".
bool FindBoundingBox(std::string_view text, Box& box) {
  constexpr std::string_view kMarker = "%%BoundingBox:";
  for (std::size_t at = FindLine(text, kMarker); at != std::string_view::npos;
       at = FindLine(text, kMarker, at + 1)) {
    std::string_view line =
        text.substr(at + kMarker.size(), LineEnd(text, at) - at - kMarker.size());
    double v[4];
    int n = 0;
    while (n < 4) {
      while (!line.empty() && IsSpace(line.front())) {
        line.remove_prefix(1);
      }
      std::size_t len = 0;
      while (len < line.size() && !IsSpace(line[len])) {
        ++len;
      }
      if (len == 0 || !ParseNumber(line.substr(0, len), v[n])) {
        break;
      }
      line.remove_prefix(len);
      ++n;
    }
    // An empty or reversed box, such as "0 0 0 0", is passed over, and a later line may still give
    // a usable one.
    if (n == 4 && v[2] > v[0] && v[3] > v[1]) {
      box = {v[0], v[1], v[2], v[3]};
      return true;
    }
  }
  return false;
}

// Where the drawing's script starts: after %%EndSetup, else after %%EndProlog, else after the
// header comments.
std::size_t ScriptStart(std::string_view text) {
  // The latest marker is tried first, so that procedure definitions and setup code are not read as
  // drawing.
  for (const std::string_view marker : {"%%EndSetup", "%%EndProlog", "%%EndComments"}) {
    const std::size_t at = FindLine(text, marker);
    if (at != std::string_view::npos) {
      return LineEnd(text, at);
    }
  }
  return 0;
}

// Holds the state of one pass, so a Reader serves one Run. Between operators nesting_ equals
// saves_ + layers_ + compound_depth_: an opening operator raises both sides, a closing one lowers
// both, and one without its opening changes neither.
class Reader {
 public:
  Reader(std::string_view text, AiDrawing& out) : text_(text), out_(out) {
    stack_.reserve(kMaxOperands);
  }

  // False when the stream is past a bound; out_.reason says which.
  bool Run(std::size_t from) {
    pos_ = from;
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (IsSpace(c)) {
        ++pos_;
        continue;
      }
      switch (c) {
        case '%':
          if (!Comment()) {
            // A trailer comment is the normal end of the script, so this counts as success.
            return true;
          }
          break;
        case '(':
          SkipString();
          Push(Operand::Type::kString);
          break;
        case '<':
          // A dictionary's "<<" is only stepped over and its contents are read as ordinary tokens;
          // a single "<" opens a hex string up to the next ">".
          if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '<') {
            pos_ += 2;
          } else {
            const std::size_t close = text_.find('>', pos_);
            pos_ = close == std::string_view::npos ? text_.size() : close + 1;
            Push(Operand::Type::kString);
          }
          break;
        case '>':
        case ')':
        case '}':
          // Stepping over the sign keeps the loop moving: Token stops at a delimiter without
          // advancing.
          ++pos_;
          break;
        case '[':
          ++pos_;
          Push(Operand::Type::kMark);
          break;
        case ']':
          ++pos_;
          CloseArray();
          break;
        case '{':
          SkipProcedure();
          Push(Operand::Type::kString);
          break;
        case '/': {
          ++pos_;
          // Only a null view means failure. A slash directly before a delimiter gives an empty
          // view that is not null, pushed as a name.
          if (!Token().data()) {
            return false;
          }
          Push(Operand::Type::kName);
          break;
        }
        default: {
          // The token is not empty, since c is neither white space nor a delimiter; ParseNumber
          // relies on that.
          const std::string_view token = Token();
          if (!token.data()) {
            return false;
          }
          double value = 0;
          if (ParseNumber(token, value)) {
            Push(Operand::Type::kNumber, std::clamp(value, -kMaxCoordinate, kMaxCoordinate));
          } else if (!Operator(token)) {
            return false;
          }
        }
      }
    }
    return true;
  }

 private:
  // Strings, names and procedures are placeholders without their text, kept so that operators can
  // check the order of their operands. An array's numbers are in array_.
  struct Operand {
    enum class Type : std::uint8_t { kNumber, kString, kName, kMark, kArray };
    Type type = Type::kNumber;
    double number = 0;
  };

  struct Paint {
    bool fill = false;
    bool stroke = false;
    bool clip = false;
  };

  bool Fail(const char* reason) {
    out_.reason = reason;
    return false;
  }

  void Push(Operand::Type type, double number = 0) {
    // A full stack is emptied instead of ending the run, so a long table of data costs its
    // operands but not the drawing.
    if (stack_.size() == kMaxOperands) {
      stack_.clear();
    }
    stack_.push_back({type, number});
  }

  // A regular token from pos_ on (empty at a delimiter); a null view past kMaxTokenBytes.
  std::string_view Token() {
    const std::size_t start = pos_;
    while (pos_ < text_.size() && !IsSpace(text_[pos_]) && !IsDelimiter(text_[pos_])) {
      ++pos_;
    }
    if (pos_ - start > kMaxTokenBytes) {
      Fail("a token is longer than 64 KiB");
      return {};
    }
    if (pos_ == start) {
      return text_.substr(start, 0);
    }
    return text_.substr(start, pos_ - start);
  }

  // A comment to its line's end; false at the end of the script.
  bool Comment() {
    const std::size_t start = pos_;
    pos_ = LineEnd(text_, pos_);
    const std::string_view line = text_.substr(start, pos_ - start);
    return !(line.starts_with("%%PageTrailer") || line.starts_with("%%Trailer") ||
             line.starts_with("%%EOF"));
  }

  // A string with its escapes and balanced parentheses, not kept.
  void SkipString() {
    // The scan starts on the opening parenthesis, so depth is 1 before a closing one is met. For
    // "(a(b)c)" it goes 1, 2, 1, 0.
    int depth = 0;
    while (pos_ < text_.size()) {
      const char c = text_[pos_++];
      if (c == '\\') {
        // The escaped character is skipped, so "\)" leaves the depth alone. After a backslash at
        // the very end pos_ is one too far, which the method's last line corrects.
        ++pos_;
      } else if (c == '(') {
        ++depth;
      } else if (c == ')' && --depth == 0) {
        return;
      }
    }
    pos_ = text_.size();
  }

  // A procedure with what it nests, not kept.
  void SkipProcedure() {
    std::size_t depth = 0;
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      // Strings and comments are skipped whole, because a brace inside them is not part of the
      // nesting.
      if (c == '(') {
        SkipString();
        continue;
      }
      ++pos_;
      if (c == '%') {
        pos_ = LineEnd(text_, pos_);
      } else if (c == '{') {
        ++depth;
      } else if (c == '}' && --depth == 0) {
        return;
      }
    }
  }

  // The numbers back to the mark become the array operand.
  void CloseArray() {
    // mark ends as the index just past the kMark operand, or 0 without one. With a mark, 4 and 2
    // on the stack it is 1: array_ becomes 4, 2 and a single kArray takes the place of all three.
    std::size_t mark = stack_.size();
    while (mark > 0 && stack_[mark - 1].type != Operand::Type::kMark) {
      --mark;
    }
    if (mark == 0) {
      return;
    }
    array_.clear();
    for (std::size_t i = mark; i < stack_.size(); ++i) {
      if (stack_[i].type == Operand::Type::kNumber && array_.size() < kMaxDashes) {
        array_.push_back(stack_[i].number);
      }
    }
    // The mark goes too, which leaves room, so the Push below cannot find the stack full and empty
    // it.
    stack_.resize(mark - 1);
    Push(Operand::Type::kArray);
  }

  // The top n operands when they are of the types given (from the bottom one up), else null.
  const Operand* Top(std::initializer_list<Operand::Type> types) const {
    if (stack_.size() < types.size()) {
      return nullptr;
    }
    // The pointer returned leads into stack_ and holds until the stack next changes. Operands
    // below those asked for are ignored.
    const Operand* first = stack_.data() + stack_.size() - types.size();
    const Operand* at = first;
    for (const Operand::Type type : types) {
      if ((at++)->type != type) {
        return nullptr;
      }
    }
    return first;
  }

  // The top n operands as numbers.
  bool Numbers(std::size_t n, double* out) const {
    // On false, out may be partly filled, so it is read only after true.
    if (stack_.size() < n) {
      return false;
    }
    const Operand* first = stack_.data() + stack_.size() - n;
    for (std::size_t i = 0; i < n; ++i) {
      if (first[i].type != Operand::Type::kNumber) {
        return false;
      }
      out[i] = first[i].number;
    }
    return true;
  }

  static float Unit(double v) { return static_cast<float>(std::clamp(v, 0.0, 1.0)); }

  static Colour Gray(double g) {
    Colour c;
    c.v[0] = Unit(g);
    return c;
  }

  // keep is the share of ink that stays: an ink of 0.8 with keep 0.75 gives 0.6.
  static Colour Cmyk(const double* v, double keep = 1) {
    Colour c;
    c.space = Colour::Space::kCmyk;
    for (int i = 0; i < 4; ++i) {
      c.v[i] = Unit(v[i] * keep);
    }
    return c;
  }

  // tint moves each channel towards 1, which is white: 0.2 with tint 0.5 gives 1 - 0.8 * 0.5 =
  // 0.6.
  static Colour Rgb(const double* v, double tint = 0) {
    Colour c;
    c.space = Colour::Space::kRgb;
    for (int i = 0; i < 3; ++i) {
      c.v[i] = Unit(1 - (1 - v[i]) * (1 - tint));
    }
    return c;
  }

  // c m y k (name) tint x, or with a type: ... tint 0 Xx, r g b (name) tint 1 Xx.
  bool CustomColour(bool typed, Colour& colour) const {
    using T = Operand::Type;
    double v[4];
    if (!typed) {
      const Operand* o =
          Top({T::kNumber, T::kNumber, T::kNumber, T::kNumber, T::kString, T::kNumber});
      if (!o) {
        return false;
      }
      for (int i = 0; i < 4; ++i) {
        v[i] = o[i].number;
      }
      colour = Cmyk(v, 1 - std::clamp(o[5].number, 0.0, 1.0));
      return true;
    }
    // The last operand chooses the layout: 1 for RGB, any other number for CMYK. It is read first
    // because the forms have 6 and 7 operands, with the tint in different places.
    if (stack_.empty() || stack_.back().type != T::kNumber) {
      return false;
    }
    if (stack_.back().number == 1) {
      const Operand* o =
          Top({T::kNumber, T::kNumber, T::kNumber, T::kString, T::kNumber, T::kNumber});
      if (!o) {
        return false;
      }
      for (int i = 0; i < 3; ++i) {
        v[i] = o[i].number;
      }
      colour = Rgb(v, std::clamp(o[4].number, 0.0, 1.0));
      return true;
    }
    const Operand* o =
        Top({T::kNumber, T::kNumber, T::kNumber, T::kNumber, T::kString, T::kNumber, T::kNumber});
    if (!o) {
      return false;
    }
    for (int i = 0; i < 4; ++i) {
      v[i] = o[i].number;
    }
    colour = Cmyk(v, 1 - std::clamp(o[5].number, 0.0, 1.0));
    return true;
  }

  bool AddPoint(double x, double y) {
    // In a compound path this counts the points of all its subpaths. The total below also includes
    // points of paths that were not painted, as they stay in the array.
    if (out_.points.size() - path_first_point_ >= kMaxPathPoints) {
      return Fail("a path has more than 1,048,576 points");
    }
    if (out_.points.size() >= kMaxTotalPoints) {
      return Fail("the drawing has more than 4,194,304 points");
    }
    out_.points.push_back({x, y});
    current_ = {x, y};
    return true;
  }

  void ClosePath() {
    // A subpath already closed is left alone, so "h" followed by "s" gives one kClose. The current
    // point goes back to the subpath's start, as PostScript has it.
    if (open_subpath_) {
      out_.segments.push_back(Segment::kClose);
      current_ = subpath_start_;
      open_subpath_ = false;
    }
  }

  void ResetPath() {
    // The new path begins at the arrays' present ends; older entries stay because items may refer
    // to them.
    path_first_segment_ = out_.segments.size();
    path_first_point_ = out_.points.size();
    has_current_ = false;
    open_subpath_ = false;
    clip_pending_ = false;
  }

  std::uint32_t Style() {
    // Strokes share a style until it changes: "2 w" and three strokes add one entry. A change that
    // no stroke follows adds none.
    if (style_changed_ || out_.styles.empty()) {
      out_.styles.push_back(style_);
      style_changed_ = false;
    }
    return static_cast<std::uint32_t>(out_.styles.size() - 1);
  }

  // Stores the path as index ranges with the colours and fill rule in force now. No end is needed
  // for the points, because the segments tell how many they use: one for kMove or kLine, three for
  // kCurve, none for kClose.
  void Emit(Item::Kind kind, bool fill, bool stroke) {
    Item item;
    item.kind = kind;
    item.fill = fill;
    item.stroke = stroke;
    item.even_odd = even_odd_;
    item.fill_colour = fill_;
    item.stroke_colour = stroke_colour_;
    item.first_segment = static_cast<std::uint32_t>(path_first_segment_);
    item.segment_end = static_cast<std::uint32_t>(out_.segments.size());
    item.first_point = static_cast<std::uint32_t>(path_first_point_);
    if (stroke) {
      item.style = Style();
    }
    out_.items.push_back(item);
  }

  void Extend() {
    // Control points count too, so the extent holds the whole curve but may be larger than it.
    for (std::size_t i = path_first_point_; i < out_.points.size(); ++i) {
      const Point& p = out_.points[i];
      // The first point of the first painted path starts the extent, so PaintPath must raise
      // painted after this call, not before.
      if (out_.painted == 0 && i == path_first_point_) {
        out_.extent = {p.x, p.y, p.x, p.y};
      }
      out_.extent.llx = std::min(out_.extent.llx, p.x);
      out_.extent.lly = std::min(out_.extent.lly, p.y);
      out_.extent.urx = std::max(out_.extent.urx, p.x);
      out_.extent.ury = std::max(out_.extent.ury, p.y);
    }
  }

  // The path is painted (or in a compound path, its paint remembered), then made the clip when
  // W marked it.
  void PaintPath(const Paint& paint) {
    // The path's first indexes stay where they are, so the subpaths add up to one path, painted at
    // the outermost "*U". That lets an inner outline cut a hole.
    if (compound_depth_ > 0) {
      compound_paint_ = paint;
      compound_paint_.clip = compound_paint_.clip || clip_pending_;
      compound_painted_ = true;
      clip_pending_ = false;
      has_current_ = false;
      open_subpath_ = false;
      return;
    }
    if (out_.segments.size() > path_first_segment_) {
      if (paint.fill || paint.stroke) {
        Extend();
        Emit(Item::Kind::kPaint, paint.fill, paint.stroke);
        ++out_.painted;
      }
      if (paint.clip) {
        Emit(Item::Kind::kClip, false, false);
      }
    }
    ResetPath();
  }

  void Mark(Item::Kind kind) {
    Item item;
    item.kind = kind;
    out_.items.push_back(item);
  }

  bool Nest() {
    if (++nesting_ > kMaxNesting) {
      return Fail("groups, layers and compound paths nest deeper than 256");
    }
    return true;
  }

  // Runs one operator; false when the stream passes a bound.
  bool Operator(std::string_view op) {
    // Operands are dropped even when the operator is unknown or ignored them, so leftovers cannot
    // pass for operands of the next one.
    const bool ok = Execute(op);
    stack_.clear();
    return ok;
  }

  bool Execute(std::string_view op) {
    // Inside a hidden layer or a text object only their ends count.
    if (hidden_from_ > 0 || in_text_) {
      if (op == "TO") {
        in_text_ = false;
      } else if (op == "Lb") {
        // Nested layers are still counted, so that the hidden layer's own "LB" can be told from
        // theirs.
        return Nest() && (++layers_, true);
      } else if (op == "LB" && layers_ > 0) {
        // The depth before the decrement is compared. When the layer at depth 2 is hidden and
        // holds one at depth 3, the first "LB" compares 3 and the second 2, which ends the hiding.
        if (layers_-- == hidden_from_) {
          hidden_from_ = 0;
        }
        --nesting_;
      }
      return true;
    }
    double v[6];
    const char c0 = op.empty() ? '\0' : op[0];
    if (op.size() == 1) {
      switch (c0) {
        case 'm':
          // With missing or wrong operands a path operator does nothing and reading goes on.
          if (Numbers(2, v)) {
            if (!AddPoint(v[0], v[1])) {
              return false;
            }
            out_.segments.push_back(Segment::kMove);
            subpath_start_ = current_;
            has_current_ = true;
            open_subpath_ = true;
          }
          return true;
        case 'l':
        case 'L':
          // Lines and curves need a current point, which only "m" sets for a new path, so a path's
          // first segment is a kMove.
          if (has_current_ && Numbers(2, v)) {
            if (!AddPoint(v[0], v[1])) {
              return false;
            }
            out_.segments.push_back(Segment::kLine);
            open_subpath_ = true;
          }
          return true;
        case 'c':
        case 'C':
          if (has_current_ && Numbers(6, v)) {
            return Curve({v[0], v[1]}, {v[2], v[3]}, {v[4], v[5]});
          }
          return true;
        case 'v':
        case 'V':
          if (has_current_ && Numbers(4, v)) {
            // The current point serves as the first control point.
            return Curve(current_, {v[0], v[1]}, {v[2], v[3]});
          }
          return true;
        case 'y':
        case 'Y':
          if (has_current_ && Numbers(4, v)) {
            // The end point serves as the second control point too.
            return Curve({v[0], v[1]}, {v[2], v[3]}, {v[2], v[3]});
          }
          return true;
        case 'h':
        case 'H':
          ClosePath();
          return true;
        case 'f':
        case 's':
        case 'b':
        case 'n':
          ClosePath();
          [[fallthrough]];
        case 'F':
        case 'S':
        case 'B':
        case 'N': {
          // Setting bit 0x20 makes an ASCII capital lower case, so one test serves both: 'B' and
          // 'b' fill and stroke, while 'N' and 'n' do neither but still apply a pending clip.
          const char lower = static_cast<char>(c0 | 0x20);
          PaintPath({lower == 'f' || lower == 'b', lower == 's' || lower == 'b', clip_pending_});
          return true;
        }
        case 'W':
          clip_pending_ = true;
          return true;
        case 'u':
        case 'q':
          if (!Nest()) {
            return false;
          }
          ++saves_;
          Mark(Item::Kind::kSave);
          return true;
        case 'U':
        case 'Q':
          // A restore without its save is dropped, so kRestore items cannot outnumber the kSave
          // items before them.
          if (saves_ > 0) {
            --saves_;
            --nesting_;
            Mark(Item::Kind::kRestore);
          }
          return true;
        case 'g':
        case 'G':
          if (Numbers(1, v)) {
            (c0 == 'g' ? fill_ : stroke_colour_) = Gray(v[0]);
          }
          return true;
        case 'k':
        case 'K':
          if (Numbers(4, v)) {
            (c0 == 'k' ? fill_ : stroke_colour_) = Cmyk(v);
          }
          return true;
        case 'x':
        case 'X': {
          Colour colour;
          if (CustomColour(false, colour)) {
            (c0 == 'x' ? fill_ : stroke_colour_) = colour;
          }
          return true;
        }
        case 'w':
          if (Numbers(1, v) && v[0] >= 0) {
            style_.width = std::min(v[0], 1e5);
            style_changed_ = true;
          }
          return true;
        case 'j':
        case 'J':
          if (Numbers(1, v) && v[0] >= 0 && v[0] <= 2) {
            (c0 == 'j' ? style_.join : style_.cap) = static_cast<std::uint8_t>(v[0]);
            style_changed_ = true;
          }
          return true;
        case 'M':
          if (Numbers(1, v)) {
            style_.miter = std::clamp(v[0], 1.0, 1e4);
            style_changed_ = true;
          }
          return true;
        case 'd':
          // The array on top of the stack is the last one closed, so array_ still holds its
          // numbers.
          if (const Operand* o = Top({Operand::Type::kArray, Operand::Type::kNumber})) {
            style_.dash.clear();
            bool any = false;
            for (const double dash : array_) {
              style_.dash.push_back(std::max(dash, 0.0));
              any = any || dash > 0;
            }
            // A pattern with no positive length cannot advance along a line. "[0 0] 0 d" therefore
            // gives the empty list, which in PostScript means a solid line.
            if (!any) {
              style_.dash.clear();
            }
            style_.dash_phase = o[1].number;
            style_changed_ = true;
          }
          return true;
        default:
          return true;
      }
    }
    if (op == "*u") {
      if (!Nest()) {
        return false;
      }
      // Only the outermost "*u" starts a new path; nested ones add to it.
      if (compound_depth_++ == 0) {
        ResetPath();
        compound_painted_ = false;
      }
      return true;
    }
    if (op == "*U") {
      if (compound_depth_ > 0) {
        --nesting_;
        // The depth is lowered first, since PaintPath would otherwise only remember the paint
        // again. The item takes the colours and style in force at this point.
        if (--compound_depth_ == 0 && compound_painted_) {
          PaintPath(compound_paint_);
        } else if (compound_depth_ == 0) {
          ResetPath();
        }
      }
      return true;
    }
    if (op == "Xa" || op == "XA") {
      if (Numbers(3, v)) {
        (op == "Xa" ? fill_ : stroke_colour_) = Rgb(v);
      }
      return true;
    }
    if (op == "Xx" || op == "XX" || op == "Xk" || op == "XK") {
      Colour colour;
      if (CustomColour(true, colour)) {
        (op[1] == 'x' || op[1] == 'k' ? fill_ : stroke_colour_) = colour;
      }
      return true;
    }
    if (op == "XR") {
      if (Numbers(1, v)) {
        even_odd_ = v[0] == 1;
      }
      return true;
    }
    if (op == "Lb") {
      if (!Nest()) {
        return false;
      }
      ++layers_;
      // The stack was emptied after the previous operator, so its bottom is this operator's first
      // operand, and 0 there hides the layer. The depth stored is at least 1, which leaves 0 free
      // for nothing hidden.
      if (!stack_.empty() && stack_.front().type == Operand::Type::kNumber &&
          stack_.front().number == 0) {
        hidden_from_ = layers_;
      }
      return true;
    }
    if (op == "LB") {
      if (layers_ > 0) {
        --layers_;
        --nesting_;
      }
      return true;
    }
    if (op == "To") {
      in_text_ = true;
      return true;
    }
    return true;
  }

  // The points come by value because AddPoint changes current_, which "v" passes as a. Afterwards
  // current_ is the curve's end.
  bool Curve(Point a, Point b, Point end) {
    if (!AddPoint(a.x, a.y) || !AddPoint(b.x, b.y) || !AddPoint(end.x, end.y)) {
      return false;
    }
    out_.segments.push_back(Segment::kCurve);
    open_subpath_ = true;
    return true;
  }

  std::string_view text_;
  AiDrawing& out_;
  std::size_t pos_ = 0;
  std::vector<Operand> stack_;
  std::vector<double> array_;  // the last array closed

  // The present path is whatever lies in the result's arrays from these two indexes on.
  std::size_t path_first_segment_ = 0;
  std::size_t path_first_point_ = 0;
  Point current_;
  Point subpath_start_;
  bool has_current_ = false;
  bool open_subpath_ = false;
  bool clip_pending_ = false;

  std::size_t compound_depth_ = 0;
  bool compound_painted_ = false;
  // Has a meaning only while compound_painted_ is set.
  Paint compound_paint_;

  std::size_t nesting_ = 0;
  std::size_t saves_ = 0;
  std::size_t layers_ = 0;
  std::size_t hidden_from_ = 0;  // the hidden layer's depth, 0 when drawing
  bool in_text_ = false;

  Colour fill_;
  Colour stroke_colour_;
  bool even_odd_ = false;
  StrokeStyle style_;
  bool style_changed_ = true;
};

}  // namespace

std::span<const std::uint8_t> PostScriptSection(std::span<const std::uint8_t> file) {
  // The span returned is a view into file and lives no longer than its bytes.
  if (StartsPostScript(file)) {
    return file;
  }
  // A DOS EPS header: C5 D0 D3 C6, then the PostScript section's offset and length.
  if (file.size() >= 30 && file[0] == 0xC5 && file[1] == 0xD0 && file[2] == 0xD3 &&
      file[3] == 0xC6) {
    const std::uint64_t offset = Le32(file, 4);
    const std::uint64_t length = Le32(file, 8);
    // The length is compared with what is left after the offset, so no sum can overflow. In a file
    // of 1,000 bytes, offset 30 allows a length of up to 970.
    if (offset <= file.size() && length <= file.size() - offset) {
      const auto section = file.subspan(offset, length);
      if (StartsPostScript(section)) {
        return section;
      }
    }
  }
  return {};
}

AiDrawing ReadAiDrawing(std::span<const std::uint8_t> file) {
  AiDrawing out;
  std::span<const std::uint8_t> section = PostScriptSection(file);
  if (section.empty()) {
    out.reason = "the drawing is no PostScript file";
    return out;
  }
  // A longer script is cut here and read as if it ended there, so a bounding box in its trailer
  // may go unseen.
  section = section.first(std::min(section.size(), kMaxScriptBytes));
  const std::string_view text(reinterpret_cast<const char*>(section.data()), section.size());
  out.has_bounding_box = FindBoundingBox(text, out.bounding_box);
  Reader reader(text, out);
  out.read = reader.Run(ScriptStart(text));
  // A script that paints nothing still counts as read; painted and the reason tell the caller.
  if (out.read && out.painted == 0) {
    out.reason = "the drawing's script paints nothing";
  }
  return out;
}

}  // namespace glemu::ai
