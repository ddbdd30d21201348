/*
 * Builds a fixed RGB test picture, has libtiff store it as a file, and turns two summed durations
 * into benchmark counters. The picture is computed from coordinates alone, so each call yields the
 * same bytes. The writer regenerates it itself, so callers pass just a path and a strip height,
 * and both sides rely on the two size constants for the row layout.
 */
#pragma once
// A 200 x 150 drawing-like preview (flat shapes, soft edges, a gradient) for the TIFF
// benchmarks, and libtiff writing it.
#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace glemu::bench {

inline constexpr std::uint32_t kPreviewWidth = 200;
inline constexpr std::uint32_t kPreviewHeight = 150;

inline std::vector<std::uint8_t> PreviewPixels() {
  std::vector<std::uint8_t> rgb(kPreviewWidth * kPreviewHeight * 3, 255);
  for (std::uint32_t y = 0; y < kPreviewHeight; ++y) {
    for (std::uint32_t x = 0; x < kPreviewWidth; ++x) {
      std::uint8_t* p = &rgb[(y * kPreviewWidth + x) * 3];
      const double d = std::hypot(x - 70.0, y - 60.0);
      // The blend factor stays 1 inside the disc and falls to 0 over the last pixel of radius: at
      // d = 44.5 it is 0.5, giving 240, 165, 155.
      if (d < 45) {
        const double edge = std::min(1.0, 45 - d);
        p[0] = static_cast<std::uint8_t>(255 - edge * 30);
        p[1] = static_cast<std::uint8_t>(255 - edge * 180);
        p[2] = static_cast<std::uint8_t>(255 - edge * 200);
      }
      // Overwrites the disc where they overlap, at x 111 to 114. Red runs from 95 to 134 and green
      // from 100 to 133, so neither cast wraps.
      if (x > 110 && x < 190 && y > 30 && y < 130) {
        p[0] = static_cast<std::uint8_t>(40 + x / 2);
        p[1] = static_cast<std::uint8_t>(90 + y / 3);
        p[2] = 200;
      }
      // Drawn last, so the two-pixel-wide slanted lines cross both shapes.
      if ((x + 2 * y) % 97 < 2) {
        p[0] = p[1] = p[2] = 20;
      }
    }
  }
  return rgb;
}

// Writes the preview as a 24-bit LZW TIFF; false when libtiff cannot.
inline bool WritePreviewTiff(const std::string& path, std::uint32_t rows_per_strip = 0) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  if (tif == nullptr) {
    return false;
  }
  const std::vector<std::uint8_t> rgb = PreviewPixels();
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kPreviewWidth);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kPreviewHeight);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  // Must follow the size and sample fields, because libtiff derives its default strip height from
  // the scanline size.
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP,
               rows_per_strip != 0 ? rows_per_strip : TIFFDefaultStripSize(tif, 0));
  bool ok = true;
  for (std::uint32_t y = 0; y < kPreviewHeight && ok; ++y) {
    ok = TIFFWriteScanline(tif, const_cast<std::uint8_t*>(&rgb[y * kPreviewWidth * 3]), y, 0) >= 0;
  }
  // Reached after a failed row too, so the handle is always released.
  TIFFClose(tif);
  return ok;
}

// Our time and libtiff's for the same work over the benchmark's iterations, as counters; the
// "ratio" is ours over libtiff's.
inline void ReportAgainstLibtiff(benchmark::State& state, std::chrono::nanoseconds ours,
                                 std::chrono::nanoseconds theirs) {
  const double n = static_cast<double>(state.iterations());
  state.counters["glemu_us"] = std::chrono::duration<double, std::micro>(ours).count() / n;
  state.counters["libtiff_us"] = std::chrono::duration<double, std::micro>(theirs).count() / n;
  // Both operands are totals over the same iterations, so the count cancels out.
  state.counters["ratio"] =
      std::chrono::duration<double>(ours).count() / std::chrono::duration<double>(theirs).count();
}

}  // namespace glemu::bench
