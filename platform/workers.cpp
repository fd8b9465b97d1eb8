#include "platform/workers.h"

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <system_error>
#include <vector>

#include "platform/signals_held.h"

namespace {

// A new thread is queued on its maker's processor, and while the maker is busy it may wait
// there for the next balancing of the load, milliseconds on, with another processor idle
// (on two processors, a dither's worker began only once the picture was read). Kept off the
// maker's processor until it starts, it starts on another at once (in some 50 us); once
// started it may run anywhere the process may.
struct Placement {
  cpu_set_t anywhere;
  std::atomic<bool> placed{false};
};

// Where the thread may start: anywhere but here, or nothing to change (one processor, or
// none can be told).
bool elsewhere(const cpu_set_t& anywhere, cpu_set_t& out) {
  const int here = sched_getcpu();
  if (here < 0 || here >= CPU_SETSIZE || !CPU_ISSET(here, &anywhere) || CPU_COUNT(&anywhere) < 2) return false;
  out = anywhere;
  CPU_CLR(here, &out);
  return true;
}

// Where the process may run, as keep_off_here found it last.
std::mutex anywhere_lock;
cpu_set_t anywhere_set;

}  // namespace

bool keep_off_here(std::thread& thread) {
  cpu_set_t anywhere, off_here;
  if (!thread.joinable() || pthread_getaffinity_np(pthread_self(), sizeof anywhere, &anywhere) != 0 ||
      !elsewhere(anywhere, off_here))
    return false;
  {
    const std::lock_guard<std::mutex> hold(anywhere_lock);
    anywhere_set = anywhere;
  }
  return pthread_setaffinity_np(thread.native_handle(), sizeof off_here, &off_here) == 0;
}

void run_anywhere() {
  cpu_set_t anywhere;
  {
    const std::lock_guard<std::mutex> hold(anywhere_lock);
    anywhere = anywhere_set;
  }
  if (CPU_COUNT(&anywhere) > 0) pthread_setaffinity_np(pthread_self(), sizeof anywhere, &anywhere);
}

std::thread start_worker(std::function<void()> work) {
  const SignalsHeld held(SignalsHeld::every());  // the thread takes no signal
  auto placement = std::make_shared<Placement>();
  cpu_set_t start_on;
  const bool move = pthread_getaffinity_np(pthread_self(), sizeof placement->anywhere, &placement->anywhere) == 0 &&
                    elsewhere(placement->anywhere, start_on);
  std::thread thread;
  try {
    thread = std::thread([placement, move, work = std::move(work)] {
      if (move) {
        placement->placed.wait(false);  // the maker has moved it, or given up
        pthread_setaffinity_np(pthread_self(), sizeof placement->anywhere, &placement->anywhere);
      }
      work();
    });
  } catch (const std::system_error&) {
    return {};
  }
  if (move) {
    pthread_setaffinity_np(thread.native_handle(), sizeof start_on, &start_on);  // where it fails, it starts here
    placement->placed = true;
    placement->placed.notify_one();
  }
  return thread;
}

void share_work(size_t parts, const std::function<void(size_t part)>& work) {
  std::vector<std::thread> threads;
  size_t done_here = parts;  // the parts from here on no thread could be had for
  for (size_t part = 1; part < parts; ++part) {
    std::thread thread = start_worker([&work, part] { work(part); });
    if (!thread.joinable()) {
      done_here = part;
      break;
    }
    threads.push_back(std::move(thread));
  }
  if (parts > 0) work(0);
  for (size_t part = done_here; part < parts; ++part) work(part);
  for (std::thread& thread : threads) thread.join();
}

long processors_available() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return CPU_COUNT(&set);
}
