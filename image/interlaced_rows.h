// The four passes in which an interlaced picture's rows arrive: rows 0, 8, 16, ...; then 4,
// 12, ...; then 2, 6, ...; then 1, 3, ...
#pragma once

#include <cstdint>

// The picture row that the k-th delivered row of an interlaced image of the given
// height belongs to (height or more when there is no such row).
int32_t interlaced_row(int32_t k, int32_t height);
// The other way: which delivered row row y (below height) of an interlaced image is.
int32_t interlaced_arrival(int32_t y, int32_t height);
