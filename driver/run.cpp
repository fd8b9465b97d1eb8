#include "driver/run.h"

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <string>

#include "convert/aimg.h"
#include "convert/cimg.h"
#include "convert/glyph_path.h"
#include "convert/img2asci.h"
#include "convert/ink_plan.h"
#include "convert/listeners.h"
#include "convert/match/line_choices.h"
#include "convert/picture/cell_source.h"
#include "convert/picture/final_grid.h"
#include "gif/composition.h"
#include "gif/frames.h"
#include "gif/gif.h"
#include "gif/reader.h"
#include "image/img.h"
#include "platform/console.h"
#include "screen/display.h"

namespace {

void announce(const char* stage) {
  set_status1f("%s", stage);
  ScreenFlush();  // the stage may take long: show it now
}

// A colour table as a palette.
std::array<ImgColor, 256> palette_of(const _GIF_ColorEntry* table, long entries) {
  std::array<ImgColor, 256> palette{};
  for (long i = 0; table && i < entries && i < 256; ++i)
    palette[static_cast<size_t>(i)] = {table[i]._red, table[i]._green, table[i]._blue};
  return palette;
}

int32_t round_up(int32_t size, int32_t step) { return size % step == 0 ? size : size + step - size % step; }

}  // namespace

int32_t run_conversion(ConversionRun& run, Img& picture, std::unique_ptr<ASCII_Img>& text) {
  const PictureSettings& settings = run._settings;
  announce("Reading GIF file");
  run._started = std::time(nullptr);

  GifImageStart start;
  int32_t result = read_GIF_Image_Start(&start, run._gif);
  if (result != 0) return result;
  const std::array<ImgColor, 256> palette = palette_of(start._table.get(), start._entries);
  // A frame composed as a viewer shows it stands on the logical screen; as designed, the
  // first image stands alone.
  const bool composed = settings._frame > 0;
  int32_t width = start._image._image_width, height = start._image._image_height;
  if (composed) logical_screen(start, width, height);
  FinalGrid grid;
  const bool holdable = final_grid(width, height, settings, grid) && grid_fits_memory(grid);
  run._grid = grid;
  const InkPlan plan =
      make_ink_plan(settings, palette.data(), start._entries, start._transparent, grid, width, !composed);
  // Read into its whole cells when they are the grid's, else as it is, for the scaling.
  const int32_t step_x = grid._scaled ? 1 : kCellWidth, step_y = grid._scaled ? 1 : kCellHeight;

  // Who listens to the rows as they come: the matching, where nothing must be counted first
  // (and the glyphs are there), or the counting, which starts grey's readying.
  GreyReadying grey(grid, cell_rule(plan), width, height);
  std::optional<MatchingListener> matching;
  std::optional<CountingListener> counting;
  FillListener* listener = nullptr;
  if (GlyphMasks masks; holdable && !plan.row.counted_first && CharImg::Peek(glyph_file_path().c_str(), masks))
    listener = &matching.emplace(grid, cell_rule(plan), width, height, masks);
  if (holdable && plan.row.counted_first)
    listener = &counting.emplace(
        width, height,
        plan.row.toned ? [&grey](const Img& read_into) { grey.begin(read_into); } : std::function<void(const Img&)>());
  SubBlockReader bytes(run._gif);  // what follows the image is read from where it ends
  if (composed) {
    const auto values = [&plan](const _GIF_ColorEntry* table, long entries) {
      return plan.values_for(palette_of(table, entries).data(), entries, -1);
    };
    int32_t frames = 0;
    result = compose_frame(picture, start, bytes, settings._frame, values, frames);
    if (result == 0 && frames < settings._frame) {
      run._frames = frames;
      return kNoSuchFrame;
    }
    if (result == 0) {
      run._frames = frames - 1 + count_frames(bytes);
      picture.resize(round_up(width, step_x), round_up(height, step_y), 256);  // whole cells, as read
      start._arrived.assign(static_cast<size_t>(height), width);
    }
  } else {
    result = read_GIF_Image_Data(&picture, run._gif, &start, step_x, step_y,
                                 plan.as_indices ? nullptr : plan.colours.data(), listener, &bytes);
    if (result == 0) run._frames = count_frames(bytes);
  }
  std::unique_ptr<LineChoices> choices = matching ? matching->take() : nullptr;
  if (result != 0) return result;
  if (!holdable) return kPictureTooLarge;
  if (run._frames > 1) {  // which frame of how many, beside the settings in force
    const std::string frame =
        "frame " + std::to_string(composed ? settings._frame : 1) + " of " + std::to_string(run._frames);
    set_title2f("%s", (run._title.empty() ? frame : run._title + " \xFA " + frame).c_str());
  }
  const PixelCounts counts = counting ? counting->take(picture, start._arrived) : PixelCounts{};
  const std::array<unsigned char, 256> tones = tones_of(plan, counts);
  if (!choices && plan.row.toned) choices = grey.take(tones, picture._height);
  if (!choices && (grid._scaled || plan.row.mode != InkMode::kIndex)) {
    // Matched from here on, with every row final. The designed conversion finds its own.
    const Paper paper = paper_of(plan, counts);
    auto cells =
        std::make_unique<CellSource>(picture._pixels, static_cast<size_t>(picture._width), width, height, grid,
                                     cell_rule(plan, paper), plan.row.common_paper ? &start._arrived : nullptr);
    if (plan.row.toned) cells->set_tones(tones);
    GlyphMasks masks;
    if (CharImg::Peek(glyph_file_path().c_str(), masks))
      choices = std::make_unique<LineChoices>(std::move(cells), masks, picture._height);
  }

  if (settings._columns > 0) announce("Scaling image to the width chosen");
  announce("Rounding image to a factor of the character size");
  announce("Preparing conversion");
  text.reset(Img2Ascii(&picture, run._gif_name, run._text_name, std::move(choices), &run._choices));
  run._ended = std::time(nullptr);
  return 0;
}
