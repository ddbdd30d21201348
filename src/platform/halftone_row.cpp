// Whole rows of blue, green, red pixels onto the halftone palette: an AVX2 path (chosen at run
// time, so the build needs no -mavx2) and the scalar lookup of halftone_table.h.
//
// The AVX2 path computes the same exact decomposition in 16-bit lanes, 32 pixels a step:
// - the nearest cube level of a channel c is (c + 25) / 51 (51 is odd, so no ties), taken as
//   a rounded multiply-high;
// - the nearest extra grey to a channel sum S: the 46 greys of the full ladder (cube levels
//   included) are round(17 n / 3), n = 0..45, and the extra ones n = 9 k + 1 + j, j = 0..7,
//   with value 51 k + round(17 (j + 1) / 3) and index 216 + 8 k + j. With S' = max(S - 1, 0)
//   = 153 k + s (s = 0..152), j follows from s alone: measured in S the candidates lie 15 or
//   18 apart, so each 16-wide bucket of s holds at most one boundary between two of them, and
//   a shift per bucket (one byte shuffle) moves it onto a multiple of 16. The shift by one in
//   S' puts the tie at a cube grey (S = 153 k, both neighbours 6 away) on the lower grey.
// The constants are checked below for every input; the exhaustive test checks every path
// against a brute-force search over all colours.
#include <cstring>

#include "platform/halftone_table.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define GLEMU_HALFTONE_AVX2 1
#endif

namespace glemu::halftone {
namespace {

void MapRowScalar(const std::uint8_t* src, int step, int count, std::uint8_t* dst) {
  const Tables tables = ExactTables();  // a local copy: dst cannot alias it
  for (int x = 0; x < count; ++x, src += step) {
    dst[x] = Nearest(tables, src[2], src[1], src[0]);
  }
}

// The multiply-high constants, checked for every input they meet.
constexpr int kLevelMul = 643;  // (c * 643 + 2^14) >> 15 == (c + 25) / 51 for c = 0..255
constexpr int kBlockMul = 428;  // with S' = max(S - 1, 0): S * 428 >> 16 == S' / 153 and
                                // (S * 428 mod 2^16) * 153 >> 16 == S' % 153 for S = 0..765
constexpr bool MulHighIsExact() {
  for (int c = 0; c < 256; ++c) {
    if (((c * kLevelMul + (1 << 14)) >> 15) != (c + 25) / 51) {
      return false;
    }
  }
  for (int s = 0; s <= 765; ++s) {
    const int s1 = s > 0 ? s - 1 : 0;
    const int product = s * kBlockMul;
    if ((product >> 16) != s1 / 153 || ((product & 0xFFFF) * 153 >> 16) != s1 % 153) {
      return false;
    }
  }
  return true;
}
static_assert(MulHighIsExact());

#ifdef GLEMU_HALFTONE_AVX2

constexpr std::ptrdiff_t kBlock = 32;  // pixels per step

#define GLEMU_AVX2 __attribute__((target("avx2")))

// Both 128-bit lanes from two 16-byte loads.
GLEMU_AVX2 inline __m256i Load2(const std::uint8_t* lo, const std::uint8_t* hi) {
  return _mm256_inserti128_si256(
      _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(lo))),
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(hi)), 1);
}

// Shuffle controls that move byte `channel + 3 * i` of 8 pixels of 3 bytes to 16-bit lane i,
// taking it from the 16 bytes at 0 (half[0]) or else from those at 8 (half[1]); 0x80 gives a
// zero byte.
struct Pick {
  std::uint8_t half[2][16];
};
constexpr Pick MakePick(int channel) {
  Pick pick{};
  for (std::size_t i = 0; i < 8; ++i) {
    const int at = channel + 3 * static_cast<int>(i);
    pick.half[0][2 * i] = at < 16 ? static_cast<std::uint8_t>(at) : 0x80;
    pick.half[1][2 * i] = at < 16 ? 0x80 : static_cast<std::uint8_t>(at - 8);
    pick.half[0][2 * i + 1] = 0x80;
    pick.half[1][2 * i + 1] = 0x80;
  }
  return pick;
}

GLEMU_AVX2 inline __m256i Control(const std::uint8_t (&control)[16]) {
  return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(control)));
}

// Half of 32 pixels of 3 bytes into 16-bit blue, green and red: half 0 holds pixels 0..7 and
// 16..23, half 1 pixels 8..15 and 24..31 (one 128-bit lane per group of 16), the order that an
// in-lane pack of half 0 with half 1 puts back. A half at a time keeps fewer registers live.
GLEMU_AVX2 inline void Split3(const std::uint8_t* p, std::ptrdiff_t half, __m256i& b, __m256i& g,
                              __m256i& r) {
  static constexpr Pick kPick[3] = {MakePick(0), MakePick(1), MakePick(2)};
  const std::uint8_t* q = p + 24 * half;  // 8 pixels: 24 bytes, read as two overlapping 16
  const __m256i first = Load2(q, q + 48);
  const __m256i second = Load2(q + 8, q + 56);
  __m256i* out[3] = {&b, &g, &r};
  for (int c = 0; c < 3; ++c) {
    *out[c] = _mm256_or_si256(_mm256_shuffle_epi8(first, Control(kPick[c].half[0])),
                              _mm256_shuffle_epi8(second, Control(kPick[c].half[1])));
  }
}

// The same from 32 pixels of 4 bytes (blue, green, red, unused).
GLEMU_AVX2 inline void Split4(const std::uint8_t* p, std::ptrdiff_t half, __m256i& b, __m256i& g,
                              __m256i& r) {
  // Each 4 pixels to blue, green and red in 16-bit lanes 0..3 of the low or high 8 bytes.
  static constexpr std::uint8_t kBlueGreen[16] = {0, 0x80, 4, 0x80, 8, 0x80, 12, 0x80,
                                                  1, 0x80, 5, 0x80, 9, 0x80, 13, 0x80};
  static constexpr std::uint8_t kRed[16] = {2,    0x80, 6,    0x80, 10,   0x80, 14,   0x80,
                                            0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80};
  const __m256i first = Load2(p + 32 * half, p + 64 + 32 * half);
  const __m256i second = Load2(p + 16 + 32 * half, p + 80 + 32 * half);
  const __m256i bg0 = _mm256_shuffle_epi8(first, Control(kBlueGreen));
  const __m256i bg1 = _mm256_shuffle_epi8(second, Control(kBlueGreen));
  b = _mm256_unpacklo_epi64(bg0, bg1);
  g = _mm256_unpackhi_epi64(bg0, bg1);
  r = _mm256_unpacklo_epi64(_mm256_shuffle_epi8(first, Control(kRed)),
                            _mm256_shuffle_epi8(second, Control(kRed)));
}

// Shuffle tables are indexed by the low byte of each 16-bit lane, whose high byte is 0: entry 0
// of each table is 0, so that the high byte stays 0.
GLEMU_AVX2 inline __m256i Lookup(const std::uint8_t (&table)[16], __m256i index) {
  return _mm256_shuffle_epi8(
      _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table))), index);
}

// A multiplier kept as one multiply: GCC turns a multiply by a known constant into a longer
// chain of shifts and adds.
GLEMU_AVX2 inline __m256i Multiplier(short m) {
  __m256i v = _mm256_set1_epi16(m);
  asm("" : "+x"(v));
  return v;
}

constexpr std::uint8_t kTimes51[16] = {0, 51, 102, 153, 204, 255};

// Nearest level (0..5) of 16-bit channel values and the squared distance to it.
GLEMU_AVX2 inline __m256i Level(__m256i c, __m256i& error) {
  const __m256i level = _mm256_mulhrs_epi16(c, Multiplier(kLevelMul));  // a rounded product
  const __m256i d = _mm256_sub_epi16(c, Lookup(kTimes51, level));
  error = _mm256_mullo_epi16(d, d);
  return level;
}

// Halftone indices of 16 pixels in 16-bit lanes.
GLEMU_AVX2 inline __m256i Nearest16(__m256i r, __m256i g, __m256i b) {
  static constexpr std::uint8_t kTimes36[16] = {0, 36, 72, 108, 144, 180};
  static constexpr std::uint8_t kTimes6[16] = {0, 6, 12, 18, 24, 30};
  __m256i er;
  __m256i eg;
  __m256i eb;
  const __m256i cube = _mm256_add_epi16(
      _mm256_add_epi16(Lookup(kTimes36, Level(r, er)), Lookup(kTimes6, Level(g, eg))),
      Level(b, eb));
  const __m256i cube_distance = _mm256_add_epi16(_mm256_add_epi16(er, eg), eb);

  // The grey candidate (see the top of the file): with S' = max(S - 1, 0), k = S' / 153 and
  // s = S' % 153 come from one product S * 428, checked for every S.
  // j = (s - kShift[s / 16]) / 16: each shift moves the one boundary inside its 16-wide
  // bucket of s onto a multiple of 16.
  static constexpr std::uint8_t kShift[16] = {0, 9, 10, 12, 12, 13, 15, 15, 16, 32};
  static constexpr std::uint8_t kOffset[16] = {0, 5, 11, 17, 22, 28, 34, 39};  // value - 6
  const __m256i sum = _mm256_add_epi16(_mm256_add_epi16(r, g), b);
  const __m256i k = _mm256_mulhi_epu16(sum, Multiplier(kBlockMul));
  const __m256i s =
      _mm256_mulhi_epu16(_mm256_mullo_epi16(sum, Multiplier(kBlockMul)), Multiplier(153));
  const __m256i j =
      _mm256_srli_epi16(_mm256_sub_epi16(s, Lookup(kShift, _mm256_srli_epi16(s, 4))), 4);
  const __m256i v = _mm256_add_epi16(_mm256_add_epi16(Lookup(kTimes51, k), Lookup(kOffset, j)),
                                     _mm256_set1_epi16(6));
  const __m256i grey =
      _mm256_add_epi16(_mm256_add_epi16(_mm256_slli_epi16(k, 3), _mm256_set1_epi16(216)), j);
  // Squares of differences up to 255 fit 16 bits unsigned; the sum saturates, which keeps the
  // comparison with the cube's distance (at most 3 * 25^2) exact.
  const __m256i dr = _mm256_sub_epi16(r, v);
  const __m256i dg = _mm256_sub_epi16(g, v);
  const __m256i db = _mm256_sub_epi16(b, v);
  const __m256i grey_distance =
      _mm256_adds_epu16(_mm256_adds_epu16(_mm256_mullo_epi16(dr, dr), _mm256_mullo_epi16(dg, dg)),
                        _mm256_mullo_epi16(db, db));
  // The cube wins unless the grey is strictly nearer.
  const __m256i cube_wins =
      _mm256_cmpeq_epi16(_mm256_subs_epu16(cube_distance, grey_distance), _mm256_setzero_si256());
  return _mm256_blendv_epi8(grey, cube, cube_wins);
}

template <std::ptrdiff_t kStep>
GLEMU_AVX2 void MapBlocks(const std::uint8_t* src, std::ptrdiff_t blocks, std::uint8_t* dst) {
  for (std::ptrdiff_t i = 0; i < blocks; ++i, src += kBlock * kStep, dst += kBlock) {
    __m256i index[2];
    for (std::ptrdiff_t half = 0; half < 2; ++half) {
      __m256i b;
      __m256i g;
      __m256i r;
      if constexpr (kStep == 3) {
        Split3(src, half, b, g, r);
      } else {
        Split4(src, half, b, g, r);
      }
      index[half] = Nearest16(r, g, b);
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), _mm256_packus_epi16(index[0], index[1]));
  }
}

GLEMU_AVX2 void MapRowAvx2(const std::uint8_t* src, int step, int count, std::uint8_t* dst) {
  const auto full = [step](const std::uint8_t* from, std::ptrdiff_t blocks, std::uint8_t* to) {
    if (step == 3) {
      MapBlocks<3>(from, blocks, to);
    } else {
      MapBlocks<4>(from, blocks, to);
    }
  };
  const std::ptrdiff_t blocks = count / kBlock;
  const auto rest = static_cast<std::size_t>(count % kBlock);
  full(src, blocks, dst);
  if (rest > 0) {
    // The last pixels through a padded copy: no read or write past the row.
    std::uint8_t in[kBlock * 4] = {};
    std::uint8_t out[kBlock];
    const std::ptrdiff_t done = blocks * kBlock;
    std::memcpy(in, src + done * step, rest * static_cast<std::size_t>(step));
    full(in, 1, out);
    std::memcpy(dst + done, out, rest);
  }
}

#endif  // GLEMU_HALFTONE_AVX2

}  // namespace

Path BestPath() {
#ifdef GLEMU_HALFTONE_AVX2
  static const Path best = __builtin_cpu_supports("avx2") ? Path::kAvx2 : Path::kScalar;
  return best;
#else
  return Path::kScalar;
#endif
}

void MapRow(const std::uint8_t* src, int step, int count, std::uint8_t* dst, Path path) {
#ifdef GLEMU_HALFTONE_AVX2
  if (path == Path::kAvx2 && BestPath() == Path::kAvx2) {
    MapRowAvx2(src, step, count, dst);
    return;
  }
#endif
  MapRowScalar(src, step, count, dst);
}

}  // namespace glemu::halftone
