// One frame of an animation as a viewer composes it: every frame before it drawn at its
// offset on the logical screen, and disposed of as it says (left, cleared, or put back as it
// was), transparency kept; then the frame itself.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "gif/gif.h"

class Img;
class SubBlockReader;

// What each index of a palette (entries colours, transparent index or -1) is written as.
using FrameValues = std::function<std::array<unsigned char, 256>(const _GIF_ColorEntry* palette, long entries)>;

// The logical screen's size, or, where it claims none, the first image's extent.
void logical_screen(const GifImageStart& start, int32_t& width, int32_t& height);

// Frame n (from 1) onto the canvas, sized to the logical screen (or, where it claims none,
// the first image's extent): each frame's pixels written as values gives them, what no frame
// covers 0. start holds the records before the first image's data, which the bytes stand in.
// 0 with frames the count of frames read (n, or fewer where the file holds fewer: then
// nothing is composed); else the reader's or decoder's result for the frame that failed.
int32_t compose_frame(Img& canvas, GifImageStart& start, SubBlockReader& bytes, int32_t n, const FrameValues& values,
                      int32_t& frames);
