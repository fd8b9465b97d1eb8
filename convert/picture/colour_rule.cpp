/*
 * Turns each palette index into the byte its pixels will hold, by way of an integer luminance, and
 * tells from a finished darkness table whether the palette holds any grey.
 */
#include "convert/picture/colour_rule.h"

#include <algorithm>

#include "convert/picture/black_and_white.h"
#include "image/img.h"

namespace {

constexpr int kMidGrey = 128;

}  // namespace

// The weights add up to 1000, so 255 in all three channels gives exactly 255; fractions are
// dropped.
int luminance(const ImgColor& c) { return (299 * c._red + 587 * c._green + 114 * c._blue) / 1000; }

ColourTable colour_table(PixelValue value, const ImgColor* palette, long entries, int transparent, bool dark_paper) {
  ColourTable table{};
  for (int index = 0; index < 256; ++index) {
    // An index beyond the palette counts as 0, which dark paper turns into 255: darkness 0, no
    // ink.
    const int seen = palette && index < entries ? luminance(palette[index]) : 0;
    const int lum = dark_paper ? 255 - seen : seen;
    switch (value) {
      case PixelValue::kIndex:
        table[index] = static_cast<unsigned char>(index);
        break;
      case PixelValue::kDarkIsInk:
        table[index] = lum < kMidGrey;
        break;
      case PixelValue::kLightIsInk:
        table[index] = lum >= kMidGrey;
        break;
      case PixelValue::kDarkness:
        table[index] = static_cast<unsigned char>(255 - lum);
        break;
    }
  }
  // After the loop, to override what the transparent entry's own colour gave.
  if (value != PixelValue::kIndex && transparent >= 0 && transparent < 256) table[transparent] = 0;
  return table;
}

bool palette_of_black_and_white(const ColourTable& darkness, long entries, int transparent) {
  ColourTable colours{};  // the palette's darknesses, the transparent one aside
  size_t count = 0;
  // With no entries, index 0 is still tested unless transparent.
  for (long i = 0; i < std::max(entries, 1L) && i < 256; ++i)
    if (i != transparent) colours[count++] = darkness[static_cast<size_t>(i)];
  return !has_grey(colours.data(), count);
}
