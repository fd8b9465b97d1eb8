// How many of a picture's pixels hold each value: for kCommon's paper and kGrey's levels.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

struct PixelCounts {
  std::array<size_t, 256> of_value{};
  size_t total = 0;
};

// Of each row y of the picture (rows stride bytes apart), the first arrived[y] pixels: those
// that came from the file. A large picture is counted by several threads at once.
PixelCounts count_arrived(const unsigned char* pixels, size_t stride, const std::vector<int32_t>& arrived);
