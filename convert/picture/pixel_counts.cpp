#include "convert/picture/pixel_counts.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "platform/cpu_features.h"
#include "platform/tuning.h"
#include "platform/workers.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

constexpr size_t kRun = 16;      // pixels asked at once whether they are all one value
constexpr size_t kStretch = 64;  // pixels counted one by one, once asked in vain

using Counts = std::array<size_t, 256>;

#if defined(__x86_64__)
// With AVX-512, 64 pixels at once where they hold one value or two, as nearly all of a scan
// of text do (each value's count a population count of where it is); pixels of more values
// one by one. From x, as far as whole runs of 64 go: where it stopped.
[[gnu::target("avx512f,avx512bw,popcnt")]] size_t count_sixty_fours(const unsigned char* row, size_t n,
                                                                    Counts (&counts)[4]) {
  size_t x = 0;
  for (; x + 64 <= n; x += 64) {
    const __m512i values = _mm512_loadu_si512(row + x);
    const unsigned char first = row[x];
    const __mmask64 is_first = _mm512_cmpeq_epi8_mask(values, _mm512_set1_epi8(static_cast<char>(first)));
    if (is_first == ~__mmask64{0}) {
      counts[0][first] += 64;
      continue;
    }
    const unsigned char second = row[x + static_cast<size_t>(std::countr_zero(~is_first))];
    const __mmask64 is_second = _mm512_cmpeq_epi8_mask(values, _mm512_set1_epi8(static_cast<char>(second)));
    if ((is_first | is_second) == ~__mmask64{0}) {
      counts[0][first] += static_cast<size_t>(std::popcount(is_first));
      counts[1][second] += static_cast<size_t>(std::popcount(is_second));
      continue;
    }
    for (size_t i = x; i < x + 64; i += 4) {
      ++counts[0][row[i]];
      ++counts[1][row[i + 1]];
      ++counts[2][row[i + 2]];
      ++counts[3][row[i + 3]];
    }
  }
  return x;
}
#endif

// Rows [first, end), counted four ways at once so that runs of one value do not wait on
// each other: arrived[y] pixels of row y, or, without arrived, `whole` of each. Sixteen
// pixels of one value, as most are in a flat area or a scan, are counted at once; where
// they are not, the next few are not asked about, so that a busy picture pays little for
// the question.
PixelCounts count_rows(const unsigned char* pixels, size_t stride, const int32_t* arrived, size_t whole, size_t first,
                       size_t end) {
  Counts counts[4] = {};
  PixelCounts result;
#if defined(__x86_64__)
  const bool sixty_fours = has_avx512_words();
#endif
  for (size_t y = first; y < end; ++y) {
    const unsigned char* row = pixels + y * stride;
    const auto n = arrived ? static_cast<size_t>(std::max(arrived[y], 0)) : whole;
    size_t x = 0;
#if defined(__x86_64__)
    if (sixty_fours) x = count_sixty_fours(row, n, counts);
#endif
    while (x + kRun <= n) {
      uint64_t low, high;
      std::memcpy(&low, row + x, sizeof low);
      std::memcpy(&high, row + x + 8, sizeof high);
      const uint64_t one_value = row[x] * uint64_t{0x0101010101010101};
      if (low == one_value && high == one_value) {
        counts[0][row[x]] += kRun;
        x += kRun;
        continue;
      }
      for (const size_t stretch = std::min(n & ~size_t{3}, x + kStretch); x < stretch; x += 4) {
        ++counts[0][row[x]];
        ++counts[1][row[x + 1]];
        ++counts[2][row[x + 2]];
        ++counts[3][row[x + 3]];
      }
    }
    for (; x < n; ++x) ++counts[0][row[x]];
    result.total += n;
  }
  for (size_t v = 0; v < 256; ++v) result.of_value[v] = counts[0][v] + counts[1][v] + counts[2][v] + counts[3][v];
  return result;
}

void add(PixelCounts& total, const PixelCounts& more) {
  for (size_t v = 0; v < 256; ++v) total.of_value[v] += more.of_value[v];
  total.total += more.total;
}

}  // namespace

PixelCounts count_arrived(const unsigned char* pixels, size_t stride, const std::vector<int32_t>& arrived) {
  const size_t rows = arrived.size();
  const auto cpus = static_cast<size_t>(processors_available());
  const size_t parts =
      std::clamp(rows * stride / kPixelsPerCountingThread, size_t{1},
                 std::min({static_cast<size_t>(kMostCountingThreads), cpus, std::max(rows, size_t{1})}));
  const auto count_part = [&](size_t part) {
    return count_rows(pixels, stride, arrived.data(), 0, rows * part / parts, rows * (part + 1) / parts);
  };
  if (parts == 1) return count_part(0);

  std::vector<PixelCounts> counted(parts);
  share_work(parts, [&](size_t part) { counted[part] = count_part(part); });

  PixelCounts total = counted[0];
  for (size_t part = 1; part < parts; ++part) add(total, counted[part]);
  return total;
}

RowCounter::RowCounter(const unsigned char* pixels, size_t stride, size_t width)
    : _pixels(pixels), _stride(stride), _width(width) {
  _thread = start_worker([this] { count(); });  // without one, everything is counted at the end
}

RowCounter::~RowCounter() { stop(); }

void RowCounter::stop() {
  {
    const std::lock_guard<std::mutex> hold(_lock);
    _read = true;
  }
  _changed.notify_all();
  if (_thread.joinable()) _thread.join();
}

void RowCounter::rows_final(size_t rows) {
  {
    // The last of them may be one the data ended in, cut short: it waits for the end.
    const std::lock_guard<std::mutex> hold(_lock);
    _final = std::max(rows, size_t{1}) - 1;
  }
  _changed.notify_all();
}

void RowCounter::count() {
  std::unique_lock<std::mutex> lock(_lock);
  for (;;) {
    _changed.wait(lock, [this] { return _read || _final > _counted; });
    if (_read) return;
    // A few rows at a time: once the picture is read, those this thread has not reached are
    // shared among the threads, rather than waited for.
    const size_t first = _counted, end = std::min(_final, first + static_cast<size_t>(kRowsCountedAtOnce));
    _counting_to = end;
    lock.unlock();
    const PixelCounts more = count_rows(_pixels, _stride, nullptr, _width, first, end);
    lock.lock();
    add(_counts, more);
    _counted = end;
  }
}

size_t RowCounter::halt() {
  stop();
  return _counted;
}

PixelCounts RowCounter::finish_moved(const std::vector<int32_t>& rest) {
  stop();
  PixelCounts total = _counts;
  add(total, count_arrived(_pixels, _stride, rest));
  return total;
}

PixelCounts RowCounter::finish(const std::vector<int32_t>& arrived) {
  // The rows this thread has not begun are counted here while it wakes to end (waking
  // takes about as long as counting a few dozen rows of a photograph), rather than after.
  size_t from;
  {
    const std::lock_guard<std::mutex> hold(_lock);
    _read = true;
    from = std::min(std::max(_counted, _counting_to), arrived.size());
  }
  _changed.notify_all();
  const std::vector<int32_t> rest(arrived.begin() + static_cast<std::ptrdiff_t>(from), arrived.end());
  const PixelCounts here = count_arrived(_pixels + from * _stride, _stride, rest);
  if (_thread.joinable()) _thread.join();  // it adds the rows it was counting, if any
  PixelCounts total = _counts;
  add(total, here);
  return total;
}
