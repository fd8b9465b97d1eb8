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
// each other.
PixelCounts count_rows(const unsigned char* pixels, size_t stride, const std::vector<int32_t>& arrived, size_t first,
                       size_t end) {
  std::array<size_t, 256> counts[4] = {};
  PixelCounts result;
  for (size_t y = first; y < end; ++y) {
    const unsigned char* row = pixels + y * stride;
    const auto n = static_cast<size_t>(std::max(arrived[y], 0));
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
  for (size_t part = 1; part < parts; ++part) {
    for (size_t v = 0; v < 256; ++v) total.of_value[v] += counted[part].of_value[v];
    total.total += counted[part].total;
  }
  return total;
}
