/*
 * Finds where the first keystroke in a buffer ends from the bytes alone, keeping no state: after a
 * 0 the caller asks again with more bytes.
 */
#include "platform/keystroke.h"

namespace {

constexpr unsigned char kEsc = 0x1B;

size_t incomplete(size_t n, bool more_may_come) { return more_may_come ? 0 : n; }

size_t utf8_length(unsigned char lead) {
  if (lead >= 0xF0 && lead <= 0xF7) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

}  // namespace

size_t keystroke_length(const unsigned char* buf, size_t n, bool more_may_come) {
  if (n == 0) return 0;
  if (buf[0] != kEsc) {
    // Without this test utf8_length would give bytes above 0xF7 a length of 3.
    const size_t want = buf[0] > 0xF7 ? 1 : utf8_length(buf[0]);
    size_t len = 1;
    while (len < want && len < n && (buf[len] & 0xC0) == 0x80) ++len;
    if (len < want && len == n) return incomplete(n, more_may_come);
    return len;
  }
  if (n == 1) return incomplete(1, more_may_come);
  if (buf[1] == '[') {  // CSI: parameter and intermediate bytes, then one final byte
    for (size_t i = 2; i < n; ++i) {
      if (buf[i] >= 0x40 && buf[i] <= 0x7E) return i + 1;
      // A byte that cannot belong to the sequence is left to begin the next keystroke.
      if (buf[i] < 0x20 || buf[i] > 0x3F) return i;
    }
    return incomplete(n, more_may_come);
  }
  if (buf[1] == 'O') return n >= 3 ? 3 : incomplete(n, more_may_come);  // SS3: F1-F4, keypad
  // The first Escape counts alone, so the call below never recurses further.
  if (buf[1] == kEsc) return 1;
  const size_t key = keystroke_length(buf + 1, n - 1, more_may_come);  // Alt and a key
  return key == 0 ? 0 : 1 + key;
}
