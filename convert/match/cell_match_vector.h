// The vector matchers behind choose_char_fast, each making choose_char's choice: AVX2, four
// glyphs at a time, and AVX-512's bit counts, which count a glyph's disagreements in two
// instructions rather than a dozen. Only where the processor has them (cpu_features.h).
#pragma once

#include "convert/match/cell_match.h"

#if defined(__x86_64__)
CellChoice choose_char_avx2(const CellBits& cell, const GlyphMasks& masks);
CellChoice choose_char_avx512(const CellBits& cell, const GlyphMasks& masks);
#endif
