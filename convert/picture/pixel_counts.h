// How many of a picture's pixels hold each value: for kCommon's paper and kGrey's levels.
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

struct PixelCounts {
  std::array<size_t, 256> of_value{};
  size_t total = 0;
};

// Of each row y of the picture (rows stride bytes apart), the first arrived[y] pixels: those
// that came from the file. A large picture is counted by several threads at once.
PixelCounts count_arrived(const unsigned char* pixels, size_t stride, const std::vector<int32_t>& arrived);

// The same counts, begun on a thread of its own while the picture is read: rows are counted
// as they are told final (`width` pixels each, but for the last told, which may be cut
// short), and what is left once it is read.
class RowCounter {
 public:
  RowCounter(const unsigned char* pixels, size_t stride, size_t width);
  ~RowCounter();
  RowCounter(const RowCounter&) = delete;
  RowCounter& operator=(const RowCounter&) = delete;

  // The top rows rows are whole and final.
  void rows_final(size_t rows);
  // Once the picture is read: the counts of count_arrived().
  PixelCounts finish(const std::vector<int32_t>& arrived);

  // Counts no more rows, as they are about to move: how many top rows it counted.
  size_t halt();
  // Once those rows have moved and the picture is read: the counts so far, and those of
  // count_arrived() of rest (what arrived of each row, but 0 for the rows counted).
  PixelCounts finish_moved(const std::vector<int32_t>& rest);

 private:
  void count();
  void stop();

  const unsigned char* _pixels;
  size_t _stride, _width;
  std::mutex _lock;
  std::condition_variable _changed;
  size_t _final = 0;        // rows told final
  size_t _counted = 0;      // rows counted into _counts
  size_t _counting_to = 0;  // the end of the rows being counted, or of those counted last
  bool _read = false;
  PixelCounts _counts;
  std::thread _thread;
};
