// The pages of a fresh mapping made present on a thread of their own while another thread
// fills them from the start: the kernel takes a tenth of a millisecond or more to clear a
// huge page, and there it does not hold the writer up. Only as much as the writer allows is
// made present, so that what is never written still costs no memory.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>

class PagesAhead {
 public:
  // Bytes [0, end) of a mapping of mapped bytes of its own (0: from the heap), a huge page at
  // a time from the start, the first allowed of them at once. Nothing is done while no more
  // than the first huge page is allowed, or where no thread is to be had.
  PagesAhead(unsigned char* bytes, size_t mapped, size_t end, size_t allowed);
  // Stops after the huge page it is at.
  ~PagesAhead();
  PagesAhead(const PagesAhead&) = delete;
  PagesAhead& operator=(const PagesAhead&) = delete;

  // The first allowed bytes may be made present (less than before changes nothing).
  void allow(size_t allowed);

 private:
  void run();

  unsigned char* _bytes;
  size_t _end;
  std::mutex _lock;
  std::condition_variable _wake;
  size_t _allowed;
  bool _done = false;
  bool _started = false;  // the writer's own: a thread was asked for
  std::thread _thread;
};
