#include "platform/pages_ahead.h"

#include <sys/mman.h>

#include <algorithm>

#include "platform/workers.h"

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23  // Linux 5.14 on: fault the pages in as if written
#endif

namespace {
constexpr size_t kHuge = size_t{2} << 20;
}  // namespace

PagesAhead::PagesAhead(unsigned char* bytes, size_t mapped, size_t end, size_t allowed)
    : _bytes(bytes), _end(std::min(end, mapped)), _allowed(0) {
  allow(allowed);
}

PagesAhead::~PagesAhead() {
  {
    const std::lock_guard<std::mutex> hold(_lock);
    _done = true;
  }
  _wake.notify_one();
  if (_thread.joinable()) _thread.join();
}

void PagesAhead::allow(size_t allowed) {
  allowed = std::min(allowed, _end);
  if (allowed <= kHuge) return;  // the writer is in the first huge page already
  if (!_started) {
    _started = true;
    _allowed = allowed;                         // no thread reads it yet
    _thread = start_worker([this] { run(); });  // without one, the writer faults its pages in itself
    return;
  }
  if (!_thread.joinable()) return;
  {
    const std::lock_guard<std::mutex> hold(_lock);
    if (allowed <= _allowed) return;
    _allowed = allowed;
  }
  _wake.notify_one();
}

void PagesAhead::run() {
  size_t made = 0;
  std::unique_lock<std::mutex> lock(_lock);
  for (;;) {
    _wake.wait(lock, [&] { return _done || _allowed > made; });
    if (_done) return;
    const size_t upto = _allowed;
    lock.unlock();
    // A huge page at a time, so that the end of the writing waits for one at most.
    for (; made < upto; made += std::min(kHuge, upto - made))
      if (madvise(_bytes + made, std::min(kHuge, upto - made), MADV_POPULATE_WRITE) != 0)
        return;  // a kernel without it, or no memory to spare: the writer faults its pages in itself
    lock.lock();
  }
}
