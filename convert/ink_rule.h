// Turning the picture's colour indices into ink (1) and background (0).
#pragma once

#include <cstdint>
#include <vector>

#include "convert/picture/picture_settings.h"

class Img;
struct _GIF_ColorEntry;

// The luminance of a colour index: (299 R + 587 G + 114 B) / 1000, and 0 (black) for an
// index the table does not cover or when there is no table.
int luminance(const _GIF_ColorEntry* table, long entries, int index);

// Applies the mode to the picture as read. kIndex leaves it exactly as it is; every other
// mode leaves only 0 and 1, the transparent index (-1: none) always background. arrived
// gives how many pixels of each row came from the file (empty: all of them): the others
// are background too, and kCommon counts only what arrived.
void apply_ink_rule(Img& picture, InkMode mode, const _GIF_ColorEntry* table, long entries, int transparent,
                    const std::vector<int32_t>& arrived = {});
