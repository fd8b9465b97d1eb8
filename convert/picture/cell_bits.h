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

// One bit for each of the 8 bytes at p: set where the byte is not 0 (first byte lowest).
inline unsigned ink_bits8(const unsigned char* p) {
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
  constexpr uint64_t kHigh = 0x8080808080808080ULL;
  constexpr uint64_t kGather = 0x0102040810204080ULL;  // bit 8i to bit 56 + i
  uint64_t v;
  std::memcpy(&v, p, 8);
  const uint64_t nonzero = (((v & kLow7) + kLow7) | v) & kHigh;
  return static_cast<unsigned>(((nonzero >> 7) * kGather) >> 56);
}

// The cell whose top left pixel is at p, in rows stride bytes apart.
inline CellBits pack_cell(const unsigned char* p, size_t stride) {
  CellBits cell;
  for (int y = 0; y < 8; ++y) cell._lo |= static_cast<uint64_t>(ink_bits8(p + y * stride)) << (8 * y);
  for (int y = 8; y < kCellHeight; ++y) cell._hi |= static_cast<uint64_t>(ink_bits8(p + y * stride)) << (8 * (y - 8));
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
