#include "convert/cimg.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "convert/fileutil.h"
#include "convert/glyph_status.h"
#include "image/img.h"
#include "platform/cp437.h"
#include "screen/display.h"

int32_t CharImg::__char_height = 0;
int32_t CharImg::__char_width = 0;
int32_t CharImg::__num_chars = 0;
int32_t CharImg::__last_char = 0;
int32_t CharImg::__first_char = 0;
Img* CharImg::__data = nullptr;
GlyphMasks CharImg::__masks;

namespace {
constexpr char kDetails[] = "information about correcting this problem.";

// The strip Peek read, kept for Initialize.
std::unique_ptr<Img> peeked;
std::string peeked_path;

// The matching reads every glyph from the strip, so a smaller strip is damaged too.
bool holds_glyphs(const Img& strip, long count, long width, long height) {
  return strip._width >= count * width && strip._height >= height;
}
}  // namespace

void CharImg::Initialize(const char* path, long first, long last, long width, long height) {
  __first_char = static_cast<int32_t>(first);
  __last_char = static_cast<int32_t>(last);
  __num_chars = static_cast<int32_t>(last - first);
  __char_width = static_cast<int32_t>(width);
  __char_height = static_cast<int32_t>(height);

  // The strip Peek already read for this path, if it was whole: the file is read once.
  if (peeked && peeked_path == path && holds_glyphs(*peeked, __num_chars, __char_width, __char_height)) {
    delete __data;
    __data = peeked.release();
    build_glyph_masks(__data->_pixels, static_cast<size_t>(__data->_width), __masks);
    return;
  }
  const std::string shown = user_text_for_display(path, locale_is_utf8());
  if (!fexists(path)) {
    error_box(kBanner, kPressReturn, " The file:", shown.c_str(),
              "could not be found. Please see the manual for more details on", kDetails);
    std::exit(kGlyphFileMissing);
  }
  delete __data;  // a strip loaded by an earlier call
  __data = new Img;
  const int result = __data->load(path);
  if (result == kImgCannotOpen) {  // there, but not to be read (no descriptor left, say)
    const std::string why =
        std::string("could not be opened (") + std::strerror(errno) + "). Please see the manual for more details on";
    error_box(kBanner, kPressReturn, " The file:", shown.c_str(), why.c_str(), kDetails);
    std::exit(kGlyphFileMissing);
  }
  if (result != 0 || !holds_glyphs(*__data, __num_chars, __char_width, __char_height)) {
    error_box(kBanner, kPressReturn, " The file:", shown.c_str(),
              "is damaged. Please see the manual for more details on", kDetails);
    std::exit(kGlyphFileDamaged);
  }
  build_glyph_masks(__data->_pixels, static_cast<size_t>(__data->_width), __masks);
}

bool CharImg::Peek(const char* path, GlyphMasks& masks) {
  // The earlier strip goes first, so after a failed Peek there is none for Initialize to take.
  peeked.reset();
  auto strip = std::make_unique<Img>();
  // Checks against the constants, not the static geometry, which is still 0 before Initialize.
  if (strip->load(path) != 0 || !holds_glyphs(*strip, kGlyphCount, kCellWidth, kCellHeight)) return false;
  build_glyph_masks(strip->_pixels, static_cast<size_t>(strip->_width), masks);
  peeked = std::move(strip);
  peeked_path = path;
  return true;
}
