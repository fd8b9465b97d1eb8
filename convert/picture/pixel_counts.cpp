#include "convert/picture/pixel_counts.h"

#include <algorithm>
#include <array>
#include <system_error>
#include <thread>

#include "platform/cpu_features.h"
#include "platform/signals_held.h"

namespace {

// A thread more for each this many pixels, up to kMostThreads in all.
constexpr size_t kPixelsPerThread = size_t{1} << 19;
constexpr size_t kMostThreads = 8;

// Rows [first, end), counted four ways at once so that runs of one value do not wait on
// each other: arrived[y] pixels of row y, or, without arrived, `whole` of each.
PixelCounts count_rows(const unsigned char* pixels, size_t stride, const int32_t* arrived, size_t whole, size_t first,
                       size_t end) {
  std::array<size_t, 256> counts[4] = {};
  PixelCounts result;
  for (size_t y = first; y < end; ++y) {
    const unsigned char* row = pixels + y * stride;
    const auto n = arrived ? static_cast<size_t>(std::max(arrived[y], 0)) : whole;
    size_t x = 0;
    for (; x + 4 <= n; x += 4) {
      ++counts[0][row[x]];
      ++counts[1][row[x + 1]];
      ++counts[2][row[x + 2]];
      ++counts[3][row[x + 3]];
    }
    for (; x < n; ++x) ++counts[0][row[x]];
    result.total += n;
  }
  for (size_t v = 0; v < 256; ++v) result.of_value[v] = counts[0][v] + counts[1][v] + counts[2][v] + counts[3][v];
  return result;
}

PixelCounts count_rows(const unsigned char* pixels, size_t stride, const std::vector<int32_t>& arrived, size_t first,
                       size_t end) {
  return count_rows(pixels, stride, arrived.data(), 0, first, end);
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
      std::clamp(rows * stride / kPixelsPerThread, size_t{1}, std::min({kMostThreads, cpus, std::max(rows, size_t{1})}));
  if (parts == 1) return count_rows(pixels, stride, arrived, 0, rows);

  std::vector<PixelCounts> counted(parts);
  std::vector<std::thread> threads;
  size_t done_here = 0;  // parts no thread could be had for are counted here
  {
    const SignalsHeld held(SignalsHeld::every());  // the threads take no signal
    for (size_t part = 1; part < parts; ++part) {
      try {
        threads.emplace_back([&, part] {
          counted[part] = count_rows(pixels, stride, arrived, rows * part / parts, rows * (part + 1) / parts);
        });
      } catch (const std::system_error&) {
        done_here = part;
        break;
      }
    }
  }
  counted[0] = count_rows(pixels, stride, arrived, 0, rows / parts);
  if (done_here)
    for (size_t part = done_here; part < parts; ++part)
      counted[part] = count_rows(pixels, stride, arrived, rows * part / parts, rows * (part + 1) / parts);
  for (std::thread& thread : threads) thread.join();

  PixelCounts total = counted[0];
  for (size_t part = 1; part < parts; ++part) add(total, counted[part]);
  return total;
}

CountWhileReading::CountWhileReading(const unsigned char* pixels, size_t stride, size_t width)
    : _pixels(pixels), _stride(stride), _width(width) {
  const SignalsHeld held(SignalsHeld::every());  // the thread takes no signal
  try {
    _thread = std::thread([this] { count(); });
  } catch (const std::system_error&) {
    // No thread to be had: everything is counted at the end.
  }
}

CountWhileReading::~CountWhileReading() {
  {
    const std::lock_guard<std::mutex> hold(_lock);
    _read = true;
  }
  _changed.notify_all();
  if (_thread.joinable()) _thread.join();
}

void CountWhileReading::rows_final(size_t rows) {
  {
    // The last of them may be one the data ended in, cut short: it waits for the end.
    const std::lock_guard<std::mutex> hold(_lock);
    _final = std::max(rows, size_t{1}) - 1;
  }
  _changed.notify_all();
}

void CountWhileReading::count() {
  std::unique_lock<std::mutex> lock(_lock);
  for (;;) {
    _changed.wait(lock, [this] { return _read || _final > _counted; });
    if (_read) return;
    const size_t first = _counted, end = _final;
    lock.unlock();
    const PixelCounts more = count_rows(_pixels, _stride, nullptr, _width, first, end);
    lock.lock();
    add(_counts, more);
    _counted = end;
  }
}

PixelCounts CountWhileReading::finish(const std::vector<int32_t>& arrived) {
  {
    const std::lock_guard<std::mutex> hold(_lock);
    _read = true;
  }
  _changed.notify_all();
  if (_thread.joinable()) _thread.join();
  // The rows not counted yet, several threads at once when they are many.
  const std::vector<int32_t> rest(arrived.begin() + static_cast<std::ptrdiff_t>(std::min(_counted, arrived.size())),
                                  arrived.end());
  PixelCounts total = _counts;
  add(total, count_arrived(_pixels + std::min(_counted, arrived.size()) * _stride, _stride, rest));
  return total;
}
