#include "convert/match/shade_shortlist.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "convert/match/shade_lengths.h"
#include "convert/plain_math.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

// For glyph g's seen ink s and the cell c, the score depends on the cell through s . c alone,
// so the least score is the greatest s . c - a, with a the score's own part over 2 compress.
// With P the projection onto the patterns (Q, as scaled), s . c = s . Pc + (s - Ps) . (c - Pc),
// where s . Pc = u . v for u = (QQ')^-1 Q s, worked out once a glyph, and v = Qc, exact in
// whole numbers. The rest lies within |s - Ps| |c - Pc| of 0, and |c - Pc|^2 = c . c - v'(QQ')^-1 v.
//
// The floats round. Every term of u . v is at most cond(QQ') |s| |c| (summed over the terms
// too), and each of the few dozen roundings from the coordinates to the bounds is at most
// 2^-24 of such a sum, the offset or the bound, so kSlack, 2^-16 of each, is more than they
// can add up to. The doubles worked once a glyph or a cell round far less, and what they
// can take off a length is given back several hundred times over.

#if defined(__x86_64__)
namespace {

constexpr double kSlack = 0x1p-16;


// Gauss-Jordan with the largest pivot: false for a matrix it cannot invert.
bool invert(const double (&m)[kOutlineTerms][kOutlineTerms], double (&inverse)[kOutlineTerms][kOutlineTerms]) {
  double a[kOutlineTerms][2 * kOutlineTerms] = {};
  for (int r = 0; r < kOutlineTerms; ++r) {
    for (int c = 0; c < kOutlineTerms; ++c) a[r][c] = m[r][c];
    a[r][kOutlineTerms + r] = 1;
  }
  for (int c = 0; c < kOutlineTerms; ++c) {
    int pivot = c;
    for (int r = c + 1; r < kOutlineTerms; ++r)
      if ((a[r][c] < 0 ? -a[r][c] : a[r][c]) > (a[pivot][c] < 0 ? -a[pivot][c] : a[pivot][c])) pivot = r;
    if (a[pivot][c] == 0) return false;
    std::swap(a[c], a[pivot]);
    const double p = a[c][c];
    for (double& x : a[c]) x /= p;
    for (int r = 0; r < kOutlineTerms; ++r)
      if (r != c) {
        const double f = a[r][c];
        for (int k = 0; k < 2 * kOutlineTerms; ++k) a[r][k] -= f * a[c][k];
      }
  }
  for (int r = 0; r < kOutlineTerms; ++r)
    for (int c = 0; c < kOutlineTerms; ++c) inverse[r][c] = a[r][kOutlineTerms + c];
  return true;
}

// The patterns the glyphs' seen ink has the most of: the cell's cosine patterns (the two
// ways' products, each of length 1), by their summed squares over the glyphs.
void choose_patterns(const int16_t (*seen)[128], double (&chosen)[kOutlineTerms][kCellPixels]) {
  constexpr double kPi = 3.14159265358979323846;
  double across[kCellWidth][kCellWidth], down[kCellHeight][kCellHeight];  // [frequency][place]
  for (int f = 0; f < kCellWidth; ++f)
    for (int x = 0; x < kCellWidth; ++x)
      across[f][x] = cosine(kPi * (x + 0.5) * f / kCellWidth) * square_root((f ? 2.0 : 1.0) / kCellWidth);
  for (int f = 0; f < kCellHeight; ++f)
    for (int y = 0; y < kCellHeight; ++y)
      down[f][y] = cosine(kPi * (y + 0.5) * f / kCellHeight) * square_root((f ? 2.0 : 1.0) / kCellHeight);
  double held[kCellHeight][kCellWidth] = {};
  for (int g = 0; g < kGlyphCount; ++g) {
    double rows[kCellHeight][kCellWidth] = {};
    for (int y = 0; y < kCellHeight; ++y)
      for (int f = 0; f < kCellWidth; ++f)
        for (int x = 0; x < kCellWidth; ++x) rows[y][f] += across[f][x] * seen[g][y * kCellWidth + x];
    for (int f = 0; f < kCellHeight; ++f)
      for (int fx = 0; fx < kCellWidth; ++fx) {
        double coefficient = 0;
        for (int y = 0; y < kCellHeight; ++y) coefficient += down[f][y] * rows[y][fx];
        held[f][fx] += coefficient * coefficient;
      }
  }
  bool taken[kCellHeight][kCellWidth] = {};
  for (auto& pattern : chosen) {
    int best_y = -1, best_x = 0;
    for (int fy = 0; fy < kCellHeight; ++fy)
      for (int fx = 0; fx < kCellWidth; ++fx)
        if (!taken[fy][fx] && (best_y < 0 || held[fy][fx] > held[best_y][best_x])) best_y = fy, best_x = fx;
    taken[best_y][best_x] = true;
    for (int y = 0; y < kCellHeight; ++y)
      for (int x = 0; x < kCellWidth; ++x) pattern[y * kCellWidth + x] = down[best_y][y] * across[best_x][x];
  }
}

// 2^e, for e within a double's exponents.
double power_of_two(int e) { return std::bit_cast<double>(static_cast<uint64_t>(e + 1023) << 52); }
double scaled_by(double x, int e) { return x * power_of_two(e); }

// The outlines mostly in whole numbers (see ShadeShortlist). A product of U and V is off by
// at most (|U| + |V| + 1/2) / 2 of its units, and with every |U| within 2^14 and every |V|
// within 2^13 the seven products and their sums stay within 2^31. The floats that follow (the
// float term, the offset, the sum, the bound and the range's two ends) each round by at most
// 2^-24 of what they could reach at most.
bool build_whole_terms(const double (&u)[kOutlineTerms][kGlyphCount], const double (&offset)[kGlyphCount],
                       const int16_t (&scaled)[kOutlineTerms][kCellPixels], ShadeShortlist& list) {
  constexpr double kMostU = 16384, kMostV = 8192;
  constexpr int kWhole = kOutlineTerms - 1, kMostShift = 13;  // b + s within 31: |v| is below 2^30
  constexpr double kMostCell = 2700;                          // a cell's length, 255 sqrt(112), and more
  const auto size = [](double x) { return x < 0 ? -x : x; };
  double u_most[kOutlineTerms], v_most[kOutlineTerms];
  for (int t = 0; t < kOutlineTerms; ++t) {
    u_most[t] = 0;
    for (int g = 0; g < kGlyphCount; ++g) u_most[t] = std::max(u_most[t], size(u[t][g]));
    double sum = 0;
    for (int i = 0; i < kCellPixels; ++i) sum += size(scaled[t][i]);  // whole numbers below 2^22: exact
    v_most[t] = 255 * sum;                                           // below 2^30
  }
  int widest = 0;
  for (int t = 1; t < kOutlineTerms; ++t)
    if (u_most[t] * v_most[t] > u_most[widest] * v_most[widest]) widest = t;
  int order[kOutlineTerms], a[kWhole];
  for (int t = 0, j = 0; t < kOutlineTerms; ++t)
    if (t != widest) order[j++] = t;
  order[kWhole] = widest;
  for (int j = 0; j < kWhole; ++j) {
    a[j] = 0;
    const double most = u_most[order[j]];
    if (most > 0) {
      while (a[j] > -100 && scaled_by(most, a[j]) > kMostU) --a[j];
      while (a[j] < 100 && scaled_by(most, a[j] + 1) <= kMostU) ++a[j];
    }
  }
  const int k = *std::min_element(a, a + kWhole);
  if (k <= -60 || k >= 60) return false;  // outlines no glyphs could have: the floats would not hold them
  for (int j = 0; j < kWhole; ++j) a[j] = k + std::min(a[j] - k, kMostShift);  // a finer U would not fit
  double most_u_sum = 0, most_reach = 0;
  for (int g = 0; g < kPaddedGlyphCount; ++g) {
    list._whole_coordinates[kWhole / 2][g][1] = 0;  // the float term's place
    if (g >= kGlyphCount) {                         // never listed: the listing leaves pads out
      for (int j = 0; j < kWhole; ++j) list._whole_coordinates[j / 2][g][j % 2] = 0;
      list._float_coordinate[g] = 0;
      list._whole_offset[g] = -1e30f;
      list._whole_left_out[g] = 0;
      continue;
    }
    const double first = u[widest][g];
    double u_sum = 0, reach = size(first) * v_most[widest] + size(offset[g]) + list._left_out[g] * kMostCell;
    for (int j = 0; j < kWhole; ++j) {
      const int64_t whole = round_half_away(scaled_by(u[order[j]][g], a[j]));  // within 2^14
      list._whole_coordinates[j / 2][g][j % 2] = static_cast<int16_t>(whole);
      u_sum += size(static_cast<double>(whole));
      reach += size(u[order[j]][g]) * v_most[order[j]];
    }
    most_u_sum = std::max(most_u_sum, u_sum);
    most_reach = std::max(most_reach, scaled_by(reach, k));
    list._float_coordinate[g] = static_cast<float>(scaled_by(first, k));
    list._whole_offset[g] = static_cast<float>(scaled_by(-offset[g], k));
    list._whole_left_out[g] = float_up(scaled_by(list._left_out[g], k));
  }
  const double rounding_of_whole = ((most_u_sum + kWhole * (kMostV + 1) + kWhole / 2.0) / 2 + 1) * (1 + 0x1p-20);
  for (int j = 0; j < kOutlineTerms; ++j) {
    list._term_order[j] = order[j];
    list._term_shift[j] = j < kWhole ? a[j] - k : 0;
  }
  list._rounding_of_whole = float_up(rounding_of_whole);
  list._rounding_of_floats =
      float_up((most_reach + 2 * scaled_by(rounding_of_whole, 31 - kMostShift)) * 0x1p-20 + 1);
  list._unit = static_cast<float>(power_of_two(-k));  // exact
  return true;
}

}  // namespace

void build_shade_shortlist(const int16_t (*seen)[128], const int64_t* weight, int64_t compress, ShadeShortlist& list) {
  list = ShadeShortlist{};
  if (compress <= 0) return;  // every cell scores alike
  double pattern[kOutlineTerms][kCellPixels];
  choose_patterns(seen, pattern);
  double largest = 0;
  for (const auto& p : pattern)
    for (double x : p) largest = std::max(largest, x < 0 ? -x : x);
  const double scale = 32767 / largest;
  int16_t scaled[kOutlineTerms][kCellPixels];
  for (int t = 0; t < kOutlineTerms; ++t)
    for (int i = 0; i < kCellPixels; ++i) {
      scaled[t][i] = static_cast<int16_t>(round_half_away(pattern[t][i] * scale));
      list._patterns[i / 2][2 * t + i % 2] = scaled[t][i];
      list._patterns_of_four[i / 4][2 * (2 * t + i / 2 % 2) + i % 2] = scaled[t][i];
    }
  double gram[kOutlineTerms][kOutlineTerms];
  for (int t = 0; t < kOutlineTerms; ++t)
    for (int u = 0; u < kOutlineTerms; ++u) {
      int64_t sum = 0;
      for (int i = 0; i < kCellPixels; ++i) sum += int64_t{scaled[t][i]} * scaled[u][i];
      gram[t][u] = static_cast<double>(sum);  // below 2^37: exact
    }
  // Bounds on the Gram matrix's eigenvalues (Gershgorin's discs), for its condition.
  double high = 0, low = std::numeric_limits<double>::infinity();
  for (int t = 0; t < kOutlineTerms; ++t) {
    double off = 0;
    for (int u = 0; u < kOutlineTerms; ++u)
      if (u != t) off += gram[t][u] < 0 ? -gram[t][u] : gram[t][u];
    high = std::max(high, gram[t][t] + off);
    low = std::min(low, gram[t][t] - off);
  }
  if (low <= 0 || high > 2 * low || !invert(gram, list._inverse_gram)) return;
  const double condition = high / low;
  double coordinates[kOutlineTerms][kGlyphCount], offsets[kGlyphCount];
  for (int g = 0; g < kPaddedGlyphCount; ++g) {
    if (g >= kGlyphCount) {
      list._offset[g] = 1e30f;  // far below any glyph's worst case
      continue;
    }
    int64_t squares = 0;
    double projected[kOutlineTerms];
    for (int t = 0; t < kOutlineTerms; ++t) {
      int64_t sum = 0;
      for (int i = 0; i < kCellPixels; ++i) sum += int64_t{scaled[t][i]} * seen[g][i];
      projected[t] = static_cast<double>(sum);  // below 2^42: exact
    }
    for (int i = 0; i < kCellPixels; ++i) squares += int64_t{seen[g][i]} * seen[g][i];
    double held = 0;
    for (int t = 0; t < kOutlineTerms; ++t) {
      double u = 0;
      for (int k = 0; k < kOutlineTerms; ++k) u += list._inverse_gram[t][k] * projected[k];
      list._coordinates[t][g] = static_cast<float>(u);
      coordinates[t][g] = u;
      held += u * projected[t];
    }
    const auto all = static_cast<double>(squares);
    list._left_out[g] = float_up(square_root(std::max(0.0, all - held) + 0x1p-20 * all) * (1 + kSlack) * (1 + 0x1p-40));
    const double offset = 255.0 * kCellPixels * static_cast<double>(weight[g]) / (2.0 * static_cast<double>(compress));
    list._offset[g] = static_cast<float>(offset);
    offsets[g] = offset;
    list._rounding[g] = float_up(kSlack * condition * square_root(all) * (1 + 0x1p-40));
    list._fixed[g] = float_up(kSlack * (offset < 0 ? -offset : offset) + 1);
  }
  list._usable = true;
  list._whole_usable = build_whole_terms(coordinates, offsets, scaled, list);
}

namespace {

// The ranges of n cells, each step for every cell before the next step: one cell's steps wait
// on each other (its sums, then its lengths, then its bounds), and the cells' side by side
// keep the processor busy meanwhile.
template <int n>
[[gnu::target("avx2,fma"), gnu::always_inline]] inline void ranges_of(const uint16_t* const* wide,
                                                                      const ShadeShortlist& list, GlyphRanges* ranges) {
  // Each cell against each pattern, exact: two sums, for the adds to overlap.
  __m256i sums[n][2];
  for (int c = 0; c < n; ++c) sums[c][0] = sums[c][1] = _mm256_setzero_si256();
  for (int pair = 0; pair < kCellPixels / 2; pair += 2)
    for (int k = 0; k < 2; ++k) {
      const __m256i pattern = _mm256_load_si256(reinterpret_cast<const __m256i*>(list._patterns[pair + k]));
      for (int c = 0; c < n; ++c) {
        uint32_t both;
        std::memcpy(&both, wide[c] + 2 * (pair + k), 4);
        sums[c][k] =
            _mm256_add_epi32(sums[c][k], _mm256_madd_epi16(_mm256_set1_epi32(static_cast<int>(both)), pattern));
      }
    }
  __m256i v[n];
  double all[n], held[n];
  for (int c = 0; c < n; ++c) {
    v[c] = _mm256_add_epi32(sums[c][0], sums[c][1]);
    __m256i squares = _mm256_setzero_si256();
    for (int k = 0; k < kCellPixels / 16; ++k) {
      const __m256i w = _mm256_load_si256(reinterpret_cast<const __m256i*>(wide[c] + 16 * k));
      squares = _mm256_add_epi32(squares, _mm256_madd_epi16(w, w));
    }
    __m128i half = _mm_add_epi32(_mm256_castsi256_si128(squares), _mm256_extracti128_si256(squares, 1));
    half = _mm_add_epi32(half, _mm_shuffle_epi32(half, 0x4E));
    half = _mm_add_epi32(half, _mm_shuffle_epi32(half, 0xB1));
    all[c] = static_cast<double>(_mm_cvtsi128_si32(half));  // at most 112 * 255^2
  }
  for (int c = 0; c < n; ++c) held[c] = held_of(v[c], list);
  for (int c = 0; c < n; ++c) {
    const __m256 left_out = _mm256_set1_ps(root_up(std::max(0.0, all[c] - held[c]) + 0x1p-30 * all[c] + 1));
    const __m256 length = _mm256_set1_ps(root_up(all[c]));
    const __m256 terms_low = _mm256_cvtepi32_ps(v[c]);
    __m256 term[kOutlineTerms];
    for (int t = 0; t < kOutlineTerms; ++t) term[t] = _mm256_permutevar8x32_ps(terms_low, _mm256_set1_epi32(t));
    for (int g = 0; g < kPaddedGlyphCount; g += 8) {
      __m256 a = _mm256_fmsub_ps(_mm256_load_ps(list._coordinates[0] + g), term[0], _mm256_load_ps(list._offset + g));
      __m256 b = _mm256_mul_ps(_mm256_load_ps(list._coordinates[1] + g), term[1]);
      for (int t = 2; t < kOutlineTerms; t += 2) {
        a = _mm256_fmadd_ps(_mm256_load_ps(list._coordinates[t] + g), term[t], a);
        b = _mm256_fmadd_ps(_mm256_load_ps(list._coordinates[t + 1] + g), term[t + 1], b);
      }
      const __m256 estimate = _mm256_add_ps(a, b);
      const __m256 bound =
          _mm256_fmadd_ps(_mm256_load_ps(list._left_out + g), left_out,
                          _mm256_fmadd_ps(_mm256_load_ps(list._rounding + g), length, _mm256_load_ps(list._fixed + g)));
      _mm256_store_ps(ranges[c]._worst + g, _mm256_sub_ps(estimate, bound));
      _mm256_store_ps(ranges[c]._best + g, _mm256_add_ps(estimate, bound));
    }
  }
}

// The glyphs whose best case reaches the greatest worst case.
[[gnu::target("avx2,fma")]] void listed_of(const GlyphRanges& ranges, uint32_t listed[3]) {
  __m256 greatest_worst = _mm256_load_ps(ranges._worst);
  for (int g = 8; g < kPaddedGlyphCount; g += 8)
    greatest_worst = _mm256_max_ps(greatest_worst, _mm256_load_ps(ranges._worst + g));
  greatest_worst = _mm256_max_ps(greatest_worst, _mm256_permute2f128_ps(greatest_worst, greatest_worst, 1));
  greatest_worst = _mm256_max_ps(greatest_worst, _mm256_shuffle_ps(greatest_worst, greatest_worst, 0x4E));
  greatest_worst = _mm256_max_ps(greatest_worst, _mm256_shuffle_ps(greatest_worst, greatest_worst, 0xB1));
  listed[0] = listed[1] = listed[2] = 0;
  for (int g = 0; g < kPaddedGlyphCount; g += 8) {
    const int kept = _mm256_movemask_ps(_mm256_cmp_ps(_mm256_load_ps(ranges._best + g), greatest_worst, _CMP_GE_OQ));
    listed[g / 32] |= static_cast<uint32_t>(kept) << (g % 32);
  }
}

}  // namespace

[[gnu::target("avx2,fma")]] void glyph_ranges_avx2_fma(const uint16_t* wide, const ShadeShortlist& list,
                                                       GlyphRanges& ranges) {
  ranges_of<1>(&wide, list, &ranges);
}

[[gnu::target("avx2,fma")]] void shortlist_avx2_fma(const uint16_t* wide, const ShadeShortlist& list,
                                                    uint32_t listed[3]) {
  GlyphRanges ranges;
  ranges_of<1>(&wide, list, &ranges);
  listed_of(ranges, listed);
}

[[gnu::target("avx2,fma")]] void shortlists_avx2_fma(const uint16_t* first, const uint16_t* second,
                                                     const ShadeShortlist& list, uint32_t listed[2][3]) {
  const uint16_t* const wide[2] = {first, second};
  GlyphRanges ranges[2];
  ranges_of<2>(wide, list, ranges);
  listed_of(ranges[0], listed[0]);
  listed_of(ranges[1], listed[1]);
}

#else

void build_shade_shortlist(const int16_t (*)[128], const int64_t*, int64_t, ShadeShortlist& list) {
  list._usable = false;
}

void glyph_ranges_avx2_fma(const uint16_t*, const ShadeShortlist&, GlyphRanges& ranges) {
  for (int g = 0; g < kPaddedGlyphCount; ++g) ranges._worst[g] = -1e30f, ranges._best[g] = 1e30f;
}

#endif
