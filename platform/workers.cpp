#include "platform/workers.h"

#include <sched.h>

#include <system_error>
#include <vector>

#include "platform/signals_held.h"

std::thread start_worker(std::function<void()> work) {
  const SignalsHeld held(SignalsHeld::every());  // the thread takes no signal
  try {
    return std::thread(std::move(work));
  } catch (const std::system_error&) {
    return {};
  }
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
