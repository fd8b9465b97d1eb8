// The glyph set: the shapes of the printable characters, loaded from the glyph data file.
#pragma once

#include <cstdint>

#include "convert/match/cell_match.h"

class Img;

class CharImg {
 public:
  static int32_t __char_height;
  static int32_t __char_width;
  static int32_t __num_chars;
  static int32_t __last_char;  // one past the last character that has a glyph
  static int32_t __first_char;
  static Img* __data;         // the glyph strip: the glyphs side by side, in code order
  static GlyphMasks __masks;  // the strip's glyphs packed for matching

  // Records the geometry, loads the strip and packs its glyphs; a missing or damaged file
  // (one that is cut short, or whose strip is too small for the glyphs) ends the program
  // with its box.
  static void Initialize(const char* path, long first, long last, long width, long height);

  // The masks of the glyphs kFirstChar to kLastChar - 1 of the file at path, as Initialize
  // packs them, without a word to the user: false when the file is missing or damaged.
  // A later Initialize of the same path takes the strip read here.
  static bool Peek(const char* path, GlyphMasks& masks);
};
