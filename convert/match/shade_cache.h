// The choices for cells of shades already seen: an enlarged picture repeats its cells, and
// a drawing its flat ones. Cells are known as they are, before their tones: a cell seen
// already is not toned again. (Lines of black and white alone go by their ink, through the
// matcher's ChoiceCache.)
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "convert/match/cell_tones.h"
#include "convert/match/shade_match.h"

class ShadeCache {
 public:
  // Room for up to 4096 choices, fewer for a picture of fewer cells; none for 0.
  explicit ShadeCache(long cells) {
    if (cells <= 0) return;
    int bits = 4;
    while (bits < 12 && (1L << bits) < cells) ++bits;
    _bits = bits;
    _slots.resize(size_t{1} << bits);
  }

  // The choice for a cell (128 bytes, as CellSource makes them) through the tones (none: as
  // it is).
  using Tones = ToneTable;
  int choose(const unsigned char* cell, const Tones* tones, const ShadeMasks& masks) {
    Slot& slot = slot_of(cell);
    if (!holds(slot, cell)) keep(slot, cell, choose_shade_fast(toned(cell, tones, _toned[0]), masks));
    return slot._code;
  }

  // Two cells at once: those not seen yet are matched side by side. Where few of the cells
  // looked up are found (a photograph's: one in ten, or one in a thousand), looking them up
  // costs more than it saves, and only one pair in kSampleEvery is, to tell when that
  // changes; the choices are the same either way.
  void choose_two(const unsigned char* first, const unsigned char* second, const Tones* tones, const ShadeMasks& masks,
                  int codes[2]) {
    if (_skipping && ++_since_sample < kSampleEvery) {
      choose_two_shades_fast(toned(first, tones, _toned[0]), toned(second, tones, _toned[1]), masks, codes);
      return;
    }
    _since_sample = 0;
    look_up_two(first, second, tones, masks, codes);
    _looked += 2;
    if (_looked >= kJudgedAfter) {
      _skipping = _found * kFoundWorthIt < _looked;
      _looked = _found = 0;
    }
  }

 private:
  void look_up_two(const unsigned char* first, const unsigned char* second, const Tones* tones, const ShadeMasks& masks,
                   int codes[2]) {
    Slot& a = slot_of(first);
    const bool has_first = holds(a, first);
    if (has_first) codes[0] = a._code, ++_found;
    Slot& b = slot_of(second);
    if (holds(b, second)) {
      codes[1] = b._code;
      ++_found;
      if (!has_first) keep(a, first, codes[0] = choose_shade_fast(toned(first, tones, _toned[0]), masks));
      return;
    }
    if (has_first) {
      keep(b, second, codes[1] = choose_shade_fast(toned(second, tones, _toned[0]), masks));
      return;
    }
    choose_two_shades_fast(toned(first, tones, _toned[0]), toned(second, tones, _toned[1]), masks, codes);
    keep(a, first, codes[0]);
    keep(b, second, codes[1]);
  }

  // A cell found saves about eight times what looking one up costs (its hash, the cell
  // compared, and kept: two new cells through the cache took 90 ns, and matched alone 79):
  // looking up is worth it where at least one in kFoundWorthIt is.
  static constexpr int kFoundWorthIt = 7;
  static constexpr int kJudgedAfter = 128;  // cells looked up
  static constexpr int kSampleEvery = 8;    // pairs, while skipping

  struct Slot {
    unsigned char _cell[kCellPixels];
    int _code = 0;  // 0: not used yet
  };
  // Each word times a multiplier of its own, the products folded: the multiplies do not
  // wait on each other (one after the other, 14 of them cost two new cells 5 % more).
  Slot& slot_of(const unsigned char* cell) {
    static constexpr uint64_t kTimes[2] = {0x9E3779B97F4A7C15ULL, 0xC2B2AE3D27D4EB4FULL};
    uint64_t fold[2] = {0, 0};
    for (int i = 0; i < kCellPixels; i += 16) {
      uint64_t words[2];
      std::memcpy(words, cell + i, 16);
      fold[0] += (words[0] ^ static_cast<uint64_t>(i)) * kTimes[0];
      fold[1] += (words[1] ^ static_cast<uint64_t>(i)) * kTimes[1];
    }
    const uint64_t hash = (fold[0] ^ (fold[1] >> 29) ^ (fold[1] << 35)) * kTimes[0];
    return _slots[hash >> (64 - _bits)];
  }
  static bool holds(const Slot& slot, const unsigned char* cell) {
    return slot._code != 0 && std::memcmp(slot._cell, cell, kCellPixels) == 0;
  }
  static const unsigned char* toned(const unsigned char* cell, const Tones* tones, unsigned char* out) {
    if (!tones) return cell;
    tone_cell(cell, *tones, out);
    return out;
  }
  static void keep(Slot& slot, const unsigned char* cell, int code) {
    std::memcpy(slot._cell, cell, kCellPixels);
    slot._code = code;
  }
  int _bits = 0;
  std::vector<Slot> _slots;
  bool _skipping = false;
  int _since_sample = 0;
  int _looked = 0, _found = 0;  // since last judged
  alignas(32) unsigned char _toned[2][kShadeCellBytes];
};
