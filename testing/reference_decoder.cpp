// The decoder as designed, step by step: bytes one at a time from get_byte(), pixels one at
// a time into a row buffer, strings through the expansion stack. The program uses a faster
// decoder that must give the same picture for every input; this one is what it is checked
// against.
//
// Image data as consumed:
//
//   1 byte      code size s (2 to 9)
//   1 + N bytes sub-blocks: a count N (1 to 255), then N data bytes
//   1 byte      0, the block terminator
//
// The data bytes form one bit stream, least significant bit first. Codes 0 to 2^s - 1 are
// pixels, 2^s clears the table, 2^s + 1 ends the data, and later codes name table entries
// made as decoding goes. Codes start s + 1 bits wide and grow to 12 bits.
#include "testing/reference_decoder.h"

#include <cstdlib>
#include <cstring>

#include "gif/decoder.h"
#include "gif/outline.h"
#include "testing/byte_source.h"

namespace {

constexpr int kMaxCodeBits = 12;
constexpr int kTableSize = 1 << kMaxCodeBits;
constexpr int16_t kEndOfData = -1;

int16_t curr_size;     // current code width in bits
int16_t clear;         // the clear code
int16_t ending;        // the end code
int16_t newcodes;      // the first table entry
int16_t slot;          // the next free table entry
int16_t top_slot;      // when slot reaches it, the width grows
int16_t navail_bytes;  // data bytes left in the current sub-block
int16_t nbits_left;    // bits of b1 not yet used
unsigned char b1;
unsigned char byte_buff[257];
unsigned char* pbytes;

constexpr int32_t code_mask[kMaxCodeBits + 1] = {0,    0x1,  0x3,   0x7,   0xF,   0x1F, 0x3F,
                                                 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF};

unsigned char stack[kTableSize];   // one code's string, last pixel pushed first
unsigned char suffix[kTableSize];  // the last pixel of each entry's string
uint16_t prefix[kTableSize];       // each entry's string without its last pixel

// Reads the next sub-block into byte_buff. A count of 0 is the block terminator: the
// data is over even if no end code came.
int16_t fill_sub_block() {
  pbytes = byte_buff;
  const int count = get_byte();
  if (count < 0) return static_cast<int16_t>(count);
  if (count == 0) return kEndOfData;
  navail_bytes = static_cast<int16_t>(count);
  for (int i = 0; i < count; ++i) {
    const int byte = get_byte();
    if (byte < 0) return static_cast<int16_t>(byte);
    byte_buff[i] = static_cast<unsigned char>(byte);
  }
  return 0;
}

bool take_byte() {
  if (navail_bytes <= 0) {
    const int16_t result = fill_sub_block();
    if (result < 0) {
      navail_bytes = 0;
      return false;
    }
  }
  b1 = *pbytes++;
  --navail_bytes;
  return true;
}

// The row being filled, and how to hand it on.
struct RowBuffer {
  unsigned char* start;
  unsigned char* next;
  int32_t width;
  int32_t free_places;

  // Stores a pixel; a full row goes to the sink. False when the sink asks to stop.
  bool put(unsigned char pixel, int& sink_result) {
    *next++ = pixel;
    if (--free_places > 0) return true;
    sink_result = out_line(start, width);
    next = start;
    free_places = width;
    return sink_result >= 0;
  }
};

}  // namespace

int16_t reference_get_next_code() {
  if (nbits_left == 0) {
    if (!take_byte()) return kEndOfData;
    nbits_left = 8;
  }
  int32_t value = b1 >> (8 - nbits_left);
  while (curr_size > nbits_left) {
    if (!take_byte()) return kEndOfData;
    value |= static_cast<int32_t>(b1) << nbits_left;
    nbits_left = static_cast<int16_t>(nbits_left + 8);
  }
  nbits_left = static_cast<int16_t>(nbits_left - curr_size);
  return static_cast<int16_t>(value & code_mask[curr_size]);
}

int16_t reference_decoder(int32_t linewidth) {
  const int size = get_byte();
  if (size < 0) return kDecoderNoCodeSize;
  if (size < 2 || size > 9) return kDecoderBadCodeSize;
  if (linewidth < 1) return kDecoderBadWidth;

  curr_size = static_cast<int16_t>(size + 1);
  top_slot = static_cast<int16_t>(1 << curr_size);
  clear = static_cast<int16_t>(1 << size);
  ending = static_cast<int16_t>(clear + 1);
  slot = newcodes = static_cast<int16_t>(clear + 2);
  nbits_left = 0;
  navail_bytes = 0;
  // Zero as at program start, so that every call decodes alike.
  std::memset(suffix, 0, sizeof suffix);
  std::memset(prefix, 0, sizeof prefix);

  auto* buf = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(linewidth) + 1));
  if (!buf) return kDecoderNoMemory;
  RowBuffer row{buf, buf, linewidth, linewidth};
  int sink_result = 0;
  auto finish = [&](int result) {
    std::free(buf);
    return static_cast<int16_t>(result);
  };

  int16_t oc = 0;  // the previous code
  int16_t fc = 0;  // the first pixel of the previous string
  // A stream that does not begin with a clear code is read as if it did.
  bool after_clear = true;
  for (;;) {
    int16_t c = reference_get_next_code();
    if (c == ending) break;
    if (c < 0) return finish(kDecoderOk);

    if (c == clear || after_clear) {
      if (c == clear) {
        curr_size = static_cast<int16_t>(size + 1);
        slot = newcodes;
        top_slot = static_cast<int16_t>(1 << curr_size);
      }
      while (c == clear) c = reference_get_next_code();
      if (c == ending) break;
      if (c < 0) return finish(kDecoderOk);
      if (c >= slot) c = 0;
      oc = fc = c;
      after_clear = false;
      if (!row.put(static_cast<unsigned char>(c), sink_result)) return finish(sink_result);
      continue;
    }

    unsigned char* sp = stack;
    const unsigned char* const stack_end = stack + kTableSize;
    int16_t code = c;
    if (code >= slot) {
      *sp++ = static_cast<unsigned char>(fc);
      code = oc;
    }
    while (code >= newcodes) {
      // A malformed stream can make the chain run in a circle: end as if the data ended.
      if (sp == stack_end) return finish(kDecoderOk);
      *sp++ = suffix[code];
      code = static_cast<int16_t>(prefix[code]);
    }
    if (sp == stack_end) return finish(kDecoderOk);
    *sp++ = static_cast<unsigned char>(code);

    if (slot < top_slot) {
      fc = code;
      suffix[slot] = static_cast<unsigned char>(code);
      prefix[slot] = static_cast<uint16_t>(oc);
      ++slot;
      oc = c;
    }
    if (slot >= top_slot && curr_size < kMaxCodeBits) {
      top_slot = static_cast<int16_t>(top_slot << 1);
      ++curr_size;
    }
    while (sp > stack)
      if (!row.put(*--sp, sink_result)) return finish(sink_result);
  }

  // End code: a shorter last row still counts.
  int result = 0;
  if (row.free_places != linewidth) result = out_line(buf, linewidth - row.free_places);
  return finish(result);
}
