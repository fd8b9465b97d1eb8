// Image data as consumed:
//
//   1 byte      code size s (2 to 9)
//   1 + N bytes sub-blocks: a count N (1 to 255), then N data bytes
//   1 byte      0, the block terminator
//
// The data bytes form one bit stream, least significant bit first. Codes 0 to 2^s - 1 are
// pixels, 2^s clears the table, 2^s + 1 ends the data, and later codes name table entries
// made as decoding goes. Codes start s + 1 bits wide and grow to 12 bits.
//
// Every entry's string is its prefix entry's string and one more pixel. Besides prefix and
// suffix, each entry keeps its length and first pixel, so a code's string is written
// straight into the row from its last pixel back. Those two stay true while every entry is
// built from entries of the current table; a code above the next free entry (a malformed
// stream) can make later entries point at ones not yet made, so from the first such code
// on, strings are expanded by walking the chain through a bounded stack instead, as the
// tables say at that moment.
//
// A picture that is fresh zeroes is decoded straight into its pixels as one run of rows.
// Every entry then keeps where its string last stood in the picture (a single pixel's, in a
// strip of its own), and a code's string is copied from there, 16 bytes at a time. Single
// pixels are entries like any other, and nearly every string is one copy, so what a code
// costs hardly depends on what it is. An entry's suffix is the last pixel of that string,
// so suffixes are read from the picture only if the chains come to be walked. An
// interlaced image's rows are put in their places at the end.
#include "gif/decoder.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gif/outline.h"
#include "gif/reader.h"
#include "gif/rows_placed.h"
#include "image/fill_listener.h"
#include "image/img.h"
#include "platform/large_static.h"

namespace {

constexpr int kMaxCodeBits = 12;
constexpr int kTableSize = 1 << kMaxCodeBits;
constexpr size_t kWindow = 32 * 1024;  // sub-block data, joined

QUILLTEX_LARGE_STATIC uint16_t prefix[kTableSize];       // each entry's string without its last pixel
QUILLTEX_LARGE_STATIC unsigned char suffix[kTableSize];  // the last pixel of each entry's string
QUILLTEX_LARGE_STATIC uint16_t length[kTableSize];       // the length of each entry's string
QUILLTEX_LARGE_STATIC unsigned char first[kTableSize];   // the first pixel of each entry's string
// Straight into the picture, each entry's string in one word: its length in the top 16
// bits, below them where it stands, in the picture or, for a single pixel, in `pixels`.
constexpr int kLengthShift = 48;
constexpr uint64_t kBelowLength = (uint64_t{1} << kLengthShift) - 1;
QUILLTEX_LARGE_STATIC uint64_t placed[kTableSize];
constexpr size_t kChunk = 16;  // bytes a string is copied by
// Every pixel code's pixel as written, with room for a whole chunk past the last.
unsigned char pixels[512 + kChunk];
QUILLTEX_LARGE_STATIC unsigned char window[kWindow + 8];

// Moves what is left of the window to its front and appends more sub-block data.
// Returns how much the window then holds.
[[gnu::noinline]] size_t refill_window(SubBlockReader& blocks, size_t at, size_t filled) {
  std::memmove(window, window + at, filled - at);
  filled -= at;
  const size_t more = blocks.fill(window + filled, kWindow - filled);
  filled += more;
  std::memset(window + filled, 0, 8);
  return filled;
}

// The codes of the bit stream: the joined sub-block data in window[at..filled), the bits
// not yet used in acc.
class CodeReader {
 public:
  explicit CodeReader(SubBlockReader& blocks) : _blocks(blocks) {}

  // The next code of the given width, or -1 once the data has ended.
  inline int fetch(int width) {
    if (_bits < width) {
      if (__builtin_expect(_filled - _at < 8, 0)) {
        _filled = refill_window(_blocks, _at, _filled);
        _at = 0;
      }
      if (__builtin_expect(_filled - _at >= 8, 1)) {
        uint64_t word;
        std::memcpy(&word, window + _at, 8);
        _acc |= word << _bits;
        _at += static_cast<size_t>((63 - _bits) >> 3);
        _bits |= 56;
      } else {
        while (_bits <= 56 && _at < _filled) {
          _acc |= static_cast<uint64_t>(window[_at++]) << _bits;
          _bits += 8;
        }
        if (_bits < width) return -1;
      }
    }
    const int code = static_cast<int>(_acc & ((1u << width) - 1));
    _acc >>= width;
    _bits -= width;
    return code;
  }

 private:
  SubBlockReader& _blocks;
  size_t _filled = 0, _at = 0;
  uint64_t _acc = 0;
  int _bits = 0;
};

// Every entry's prefix 0 and suffix `never_made`, as entries never made are read when a
// malformed stream names them. The arrays start as zeroes: a process's first decoding
// clears only what is not zero.
bool chains_used = false;
void clear_chains(unsigned char never_made) {
  if (chains_used) std::memset(prefix, 0, sizeof prefix);
  if (chains_used || never_made != 0) std::memset(suffix, never_made, sizeof suffix);
  chains_used = true;
}

// The table as decoding starts: one entry for each pixel.
void reset_table(int newcodes) {
  clear_chains(0);
  for (int pixel = 0; pixel < newcodes; ++pixel) {
    length[pixel] = 1;
    first[pixel] = static_cast<unsigned char>(pixel);
  }
}

// The row is full: delivers it and gives where the next pixel goes (the row's start again),
// or null once every row of the picture is delivered.
inline unsigned char* row_full(unsigned char* row, int width) {
  out_line(row, width);
  return out_done() ? nullptr : row;
}

// The row being filled runs from row to row_end; out is where the next pixel goes. Appends
// n pixels that may run over the end of the row, delivering every row that fills, and
// returns where the next pixel goes, or null once every row of the picture is delivered.
[[gnu::noinline]] unsigned char* spill(const unsigned char* pixels, int n, unsigned char* row, unsigned char* row_end,
                                       unsigned char* out) {
  const auto width = static_cast<int>(row_end - row);
  while (n > 0) {
    const int take = static_cast<int>(row_end - out) < n ? static_cast<int>(row_end - out) : n;
    std::memcpy(out, pixels, static_cast<size_t>(take));
    out += take;
    pixels += take;
    n -= take;
    if (out == row_end && !(out = row_full(row, width))) return nullptr;
  }
  return out;
}

// Writes the string of a code, last pixel first, into out[0..n).
inline void write_string(int code, int newcodes, unsigned char* out, int n) {
  unsigned char* p = out + n - 1;
  while (code >= newcodes) {
    *p-- = suffix[code];
    code = prefix[code];
  }
  *p = static_cast<unsigned char>(code);
}

// As designed: the string of code c (the previous string and its first pixel previous_first when c is
// not yet made) pushed onto the stack below stack_top, last pixel first, at most kTableSize
// pixels. The suffixes and previous_first are as they are to be written; the chain's single pixel is
// written through map when there is one. Returns where the string starts, or null for a
// chain in a circle.
[[gnu::noinline]] unsigned char* walk_chain(int c, int slot, int previous, int previous_first, int newcodes,
                                            const unsigned char* map, unsigned char* stack_bottom,
                                            unsigned char* stack_top) {
  unsigned char* sp = stack_top;
  int code = c;
  if (code >= slot) {
    *--sp = static_cast<unsigned char>(previous_first);
    code = previous;
  }
  while (code >= newcodes) {
    if (sp == stack_bottom) return nullptr;
    *--sp = suffix[code];
    code = prefix[code];
  }
  if (sp == stack_bottom) return nullptr;
  *--sp = map ? map[code & 0xFF] : static_cast<unsigned char>(code);
  return sp;
}

// The special codes of a stream of minimum code size `size`, the code width and the next
// free entry, as a clear code sets them and as each new entry moves them on.
struct CodeSpace {
  explicit CodeSpace(int size) : first_width(size + 1), clear(1 << size), ending(clear + 1), newcodes(clear + 2) {
    restart();
  }
  void restart() {
    width = first_width;
    slot = newcodes;
  }
  // An entry was made: the codes grow by a bit when the entries fill the current width.
  // Once they fill 12 bits, the table is full and makes no more.
  void entry_made() {
    ++slot;
    if (__builtin_expect(slot >> width != 0, 0) && width < kMaxCodeBits) ++width;
  }
  bool full() const { return slot == kTableSize; }

  const int first_width;
  const int clear;
  const int ending;
  const int newcodes;  // the first code that stands for a string
  int width;
  int slot;  // the next free entry
};

// Row by row through a row buffer, each row delivered by out_line().
int16_t decode_rows(int size, SubBlockReader& blocks, int32_t linewidth) {
  auto* row = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(linewidth) + 1));
  if (!row) return kDecoderNoMemory;
  unsigned char* const row_end = row + linewidth;
  unsigned char* out = row;

  CodeSpace space(size);
  const int clear = space.clear, newcodes = space.newcodes;
  reset_table(newcodes);

  CodeReader codes(blocks);

  unsigned char string[kTableSize];  // a string that runs over the end of a row
  int result = kDecoderOk;
  int previous = 0;          // the previous code
  int previous_first = 0;    // the first pixel of the previous string
  bool walk_chains = false;  // the cached lengths can no longer be trusted

  bool after_clear = true;  // a stream that does not begin with a clear code is read as if it did
  for (;;) {
    int c = codes.fetch(space.width);
    if (c < 0) break;  // the data ended: the unfinished row is dropped
    if (c == clear) {
      space.restart();
      after_clear = true;
      continue;
    }
    if (c == space.ending) {
      if (out != row) result = out_line(row, static_cast<int>(out - row));  // a shorter last row counts too
      break;
    }
    if (after_clear) {
      // The first code after a clear makes no entry; one that is not a pixel is pixel 0.
      after_clear = false;
      if (c >= space.slot) c = 0;
      previous = previous_first = c;
      *out++ = static_cast<unsigned char>(c);
      if (out == row_end && !(out = row_full(row, linewidth))) break;
      continue;
    }

    int first_pixel;  // of c's string
    if (c < clear) {  // a single pixel
      first_pixel = c;
      *out++ = static_cast<unsigned char>(c);
    } else if (!walk_chains && c <= space.slot) {
      // An entry of the current table, or the one being made (the previous string and its
      // own first pixel).
      const bool new_entry = c == space.slot;
      const int base = new_entry ? previous : c;
      const int n = length[base] + (new_entry ? 1 : 0);
      first_pixel = first[base];
      if (out + n <= row_end) {
        write_string(base, newcodes, out, length[base]);
        if (new_entry) out[n - 1] = static_cast<unsigned char>(previous_first);
        out += n;
      } else {
        write_string(base, newcodes, string, length[base]);
        if (new_entry) string[n - 1] = static_cast<unsigned char>(previous_first);
        if (!(out = spill(string, n, row, row_end, out))) break;
      }
    } else {
      // A code above the next free entry, or any code after one: expanded as the tables say.
      walk_chains = true;
      const unsigned char* const pixels =
          walk_chain(c, space.slot, previous, previous_first, newcodes, nullptr, string, string + kTableSize);
      if (!pixels) break;  // a chain in a circle: end as the data would
      first_pixel = *pixels;
      if (!(out = spill(pixels, static_cast<int>(string + kTableSize - pixels), row, row_end, out))) break;
    }

    if (!space.full()) {
      previous_first = first_pixel;
      suffix[space.slot] = static_cast<unsigned char>(first_pixel);
      prefix[space.slot] = static_cast<uint16_t>(previous);
      length[space.slot] = static_cast<uint16_t>(length[previous] + 1);
      first[space.slot] = first[previous];
      space.entry_made();
      previous = c;
    }
    if (__builtin_expect(out == row_end, 0) && !(out = row_full(row, linewidth))) break;
  }
  std::free(row);
  return static_cast<int16_t>(result);
}

// A chunk at a time, up to kChunk - 1 bytes past n: the caller leaves room, and src ends
// at or before dst, so no byte of the string is overwritten before it is read.
inline void copy_string(unsigned char* dst, const unsigned char* src, size_t n) {
  size_t i = 0;
  do {
    unsigned char chunk[kChunk];
    std::memcpy(chunk, src + i, kChunk);
    std::memcpy(dst + i, chunk, kChunk);
    i += kChunk;
  } while (__builtin_expect(i < n, 0));
}

inline size_t length_of(uint64_t entry) { return static_cast<size_t>(entry >> kLengthShift); }
inline const unsigned char* string_at(uint64_t entry) {
  return reinterpret_cast<const unsigned char*>(entry & kBelowLength);
}
inline uint64_t entry(const unsigned char* at, size_t length) {
  return reinterpret_cast<uintptr_t>(at) | static_cast<uint64_t>(length) << kLengthShift;
}

// Whether every address a string may stand at fits below an entry's length, as it does
// where user space is 47 bits or less.
bool addresses_fit() {
  const auto end = [](const void* p, size_t n) { return reinterpret_cast<uintptr_t>(p) + n; };
  return end(out_img->_pixels, out_img->pixel_count()) <= kBelowLength && end(pixels, sizeof pixels) <= kBelowLength;
}

// The suffixes as the straight decoding's entries imply them, once the chains are to be
// walked: each entry made so far (below made_end), made again or not since a clear, ends in
// the last pixel of where its string stood; those never made end in never_made, after
// prefix 0.
void suffixes_from_picture(int newcodes, int made_end, unsigned char never_made) {
  for (int e = newcodes; e < made_end; ++e) suffix[e] = string_at(placed[e])[length_of(placed[e]) - 1];
  std::memset(suffix + made_end, never_made, sizeof suffix - static_cast<size_t>(made_end));
  std::memset(prefix + made_end, 0, sizeof prefix - static_cast<size_t>(made_end) * sizeof *prefix);
}

// Where the listener is due to be told something next, as a straight decoding's position in
// the picture: of final rows (where the picture's rows are the image's, so that those before
// the position are final; of an interlaced image's, in the order they arrived, only to a
// listener that takes them in any order), and of the pixels placed.
class Checkpoints {
 public:
  Checkpoints(FillListener* listener, size_t width, size_t total, bool rows_in_place)
      : _listener(listener),
        _width(width),
        _rows_step(listener && rows_in_place ? width * static_cast<size_t>(listener->rows_every()) : 0),
        _placed_step(listener ? listener->placed_every() : 0),
        _next_rows(_rows_step ? _rows_step : total + 1),
        _next_placed(_placed_step ? _placed_step : total + 1) {}

  size_t next() const { return std::min(_next_rows, _next_placed); }
  bool tells_rows() const { return _rows_step != 0; }

  // The first pos pixels are placed: whatever is due is told.
  void reached(const Img& picture, size_t pos) {
    if (pos >= _next_rows) {
      _listener->rows_final(picture, static_cast<int32_t>(pos / _width));
      _next_rows = (pos / _rows_step + 1) * _rows_step;
    }
    if (pos >= _next_placed) {
      _listener->pixels_placed(pos);
      _next_placed = pos + _placed_step;
    }
  }

 private:
  FillListener* const _listener;
  const size_t _width, _rows_step, _placed_step;
  size_t _next_rows, _next_placed;
};

// The state of a straight decoding: the codes, the table, and where the next pixel goes.
struct StraightReading {
  StraightReading(int size, SubBlockReader& blocks) : codes(blocks), space(size) {}
  CodeReader codes;
  CodeSpace space;
  size_t pos = 0;    // where the next pixel goes
  int previous = 0;  // the previous code
  // The entry the next code makes: the previous code's string, where it stands, and one
  // pixel more.
  uint64_t next_entry = 0;
  int previous_first = 0;  // the first pixel of the previous code's string
  bool end_code = false;
  int made_end = 0;  // every entry below was made in this decoding
};

// The first code of a table (after a clear, or at the start of a stream that does not begin
// with one) makes no entry; one that is not a pixel is pixel 0. False when the data ends
// first. Taken here, the codes after it need not ask whether they are first.
[[gnu::always_inline]] inline bool first_code(StraightReading& r, unsigned char* pic) {
  for (;;) {
    const int c = r.codes.fetch(r.space.width);
    if (c < 0) return false;
    if (c == r.space.clear) {
      r.space.restart();
      continue;
    }
    if (c == r.space.ending) {
      r.end_code = true;
      return false;
    }
    r.previous = c < r.space.slot ? c : 0;
    r.previous_first = pixels[r.previous];
    r.next_entry = entry(pic + r.pos, 2);
    pic[r.pos++] = pixels[r.previous];
    return true;
  }
}

// A code above the next free entry (a malformed stream), and every code after it, expanded
// as the tables say: how far the strings reached then, and whether the end code came.
[[gnu::noinline]] StraightReading walk_chains(StraightReading r, int c, unsigned char* pic, size_t total,
                                              Checkpoints& checkpoints) {
  const unsigned char* const map = out_map;
  const int newcodes = r.space.newcodes;
  r.previous_first = *string_at(r.next_entry);
  suffixes_from_picture(newcodes, std::max(r.made_end, r.space.slot), map ? map[0] : 0);
  unsigned char stack[kTableSize];
  for (;;) {
    const unsigned char* const chain =
        walk_chain(c, r.space.slot, r.previous, r.previous_first, newcodes, map, stack, stack + kTableSize);
    if (!chain) return r;  // a chain in a circle: end as the data would
    for (const unsigned char* p = chain; p < stack + kTableSize && r.pos < total; ++p) pic[r.pos++] = *p;
    if (!r.space.full()) {
      r.previous_first = *chain;
      suffix[r.space.slot] = *chain;
      prefix[r.space.slot] = static_cast<uint16_t>(r.previous);
      r.space.entry_made();
      r.previous = c;
    }
    for (;;) {
      if (r.pos >= total) return r;
      if (r.pos >= checkpoints.next()) checkpoints.reached(*out_img, r.pos);
      c = r.codes.fetch(r.space.width);
      if (c < 0 || c == r.space.ending) {
        r.end_code = c >= 0;
        return r;
      }
      if (c != r.space.clear) break;
      r.space.restart();
      if (!first_code(r, pic)) return r;
    }
  }
}

// The codes read and their strings placed in the picture, which holds fresh zeroes, one
// after the other: how far they reached, and whether the end code came.
// On a cache line's start: where the linker happens to put it moved its loop's branches
// across fetch boundaries, and the decoding's speed with them (up to 4 %).
[[gnu::aligned(64)]] StraightReading read_codes(int size, SubBlockReader& blocks, Checkpoints& checkpoints) {
  unsigned char* const pic = out_img->_pixels;
  const size_t total = static_cast<size_t>(out_width) * static_cast<size_t>(out_height);
  StraightReading r(size, blocks);
  const int clear = r.space.clear, newcodes = r.space.newcodes;
  r.made_end = newcodes;
  // Pixels are written as the map has them (or as they are), by their low 8 bits (a code
  // size of 9 has codes up to 511 for pixels); the table keeps them so already.
  const unsigned char* const map = out_map;
  chains_used = true;  // prefixes are made; the suffixes and the rest wait for a chain walk
  for (int pixel = 0; pixel < newcodes; ++pixel) {
    pixels[pixel] = map ? map[pixel & 0xFF] : static_cast<unsigned char>(pixel);
    placed[pixel] = entry(pixels + pixel, 1);
  }
  placed[clear] = placed[r.space.ending] = entry(pixels + clear, 0);

  // Far enough from the picture's end, a string and what its last chunk writes past it have
  // room without asking; the rest of the picture is decoded asking. In either stretch one
  // question a code tells whether it is over or something is due, and the clear and end
  // codes are found as entries of no length: the loop has few values to keep at hand.
  constexpr size_t kRoom = kTableSize + kChunk + 1;
  const size_t roomy = total > kRoom ? total - kRoom : 0;
  int above = -1;  // a code above the next free entry, when one ends the straight decoding
  bool reading = total > 0 && first_code(r, pic);
  const auto decode_up_to = [&](size_t end, auto asking) __attribute__((always_inline)) {
    // Where the next pixel goes, as a pointer while the loop runs, and the ends as pointers.
    unsigned char* out = pic + r.pos;
    unsigned char* const last = pic + end;
    unsigned char* const picture_end = pic + total;
    // The string of n pixels from src, then, for the entry being made, one more pixel: as
    // far as the picture goes.
    const auto put = [&](const unsigned char* src, size_t n, int extra) __attribute__((always_inline)) {
      if (!asking || __builtin_expect(out + n + kChunk < picture_end, 1)) {
        copy_string(out, src, n);
        out += n;
        if (extra >= 0) *out++ = static_cast<unsigned char>(extra);
      } else {
        for (size_t i = 0; i < n && out < picture_end; ++i) *out++ = src[i];
        if (extra >= 0 && out < picture_end) *out++ = static_cast<unsigned char>(extra);
      }
    };
    unsigned char* stop = pic + std::min(checkpoints.next(), end);
    // Each way out that ends the reading says so itself: said once after the loop, with the
    // stretch's end a return, it cost the loop a value more on the stack for every code.
    while (reading) {
      if (__builtin_expect(out >= stop, 0)) {
        if (out >= last) break;
        r.pos = static_cast<size_t>(out - pic);
        checkpoints.reached(*out_img, r.pos);
        stop = pic + std::min(checkpoints.next(), end);
      }
      const int c = r.codes.fetch(r.space.width);
      if (c < 0) {
        reading = false;
        break;
      }
      unsigned char* const at = out;
      if (__builtin_expect(c < r.space.slot, 1)) {
        const uint64_t e = placed[c];
        const size_t n = length_of(e);
        if (__builtin_expect(n == 0, 0)) {
          if (c != clear) {
            r.end_code = true;
            reading = false;
            break;
          }
          r.made_end = std::max(r.made_end, r.space.slot);
          r.space.restart();
          r.pos = static_cast<size_t>(out - pic);
          reading = first_code(r, pic);
          out = pic + r.pos;
          continue;
        }
        put(string_at(e), n, -1);
        if (!r.space.full()) {
          prefix[r.space.slot] = static_cast<uint16_t>(r.previous);
          placed[r.space.slot] = r.next_entry;
          r.space.entry_made();
          r.previous = c;
          r.next_entry = entry(at, n + 1);
        }
      } else if (c == r.space.slot) {
        // The entry being made: the previous string, which stands just before, and its own
        // first pixel.
        const unsigned char* const previous = string_at(r.next_entry);
        const size_t n = length_of(r.next_entry);
        const unsigned char f = *previous;
        prefix[c] = static_cast<uint16_t>(r.previous);
        placed[c] = r.next_entry;
        r.space.entry_made();
        r.previous = c;
        put(previous, n - 1, f);
        r.next_entry = entry(at, n + 1);
      } else {
        above = c;
        reading = false;
        break;
      }
    }
    r.pos = static_cast<size_t>(out - pic);
  };
  decode_up_to(roomy, std::false_type{});
  decode_up_to(total, std::true_type{});
  if (above >= 0) return walk_chains(r, above, pic, total, checkpoints);
  return r;
}

// The rows as the strings left them, put where the picture has them: every whole row
// delivered, and at the end code a shorter last one too; the pixels of an unfinished row,
// and what the copies wrote past the end (less than a chunk), back to zero; an interlaced
// image's rows in their order, and every row spread to the picture's row length.
void place_rows(size_t pos, bool end_code, const Checkpoints& checkpoints) {
  unsigned char* const pic = out_img->_pixels;
  const size_t width = static_cast<size_t>(out_width), height = static_cast<size_t>(out_height);
  const size_t total = width * height;
  size_t rows = pos / width;
  if (pos < total) {
    if (end_code && pos % width != 0) ++rows;
    const size_t keep = end_code ? pos : rows * width;
    std::memset(pic + keep, 0, std::min(total, pos + kChunk) - keep);
  }
  current_line = static_cast<int32_t>(rows);
  last_line_pixels = static_cast<int32_t>(end_code && pos < total && pos % width != 0 ? pos % width : width);

  // Rows that hold pixels: every whole one, and a shorter last one. Rows the data never
  // reached are zeroes in either layout.
  const size_t filled_rows = (std::min(pos, total) + width - 1) / width;
  if (out_interlaced) {
    if (checkpoints.tells_rows()) out_listener->rows_moving(*out_img);
    unweave(pic, width, height, filled_rows);
  }
  const auto stride = static_cast<size_t>(out_img->_width);
  if (stride != width)
    spread_rows(pic, width, stride, out_interlaced ? height : filled_rows, out_interlaced, filled_rows);
}

// Straight into the host's picture, which holds fresh zeroes: the codes read and their
// strings placed, then the rows put in place.
int16_t decode_straight(int size, SubBlockReader& blocks) {
  const size_t width = static_cast<size_t>(out_width);
  const bool rows_in_place = static_cast<size_t>(out_img->_width) == width;
  Checkpoints checkpoints(out_listener, width, width * static_cast<size_t>(out_height),
                          rows_in_place && (!out_interlaced || (out_listener && out_listener->any_order())));
  const StraightReading read = read_codes(size, blocks, checkpoints);
  place_rows(read.pos, read.end_code, checkpoints);
  return kDecoderOk;
}

}  // namespace

int16_t decoder(int32_t linewidth) {
  SubBlockReader blocks(reader_fptr);
  return decoder(linewidth, blocks);
}

int16_t decoder(int32_t linewidth, SubBlockReader& blocks) {
  blocks.start_data();
  const int size = blocks.read_byte();
  if (size < 0) return kDecoderNoCodeSize;
  if (size < 2 || size > 9) return kDecoderBadCodeSize;
  if (linewidth < 1) return kDecoderBadWidth;
  if (out_fresh && linewidth == out_width && out_height > 0 && addresses_fit()) return decode_straight(size, blocks);
  return decode_rows(size, blocks, linewidth);
}
