#include "convert/picture/dither.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "convert/picture/black_and_white.h"
#include "convert/picture/dither_steps.h"
#include "platform/cpu_features.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// Where each pixel's error goes, looked up by the pixel's value with what it was passed
// rather than worked out, so that one pixel waits on the one before for an addition and a
// load alone. A pixel's error is never more than 128 either way (what reaches it is at most
// 16/16 of that, and a pixel keeps less than mid-grey of its value), so its value with what
// it was passed lies between -128 and 383; the tables reach 255 beyond 0 and 255.
constexpr int kLowest = -255, kHighest = 510;
constexpr int kValues = kHighest - kLowest + 1;
struct Spread {
  // 3/16, 5/16 and 1/16 of the error, 16 bits apart, as one number: what the pixels below
  // left, below and below right get, moved on together.
  std::array<int64_t, kValues> below;
  std::array<int16_t, kValues> right;  // 7/16
};
constexpr Spread make_spread() {
  Spread spread{};
  for (int value = kLowest; value <= kHighest; ++value) {
    const int e = value < kMidGrey ? value : value - 255;
    const auto at = static_cast<size_t>(value - kLowest);
    spread.below[at] = int64_t{e * 3 / 16} + int64_t{e * 5 / 16} * 65536 + int64_t{e * 1 / 16} * 65536 * 65536;
    spread.right[at] = static_cast<int16_t>(e * 7 / 16);
  }
  return spread;
}
constexpr Spread kSpread = make_spread();

// Whether row r is marked in rows (bit r; rows past 32 have none).
bool marked(uint32_t rows, int32_t r) { return r < 32 && ((rows >> r) & 1) != 0; }

// A row of only black and white that no error reaches makes no error of its own: its ink is
// its black. False, with the row untouched, when it holds any grey.
bool black_and_white(unsigned char* pixels, int32_t width) {
  if (has_grey(pixels, static_cast<size_t>(width))) return false;
  for (int32_t x = 0; x < width; ++x) pixels[x] &= 1;
  return true;
}

// One row's diffusion, a pixel at a time: what is in flight between its pixels, and where
// the row's own errors come from and go.
struct RowInFlight {
  unsigned char* pixels;
  const int* above;  // the error each pixel was passed from the row above
  int* below;        // what it passes to the row below; [-1] is a guard
  int right = 0;     // 7/16 of the last error, to the right
  // What the pixels below left and below have gathered so far, 16 bits apart: each is far
  // less than 2^15 either way, so the one below left is the number's low 16 bits, signed.
  int64_t gathered = 0;
  int passed = 0;  // any error passed down at all

  inline void pixel(int32_t x) {
    const int value = 255 - pixels[x] + above[x] + right;
    // Shown black below mid-grey: no branch, which a photograph would make a coin toss.
    pixels[x] = static_cast<unsigned char>(static_cast<unsigned>(value - kMidGrey) >> 31);
    const auto at = static_cast<size_t>(value - kLowest);
    right = kSpread.right[at];
    const int64_t sums = gathered + kSpread.below[at];
    const int below_left = static_cast<int16_t>(sums);
    below[x - 1] = below_left;
    passed |= below_left;
    gathered = (sums - below_left) >> 16;
  }
  // After the last pixel: the pixel below it has all it will get.
  inline void end(int32_t width) {
    const int below_left = static_cast<int16_t>(gathered);
    below[width - 1] = below_left;
    passed |= below_left;
  }
};

}  // namespace

bool Dither::make_steps(const unsigned char* first, size_t stride, int32_t width, int32_t n, Steps& out) {
  out.rows = 0;
  out.diffused = out.ink_made = false;
#if defined(__x86_64__)
  if (has_avx2() && width > 0 && n > 0 && n <= 15) {
    make_steps_avx2(first, stride, width, n, out);
    return true;
  }
#endif
  (void)first, (void)stride;
  return false;
}

void Dither::diffuse(Steps& steps, uint32_t plain_rows) {
  if (leaves(plain_rows, steps.rows)) return;  // each row left as it was
  take_steps(steps);
}

void Dither::diffuse_two(Steps& first, uint32_t first_plain, Steps& second, uint32_t second_plain) {
#if defined(__x86_64__)
  const bool may_stay = leaves(first_plain, first.rows) || all_plain(second_plain, second.rows);
  if (diffuses_two_faster() && first.rows > 0 && second.rows > 0 && !may_stay) {
    _here_quiet = !steps_avx512_two(first, second);
    _here.swap(_below);
    first.diffused = second.diffused = true;
    return;
  }
#endif
  diffuse(first, first_plain);
  diffuse(second, second_plain);
}

bool Dither::diffuses_two_faster() {
#if defined(__x86_64__)
  return has_avx512_words();
#else
  return false;
#endif
}

void Dither::take_steps(Steps& steps) {
#if defined(__x86_64__)
  _here_quiet = !steps_avx2(steps);
#endif
  _here.swap(_below);
  steps.diffused = true;
}

const unsigned char* Dither::ink_rows(Steps& steps) {
  if (!steps.diffused) return nullptr;
#if defined(__x86_64__)
  if (!steps.ink_made) make_ink_avx2(steps);
#endif
  steps.ink_made = true;
  return &steps.padded[kRoom];
}

void Dither::put_ink(Steps& steps, unsigned char* first, size_t stride, int32_t width) {
  const unsigned char* ink = ink_rows(steps);
  if (!ink) return;
  for (int32_t k = 0; k < steps.rows; ++k)
    std::memcpy(first + static_cast<size_t>(k) * stride, ink + static_cast<size_t>(k) * steps.row_length,
                static_cast<size_t>(width));
}

Dither::Dither(int32_t width)
    : _width(width),
      _here(static_cast<size_t>(width) + 2, 0),
      _between(static_cast<size_t>(width) + 2, 0),
      _below(static_cast<size_t>(width) + 2, 0) {}

uint32_t Dither::plain_rows(const unsigned char* first, size_t stride, int32_t width, int32_t count) {
  uint32_t plain = 0;
  for (int32_t r = 0; r < count; ++r)
    plain |= uint32_t{!has_grey(first + static_cast<size_t>(r) * stride, static_cast<size_t>(width))} << r;
  return plain;
}

std::vector<int16_t> Dither::waiting() const {
  if (_here_quiet) return {};
  return std::vector<int16_t>(_here.begin(), _here.end());  // each is far less than 2^15 either way
}

void Dither::resume(const std::vector<int16_t>& waiting) {
  _here_quiet = waiting.empty();
  if (_here_quiet)
    std::fill(_here.begin(), _here.end(), 0);
  else
    std::copy(waiting.begin(), waiting.end(), _here.begin());
}

bool Dither::passes_nothing(unsigned char* pixels, bool known_plain) {
  // Paper that no error reaches stays paper, and is not written: a picture's rows that never
  // came stay the zero pages they are.
  return _here_quiet &&
         (known_plain || all_paper(pixels, static_cast<size_t>(_width)) || black_and_white(pixels, _width));
}

void Dither::row(unsigned char* pixels) {
  if (!passes_nothing(pixels, false)) diffuse_row(pixels);
}

void Dither::diffuse_row(unsigned char* pixels) {
  RowInFlight row{pixels, _here.data() + 1, _below.data() + 1};
  for (int32_t x = 0; x < _width; ++x) row.pixel(x);
  row.end(_width);
  _here.swap(_below);
  _here_quiet = row.passed == 0;
}

void Dither::rows(unsigned char* first, size_t stride, int32_t count, uint32_t plain_rows) {
#if defined(__x86_64__)
  if (has_avx2() && _width > 0) {
    for (int32_t r = 0; r < count;) {
      unsigned char* top = first + static_cast<size_t>(r) * stride;
      if (passes_nothing(top, marked(plain_rows, r))) {
        ++r;
        continue;
      }
      const int32_t n = std::min(count - r, int32_t{15});
      group_avx2(top, stride, n);
      r += n;
    }
    return;
  }
#endif
  rows_plain(first, stride, count, plain_rows);
}

#if defined(__x86_64__)
namespace {

// e * k / 16 for each 16-bit lane, rounded toward zero as C rounds: ek = e * k, and bias 15
// where e is below 0.
[[gnu::target("avx2")]] inline __m256i sixteenths(__m256i ek, __m256i bias) {
  return _mm256_srai_epi16(_mm256_add_epi16(ek, bias), 4);
}

// e * k / 16 for each 16-bit lane, rounded toward zero as C rounds, from the size of e: k/16
// of it by a high multiply (exact: the size is at most 128), given the sign of e. Two
// instructions where a product, a bias and a shift take four or five.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i part_of(__m256i size, __m256i e, int16_t k) {
  return _mm256_sign_epi16(_mm256_mulhi_epi16(size, _mm256_set1_epi16(static_cast<int16_t>(k * 4096))), e);
}

// Every lane moved to the next one up (lane 0 gets 0).
[[gnu::target("avx2")]] inline __m256i lane_up(__m256i v) {
  return _mm256_alignr_epi8(v, _mm256_permute2x128_si256(v, v, 0x08), 14);
}

// A 16 x 16 block of 16-bit numbers turned about its diagonal: lane j of row k to lane k of
// row j.
[[gnu::target("avx2"), gnu::always_inline]] inline void transpose(__m256i* m) {
  __m256i b[16], c[16];
  for (int i = 0; i < 16; i += 2) {
    b[i] = _mm256_unpacklo_epi16(m[i], m[i + 1]);
    b[i + 1] = _mm256_unpackhi_epi16(m[i], m[i + 1]);
  }
  for (int i = 0; i < 16; i += 4) {
    c[i] = _mm256_unpacklo_epi32(b[i], b[i + 2]);
    c[i + 1] = _mm256_unpackhi_epi32(b[i], b[i + 2]);
    c[i + 2] = _mm256_unpacklo_epi32(b[i + 1], b[i + 3]);
    c[i + 3] = _mm256_unpackhi_epi32(b[i + 1], b[i + 3]);
  }
  for (int i = 0; i < 16; i += 8)
    for (int j = 0; j < 4; ++j) {
      b[i + 2 * j] = _mm256_unpacklo_epi64(c[i + j], c[i + j + 4]);
      b[i + 2 * j + 1] = _mm256_unpackhi_epi64(c[i + j], c[i + j + 4]);
    }
  for (int j = 0; j < 8; ++j) {
    m[j] = _mm256_permute2x128_si256(b[j], b[j + 8], 0x20);
    m[j + 8] = _mm256_permute2x128_si256(b[j], b[j + 8], 0x31);
  }
}

// Of the rows in use, those whose pixel t - 4k is in the row at step t: 4k <= t, and
// t - width < 4k. Told from small numbers alone (t, and how far t is past the width, both
// held below 64): a width or a position in 16-bit lanes would not hold a row of 32 768
// pixels or more. lanes holds 4k in lane k.
[[gnu::target("avx2")]] inline __m256i in_rows(int32_t t, int32_t width, __m256i rows_in_use, __m256i lanes) {
  const __m256i begun = _mm256_set1_epi16(static_cast<int16_t>(std::min(t, 64)));
  const __m256i past_end = _mm256_set1_epi16(static_cast<int16_t>(std::clamp(t - width, -1, 64)));
  return _mm256_and_si256(rows_in_use,
                          _mm256_andnot_si256(_mm256_cmpgt_epi16(lanes, begun), _mm256_cmpgt_epi16(lanes, past_end)));
}

// mask ? b : a, lane by lane, as one instruction: left to itself the compiler makes the
// mask of a compare again with another compare, on the path each step waits on.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i select(__m256i mask, __m256i b, __m256i a) {
  __m256i chosen;
  asm("vpblendvb %3, %2, %1, %0" : "=x"(chosen) : "x"(a), "x"(b), "x"(mask));
  return chosen;
}

// a > b, as one instruction: the compiler would make 255 > v two (v <= 254 as min(v, 254) == v).
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i greater(__m256i a, __m256i b) {
  __m256i is;
  asm("vpcmpgtw %2, %1, %0" : "=x"(is) : "x"(a), "x"(b));
  return is;
}

// The diffusion's steps, each a pixel of every row of a group (below), and what is in flight
// between them. Each step waits on the one before for the error passed to the right alone:
// a value, and 7/16 of its error worked out for both ways it may be shown at once, the one
// chosen once it is known which.
struct StepsInFlight {
  __m256i right;  // 7/16 of each row's last error
  __m256i above;  // what this step's pixels were passed from the rows above
  // What the pixels of the rows below have gathered for the steps to come, each row's for
  // the row below it once moved a lane up (moved as one): for the next step and the one
  // after, which have all they will get, and for the two after those.
  __m256i next1, next2, next3, next4;

  [[gnu::target("avx2")]] StepsInFlight()
      : right(_mm256_setzero_si256()), above(right), next1(right), next2(right), next3(right), next4(right) {}

  // The step's pixel values at `at`, made: the mask of those shown white, and in the
  // gathering lane what the row after the group was passed there. made, at either end of
  // the rows, marks the lanes whose pixel is in its row.
  [[gnu::target("avx2"), gnu::always_inline]] inline void step(__m256i* at, __m256i gathering, const __m256i* made) {
    const __m256i white_value = _mm256_set1_epi16(255);
    const __m256i fifteen = _mm256_set1_epi16(15);
    __m256i passed = _mm256_add_epi16(_mm256_loadu_si256(at), above);
    asm("" : "+x"(passed));  // added before the error from the left comes, which then waits on one addition
    const __m256i value = _mm256_add_epi16(passed, right);
    const __m256i white = _mm256_cmpgt_epi16(value, _mm256_set1_epi16(kMidGrey - 1));
    // Shown black, the error is the value; shown white, the value less 255, below 0 unless
    // the value is 255.
    const __m256i seven = _mm256_sub_epi16(_mm256_slli_epi16(value, 3), value);
    const __m256i black_bias = _mm256_and_si256(_mm256_srai_epi16(value, 15), fifteen);
    const __m256i white_bias =
        select(greater(white_value, value), _mm256_set1_epi16(15 - 7 * 255), _mm256_set1_epi16(-7 * 255));
    right = select(white, sixteenths(seven, white_bias), sixteenths(seven, black_bias));
    __m256i error = select(white, _mm256_sub_epi16(value, white_value), value);
    if (made) {
      error = _mm256_and_si256(error, *made);
      right = _mm256_and_si256(right, *made);
    }
    _mm256_storeu_si256(at, select(gathering, above, white));
    // What the rows below get, which is wanted steps later.
    const __m256i size = _mm256_abs_epi16(error);
    // The row below makes this pixel's below-left neighbour three steps on, and so on.
    above = lane_up(next1);
    next1 = next2;
    next2 = _mm256_add_epi16(next3, part_of(size, error, 3));
    next3 = _mm256_add_epi16(next4, part_of(size, error, 5));
    next4 = part_of(size, error, 1);
  }
};

}  // namespace

// Row k of the group in 16-bit lane k, kSkew pixels behind row k - 1, so that the pixels of
// the row above that pass it their error have been made three steps before (one would do,
// but the row would then wait on the row above at every step, and two, on the sums passed
// below at every other step): step t makes pixel t - 4k of every row at once. What each
// row's pixels pass below waits in sums for the pixels up to five steps on; lane n, past
// the last row, gathers what the rows' last one passes to the row after the group. The rows
// are copied into rows with room either side, turned into steps sixteen at a time, and
// back.
[[gnu::target("avx2")]] void Dither::make_steps_avx2(const unsigned char* first, size_t stride, int32_t width,
                                                     int32_t n, Steps& out) {
  const int32_t steps = (width + kSkew * n + 15) / 16 * 16;
  out.rows = n;
  out.row_length = static_cast<size_t>(steps + 2 * kRoom);
  out.padded.resize(static_cast<size_t>(n) * out.row_length);  // room left as it was: it is never used
  out.skewed.resize(static_cast<size_t>(steps) * 16);
  for (int32_t k = 0; k < n; ++k)
    std::memcpy(&out.padded[static_cast<size_t>(k) * out.row_length + kRoom], first + static_cast<size_t>(k) * stride,
                static_cast<size_t>(width));
  const __m256i white = _mm256_set1_epi16(255);
  auto* skewed = reinterpret_cast<__m256i*>(out.skewed.data());
  for (int32_t t0 = has_avx512_words() ? make_steps_avx512(out) : 0; t0 < steps; t0 += 16) {
    __m256i block[16];
    for (int32_t k = 0; k < 16; ++k) {
      if (k >= n) {
        block[k] = _mm256_setzero_si256();
        continue;
      }
      const unsigned char* from = &out.padded[static_cast<size_t>(k) * out.row_length + kRoom + t0 - kSkew * k];
      block[k] = _mm256_sub_epi16(white, _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from))));
    }
    transpose(block);
    for (int32_t j = 0; j < 16; ++j) _mm256_storeu_si256(skewed + t0 + j, block[j]);
  }
}

[[gnu::target("avx2")]] bool Dither::steps_avx2(Steps& steps) {
  const int32_t n = steps.rows, width = _width;
  const auto count = static_cast<int32_t>(steps.skewed.size() / 16);
  int16_t* lanes_of = steps.skewed.data();
  // What the first row was passed from above, in its lane (row 0 makes pixel t at step t).
  pass_in(lanes_of);

  const __m256i lanes = _mm256_setr_epi16(0, 4, 8, 12, 16, 20, 24, 28, 32, 36, 40, 44, 48, 52, 56, 60);
  alignas(32) int16_t in_use[16] = {}, gatherer[16] = {};
  for (int32_t k = 0; k < n; ++k) in_use[k] = -1;
  gatherer[n] = -1;
  const __m256i rows_in_use = _mm256_load_si256(reinterpret_cast<const __m256i*>(in_use));
  const __m256i gathering = _mm256_load_si256(reinterpret_cast<const __m256i*>(gatherer));
  // Step t makes pixel t - 4k of row k where that is in the row: of every row from step
  // 4 (n - 1) up to the width, and of some rows only at either end. Between the ends nothing
  // is masked: the lanes past the rows pass their errors only to lanes further on, which
  // nothing reads.
  const int32_t every_row_from = std::min(kSkew * (n - 1), count),
                every_row_to = std::clamp(width, every_row_from, count);
  auto* skewed = reinterpret_cast<__m256i*>(lanes_of);
  StepsInFlight flight;
  int32_t t = 0;
  for (; t < every_row_from; ++t) {
    const __m256i made = in_rows(t, width, rows_in_use, lanes);
    flight.step(skewed + t, gathering, &made);
  }
  for (; t < every_row_to; ++t) flight.step(skewed + t, gathering, nullptr);
  for (; t < count; ++t) {
    const __m256i made = in_rows(t, width, rows_in_use, lanes);
    flight.step(skewed + t, gathering, &made);
  }
  return pass_on(lanes_of, n);
}

// Row 0 makes pixel x at step x; the gathering lane n, pixel x's at step x + 4n.
void Dither::pass_in(int16_t* lanes) const {
  for (int32_t x = 0; x < _width; ++x) lanes[static_cast<size_t>(x) * 16] += static_cast<int16_t>(_here[x + 1]);
}

bool Dither::pass_on(const int16_t* lanes, int32_t n) {
  int passed = 0;
  for (int32_t x = 0; x < _width; ++x) passed |= _below[x + 1] = lanes[static_cast<size_t>(x + kSkew * n) * 16 + n];
  return passed != 0;
}

[[gnu::target("avx2")]] void Dither::make_ink_avx2(Steps& out) {
  const int32_t n = out.rows;
  const auto steps = static_cast<int32_t>(out.skewed.size() / 16);
  const auto* skewed = reinterpret_cast<const __m256i*>(out.skewed.data());
  const __m256i one = _mm256_set1_epi16(1);
  for (int32_t t0 = has_avx512_words() ? make_ink_avx512(out) : 0; t0 < steps; t0 += 16) {
    __m256i block[16];
    for (int32_t j = 0; j < 16; ++j) block[j] = _mm256_loadu_si256(skewed + t0 + j);
    transpose(block);
    for (int32_t k = 0; k < n; ++k) {
      const __m256i ink = _mm256_andnot_si256(block[k], one);  // where it was not shown white
      const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(ink, ink), 0x08);
      _mm_storeu_si128(
          reinterpret_cast<__m128i*>(&out.padded[static_cast<size_t>(k) * out.row_length + kRoom + t0 - kSkew * k]),
          _mm256_castsi256_si128(bytes));
    }
  }
}

void Dither::group_avx2(unsigned char* first, size_t stride, int32_t n) {
  make_steps(first, stride, _width, n, _steps);
  take_steps(_steps);
  put_ink(_steps, first, stride, _width);
}
#endif

void Dither::rows_plain(unsigned char* first, size_t stride, int32_t count, uint32_t plain_rows) {
  int32_t r = 0;
  // Two rows at once, the second a pixel behind the first: the pixel above it and those beside
  // that have passed it their error by then. The two chains of errors run side by side.
  for (; r + 2 <= count; r += 2) {
    unsigned char* upper = first + static_cast<size_t>(r) * stride;
    unsigned char* lower = upper + stride;
    if (passes_nothing(upper, marked(plain_rows, r))) {
      if (!passes_nothing(lower, marked(plain_rows, r + 1))) diffuse_row(lower);
      continue;
    }
    RowInFlight a{upper, _here.data() + 1, _between.data() + 1};
    RowInFlight b{lower, _between.data() + 1, _below.data() + 1};
    const int32_t width = _width;
    a.pixel(0);
    for (int32_t x = 1; x < width; ++x) {
      a.pixel(x);
      b.pixel(x - 1);
    }
    a.end(width);
    b.pixel(width - 1);
    b.end(width);
    _here.swap(_below);
    _here_quiet = b.passed == 0;
  }
  for (; r < count; ++r)
    if (!passes_nothing(first + static_cast<size_t>(r) * stride, marked(plain_rows, r)))
      diffuse_row(first + static_cast<size_t>(r) * stride);
}
