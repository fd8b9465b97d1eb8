// Threads for a conversion's work, all started one way: with every signal held, as signals
// belong to the main thread, whose handlers give the terminal back; and none where the
// system has no thread to give, whose work the caller then does itself.
#pragma once

#include <cstddef>
#include <functional>
#include <thread>

// A thread doing the work, or an empty one (not joinable) where none could be started.
std::thread start_worker(std::function<void()> work);

// work(part) for every part of parts: part 0 on this thread and the others on threads of
// their own, or here too where none can be had; all done once it returns.
void share_work(size_t parts, const std::function<void(size_t part)>& work);

// The processors this process may run on (1 when that cannot be told).
long processors_available();
