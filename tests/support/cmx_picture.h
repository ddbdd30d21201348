#pragma once
// Small CMX drawings without a thumbnail, for tests and benchmarks: RIFF "CMX1" with a "cont"
// header of 32-bit coordinates (1/254000 inch), an "ixmr" master index naming a colour table
// ("rclr", RGB colours) and a page index ("ixpg"), and one "page" of commands: BeginPage, then
// a filled rectangle (Rectangle) or ellipse or triangle (PolyCurve) per shape, then EndPage. The
// thumbnail offset at byte 112 is 0xFFFFFFFF.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace glemu::test {

struct CmxShape {
  enum class Kind : std::uint8_t { kRectangle, kEllipse, kTriangle };
  Kind kind = Kind::kRectangle;
  // The shape's box in inches from the page's lower left corner (y grows upwards); a triangle
  // has its apex at the top middle of the box.
  double left = 0, bottom = 0, right = 0, top = 0;
  std::uint8_t red = 0, green = 0, blue = 0;
};

namespace cmx_detail {

inline void Put8(std::string& s, unsigned v) { s.push_back(static_cast<char>(v & 0xFF)); }
inline void Put16(std::string& s, unsigned v) {
  Put8(s, v);
  Put8(s, v >> 8);
}
inline void Put32(std::string& s, std::uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}
inline void PutCoord(std::string& s, double inches) {
  Put32(s, static_cast<std::uint32_t>(static_cast<std::int32_t>(inches * 254000.0)));
}
inline void Set32(std::string& s, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) {
    s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  }
}

// A tag: id, 16-bit length counting its own 3 bytes, body.
inline void PutTag(std::string& s, unsigned id, const std::string& body) {
  Put8(s, id);
  Put16(s, static_cast<unsigned>(body.size() + 3));
  s += body;
}
inline void PutEndTag(std::string& s) { Put8(s, 0xFF); }

// A command: 16-bit size counting its 4 header bytes, code, body.
inline void PutCommand(std::string& s, unsigned code, const std::string& body) {
  Put16(s, static_cast<unsigned>(body.size() + 4));
  Put16(s, code);
  s += body;
}

inline void PutChunk(std::string& s, const char* four_cc, const std::string& body) {
  s.append(four_cc, 4);
  Put32(s, static_cast<std::uint32_t>(body.size()));
  s += body;
  if (s.size() % 2 != 0) {
    Put8(s, 0);
  }
}

// Rendering attributes: a uniform fill of colour table entry colour.
inline std::string UniformFill(unsigned colour) {
  std::string uniform;
  Put16(uniform, colour);
  Put16(uniform, 0);  // screen
  std::string fill;
  Put16(fill, 1);  // uniform
  PutTag(fill, 1, uniform);
  PutEndTag(fill);
  std::string attributes;
  Put8(attributes, 0x01);  // fill only
  PutTag(attributes, 1, fill);
  PutEndTag(attributes);
  return attributes;
}

// A PolyCurve point list: the count, the points, then each point's type (0x00 a move, 0x40 a
// line's end, 0xC0 a curve's control point, 0x80 a curve's end; 0x08 closes the path).
inline void PutPoints(std::string& s, const std::vector<std::pair<double, double>>& points,
                      const std::vector<unsigned>& types) {
  Put16(s, static_cast<unsigned>(points.size()));
  for (const auto& [x, y] : points) {
    PutCoord(s, x);
    PutCoord(s, y);
  }
  for (const unsigned type : types) {
    Put8(s, type);
  }
}

inline std::string ShapeCommand(const CmxShape& shape, unsigned colour) {
  std::string body;
  PutTag(body, 1, UniformFill(colour));
  std::string geometry;
  const double cx = (shape.left + shape.right) / 2;
  const double cy = (shape.bottom + shape.top) / 2;
  const double w = shape.right - shape.left;
  const double h = shape.top - shape.bottom;
  unsigned code = 0;
  switch (shape.kind) {
    case CmxShape::Kind::kRectangle:
      code = 68;
      PutCoord(geometry, cx);
      PutCoord(geometry, cy);
      PutCoord(geometry, w);
      PutCoord(geometry, h);
      PutCoord(geometry, 0);  // corner radius
      Put32(geometry, 0);     // angle
      break;
    case CmxShape::Kind::kEllipse: {
      // Four cubic Bezier curves, as CorelDRAW itself stores ellipses.
      code = 67;
      constexpr double k = 0.5523;
      const double rx = w / 2;
      const double ry = h / 2;
      const std::vector<std::pair<double, double>> points = {
          {cx + rx, cy}, {cx + rx, cy + k * ry}, {cx + k * rx, cy + ry},
          {cx, cy + ry}, {cx - k * rx, cy + ry}, {cx - rx, cy + k * ry},
          {cx - rx, cy}, {cx - rx, cy - k * ry}, {cx - k * rx, cy - ry},
          {cx, cy - ry}, {cx + k * rx, cy - ry}, {cx + rx, cy - k * ry},
          {cx + rx, cy}};
      std::vector<unsigned> types = {0x00};
      for (int curve = 0; curve < 4; ++curve) {
        types.insert(types.end(), {0xC0, 0xC0, 0x80});
      }
      types.back() |= 0x08;  // closed
      PutPoints(geometry, points, types);
      break;
    }
    case CmxShape::Kind::kTriangle:
      code = 67;
      PutPoints(geometry,
                {{shape.left, shape.bottom},
                 {cx, shape.top},
                 {shape.right, shape.bottom},
                 {shape.left, shape.bottom}},
                {0x00, 0x40, 0x40, 0x48});  // move, two lines, a closing line
      break;
  }
  PutTag(body, 2, geometry);
  PutEndTag(body);
  std::string command;
  PutCommand(command, code, body);
  return command;
}

}  // namespace cmx_detail

// A drawing of page_width x page_height inches holding the shapes, painted in order.
inline std::string CmxPicture(double page_width, double page_height,
                              const std::vector<CmxShape>& shapes) {
  using namespace cmx_detail;
  std::string header;
  auto fixed = [&header](const std::string& text, std::size_t size) {
    std::string field = text;
    field.resize(size, ' ');
    header += field;
  };
  fixed("Corel Metafile Exchange 2.00", 32);
  fixed("Windows 3D", 16);
  fixed("2", 4);  // little-endian
  fixed("4", 2);  // 32-bit coordinates
  fixed("2", 4);
  fixed("0", 4);
  Put16(header, 35);  // inches
  const double scale = 1.0 / 254000.0;
  header.append(reinterpret_cast<const char*>(&scale), sizeof scale);
  header.append(12, '\0');
  const std::size_t offsets_at = header.size();
  Put32(header, 0);           // index section, set below
  Put32(header, 0xFFFFFFFF);  // info section
  Put32(header, 0xFFFFFFFF);  // thumbnail
  PutCoord(header, 0);
  PutCoord(header, page_height);
  PutCoord(header, page_width);
  PutCoord(header, 0);

  std::string page_commands;
  {
    std::string page_box;  // the page's number, flags and bounds
    Put16(page_box, 1);    // page number
    Put32(page_box, 0);    // flags
    PutCoord(page_box, 0);
    PutCoord(page_box, page_height);
    PutCoord(page_box, page_width);
    PutCoord(page_box, 0);
    std::string body;
    PutTag(body, 1, page_box);
    PutEndTag(body);
    PutCommand(page_commands, 9, body);
  }
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    page_commands += ShapeCommand(shapes[i], static_cast<unsigned>(i + 1));
  }
  {
    std::string end;
    PutEndTag(end);
    PutCommand(page_commands, 10, end);
  }

  std::string colours;
  Put16(colours, static_cast<unsigned>(shapes.size()));
  for (const CmxShape& shape : shapes) {
    std::string base;
    Put8(base, 5);  // RGB
    Put8(base, 0);  // palette
    std::string rgb;
    Put8(rgb, shape.red);
    Put8(rgb, shape.green);
    Put8(rgb, shape.blue);
    PutTag(colours, 1, base);
    PutTag(colours, 2, rgb);
    PutEndTag(colours);
  }

  // Layout: RIFF header (12), cont chunk, then page, rclr, ixpg and ixmr chunks; the index
  // entries hold absolute offsets, so each chunk's place is known before it is written.
  std::string body;  // after "RIFF" size "CMX1"
  PutChunk(body, "cont", header);
  const std::uint32_t page_at = static_cast<std::uint32_t>(12 + body.size());
  PutChunk(body, "page", page_commands);
  const std::uint32_t colours_at = static_cast<std::uint32_t>(12 + body.size());
  PutChunk(body, "rclr", colours);
  const std::uint32_t pages_at = static_cast<std::uint32_t>(12 + body.size());
  std::string pages;
  Put16(pages, 1);
  Put16(pages, 16);  // record size
  Put32(pages, page_at);
  Put32(pages, 0xFFFFFFFF);  // layer table
  Put32(pages, 0xFFFFFFFF);  // thumbnail
  Put32(pages, 0xFFFFFFFF);  // reference list
  PutChunk(body, "ixpg", pages);
  const std::uint32_t index_at = static_cast<std::uint32_t>(12 + body.size());
  std::string index;
  Put16(index, 1);  // master id
  Put16(index, 6);  // record size
  Put16(index, 2);
  Put16(index, 21);  // colour description section
  Put32(index, colours_at);
  Put16(index, 2);  // page index table
  Put32(index, pages_at);
  PutChunk(body, "ixmr", index);
  // The cont chunk's body starts at 20; the index offset follows the 84 bytes of fields.
  Set32(body, 8 + offsets_at, index_at);

  std::string file = "RIFF";
  Put32(file, static_cast<std::uint32_t>(body.size() + 4));
  file += "CMX1";
  file += body;
  return file;
}

}  // namespace glemu::test
