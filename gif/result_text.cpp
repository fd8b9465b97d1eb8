/*
 * Turns a result number into a fixed English phrase by searching one constant table from the top.
 */
#include "gif/result_text.h"

#include "gif/decoder.h"
#include "gif/gif.h"

namespace {

struct ResultText {
  int32_t result;
  const char* text;
};

// A new result needs its own row here, or it is reported as unknown; if two rows held the same
// number, the upper one would win.
constexpr ResultText kTexts[] = {
    {0, "ok"},
    {kGifHeaderShort, "shorter than the signature and the screen descriptor"},
    {kGifGlobalTableShort, "the global colour table is cut short"},
    {kGifNoImage, "no image descriptor, or one (or an extension before it) cut short"},
    {kGifEmptyImage, "the image is 0 pixels wide or high"},
    {kGifLocalTableShort, "the local colour table is cut short"},
    {kImgDescNoSeparator, "no image separator"},
    {kImgDescNoLeft, "the image descriptor ends before its left edge"},
    {kImgDescNoTop, "the image descriptor ends before its top edge"},
    {kImgDescNoWidth, "the image descriptor ends before its width"},
    {kImgDescNoHeight, "the image descriptor ends before its height"},
    {kImgDescNoFlags, "the image descriptor ends before its flags"},
    {kDecoderNoCodeSize, "the image data has no code size"},
    {kDecoderNoMemory, "no memory for the decoder's row"},
    {kDecoderBadCodeSize, "the code size is not from 2 to 9"},
    {kDecoderBadWidth, "a row narrower than one pixel"},
};

}  // namespace

// The text returned is a string literal, so it stays valid for the whole run and the caller must
// not free it.
const char* gif_result_text(int32_t result) {
  for (const ResultText& t : kTexts)
    if (t.result == result) return t.text;
  return "unknown result";
}
