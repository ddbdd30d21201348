/*
 * Turns the bytes of a drawing into a PNG on white that fits a square of a given side.
 * RenderDrawing picks the route: one kind goes straight to RenderAiDrawing, the others become SVG
 * text through libcdr and are then drawn by librsvg on a cairo surface. Both routes size their
 * picture with ScaledSide and end in PictureOnWhite, which flattens the transparent pixels and
 * encodes them. Failures come back as a NotDrawn result with a reason; nothing is kept between
 * calls.
 */
#include "preview/render/render.h"

#include <cairo.h>
#include <libcdr/libcdr.h>
#include <librevenge-stream/librevenge-stream.h>
#include <librevenge/librevenge.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>

#include "preview/picture_decode.h"
#include "preview/png_write.h"
#include "preview/render/ai_render.h"
#include "preview/render/cairo_owners.h"

namespace glemu {
namespace {

// RsvgHandle is a GObject, so it is released by dropping its reference, not with delete.
struct HandleUnref {
  void operator()(RsvgHandle* handle) const { g_object_unref(handle); }
};

// The page's size in pixels at 72 per inch (libcdr gives it in inches): the width and height
// attributes, else the view box.
bool PageSize(RsvgHandle* handle, double& width, double& height) {
  // Must come before the size is asked for, as inches convert through it: a page 8.5 inches wide
  // gives 612.
  rsvg_handle_set_dpi(handle, 72);
  if (rsvg_handle_get_intrinsic_size_in_pixels(handle, &width, &height) != FALSE) {
    // Both sides must be above zero because the longer one becomes the divisor in ScaledSide.
    return std::isfinite(width) && std::isfinite(height) && width > 0 && height > 0;
  }
  gboolean has_width = FALSE;
  gboolean has_height = FALSE;
  gboolean has_viewbox = FALSE;
  RsvgLength w{};
  RsvgLength h{};
  RsvgRectangle viewbox{};
  rsvg_handle_get_intrinsic_dimensions(handle, &has_width, &w, &has_height, &h, &has_viewbox,
                                       &viewbox);
  if (has_viewbox == FALSE) {
    return false;
  }
  // With no size in pixels to be had, the view box's units stand for pixels.
  width = viewbox.width;
  height = viewbox.height;
  return std::isfinite(width) && std::isfinite(height) && width > 0 && height > 0;
}

}  // namespace

RenderedDrawing NotDrawn(std::string reason) {
  RenderedDrawing out;
  out.reason = std::move(reason);
  return out;
}

// With side 256, a 300 by 600 page gives 128 by 256. A 1 by 1000 page would round to a width of 0,
// so it is raised to 1. The side itself must be at least 1, or the clamp's bounds cross.
std::uint16_t ScaledSide(double length, double longer, std::uint16_t side) {
  const double pixels = std::round(length * side / longer);
  return static_cast<std::uint16_t>(std::clamp(pixels, 1.0, static_cast<double>(side)));
}

// Returns an empty string for a failed parse, no pages, a kind other than the two below, or a
// standard exception.
std::string DrawingSvg(DrawingKind kind, std::span<const std::uint8_t> bytes) {
  try {
    // The size has to fit in unsigned; RenderDrawing checks its limit before calling.
    librevenge::RVNGStringStream stream(bytes.data(), static_cast<unsigned>(bytes.size()));
    librevenge::RVNGStringVector pages;
    librevenge::RVNGSVGDrawingGenerator generator(pages, "svg");
    bool parsed = false;
    if (kind == DrawingKind::kCmx) {
      parsed = libcdr::CMXDocument::parse(&stream, &generator);
    } else if (kind == DrawingKind::kCdr) {
      parsed = libcdr::CDRDocument::parse(&stream, &generator);
    }
    if (!parsed || pages.empty()) {
      return {};
    }
    // Only the first page is used, copied out because pages ends with this block.
    return std::string(pages[0].cstr(), pages[0].size());
  } catch (const std::exception&) {
    return {};
  }
}

RenderedDrawing RenderSvg(const std::string& svg, std::uint16_t side) {
  GError* error = nullptr;
  const std::unique_ptr<RsvgHandle, HandleUnref> handle(
      rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), svg.size(), &error));
  if (!handle) {
    // Also resets error to null, which GLib expects before it is passed on again.
    g_clear_error(&error);
    return NotDrawn("librsvg cannot read the drawing's SVG");
  }
  double page_width = 0;
  double page_height = 0;
  if (!PageSize(handle.get(), page_width, page_height)) {
    return NotDrawn("the drawing's page has no size");
  }
  const double longer = std::max(page_width, page_height);
  const std::uint16_t width = ScaledSide(page_width, longer, side);
  const std::uint16_t height = ScaledSide(page_height, longer, side);

  // Drawn on transparency first, so that a page that paints nothing is told from one that
  // paints white; the picture is then laid on white, as the page's paper is (and as the
  // previews that drawings carry are), which also keeps the PNG file RGB.
  const CairoSurface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
    return NotDrawn("cairo cannot make the picture");
  }
  {
    // The context is scoped so that it is released before the pixels are read.
    const CairoContext cr(cairo_create(surface.get()));
    const RsvgRectangle viewport{0, 0, static_cast<double>(width), static_cast<double>(height)};
    if (rsvg_handle_render_document(handle.get(), cr.get(), &viewport, &error) == FALSE) {
      g_clear_error(&error);
      return NotDrawn("librsvg cannot draw the drawing's SVG");
    }
  }
  // cairo requires a flush before its pixel memory is read directly.
  cairo_surface_flush(surface.get());
  return PictureOnWhite(cairo_image_surface_get_data(surface.get()),
                        cairo_image_surface_get_stride(surface.get()), width, height);
}

RenderedDrawing PictureOnWhite(const unsigned char* data, int stride, std::uint16_t width,
                               std::uint16_t height) {
  // ARGB32 is premultiplied native-endian 32-bit words: over white, a channel c of alpha a
  // becomes c + 255 - a.
  Picture picture;
  picture.width = width;
  picture.height = height;
  picture.channels = 3;
  // The loop below writes pixels without a gap between rows, so RowBytes must be exactly 3 bytes
  // times the width.
  picture.pixels.resize(picture.RowBytes() * height);
  bool painted = false;
  std::uint8_t* out = picture.pixels.data();
  for (int y = 0; y < height; ++y) {
    const auto* row =
        reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < width; ++x) {
      const std::uint32_t argb = row[x];
      const unsigned alpha = argb >> 24;
      painted = painted || alpha != 0;
      // Red at alpha 128 is stored as 128, 0, 0 and becomes 255, 127, 127. A premultiplied channel
      // never exceeds its alpha, so the sum stays within 255.
      const unsigned paper = 255 - alpha;
      *out++ = static_cast<std::uint8_t>(((argb >> 16) & 0xFF) + paper);
      *out++ = static_cast<std::uint8_t>(((argb >> 8) & 0xFF) + paper);
      *out++ = static_cast<std::uint8_t>((argb & 0xFF) + paper);
    }
  }
  if (!painted) {
    return NotDrawn("the drawing's page is empty");
  }
  RenderedDrawing drawn;
  drawn.png = EncodePng(picture);
  if (drawn.png.empty()) {
    return NotDrawn("the picture cannot be encoded");
  }
  drawn.drawn = true;
  drawn.width = width;
  drawn.height = height;
  return drawn;
}

RenderedDrawing RenderDrawing(DrawingKind kind, std::span<const std::uint8_t> bytes,
                              std::uint16_t side) {
  if (bytes.size() > kMaxDrawingBytes) {
    return NotDrawn("the drawing is larger than 256 MiB");
  }
  if (kind == DrawingKind::kAi) {
    return RenderAiDrawing(bytes, side);
  }
  const std::string svg = DrawingSvg(kind, bytes);
  // The cause is already lost here, so one reason serves for all of them.
  if (svg.empty()) {
    return NotDrawn("libcdr cannot read the drawing");
  }
  return RenderSvg(svg, side);
}

}  // namespace glemu
