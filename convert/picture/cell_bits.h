// A character cell of 8 x 14 pixels as 112 bits: pixel (x, y) is bit y * 8 + x, rows 0
// to 7 in the low word and rows 8 to 13 in the high one. A bit is set where there is ink.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

constexpr int kCellWidth = 8;
constexpr int kCellHeight = 14;
constexpr int kCellPixels = kCellWidth * kCellHeight;

struct CellBits {
  uint64_t _lo = 0;
  uint64_t _hi = 0;
  bool blank() const { return (_lo | _hi) == 0; }
  bool operator==(const CellBits&) const = default;
};

// The two pixel values that are paper; every other value is ink. As designed, only 0; with
// common, the index most pixels hold and the transparent one.
struct Paper {
  unsigned char _background = 0;
  unsigned char _transparent = 0;
};

// One bit for each of the 8 bytes at p: set where the byte is ink (first byte lowest).
inline unsigned ink_bits8(const unsigned char* p, Paper paper = {}) {
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
  constexpr uint64_t kHigh = 0x8080808080808080ULL;
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  constexpr uint64_t kGather = 0x0102040810204080ULL;  // bit 8i to bit 56 + i
  uint64_t v;
  std::memcpy(&v, p, 8);
  const auto nonzero = [](uint64_t w) { return (((w & kLow7) + kLow7) | w) & kHigh; };
  const uint64_t ink = nonzero(v ^ (paper._background * kOnes)) & nonzero(v ^ (paper._transparent * kOnes));
  return static_cast<unsigned>(((ink >> 7) * kGather) >> 56);
}

// The cell whose top left pixel is at p, in rows stride bytes apart.
inline CellBits pack_cell(const unsigned char* p, size_t stride, Paper paper = {}) {
  CellBits cell;
  for (int y = 0; y < 8; ++y) cell._lo |= static_cast<uint64_t>(ink_bits8(p + y * stride, paper)) << (8 * y);
  for (int y = 8; y < kCellHeight; ++y)
    cell._hi |= static_cast<uint64_t>(ink_bits8(p + y * stride, paper)) << (8 * (y - 8));
  return cell;
}

inline int disagreements(const CellBits& a, const CellBits& b) {
  return std::popcount(a._lo ^ b._lo) + std::popcount(a._hi ^ b._hi);
}

inline bool cell_pixel(const CellBits& cell, int x, int y) {
  const int bit = y * kCellWidth + x;
  return ((bit < 64 ? cell._lo >> bit : cell._hi >> (bit - 64)) & 1) != 0;
}

// The [x][y] bitmap (8 columns of 16 entries) that the match display draws.
inline void unpack_cell(const CellBits& cell, char (*bitmap)[16]) {
  for (int x = 0; x < kCellWidth; ++x)
    for (int y = 0; y < kCellHeight; ++y) bitmap[x][y] = cell_pixel(cell, x, y) ? 1 : 0;
}
