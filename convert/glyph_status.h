// How a run ends when the glyph data file cannot be used: the statuses the glyph loading
// exits with, which the program's own list takes over.
#pragma once

enum GlyphFileStatus : int {
  kGlyphFileMissing = -2,  // 254
  kGlyphFileDamaged = -3,  // 253
};
