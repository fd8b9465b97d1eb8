#include "convert/ink_plan.h"

#include <algorithm>

namespace {

// Levels: darkness stretched to the whole range, from a share of the counted values at the
// light end to a share at the dark end, but to at most twice the contrast (a picture of
// little contrast keeps it).
struct Cut {
  double light, dark;  // the shares
};
// A dither's of its palette's colours. Grey's of the picture's pixels: at the light end more,
// as a photograph's few lightest pixels are glints and specks; at the dark end less, as a
// drawing's or a text's lines are few by nature (found best by bench/art_quality.py).
constexpr Cut kPaletteCut{0.01, 0.01};
constexpr Cut kPictureCut{0.03, 0.01};

std::optional<std::array<unsigned char, 256>> levels(const std::array<size_t, 256>& counts, size_t total, Cut cut) {
  constexpr int kMostGain = 2;
  int lo = 0, hi = 255;
  for (size_t seen = 0;
       lo < 255 && (seen += counts[static_cast<size_t>(lo)]) <= cut.light * static_cast<double>(total);)
    ++lo;
  for (size_t seen = 0; hi > 0 && (seen += counts[static_cast<size_t>(hi)]) <= cut.dark * static_cast<double>(total);)
    --hi;
  while ((hi - lo) * kMostGain < 255 && (lo > 0 || hi < 255)) {
    if (lo > 0) --lo;
    if (hi < 255) ++hi;
  }
  if (lo == 0 && hi == 255) return std::nullopt;  // as it is
  std::array<unsigned char, 256> tones{};         // hi is above lo by at least half the range here
  for (int d = 0; d < 256; ++d)
    tones[static_cast<size_t>(d)] = static_cast<unsigned char>(std::clamp((d - lo) * 255 / (hi - lo), 0, 255));
  return tones;
}

}  // namespace

const ModeRow& mode_row(InkMode mode) {
  for (const ModeRow& row : kModeRows)
    if (row.mode == mode) return row;
  return kModeRows[0];
}

ColourTable InkPlan::values_for(const ImgColor* palette, long entries, int transparent) const {
  const ModeRow& asked = black_and_white_dots ? mode_row(InkMode::kDither) : row;
  ColourTable values = colour_table(asked.value, palette, entries, transparent, dark_paper);
  // Levels from the palette, each colour once: the picture need not be counted first, and
  // the decoder writes the darkness stretched.
  if (asked.palette_levels) {
    std::array<size_t, 256> counts{};
    size_t total = 0;
    for (long i = 0; i < entries && i < 256; ++i)
      if (i != transparent) ++counts[values[static_cast<size_t>(i)]], ++total;
    if (const auto tones = levels(counts, total, kPaletteCut))
      for (unsigned char& c : values) c = (*tones)[c];
  }
  if (black_and_white_dots)
    for (unsigned char& c : values) c = c == 255;
  return values;
}

InkPlan make_ink_plan(const PictureSettings& settings, const ImgColor* palette, long entries, int transparent,
                      const FinalGrid& grid, int32_t width, bool one_palette) {
  InkPlan plan{mode_row(settings._ink), {}, false, transparent, settings._dark_paper, false};
  plan.as_indices = plan.row.value == PixelValue::kIndex;
  plan.colours = plan.values_for(palette, entries, transparent);
  const bool black_and_white = one_palette && plan.row.value == PixelValue::kDarkness &&
                               palette_of_black_and_white(plan.colours, entries, transparent);
  if (black_and_white && plan.row.diffused && !(grid._scaled && grid._width < width)) {
    plan.black_and_white_dots = true;
    plan.colours = plan.values_for(palette, entries, transparent);
    plan.row = mode_row(InkMode::kDark);
  }
  if (black_and_white && plan.row.toned) plan.row.counted_first = plan.row.toned = false;
  return plan;
}

Paper paper_of(const InkPlan& plan, const PixelCounts& counts) {
  if (!plan.row.common_paper) return {};
  int background = 0;  // the lowest among equals
  for (int index = 1; index < 256; ++index)
    if (counts.of_value[static_cast<size_t>(index)] > counts.of_value[static_cast<size_t>(background)])
      background = index;
  const auto common = static_cast<unsigned char>(background);
  const bool transparent = plan.transparent >= 0 && plan.transparent < 256;
  return {common, transparent ? static_cast<unsigned char>(plan.transparent) : common};
}

std::array<unsigned char, 256> tones_of(const InkPlan& plan, const PixelCounts& counts) {
  std::array<unsigned char, 256> tones{};
  for (int d = 0; d < 256; ++d) tones[static_cast<size_t>(d)] = static_cast<unsigned char>(d);
  if (!plan.row.toned) return tones;
  if (const auto stretched = levels(counts.of_value, counts.total, kPictureCut)) tones = *stretched;
  return tones;
}

CellRule cell_rule(const ModeRow& row, Paper paper) {
  return {row.value == PixelValue::kDarkness, row.shades, row.diffused, paper};
}
