#pragma once
// The drawing operators of an Illustrator 3 to 8 file (a PostScript stream that relies on
// Adobe's procsets, which the file does not carry) read into a list of paths to paint: what
// ai_render.h draws for a file without a stored thumbnail.
//
// Read: the header's %%BoundingBox, the script after %%EndSetup (or %%EndProlog) up to
// %%PageTrailer or %%Trailer; layers (Lb/LB, a hidden one left out), groups (u/U), clip groups
// (q/Q with W), compound paths (*u/*U, painted once with their last paint operator), path
// building (m l L c C v V y Y h H), painting (f F s S b B n N), gray, CMYK, custom and RGB
// colours (g G k K x X Xa XA Xx XX), stroke style (w j J M d) and the fill rule (XR). Every
// other operator is passed over with its operands; text (To/TO) is not drawn.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace glemu::ai {

// What the reader holds itself to, whatever the stream: a hostile one ends well within the
// helper's time limit.
inline constexpr std::size_t kMaxScriptBytes = std::size_t{64} << 20;  // of the PostScript
inline constexpr std::size_t kMaxOperands = 1024;        // operand stack depth; past it, cleared
inline constexpr std::size_t kMaxNesting = 256;          // groups, clip groups, layers together
inline constexpr std::size_t kMaxPathPoints = 1 << 20;   // in one (compound) path
inline constexpr std::size_t kMaxTotalPoints = 4 << 20;  // in the whole drawing
inline constexpr std::size_t kMaxTokenBytes = 64 << 10;  // a name, number or string
inline constexpr double kMaxCoordinate = 1e6;            // points; larger values are clamped

struct Point {
  double x = 0;
  double y = 0;
};

enum class Segment : std::uint8_t { kMove, kLine, kCurve, kClose };  // a curve takes 3 points

struct Colour {
  enum class Space : std::uint8_t { kGray, kCmyk, kRgb };
  Space space = Space::kGray;
  float v[4] = {0, 0, 0, 0};  // gray (1 white), c m y k, or r g b; each 0 to 1

  bool operator==(const Colour&) const = default;
};

struct StrokeStyle {
  double width = 1;
  std::uint8_t join = 0;  // 0 miter, 1 round, 2 bevel
  std::uint8_t cap = 0;   // 0 butt, 1 round, 2 square
  double miter = 10;
  std::vector<double> dash;  // empty: solid
  double dash_phase = 0;
};

struct Item {
  enum class Kind : std::uint8_t {
    kPaint,    // the path filled and/or stroked
    kClip,     // the path intersected with the clip
    kSave,     // a group starts: the clip set inside it ends with it
    kRestore,  // the group ends
  };
  Kind kind = Kind::kPaint;
  bool fill = false;
  bool stroke = false;
  bool even_odd = false;
  Colour fill_colour;
  Colour stroke_colour;
  std::uint32_t style = 0;  // index into AiDrawing::styles
  std::uint32_t first_segment = 0;
  std::uint32_t segment_end = 0;
  std::uint32_t first_point = 0;
};

struct Box {
  double llx = 0;
  double lly = 0;
  double urx = 0;
  double ury = 0;
};

struct AiDrawing {
  bool read = false;  // false: not an Illustrator stream the reader follows
  std::string reason;
  bool has_bounding_box = false;
  Box bounding_box;  // %%BoundingBox, in points, y up
  Box extent;        // of every painted path's points
  std::size_t painted = 0;
  std::vector<Segment> segments;
  std::vector<Point> points;
  std::vector<StrokeStyle> styles;
  std::vector<Item> items;
};

// The PostScript of a file: the whole file, or a DOS EPS file's PostScript section; empty when
// neither starts with "%!PS-Adobe".
std::span<const std::uint8_t> PostScriptSection(std::span<const std::uint8_t> file);

// Reads the file (a DOS EPS header is followed to its PostScript section).
AiDrawing ReadAiDrawing(std::span<const std::uint8_t> file);

}  // namespace glemu::ai
