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

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gif/outline.h"
#include "gif/reader.h"
#include "image/img.h"
#include "platform/large_static.h"
#include "platform/pages_ahead.h"
#include "platform/tuning.h"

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

// The bytes of a file after where it is read (0 for a pipe, or a stream in memory).
size_t bytes_left(FILE* file) {
  struct stat status;
  const int fd = fileno(file);
  if (fd < 0 || fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return 0;
  const long at = std::ftell(file);
  return at >= 0 && status.st_size > at ? static_cast<size_t>(status.st_size - at) : 0;
}

PagesAhead* pages_ahead = nullptr;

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

// As designed: the string of code c (the previous string and its first pixel fc when c is
// not yet made) pushed onto the stack below stack_top, last pixel first, at most kTableSize
// pixels. The suffixes and fc are as they are to be written; the chain's single pixel is
// written through map when there is one. Returns where the string starts, or null for a
// chain in a circle.
[[gnu::noinline]] unsigned char* walk_chain(int c, int slot, int oc, int fc, int newcodes, const unsigned char* map,
                                            unsigned char* stack_bottom, unsigned char* stack_top) {
  unsigned char* sp = stack_top;
  int code = c;
  if (code >= slot) {
    *--sp = static_cast<unsigned char>(fc);
    code = oc;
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
  int oc = 0;                // the previous code
  int fc = 0;                // the first pixel of the previous string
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
      oc = fc = c;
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
      const int base = new_entry ? oc : c;
      const int n = length[base] + (new_entry ? 1 : 0);
      first_pixel = first[base];
      if (out + n <= row_end) {
        write_string(base, newcodes, out, length[base]);
        if (new_entry) out[n - 1] = static_cast<unsigned char>(fc);
        out += n;
      } else {
        write_string(base, newcodes, string, length[base]);
        if (new_entry) string[n - 1] = static_cast<unsigned char>(fc);
        if (!(out = spill(string, n, row, row_end, out))) break;
      }
    } else {
      // A code above the next free entry, or any code after one: expanded as the tables say.
      walk_chains = true;
      const unsigned char* const pixels =
          walk_chain(c, space.slot, oc, fc, newcodes, nullptr, string, string + kTableSize);
      if (!pixels) break;  // a chain in a circle: end as the data would
      first_pixel = *pixels;
      if (!(out = spill(pixels, static_cast<int>(string + kTableSize - pixels), row, row_end, out))) break;
    }

    if (!space.full()) {
      fc = first_pixel;
      suffix[space.slot] = static_cast<unsigned char>(first_pixel);
      prefix[space.slot] = static_cast<uint16_t>(oc);
      length[space.slot] = static_cast<uint16_t>(length[oc] + 1);
      first[space.slot] = first[oc];
      space.entry_made();
      oc = c;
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

// An interlaced image's rows, width bytes each, from the order they arrived in to the
// picture's, in place: each row that moves, moved once, along the cycles the order makes.
// Of the height rows, the first `arrived` hold what came and the rest are zeroes still: a
// row of zeroes is never copied, nor cleared where it is zeroes already, so that what this
// costs is bounded by what arrived, however many rows the image claims.
void unweave(unsigned char* pic, size_t width, size_t height, size_t arrived) {
  std::vector<bool> placed_row(height);
  std::vector<unsigned char> held(width);
  const auto h = static_cast<int32_t>(height);
  // Row `to` takes what row `from` holds: zeroes, where it arrived as none.
  const auto take = [&](size_t to, const unsigned char* from_row, bool from_zero) {
    if (!from_zero)
      std::memcpy(pic + to * width, from_row, width);
    else if (to < arrived)
      std::memset(pic + to * width, 0, width);
  };
  for (size_t start = 0; start < height; ++start) {
    if (placed_row[start]) continue;
    // Row `start` of the picture arrived as row interlaced_arrival(start); that one's place is
    // taken by the one arrived as its own number, and so on round to `start`.
    const bool start_zero = start >= arrived;
    if (!start_zero) std::memcpy(held.data(), pic + start * width, width);
    size_t to = start;
    for (;;) {
      placed_row[to] = true;
      const auto from = static_cast<size_t>(interlaced_arrival(static_cast<int32_t>(to), h));
      if (from == start) break;
      take(to, pic + from * width, from >= arrived);
      to = from;
    }
    take(to, held.data(), start_zero);
  }
}

// The image's rows, width bytes each, spread to rows of stride bytes, in place, the last one
// first. Only the rows that hold pixels (has_pixels) move; what a row leaves behind that its
// new place does not cover goes back to zero, so that every row's padding, and every row
// that holds none, is zeroes when it is done, at the cost of the rows that came alone.
template <typename HasPixels>
void spread_rows(unsigned char* pic, size_t width, size_t stride, size_t from_row, HasPixels has_pixels) {
  for (size_t y = from_row; y-- > 1;) {
    if (!has_pixels(y)) continue;
    std::memmove(pic + y * stride, pic + y * width, width);
    std::memset(pic + y * width, 0, std::min(width, y * (stride - width)));
  }
}

inline size_t length_of(uint64_t entry) { return static_cast<size_t>(entry >> kLengthShift); }
inline const unsigned char* where(uint64_t entry) {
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
// walked: each entry made so far (below made_top), made again or not since a clear, ends in
// the last pixel of where its string stood; those never made end in never_made, after
// prefix 0.
void suffixes_from_picture(int newcodes, int made_top, unsigned char never_made) {
  for (int e = newcodes; e < made_top; ++e) suffix[e] = where(placed[e])[length_of(placed[e]) - 1];
  std::memset(suffix + made_top, never_made, sizeof suffix - static_cast<size_t>(made_top));
  std::memset(prefix + made_top, 0, sizeof prefix - static_cast<size_t>(made_top) * sizeof *prefix);
}

// Straight into the host's picture, which holds fresh zeroes: the image's rows one after
// the other, out_width pixels each, then spread to the picture's own row length.
// On a cache line's start: where the linker happens to put it moved its loop's branches
// across fetch boundaries, and the decoding's speed with them (up to 4 %).
[[gnu::aligned(64)]] int16_t decode_straight(int size, SubBlockReader& blocks) {
  unsigned char* const pic = out_img->_pixels;
  // Pixels are written as the map has them (or as they are), by their low 8 bits (a code
  // size of 9 has codes up to 511 for pixels); the table keeps them so already.
  const unsigned char* const map = out_map;
  const auto mapped = [map](int pixel) { return map ? map[pixel & 0xFF] : static_cast<unsigned char>(pixel); };
  const size_t width = static_cast<size_t>(out_width);
  const size_t total = width * static_cast<size_t>(out_height);
  size_t pos = 0;  // where the next pixel goes

  CodeSpace space(size);
  const int clear = space.clear, newcodes = space.newcodes;
  chains_used = true;       // prefixes are made; the suffixes and the rest wait for a chain walk
  int made_top = newcodes;  // every entry below was made in this decoding
  for (int pixel = 0; pixel < newcodes; ++pixel) {
    pixels[pixel] = mapped(pixel);
    placed[pixel] = entry(pixels + pixel, 1);
  }
  CodeReader codes(blocks);

  // Rows stay where they are decoded when the picture's rows are the image's: those
  // before pos are final, and a watcher may be told of them; of an interlaced image's, in
  // the order they arrived, one that takes them in any order.
  const size_t stride = static_cast<size_t>(out_img->_width);
  const size_t report_step = final_rows_watcher && stride == width && (!out_interlaced || final_rows_any_order)
                                 ? width * static_cast<size_t>(final_rows_every)
                                 : 0;
  size_t next_report = report_step ? report_step : total + 1;
  size_t next_pages = pages_ahead ? kPagesStep : total + 1;  // where more pages are allowed
  size_t next_stop = std::min(next_report, next_pages);      // where either is due

  unsigned char stack[kTableSize];
  int oc = 0;
  // The entry the next code makes: the previous code's string, where it stands, and one
  // pixel more.
  uint64_t next_entry = 0;
  int fc = 0;  // the first pixel of the previous code's string, once the chains are walked
  bool end_code = false;
  // The first code of a table (after a clear, or at the start of a stream that does not
  // begin with one) makes no entry; one that is not a pixel is pixel 0. False when the
  // data ends first. Taken here, the codes after it need not ask whether they are first.
  const auto first_code = [&]() __attribute__((always_inline)) {
    for (;;) {
      const int c = codes.fetch(space.width);
      if (c < 0) return false;
      if (c == clear) {
        space.restart();
        continue;
      }
      if (c == space.ending) {
        end_code = true;
        return false;
      }
      oc = c < space.slot ? c : 0;
      fc = pixels[oc];
      next_entry = entry(pic + pos, 2);
      pic[pos++] = pixels[oc];
      return true;
    }
  };
  // Far enough from the picture's end, a string and what its last chunk writes past it have
  // room without asking; the rest of the picture is decoded asking. In either stretch one
  // question a code tells whether it is over or a report is due, and the clear and end
  // codes are found as entries of no length: the loop has few values to keep at hand.
  constexpr size_t kRoom = kTableSize + kChunk + 1;
  const size_t roomy = total > kRoom ? total - kRoom : 0;
  const auto checkpoint = [&]() {
    if (pos >= next_report) {
      final_rows_watcher(final_rows_context, *out_img, static_cast<int32_t>(pos / width));
      next_report = (pos / report_step + 1) * report_step;
    }
    if (pos >= next_pages) {
      pages_ahead->allow(pos + kBytesAhead);
      next_pages = pos + kPagesStep;
    }
    next_stop = std::min(next_report, next_pages);
  };
  placed[clear] = placed[space.ending] = entry(pixels + clear, 0);
  int above = -1;  // a code above the next free entry, when one ends the straight decoding
  bool reading = total > 0 && first_code();
  const auto decode_up_to = [&](size_t end, auto asking) __attribute__((always_inline)) {
    // Where the next pixel goes, as a pointer while the loop runs, and the ends as pointers.
    unsigned char* out = pic + pos;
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
    unsigned char* stop = pic + std::min(next_stop, end);
    // Each way out that ends the reading says so itself: said once after the loop, with the
    // stretch's end a return, it cost the loop a value more on the stack for every code.
    while (reading) {
      if (__builtin_expect(out >= stop, 0)) {
        if (out >= last) break;
        pos = static_cast<size_t>(out - pic);
        checkpoint();
        stop = pic + std::min(next_stop, end);
      }
      const int c = codes.fetch(space.width);
      if (c < 0) {
        reading = false;
        break;
      }
      unsigned char* const at = out;
      if (__builtin_expect(c < space.slot, 1)) {
        const uint64_t e = placed[c];
        const size_t n = length_of(e);
        if (__builtin_expect(n == 0, 0)) {
          if (c != clear) {
            end_code = true;
            reading = false;
            break;
          }
          made_top = std::max(made_top, space.slot);
          space.restart();
          pos = static_cast<size_t>(out - pic);
          reading = first_code();
          out = pic + pos;
          continue;
        }
        put(where(e), n, -1);
        if (!space.full()) {
          prefix[space.slot] = static_cast<uint16_t>(oc);
          placed[space.slot] = next_entry;
          space.entry_made();
          oc = c;
          next_entry = entry(at, n + 1);
        }
      } else if (c == space.slot) {
        // The entry being made: the previous string, which stands just before, and its own
        // first pixel.
        const unsigned char* const previous = where(next_entry);
        const size_t n = length_of(next_entry);
        const unsigned char f = *previous;
        prefix[c] = static_cast<uint16_t>(oc);
        placed[c] = next_entry;
        space.entry_made();
        oc = c;
        put(previous, n - 1, f);
        next_entry = entry(at, n + 1);
      } else {
        above = c;
        reading = false;
        break;
      }
    }
    pos = static_cast<size_t>(out - pic);
  };
  decode_up_to(roomy, std::false_type{});
  decode_up_to(total, std::true_type{});

  // A code above the next free entry, and every code after it, expanded as the tables say.
  int c = above;
  if (c >= 0) {
    fc = *where(next_entry);
    suffixes_from_picture(newcodes, std::max(made_top, space.slot), mapped(0));
  }
  for (bool walking = c >= 0; walking;) {
    const unsigned char* const chain = walk_chain(c, space.slot, oc, fc, newcodes, map, stack, stack + kTableSize);
    if (!chain) break;  // a chain in a circle: end as the data would
    for (const unsigned char* p = chain; p < stack + kTableSize && pos < total; ++p) pic[pos++] = *p;
    if (!space.full()) {
      fc = *chain;
      suffix[space.slot] = *chain;
      prefix[space.slot] = static_cast<uint16_t>(oc);
      space.entry_made();
      oc = c;
    }
    for (;;) {
      if (pos >= total) {
        walking = false;
        break;
      }
      if (pos >= next_stop) checkpoint();
      c = codes.fetch(space.width);
      if (c < 0 || c == space.ending) {
        end_code = c >= 0;
        walking = false;
        break;
      }
      if (c != clear) break;
      space.restart();
      if (!(walking = first_code())) break;
    }
  }

  // Rows delivered: every whole one, and at the end code a shorter last one too; the
  // pixels of an unfinished row, and what the copies wrote past the end (less than a
  // chunk), go back to zero.
  size_t rows = pos / width;
  if (pos < total) {
    if (end_code && pos % width != 0) ++rows;
    const size_t keep = end_code ? pos : rows * width;
    std::memset(pic + keep, 0, std::min(total, pos + kChunk) - keep);
  }
  current_line = static_cast<int32_t>(rows);
  last_line_pixels = static_cast<int32_t>(end_code && pos < total && pos % width != 0 ? pos % width : width);

  // Rows that hold pixels: every whole one, and a shorter last one.
  const size_t filled_rows = (std::min(pos, total) + width - 1) / width;
  const auto height = static_cast<size_t>(out_height);
  if (out_interlaced) {
    if (report_step) final_rows_watcher(final_rows_context, *out_img, -1);
    unweave(pic, width, height, filled_rows);
  }

  // The picture's rows may be longer than the image's: spread them. Rows the data never
  // reached are zeroes in either layout; put in place, an interlaced image's rows that came
  // may be any of them.
  if (stride != width) {
    if (out_interlaced)
      spread_rows(pic, width, stride, height, [&](size_t y) {
        return static_cast<size_t>(interlaced_arrival(static_cast<int32_t>(y), out_height)) < filled_rows;
      });
    else
      spread_rows(pic, width, stride, filled_rows, [](size_t) { return true; });
  }
  return kDecoderOk;
}

}  // namespace

int16_t decoder(int32_t linewidth) {
  SubBlockReader blocks(reader_fptr);
  const int size = blocks.read_byte();
  if (size < 0) return kDecoderNoCodeSize;
  if (size < 2 || size > 9) return kDecoderBadCodeSize;
  if (linewidth < 1) return kDecoderBadWidth;
  if (out_fresh && linewidth == out_width && out_height > 0 && addresses_fit()) {
    const size_t bytes = static_cast<size_t>(out_width) * static_cast<size_t>(out_height);
    const bool dense = bytes / kPixelsPerByteAhead < bytes_left(reader_fptr);
    PagesAhead ahead(out_img->_pixels, dense ? out_img->_mapped : 0, bytes, kBytesAhead);
    pages_ahead = &ahead;
    const int16_t result = decode_straight(size, blocks);
    pages_ahead = nullptr;
    return result;
  }
  return decode_rows(size, blocks, linewidth);
}
