// What the diffusion's steps share between the files that take them.
#pragma once

#include <cstdint>

constexpr int kMidGrey = 128;  // a pixel's lightness with the error passed to it: below this, shown black
// Each row of a group is this many pixels behind the one above it (see make_steps_avx2).
constexpr int32_t kSkew = 4;
constexpr int32_t kRoom = 64;  // before and after each row of steps: kSkew * 15 pixels behind, 16 a load
