#pragma once
// A drawing without a stored preview drawn to a PNG file: Illustrator files from their own
// operators (ai_render.h); CorelDRAW and CMX drawings' first page: libcdr reads the drawing and
// paints it through librevenge's SVG generator, librsvg draws the SVG with cairo.
//
// SVG and librsvg because the SVG generator is librevenge's own, fed by libcdr as for every
// other output, and librsvg draws all it writes: linear and radial gradients, text through
// Pango with the system's fonts, and the embedded bitmaps (data: URIs). A painter of our own
// on cairo would redo that work with less coverage; the SVG text costs a fraction of a
// drawing's time (see bench/corel_draw_bench.cpp).
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "preview/draw_protocol.h"

namespace glemu {

struct RenderedDrawing {
  bool drawn = false;
  std::vector<std::uint8_t> png;  // when drawn
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::string reason;  // why not, when not drawn
};

// The first page fitted into side x side pixels with its aspect kept (the longer side is side
// pixels), on white. Not drawn when libcdr (or for kAi the operator reader) cannot read the
// bytes as a drawing of the kind, or the page paints nothing.
RenderedDrawing RenderDrawing(DrawingKind kind, std::span<const std::uint8_t> bytes,
                              std::uint16_t side);

// The SVG of the first page that RenderDrawing draws; empty when libcdr reads no page.
std::string DrawingSvg(DrawingKind kind, std::span<const std::uint8_t> bytes);

// A picture that cairo drew on transparency (ARGB32, premultiplied) laid on white and encoded
// as a PNG file; not drawn when it paints nothing.
RenderedDrawing PictureOnWhite(const unsigned char* argb, int stride, std::uint16_t width,
                               std::uint16_t height);

// The pixels of a picture's longer side scaled to side: length of longer, at least 1.
std::uint16_t ScaledSide(double length, double longer, std::uint16_t side);

// Draws an SVG document as RenderDrawing does.
RenderedDrawing RenderSvg(const std::string& svg, std::uint16_t side);
// A drawing that is not drawn, for reason.
RenderedDrawing NotDrawn(std::string reason);

}  // namespace glemu
