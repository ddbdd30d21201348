#pragma once
// An Illustrator drawing without a stored thumbnail, drawn from its own operators
// (ai_operators.h) with cairo to a PNG file.
//
// cairo because the helper links it already for librsvg, so that drawn Illustrator and
// CorelDRAW pictures come from the same rasterizer, and it does what the operators ask for
// directly: antialiased fills by either rule, strokes with their joins, caps, miter limit and
// dashes, and clipping to any path.
//
// CMYK colours are converted as a print program shows them: through littleCMS from a SWOP
// press profile (Ghostscript's, the one CMYK profile Debian ships) to sRGB, relative
// colorimetric with black point compensation (the intent Illustrator previews with). Without
// the profile, the 16 colours of that profile's corners are interpolated.
#include <array>
#include <cstdint>
#include <span>

#include "preview/render/ai_operators.h"
#include "preview/render/render.h"

namespace glemu {

// The CMYK profile's file.
inline constexpr char kCmykProfilePath[] = "/usr/share/color/icc/ghostscript/default_cmyk.icc";

// Loads the CMYK profile and makes its transform, once: the helper calls it before its
// limits forbid opening files. Whether the profile was found.
bool PrepareCmykConversion();

// red, green, blue (0 to 255) of a colour of the drawing.
std::array<std::uint8_t, 3> ColourToRgb(const ai::Colour& colour);

// The drawing fitted into side x side pixels with its aspect kept, on white, from its
// %%BoundingBox (else the extent of what it paints). Not drawn when the reader cannot follow
// the file or it paints nothing.
RenderedDrawing RenderAiDrawing(std::span<const std::uint8_t> bytes, std::uint16_t side);

}  // namespace glemu
