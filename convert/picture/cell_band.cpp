#include "convert/picture/cell_band.h"

#include <cstddef>

#include "convert/picture/black_and_white.h"
#include "platform/cpu_features.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

void pack_band_plain(const unsigned char* p, size_t stride, long count, CellBits* out, Paper paper) {
  for (long i = 0; i < count; ++i) out[i] = pack_cell(p + 8 * i, stride, paper);
}

#if defined(__x86_64__)
// Row y of a cell is byte y of its 16 bytes (rows 0 to 7 in the low word, 8 to 13 in the
// high one, little-endian): each 32 pixels of a row give the row bytes of four cells.
[[gnu::target("avx2")]] void pack_band_avx2(const unsigned char* p, size_t stride, long count, CellBits* out,
                                            Paper paper) {
  const long groups = count / 4;
  for (long i = 0; i < count; ++i) out[i] = CellBits{};
  auto* bytes = reinterpret_cast<unsigned char*>(out);
  const __m256i background = _mm256_set1_epi8(static_cast<char>(paper._background));
  const __m256i transparent = _mm256_set1_epi8(static_cast<char>(paper._transparent));
  for (int y = 0; y < kCellHeight; ++y) {
    const unsigned char* row = p + static_cast<size_t>(y) * stride;
    for (long g = 0; g < groups; ++g) {
      const __m256i pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + 32 * g));
      const __m256i is_paper =
          _mm256_or_si256(_mm256_cmpeq_epi8(pixels, background), _mm256_cmpeq_epi8(pixels, transparent));
      const auto ink = ~static_cast<unsigned>(_mm256_movemask_epi8(is_paper));
      unsigned char* cell = bytes + static_cast<size_t>(4 * g) * sizeof(CellBits) + y;
      cell[0] = static_cast<unsigned char>(ink);
      cell[sizeof(CellBits)] = static_cast<unsigned char>(ink >> 8);
      cell[2 * sizeof(CellBits)] = static_cast<unsigned char>(ink >> 16);
      cell[3 * sizeof(CellBits)] = static_cast<unsigned char>(ink >> 24);
    }
  }
  pack_band_plain(p + 32 * groups, stride, count - 4 * groups, out + 4 * groups, paper);
}

// As pack_band_avx2, with black and white alone: a pixel of neither ends it.
[[gnu::target("avx2")]] bool pack_band_of_black_and_white_avx2(const unsigned char* p, size_t stride, long count,
                                                               CellBits* out) {
  const long groups = count / 4;
  for (long i = 0; i < count; ++i) out[i] = CellBits{};
  auto* bytes = reinterpret_cast<unsigned char*>(out);
  const __m256i black = _mm256_set1_epi8(-1);
  for (int y = 0; y < kCellHeight; ++y) {
    const unsigned char* row = p + static_cast<size_t>(y) * stride;
    __m256i either = black;  // all ones while every pixel is one or the other
    for (long g = 0; g < groups; ++g) {
      const __m256i pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + 32 * g));
      const __m256i is_black = _mm256_cmpeq_epi8(pixels, black);
      either = _mm256_and_si256(either, _mm256_or_si256(is_black, _mm256_cmpeq_epi8(pixels, _mm256_setzero_si256())));
      const auto ink = static_cast<unsigned>(_mm256_movemask_epi8(is_black));
      unsigned char* cell = bytes + static_cast<size_t>(4 * g) * sizeof(CellBits) + y;
      cell[0] = static_cast<unsigned char>(ink);
      cell[sizeof(CellBits)] = static_cast<unsigned char>(ink >> 8);
      cell[2 * sizeof(CellBits)] = static_cast<unsigned char>(ink >> 16);
      cell[3 * sizeof(CellBits)] = static_cast<unsigned char>(ink >> 24);
    }
    if (~_mm256_movemask_epi8(either) != 0 || has_grey(row + 32 * groups, static_cast<size_t>(count - 4 * groups) * 8))
      return false;
  }
  pack_band_plain(p + 32 * groups, stride, count - 4 * groups, out + 4 * groups, Paper{});
  return true;
}

static_assert(sizeof(CellBits) == 16 && offsetof(CellBits, _hi) == 8, "a cell's rows are its bytes");
#endif

}  // namespace

void pack_band(const unsigned char* p, size_t stride, long count, CellBits* out, Paper paper) {
#if defined(__x86_64__)
  if (has_avx2()) return pack_band_avx2(p, stride, count, out, paper);
#endif
  pack_band_plain(p, stride, count, out, paper);
}

bool pack_band_of_black_and_white(const unsigned char* p, size_t stride, long count, CellBits* out) {
#if defined(__x86_64__)
  if (has_avx2()) return pack_band_of_black_and_white_avx2(p, stride, count, out);
#endif
  for (int y = 0; y < kCellHeight; ++y)
    if (has_grey(p + static_cast<size_t>(y) * stride, static_cast<size_t>(count) * kCellWidth)) return false;
  pack_band_plain(p, stride, count, out, Paper{});
  return true;
}
