// choose_char with the fastest vector matcher the processor has.
#include "convert/match/cell_match.h"
#include "convert/match/cell_match_vector.h"
#include "platform/cpu_features.h"

#if defined(__x86_64__)
CellChoice choose_char_fast(const CellBits& cell, const GlyphMasks& masks) {
  // Tested first, since a processor with these bit counts has AVX2 too; calling either matcher
  // without its test could fault on an unknown instruction.
  if (has_avx512_popcount()) return choose_char_avx512(cell, masks);
  return has_avx2() ? choose_char_avx2(cell, masks) : choose_char(cell, masks);
}
#else
// The header declares the vector matchers for x86-64 alone.
CellChoice choose_char_fast(const CellBits& cell, const GlyphMasks& masks) { return choose_char(cell, masks); }
#endif
