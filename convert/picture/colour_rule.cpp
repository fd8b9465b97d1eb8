/*
 * Boils a palette down to one output byte per index: the mode picks index, threshold or inverted
 * luminance, and transparency is applied last.
 */
#include "convert/picture/colour_rule.h"

#include "image/img.h"

namespace {

constexpr int kMidGrey = 128;

}  // namespace

int luminance(const ImgColor& c) { return (299 * c._red + 587 * c._green + 114 * c._blue) / 1000; }

ColourTable colour_table(InkMode mode, const ImgColor* palette, long entries, int transparent) {
  ColourTable table{};
  for (int index = 0; index < 256; ++index) {
    // A null palette counts as black throughout, so kDark gives 1 and kGrey 255.
    const int lum = palette && index < entries ? luminance(palette[index]) : 0;
    switch (mode) {
      case InkMode::kIndex:
      case InkMode::kCommon:
        table[index] = static_cast<unsigned char>(index);
        break;
      case InkMode::kDark:
        table[index] = lum < kMidGrey;
        break;
      case InkMode::kLight:
        table[index] = lum >= kMidGrey;
        break;
      case InkMode::kDither:
      case InkMode::kGrey:
        table[index] = static_cast<unsigned char>(255 - lum);
        break;
    }
  }
  // After the loop, so that a black transparent entry, 255 in kDither, still ends as 0.
  if (mode != InkMode::kIndex && mode != InkMode::kCommon && transparent >= 0 && transparent < 256)
    table[transparent] = 0;
  return table;
}
