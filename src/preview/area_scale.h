#pragma once
// Scaling a picture down by area averaging: each target pixel is the mean of the source area it
// covers, partly covered source pixels weighted by the part covered. Colours are averaged
// premultiplied by their alpha, so transparent pixels lend no colour to their neighbours.
#include <cstdint>

#include "preview/picture_decode.h"

namespace glemu {

struct FitSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The size that fits within a box of side size keeping the aspect: the longer side becomes
// size, the other is rounded to the nearest pixel (at least 1). A picture that fits already
// keeps its size: nothing is scaled up.
FitSize FitWithin(std::uint32_t width, std::uint32_t height, std::uint32_t size);

// The picture at the given smaller or equal size (an equal size returns a copy).
Picture ScaleDown(const Picture& picture, FitSize size);

}  // namespace glemu
