#include "preview/render/ai_render.h"

#include <cairo.h>
#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "preview/render/cairo_owners.h"

namespace glemu {
namespace {

// The profile's 16 corners (c, m, y, k each 0 or 1; index c*8 + m*4 + y*2 + k) as the
// transform gives them.
constexpr std::uint8_t kSwopCorners[16][3] = {
    {255, 255, 255}, {35, 31, 32}, {255, 242, 0}, {27, 26, 0}, {236, 0, 140}, {35, 0, 0},
    {237, 28, 36},   {34, 0, 0},   {0, 174, 239}, {0, 14, 35}, {0, 166, 80},  {0, 18, 0},
    {46, 48, 146},   {0, 0, 1},    {54, 54, 57},  {0, 0, 0}};

std::array<std::uint8_t, 3> Interpolated(const float* cmyk) {
  double rgb[3] = {0, 0, 0};
  for (int corner = 0; corner < 16; ++corner) {
    double weight = 1;
    for (int i = 0; i < 4; ++i) {
      const bool on = ((corner >> (3 - i)) & 1) != 0;
      weight *= on ? cmyk[i] : 1 - cmyk[i];
    }
    for (int ch = 0; ch < 3; ++ch) {
      rgb[ch] += weight * kSwopCorners[corner][ch];
    }
  }
  std::array<std::uint8_t, 3> out{};
  for (int ch = 0; ch < 3; ++ch) {
    out[ch] = static_cast<std::uint8_t>(std::clamp(std::lround(rgb[ch]), 0L, 255L));
  }
  return out;
}

class CmykConversion {
 public:
  CmykConversion() {
    cmsHPROFILE cmyk = cmsOpenProfileFromFile(kCmykProfilePath, "r");
    if (cmyk == nullptr) {
      return;
    }
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    if (srgb != nullptr && cmsGetColorSpace(cmyk) == cmsSigCmykData) {
      transform_ =
          cmsCreateTransform(cmyk, TYPE_CMYK_16, srgb, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC,
                             cmsFLAGS_BLACKPOINTCOMPENSATION);
    }
    if (srgb != nullptr) {
      cmsCloseProfile(srgb);
    }
    cmsCloseProfile(cmyk);
  }
  ~CmykConversion() {
    if (transform_ != nullptr) {
      cmsDeleteTransform(transform_);
    }
  }
  CmykConversion(const CmykConversion&) = delete;
  CmykConversion& operator=(const CmykConversion&) = delete;

  bool HasProfile() const { return transform_ != nullptr; }

  std::array<std::uint8_t, 3> Convert(const float* cmyk) const {
    if (transform_ == nullptr) {
      return Interpolated(cmyk);
    }
    std::uint16_t in[4];
    for (int i = 0; i < 4; ++i) {
      in[i] = static_cast<std::uint16_t>(std::lround(cmyk[i] * 65535.0));
    }
    std::array<std::uint8_t, 3> out{};
    cmsDoTransform(transform_, in, out.data(), 1);
    return out;
  }

 private:
  cmsHTRANSFORM transform_ = nullptr;
};

const CmykConversion& Conversion() {
  static const CmykConversion conversion;
  return conversion;
}

std::uint8_t Byte(float v) { return static_cast<std::uint8_t>(std::lround(v * 255.0F)); }

void SetColour(cairo_t* cr, const ai::Colour& colour) {
  const std::array<std::uint8_t, 3> rgb = ColourToRgb(colour);
  cairo_set_source_rgb(cr, rgb[0] / 255.0, rgb[1] / 255.0, rgb[2] / 255.0);
}

void AddPath(cairo_t* cr, const ai::AiDrawing& drawing, const ai::Item& item) {
  cairo_new_path(cr);
  std::size_t p = item.first_point;
  const ai::Point* points = drawing.points.data();
  for (std::uint32_t s = item.first_segment; s < item.segment_end; ++s) {
    switch (drawing.segments[s]) {
      case ai::Segment::kMove:
        cairo_move_to(cr, points[p].x, points[p].y);
        ++p;
        break;
      case ai::Segment::kLine:
        cairo_line_to(cr, points[p].x, points[p].y);
        ++p;
        break;
      case ai::Segment::kCurve:
        cairo_curve_to(cr, points[p].x, points[p].y, points[p + 1].x, points[p + 1].y,
                       points[p + 2].x, points[p + 2].y);
        p += 3;
        break;
      case ai::Segment::kClose:
        cairo_close_path(cr);
        break;
    }
  }
}

// The length of the path's control polygon, which no curve of it exceeds.
double PolygonLength(const ai::AiDrawing& drawing, const ai::Item& item) {
  double length = 0;
  std::size_t end = item.first_point;
  for (std::uint32_t s = item.first_segment; s < item.segment_end; ++s) {
    end += drawing.segments[s] == ai::Segment::kCurve   ? 3
           : drawing.segments[s] == ai::Segment::kClose ? 0
                                                        : 1;
  }
  for (std::size_t p = item.first_point + 1; p < end; ++p) {
    length += std::hypot(drawing.points[p].x - drawing.points[p - 1].x,
                         drawing.points[p].y - drawing.points[p - 1].y);
  }
  return length;
}

// Dashes shorter than half a pixel, or more than this many on one path, are drawn solid: the
// picture cannot show them, and a hostile dash array would cost cairo millions of segments.
constexpr double kMaxDashesPerPath = 100000;

void Stroke(cairo_t* cr, const ai::AiDrawing& drawing, const ai::Item& item, double scale) {
  const ai::StrokeStyle& style = drawing.styles[item.style];
  // A width of 0 is the thinnest line the device draws.
  cairo_set_line_width(cr, std::max(style.width, 1 / scale));
  cairo_set_line_join(cr, style.join == 1   ? CAIRO_LINE_JOIN_ROUND
                          : style.join == 2 ? CAIRO_LINE_JOIN_BEVEL
                                            : CAIRO_LINE_JOIN_MITER);
  cairo_set_line_cap(cr, style.cap == 1   ? CAIRO_LINE_CAP_ROUND
                         : style.cap == 2 ? CAIRO_LINE_CAP_SQUARE
                                          : CAIRO_LINE_CAP_BUTT);
  cairo_set_miter_limit(cr, style.miter);
  double period = 0;
  for (const double dash : style.dash) {
    period += dash;
  }
  if (!style.dash.empty() && period * scale >= 0.5 &&
      PolygonLength(drawing, item) / period <= kMaxDashesPerPath) {
    cairo_set_dash(cr, style.dash.data(), static_cast<int>(style.dash.size()), style.dash_phase);
  } else {
    cairo_set_dash(cr, nullptr, 0, 0);
  }
  SetColour(cr, item.stroke_colour);
  cairo_stroke(cr);
}

// What cairo's scan conversion costs, estimated before drawing: for each path, the pixel rows
// its control polygon crosses (strokes also their width for each segment), and for a path
// drawn inside clips those of the clip paths too, which cairo intersects with it. A drawing
// past the budget would take the helper near or past its time limit, and is not drawn: cairo
// fills about 4 million such rows a second where edges cross densely (one path of 100,000
// random lines: 3.2 s), and 2,000 random lines in one clip over 300,000 triangles take minutes.
constexpr double kMaxDrawWork = 3e6;

double Rows(const ai::AiDrawing& drawing, const ai::Item& item, double scale) {
  std::size_t end = item.first_point;
  std::uint32_t segments = 0;
  for (std::uint32_t s = item.first_segment; s < item.segment_end; ++s) {
    end += drawing.segments[s] == ai::Segment::kCurve   ? 3
           : drawing.segments[s] == ai::Segment::kClose ? 0
                                                        : 1;
    ++segments;
  }
  double rows = segments;
  for (std::size_t p = item.first_point + 1; p < end; ++p) {
    rows += std::abs(drawing.points[p].y - drawing.points[p - 1].y) * scale;
  }
  if (item.stroke) {
    rows = 2 * rows + segments * drawing.styles[item.style].width * scale;
  }
  return rows;
}

bool WithinBudget(const ai::AiDrawing& drawing, double scale) {
  std::vector<double> clip_rows = {0};  // for each group level, of the clips in effect
  double work = 0;
  for (const ai::Item& item : drawing.items) {
    switch (item.kind) {
      case ai::Item::Kind::kSave:
        clip_rows.push_back(clip_rows.back());
        break;
      case ai::Item::Kind::kRestore:
        if (clip_rows.size() > 1) {
          clip_rows.pop_back();
        }
        break;
      case ai::Item::Kind::kClip: {
        const double rows = Rows(drawing, item, scale);
        clip_rows.back() += rows;
        work += rows + clip_rows.back();
        break;
      }
      case ai::Item::Kind::kPaint:
        work +=
            (Rows(drawing, item, scale) + clip_rows.back()) * (item.fill && item.stroke ? 2 : 1);
        break;
    }
    if (work > kMaxDrawWork) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool PrepareCmykConversion() { return Conversion().HasProfile(); }

std::array<std::uint8_t, 3> ColourToRgb(const ai::Colour& colour) {
  switch (colour.space) {
    case ai::Colour::Space::kGray:
      return {Byte(colour.v[0]), Byte(colour.v[0]), Byte(colour.v[0])};
    case ai::Colour::Space::kRgb:
      return {Byte(colour.v[0]), Byte(colour.v[1]), Byte(colour.v[2])};
    case ai::Colour::Space::kCmyk:
      break;
  }
  // A drawing uses few colours, usually one after another.
  thread_local ai::Colour last;
  thread_local std::array<std::uint8_t, 3> last_rgb{};
  thread_local bool known = false;
  if (!known || !(last == colour)) {
    last = colour;
    last_rgb = Conversion().Convert(colour.v);
    known = true;
  }
  return last_rgb;
}

RenderedDrawing RenderAiDrawing(std::span<const std::uint8_t> bytes, std::uint16_t side) {
  const ai::AiDrawing drawing = ai::ReadAiDrawing(bytes);
  if (!drawing.read) {
    return NotDrawn("the drawing's operators cannot be followed: " + drawing.reason);
  }
  if (drawing.painted == 0) {
    return NotDrawn(drawing.reason);
  }
  ai::Box box = drawing.has_bounding_box ? drawing.bounding_box : drawing.extent;
  // A line alone has no height (or width): a point either side.
  if (box.urx - box.llx <= 0) {
    box.llx -= 1;
    box.urx += 1;
  }
  if (box.ury - box.lly <= 0) {
    box.lly -= 1;
    box.ury += 1;
  }
  const double box_width = box.urx - box.llx;
  const double box_height = box.ury - box.lly;
  const double longer = std::max(box_width, box_height);
  const std::uint16_t width = ScaledSide(box_width, longer, side);
  const std::uint16_t height = ScaledSide(box_height, longer, side);
  const double scale = side / longer;
  if (!WithinBudget(drawing, scale)) {
    return NotDrawn("the drawing is too complex to draw in time");
  }

  // Drawn on transparency, then laid on white (as RenderSvg does).
  const CairoSurface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
    return NotDrawn("cairo cannot make the picture");
  }
  {
    const CairoContext owner(cairo_create(surface.get()));
    cairo_t* cr = owner.get();
    // PostScript's y runs up.
    cairo_scale(cr, scale, -scale);
    cairo_translate(cr, -box.llx, -box.ury);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);
    std::size_t saved = 0;
    for (const ai::Item& item : drawing.items) {
      switch (item.kind) {
        case ai::Item::Kind::kSave:
          cairo_save(cr);
          ++saved;
          break;
        case ai::Item::Kind::kRestore:
          if (saved > 0) {
            cairo_restore(cr);
            --saved;
          }
          break;
        case ai::Item::Kind::kClip:
          AddPath(cr, drawing, item);
          cairo_set_fill_rule(cr,
                              item.even_odd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
          cairo_clip(cr);
          break;
        case ai::Item::Kind::kPaint:
          AddPath(cr, drawing, item);
          if (item.fill) {
            cairo_set_fill_rule(cr,
                                item.even_odd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
            SetColour(cr, item.fill_colour);
            cairo_fill_preserve(cr);
          }
          if (item.stroke) {
            Stroke(cr, drawing, item, scale);
          }
          cairo_new_path(cr);
          break;
      }
    }
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
      return NotDrawn(std::string("cairo cannot draw the drawing: ") +
                      cairo_status_to_string(cairo_status(cr)));
    }
  }
  cairo_surface_flush(surface.get());
  return PictureOnWhite(cairo_image_surface_get_data(surface.get()),
                        cairo_image_surface_get_stride(surface.get()), width, height);
}

}  // namespace glemu
