/*
 * Fits a picture's size into a square box and resamples its pixels in two passes. The scaling
 * first builds one weight table per axis, then shrinks each source row into a float buffer of
 * target width and source height, and last sums those rows downwards into the result. Rounding to
 * bytes happens only at the end, so the first pass loses no fractions to it. The passes share no
 * state beyond that buffer and the tables.
 */
#include "preview/area_scale.h"

#include <algorithm>
#include <vector>

namespace glemu {
namespace {

// For each target pixel along one axis: the first source pixel it covers and the weights of
// the source pixels from there, summing to 1.
struct Taps {
  std::vector<std::uint32_t> first;
  std::vector<std::uint32_t> count;
  std::vector<float> weights;  // count[i] weights for target i, one after another
};

// Expects target to be non-zero and no larger than source. For 5 to 2 the scale is 2.5: target 0
// covers 0 to 2.5 with weights 0.4, 0.4, 0.2, and target 1 starts at source pixel 2 with 0.2, 0.4,
// 0.4. The shared pixel 2 is thus split between both.
Taps AreaTaps(std::uint32_t source, std::uint32_t target) {
  Taps taps;
  taps.first.reserve(target);
  taps.count.reserve(target);
  const double scale = static_cast<double>(source) / target;
  for (std::uint32_t i = 0; i < target; ++i) {
    const double begin = i * scale;
    const double end = std::min<double>(source, (i + 1) * scale);
    auto j = static_cast<std::uint32_t>(begin);
    taps.first.push_back(j);
    std::uint32_t n = 0;
    for (; j < source && j < end; ++j, ++n) {
      const double covered = std::min<double>(end, j + 1.0) - std::max<double>(begin, j);
      taps.weights.push_back(static_cast<float>(covered / scale));
    }
    taps.count.push_back(n);
  }
  return taps;
}

}  // namespace

FitSize FitWithin(std::uint32_t width, std::uint32_t height, std::uint32_t size) {
  if (width <= size && height <= size) {
    return {width, height};
  }
  // Adding half the divisor rounds to nearest: 300 x 200 into 100 gives (20000 + 150) / 300 = 67.
  // The 64-bit parameters keep the product from wrapping.
  const auto scaled = [size](std::uint64_t side, std::uint64_t longer) {
    return static_cast<std::uint32_t>(
        std::max<std::uint64_t>(1, (side * size + longer / 2) / longer));
  };
  if (width >= height) {
    return {size, scaled(height, width)};
  }
  return {scaled(width, height), size};
}

Picture ScaleDown(const Picture& picture, FitSize size) {
  if (size.width == picture.width && size.height == picture.height) {
    return picture;
  }
  const std::uint32_t channels = picture.channels;
  const bool alpha = channels == 4;
  const Taps across = AreaTaps(picture.width, size.width);
  const Taps down = AreaTaps(picture.height, size.height);

  // Across each source row into a float row of target width (premultiplied with alpha).
  std::vector<float> rows(std::size_t{size.width} * channels * picture.height);
  for (std::uint32_t y = 0; y < picture.height; ++y) {
    const std::uint8_t* in = picture.pixels.data() + std::size_t{y} * picture.RowBytes();
    float* out = rows.data() + std::size_t{y} * size.width * channels;
    // The weights lie in target order, so one running pointer serves the whole row and restarts at
    // the next.
    const float* w = across.weights.data();
    for (std::uint32_t x = 0; x < size.width; ++x, out += channels) {
      float sum[4] = {0, 0, 0, 0};
      const std::uint8_t* px = in + std::size_t{across.first[x]} * channels;
      for (std::uint32_t k = 0; k < across.count[x]; ++k, px += channels) {
        const float weight = *w++;
        // Colour sums here reach 255 * 255; the second pass divides them by the summed alpha to
        // return to 0..255.
        if (alpha) {
          const float a = weight * px[3];
          sum[0] += a * px[0];
          sum[1] += a * px[1];
          sum[2] += a * px[2];
          sum[3] += a;
        } else {
          sum[0] += weight * px[0];
          sum[1] += weight * px[1];
          sum[2] += weight * px[2];
        }
      }
      std::copy_n(sum, channels, out);
    }
  }

  // Down each column of those rows into the target.
  Picture result;
  result.width = size.width;
  result.height = size.height;
  result.channels = channels;
  result.pixels.resize(result.RowBytes() * size.height);
  const std::size_t row_floats = std::size_t{size.width} * channels;
  std::vector<float> sum(row_floats);
  const float* w = down.weights.data();
  for (std::uint32_t y = 0; y < size.height; ++y) {
    std::fill(sum.begin(), sum.end(), 0.0F);
    // Neighbouring targets may share a source row, so the start comes from the table rather than
    // from where the last one ended.
    const float* in = rows.data() + std::size_t{down.first[y]} * row_floats;
    for (std::uint32_t k = 0; k < down.count[y]; ++k, in += row_floats) {
      const float weight = *w++;
      for (std::size_t i = 0; i < row_floats; ++i) {
        sum[i] += weight * in[i];
      }
    }
    std::uint8_t* out = result.pixels.data() + std::size_t{y} * result.RowBytes();
    // Adding 0.5 before the cast rounds to nearest, and the clamp absorbs float sums slightly
    // above 255.
    const auto to_byte = [](float v) {
      return static_cast<std::uint8_t>(std::clamp(v + 0.5F, 0.0F, 255.0F));
    };
    for (std::uint32_t x = 0; x < size.width; ++x) {
      const float* s = sum.data() + std::size_t{x} * channels;
      std::uint8_t* px = out + std::size_t{x} * channels;
      if (!alpha) {
        px[0] = to_byte(s[0]);
        px[1] = to_byte(s[1]);
        px[2] = to_byte(s[2]);
      } else if (s[3] > 0.0F) {
        px[0] = to_byte(s[0] / s[3]);
        px[1] = to_byte(s[1] / s[3]);
        px[2] = to_byte(s[2] / s[3]);
        px[3] = to_byte(s[3]);
      } else {
        // With no alpha there is no colour to recover, and dividing would be 0 / 0.
        px[0] = px[1] = px[2] = px[3] = 0;
      }
    }
  }
  return result;
}

}  // namespace glemu
