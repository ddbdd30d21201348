// Whole rows of blue, green, red pixels onto the halftone palette: an AVX2 path (chosen at run
// time, so the build needs no -mavx2) and the scalar lookup of halftone_table.h.
//
// The AVX2 path computes the same exact decomposition in 16-bit lanes, 32 pixels a step:
// - the nearest cube level of a channel c is (c + 25) / 51 (51 is odd, so no ties), taken as
//   a multiply-high;
// - the nearest extra grey to a channel sum S: writing the 46 greys of the full ladder (cube
//   levels included) as round(17 n / 3), n = 0..45, the extra ones are n = 9 k + 1 + j with
//   j = 0..7, value 51 k + round(17 (j + 1) / 3) and index 216 + 8 k + j. Measured in S the
//   candidates lie 15 to 19 apart, so with S' = max(S - 1, 0) = 153 k + s (s = 0..152) the
//   answer is j = the number of boundaries inside block k at or below s (at most one per
//   16-wide bucket of s, hence two byte shuffles and a compare), and the shift by one puts
//   the tie at a cube grey (S = 153 k, both neighbours 6 away) on the lower grey. Every S
//   occurs in the exhaustive test, which checks each path against a brute-force search.
#include <cstring>

#include "platform/halftone_table.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define GLEMU_HALFTONE_AVX2 1
#endif

namespace glemu::halftone {
namespace {

void MapRowScalar(const std::uint8_t* src, int step, int count, std::uint8_t* dst) {
  const Tables tables = ExactTables();  // a local copy: no aliasing with dst
  for (int x = 0; x < count; ++x, src += step) {
    dst[x] = Nearest(tables, src[2], src[1], src[0]);
  }
}

// The multiply-high constants, checked for every input they meet.
constexpr int kLevelMul = 1286;  // (c + 25) * 1286 >> 16 == (c + 25) / 51 for c = 0..255
constexpr int kBlockMul = 1714;  // S' * 1714 >> 18 == S' / 153 for S' = 0..764
constexpr bool MulHighIsExact() {
  for (int c = 0; c < 256; ++c) {
    if (((c + 25) * kLevelMul >> 16) != (c + 25) / 51) return false;
  }
  for (int s = 0; s < 765; ++s) {
    if ((s * kBlockMul >> 18) != s / 153) return false;
  }
  return true;
}
static_assert(MulHighIsExact());

#ifdef GLEMU_HALFTONE_AVX2

constexpr int kBlock = 32;  // pixels per step

#define GLEMU_AVX2 __attribute__((target("avx2")))

// Both 128-bit lanes from two 16-byte loads.
GLEMU_AVX2 inline __m256i Load2(const std::uint8_t* lo, const std::uint8_t* hi) {
  return _mm256_inserti128_si256(
      _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(lo))),
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(hi)), 1);
}

GLEMU_AVX2 inline __m256i Table(const std::int8_t (&t)[16]) {
  return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t)));
}

// 32 pixels of 3 bytes into blue, green, red bytes; lane 0 holds pixels 0..15, lane 1 16..31.
GLEMU_AVX2 inline void Split3(const std::uint8_t* p, __m256i& b, __m256i& g, __m256i& r) {
  // Where each of 16 pixels' channel sits in the three 16-byte pieces of 48 bytes (-1: none).
  static constexpr std::int8_t kPick[3][3][16] = {
      {{0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
       {-1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14, -1, -1, -1, -1, -1},
       {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 1, 4, 7, 10, 13}},
      {{1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
       {-1, -1, -1, -1, -1, 0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1},
       {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14}},
      {{2, 5, 8, 11, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
       {-1, -1, -1, -1, -1, 1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1},
       {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 3, 6, 9, 12, 15}}};
  const __m256i a0 = Load2(p, p + 48);
  const __m256i a1 = Load2(p + 16, p + 64);
  const __m256i a2 = Load2(p + 32, p + 80);
  __m256i* out[3] = {&b, &g, &r};
  for (int c = 0; c < 3; ++c) {
    *out[c] = _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(a0, Table(kPick[c][0])),
                                              _mm256_shuffle_epi8(a1, Table(kPick[c][1]))),
                              _mm256_shuffle_epi8(a2, Table(kPick[c][2])));
  }
}

// The same from 32 pixels of 4 bytes (blue, green, red, unused).
GLEMU_AVX2 inline void Split4(const std::uint8_t* p, __m256i& b, __m256i& g, __m256i& r) {
  // Each 4 pixels to blue 0..3, green 4..7, red 8..11.
  static constexpr std::int8_t kGroup[16] = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15};
  const __m256i group = Table(kGroup);
  __m256i c[4];
  for (int i = 0; i < 4; ++i) {
    c[i] = _mm256_shuffle_epi8(Load2(p + 16 * i, p + 64 + 16 * i), group);
  }
  const __m256i bg0 = _mm256_unpacklo_epi32(c[0], c[1]);  // b 0..7, g 0..7
  const __m256i bg1 = _mm256_unpacklo_epi32(c[2], c[3]);  // b 8..15, g 8..15
  const __m256i r0 = _mm256_unpackhi_epi32(c[0], c[1]);
  const __m256i r1 = _mm256_unpackhi_epi32(c[2], c[3]);
  b = _mm256_unpacklo_epi64(bg0, bg1);
  g = _mm256_unpackhi_epi64(bg0, bg1);
  r = _mm256_unpacklo_epi64(r0, r1);
}

// Nearest level (0..5) of 16-bit channel values and the squared distance to it.
GLEMU_AVX2 inline __m256i Level(__m256i c, __m256i& error) {
  const __m256i level =
      _mm256_mulhi_epu16(_mm256_add_epi16(c, _mm256_set1_epi16(25)), _mm256_set1_epi16(kLevelMul));
  const __m256i d = _mm256_sub_epi16(c, _mm256_mullo_epi16(level, _mm256_set1_epi16(51)));
  error = _mm256_mullo_epi16(d, d);
  return level;
}

// Halftone indices of 16 pixels in 16-bit lanes.
GLEMU_AVX2 inline __m256i Nearest16(__m256i r, __m256i g, __m256i b) {
  __m256i er;
  __m256i eg;
  __m256i eb;
  const __m256i lr = Level(r, er);
  const __m256i lg = Level(g, eg);
  const __m256i lb = Level(b, eb);
  const __m256i cube =
      _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(lr, _mm256_set1_epi16(36)),
                                        _mm256_mullo_epi16(lg, _mm256_set1_epi16(6))),
                       lb);
  const __m256i cube_distance = _mm256_add_epi16(_mm256_add_epi16(er, eg), eb);

  // The grey candidate (see the top of the file). Shuffle tables are indexed by the low byte
  // of each lane; entry 0 is 0 so the high byte stays 0.
  static constexpr std::int8_t kBase[16] = {0, 1, 2, 3, 4, 5, 6, 7, 7, 7};
  static constexpr std::int8_t kBoundary[16] = {0, 25, 42, 60, 76, 93, 111, 127, 0, 0};
  static constexpr std::int8_t kOffset[16] = {0, 5, 11, 17, 22, 28, 34, 39};  // value - 6
  const __m256i sum = _mm256_add_epi16(_mm256_add_epi16(r, g), b);
  const __m256i s1 = _mm256_subs_epu16(sum, _mm256_set1_epi16(1));
  const __m256i k = _mm256_srli_epi16(_mm256_mulhi_epu16(s1, _mm256_set1_epi16(kBlockMul)), 2);
  const __m256i s = _mm256_sub_epi16(s1, _mm256_mullo_epi16(k, _mm256_set1_epi16(153)));
  const __m256i bucket = _mm256_srli_epi16(s, 4);
  const __m256i j = _mm256_add_epi16(
      _mm256_shuffle_epi8(Table(kBase), bucket),
      _mm256_cmpgt_epi16(_mm256_shuffle_epi8(Table(kBoundary), bucket), s));  // -1 below it
  const __m256i v = _mm256_add_epi16(
      _mm256_add_epi16(_mm256_mullo_epi16(k, _mm256_set1_epi16(51)), _mm256_set1_epi16(6)),
      _mm256_shuffle_epi8(Table(kOffset), j));
  const __m256i grey = _mm256_add_epi16(
      _mm256_add_epi16(_mm256_slli_epi16(k, 3), _mm256_set1_epi16(216)), j);
  // Squares of differences up to 255 fit 16 bits unsigned; the sum saturates, which keeps the
  // comparison with the cube's distance (at most 3 * 25^2) exact.
  const __m256i dr = _mm256_sub_epi16(r, v);
  const __m256i dg = _mm256_sub_epi16(g, v);
  const __m256i db = _mm256_sub_epi16(b, v);
  const __m256i grey_distance =
      _mm256_adds_epu16(_mm256_adds_epu16(_mm256_mullo_epi16(dr, dr), _mm256_mullo_epi16(dg, dg)),
                        _mm256_mullo_epi16(db, db));
  // The cube wins unless the grey is strictly nearer.
  const __m256i cube_wins = _mm256_cmpeq_epi16(_mm256_subs_epu16(cube_distance, grey_distance),
                                               _mm256_setzero_si256());
  return _mm256_blendv_epi8(grey, cube, cube_wins);
}

template <int kStep>
GLEMU_AVX2 void MapBlocks(const std::uint8_t* src, int blocks, std::uint8_t* dst) {
  const __m256i zero = _mm256_setzero_si256();
  for (int i = 0; i < blocks; ++i, src += kBlock * kStep, dst += kBlock) {
    __m256i b;
    __m256i g;
    __m256i r;
    if constexpr (kStep == 3) {
      Split3(src, b, g, r);
    } else {
      Split4(src, b, g, r);
    }
    // The in-lane unpack and the in-lane pack undo each other's order.
    const __m256i lo = Nearest16(_mm256_unpacklo_epi8(r, zero), _mm256_unpacklo_epi8(g, zero),
                                 _mm256_unpacklo_epi8(b, zero));
    const __m256i hi = Nearest16(_mm256_unpackhi_epi8(r, zero), _mm256_unpackhi_epi8(g, zero),
                                 _mm256_unpackhi_epi8(b, zero));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), _mm256_packus_epi16(lo, hi));
  }
}

GLEMU_AVX2 void MapRowAvx2(const std::uint8_t* src, int step, int count, std::uint8_t* dst) {
  const int blocks = count / kBlock;
  const int rest = count % kBlock;
  const auto full = [&](const std::uint8_t* from, int n, std::uint8_t* to) {
    if (step == 3) {
      MapBlocks<3>(from, n, to);
    } else {
      MapBlocks<4>(from, n, to);
    }
  };
  full(src, blocks, dst);
  if (rest > 0) {
    // The last pixels through a padded copy: no read or write past the row.
    std::uint8_t in[kBlock * 4] = {};
    std::uint8_t out[kBlock];
    const std::size_t offset = static_cast<std::size_t>(blocks) * kBlock;
    std::memcpy(in, src + offset * step, static_cast<std::size_t>(rest) * step);
    full(in, 1, out);
    std::memcpy(dst + offset, out, static_cast<std::size_t>(rest));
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
