// Makes the glyph data file from an 8 x 14 console font in PSF form (version 1 or 2):
//
//   gzip -dc /usr/share/consolefonts/Lat15-Terminus14.psf.gz | make_glyph_file - Quilltex.dat
//
// The strip holds the glyphs of the characters 32 to 126 side by side, 8 columns each, in
// an image of 760 x 14 pixels with two colours: index 1 is ink, index 0 background. Each
// character's glyph is found through the font's Unicode table when it has one.
#include <cstdio>
#include <cstring>
#include <vector>

#include "convert/match/cell_match.h"
#include "image/img.h"

namespace {

struct Font {
  unsigned width = 0, height = 0, bytes_per_glyph = 0, glyph_count = 0;
  std::vector<unsigned char> glyphs;
  std::vector<int> glyph_of_ascii = std::vector<int>(128, -1);
};

unsigned le32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | unsigned(p[3]) << 24; }

// PSF 2 Unicode entries: UTF-8 characters, 0xFE before a sequence, 0xFF at the end.
void read_psf2_unicode(const unsigned char* p, const unsigned char* end, Font& font) {
  for (unsigned glyph = 0; glyph < font.glyph_count && p < end; ++glyph) {
    bool in_sequence = false;
    while (p < end && *p != 0xFF) {
      if (*p == 0xFE) in_sequence = true;
      if (!in_sequence && *p < 0x80 && font.glyph_of_ascii[*p] < 0) font.glyph_of_ascii[*p] = glyph;
      ++p;
    }
    ++p;
  }
}

// PSF 1 Unicode entries: 16-bit code points, 0xFFFE before a sequence, 0xFFFF at the end.
void read_psf1_unicode(const unsigned char* p, const unsigned char* end, Font& font) {
  for (unsigned glyph = 0; glyph < font.glyph_count && p + 1 < end; ++glyph) {
    bool in_sequence = false;
    for (; p + 1 < end; p += 2) {
      const unsigned cp = p[0] | p[1] << 8;
      if (cp == 0xFFFF) break;
      if (cp == 0xFFFE) in_sequence = true;
      if (!in_sequence && cp < 0x80 && font.glyph_of_ascii[cp] < 0) font.glyph_of_ascii[cp] = glyph;
    }
    p += 2;
  }
}

bool parse_psf(const std::vector<unsigned char>& data, Font& font) {
  const unsigned char* p = data.data();
  const unsigned char* end = p + data.size();
  size_t glyphs_at = 0;
  bool unicode = false, psf2 = false;
  if (data.size() >= 4 && p[0] == 0x36 && p[1] == 0x04) {
    font.width = 8;
    font.height = font.bytes_per_glyph = p[3];
    font.glyph_count = (p[2] & 0x01) ? 512 : 256;
    unicode = (p[2] & 0x06) != 0;
    glyphs_at = 4;
  } else if (data.size() >= 32 && le32(p) == 0x864AB572) {
    glyphs_at = le32(p + 8);
    unicode = (le32(p + 12) & 1) != 0;
    font.glyph_count = le32(p + 16);
    font.bytes_per_glyph = le32(p + 20);
    font.height = le32(p + 24);
    font.width = le32(p + 28);
    psf2 = true;
  } else {
    return false;
  }
  const size_t glyph_bytes = static_cast<size_t>(font.glyph_count) * font.bytes_per_glyph;
  if (glyphs_at + glyph_bytes > data.size()) return false;
  font.glyphs.assign(p + glyphs_at, p + glyphs_at + glyph_bytes);
  if (unicode) {
    const unsigned char* table = p + glyphs_at + glyph_bytes;
    psf2 ? read_psf2_unicode(table, end, font) : read_psf1_unicode(table, end, font);
  }
  for (int c = 0; c < 128; ++c)
    if (font.glyph_of_ascii[c] < 0 && static_cast<unsigned>(c) < font.glyph_count) font.glyph_of_ascii[c] = c;
  return true;
}

bool read_all(const char* path, std::vector<unsigned char>& data) {
  FILE* file = std::strcmp(path, "-") == 0 ? stdin : std::fopen(path, "rb");
  if (!file) return false;
  unsigned char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, file)) > 0) data.insert(data.end(), buf, buf + n);
  const bool ok = !std::ferror(file);
  if (file != stdin) std::fclose(file);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_glyph_file <font.psf or -> <glyph data file>\n");
    return 2;
  }
  std::vector<unsigned char> data;
  Font font;
  if (!read_all(argv[1], data) || !parse_psf(data, font)) {
    std::fprintf(stderr, "make_glyph_file: %s is not a readable PSF font\n", argv[1]);
    return 1;
  }
  if (font.width != kCellWidth || font.height != kCellHeight) {
    std::fprintf(stderr, "make_glyph_file: the font is %u x %u, not 8 x 14\n", font.width, font.height);
    return 1;
  }
  Img strip;
  strip.resize(kGlyphCount * kCellWidth, kCellHeight, 2);
  strip._palette[1] = {255, 255, 255};
  for (int code = kFirstChar; code < kLastChar; ++code) {
    const unsigned char* glyph = &font.glyphs[static_cast<size_t>(font.glyph_of_ascii[code]) * font.bytes_per_glyph];
    for (int y = 0; y < kCellHeight; ++y)
      for (int x = 0; x < kCellWidth; ++x)
        strip._pixels[y * strip._width + (code - kFirstChar) * kCellWidth + x] = (glyph[y] >> (7 - x)) & 1;
  }
  if (strip.save(argv[2]) != 0) {
    std::fprintf(stderr, "make_glyph_file: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
