#include "convert/picture/cell_band.h"

#include <cstddef>
#include <cstring>

#include "convert/picture/black_and_white.h"
#include "platform/cpu_features.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

void pack_band_plain(const unsigned char* p, size_t stride, long count, CellBits* out, Paper paper) {
  for (long i = 0; i < count; ++i) out[i] = pack_cell(p + 8 * i, stride, paper);
}

void copy_band_plain(const unsigned char* p, size_t stride, long count, unsigned char* cells) {
  for (long c = 0; c < count; ++c) {
    unsigned char* cell = cells + static_cast<size_t>(c) * 128;
    for (int y = 0; y < kCellHeight; ++y) std::memcpy(cell + y * kCellWidth, p + y * stride + c * kCellWidth, 8);
    std::memset(cell + kCellPixels, 0, 128 - kCellPixels);
  }
}

#if defined(__x86_64__)
// Row y of a cell is byte y of its 16 bytes (rows 0 to 7 in the low word, 8 to 13 in the
// high one, little-endian): each 32 pixels of a row give the row bytes of four cells. With
// kBlackAndWhite, of darkness: paper is 0 alone, and a pixel neither 0 nor 255 ends it (false).
template <bool kBlackAndWhite>
[[gnu::target("avx2")]] bool pack_band_avx2(const unsigned char* p, size_t stride, long count, CellBits* out,
                                            Paper paper) {
  const long groups = count / 4;
  for (long i = 0; i < count; ++i) out[i] = CellBits{};
  auto* bytes = reinterpret_cast<unsigned char*>(out);
  const __m256i background = _mm256_set1_epi8(static_cast<char>(paper._background));
  const __m256i transparent = _mm256_set1_epi8(static_cast<char>(paper._transparent));
  const __m256i black = _mm256_set1_epi8(-1);
  for (int y = 0; y < kCellHeight; ++y) {
    const unsigned char* row = p + static_cast<size_t>(y) * stride;
    __m256i either = black;  // all ones while every pixel is black or white
    for (long g = 0; g < groups; ++g) {
      const __m256i pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + 32 * g));
      __m256i is_paper = _mm256_cmpeq_epi8(pixels, background);
      if constexpr (kBlackAndWhite)
        either = _mm256_and_si256(either, _mm256_or_si256(is_paper, _mm256_cmpeq_epi8(pixels, black)));
      else
        is_paper = _mm256_or_si256(is_paper, _mm256_cmpeq_epi8(pixels, transparent));
      const auto ink = ~static_cast<unsigned>(_mm256_movemask_epi8(is_paper));
      unsigned char* cell = bytes + static_cast<size_t>(4 * g) * sizeof(CellBits) + y;
      cell[0] = static_cast<unsigned char>(ink);
      cell[sizeof(CellBits)] = static_cast<unsigned char>(ink >> 8);
      cell[2 * sizeof(CellBits)] = static_cast<unsigned char>(ink >> 16);
      cell[3 * sizeof(CellBits)] = static_cast<unsigned char>(ink >> 24);
    }
    if constexpr (kBlackAndWhite)
      if (~_mm256_movemask_epi8(either) != 0 ||
          has_grey(row + 32 * groups, static_cast<size_t>(count - 4 * groups) * kCellWidth))
        return false;
  }
  pack_band_plain(p + 32 * groups, stride, count - 4 * groups, out + 4 * groups, paper);
  return true;
}

// Eight rows of eight cells' 8 bytes (a 64-bit number each) turned so that each of the
// eight holds one cell's eight rows: pairs, then fours, then eights.
[[gnu::target("avx512f")]] inline void turn_eight(__m512i (&m)[8]) {
  __m512i t[8], u[8];
  for (int i = 0; i < 8; i += 2) {
    // (The forms with a mask of all lanes: GCC 12 takes the others' unused operand for an
    // uninitialized one.)
    t[i] = _mm512_maskz_unpacklo_epi64(0xFF, m[i], m[i + 1]);  // cells 0, 2, 4, 6 of rows i and i + 1
    t[i + 1] = _mm512_maskz_unpackhi_epi64(0xFF, m[i], m[i + 1]);
  }
  const __m512i first_fours = _mm512_setr_epi64(0, 1, 8, 9, 4, 5, 12, 13);
  const __m512i second_fours = _mm512_setr_epi64(2, 3, 10, 11, 6, 7, 14, 15);
  for (int i = 0; i < 8; i += 4)
    for (int k = 0; k < 2; ++k) {
      u[i + k] = _mm512_permutex2var_epi64(t[i + k], first_fours, t[i + k + 2]);       // cells k, k + 4
      u[i + k + 2] = _mm512_permutex2var_epi64(t[i + k], second_fours, t[i + k + 2]);  // cells k + 2, k + 6
    }
  const __m512i low_halves = _mm512_setr_epi64(0, 1, 2, 3, 8, 9, 10, 11);
  const __m512i high_halves = _mm512_setr_epi64(4, 5, 6, 7, 12, 13, 14, 15);
  for (int k = 0; k < 4; ++k) {  // u[k] and u[k + 4] hold cells k and k + 4
    m[k] = _mm512_permutex2var_epi64(u[k], low_halves, u[k + 4]);
    m[k + 4] = _mm512_permutex2var_epi64(u[k], high_halves, u[k + 4]);
  }
}

[[gnu::target("avx512f")]] void copy_band_avx512(const unsigned char* p, size_t stride, long count,
                                                 unsigned char* cells) {
  static_assert(kCellHeight <= 16, "two runs of eight rows a cell");
  long c = 0;
  for (; c + 8 <= count; c += 8) {
    for (int half = 0; half < 2; ++half) {
      __m512i rows[8];
      for (int k = 0; k < 8; ++k) {
        const int y = 8 * half + k;
        rows[k] =
            y < kCellHeight ? _mm512_loadu_si512(p + static_cast<size_t>(y) * stride + 8 * c) : _mm512_setzero_si512();
      }
      turn_eight(rows);
      for (int k = 0; k < 8; ++k) _mm512_storeu_si512(cells + static_cast<size_t>(c + k) * 128 + 64 * half, rows[k]);
    }
  }
  copy_band_plain(p + 8 * c, stride, count - c, cells + static_cast<size_t>(c) * 128);
}

static_assert(sizeof(CellBits) == 16 && offsetof(CellBits, _hi) == 8, "a cell's rows are its bytes");
#endif

}  // namespace

void pack_band(const unsigned char* p, size_t stride, long count, CellBits* out, Paper paper) {
#if defined(__x86_64__)
  if (has_avx2()) {
    pack_band_avx2<false>(p, stride, count, out, paper);
    return;
  }
#endif
  pack_band_plain(p, stride, count, out, paper);
}

bool pack_band_of_black_and_white(const unsigned char* p, size_t stride, long count, CellBits* out) {
#if defined(__x86_64__)
  if (has_avx2()) return pack_band_avx2<true>(p, stride, count, out, Paper{});
#endif
  for (int y = 0; y < kCellHeight; ++y)
    if (has_grey(p + static_cast<size_t>(y) * stride, static_cast<size_t>(count) * kCellWidth)) return false;
  pack_band_plain(p, stride, count, out, Paper{});
  return true;
}

void copy_band_into_cells(const unsigned char* p, size_t stride, long count, unsigned char* cells) {
#if defined(__x86_64__)
  if (has_avx512_words()) return copy_band_avx512(p, stride, count, cells);
#endif
  copy_band_plain(p, stride, count, cells);
}
