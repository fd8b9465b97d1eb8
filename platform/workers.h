// Threads for a conversion's work, all started one way: with every signal held, as signals
// belong to the main thread, whose handlers give the terminal back; and none where the
// system has no thread to give, whose work the caller then does itself.
#pragma once

#include <cstddef>
#include <functional>
#include <thread>

// A thread doing the work, or an empty one (not joinable) where none could be started.
std::thread start_worker(std::function<void()> work);

// A thread woken is queued where the system puts it, which may be the waker's processor
// while another is busy for a moment (a thread ending, say): there it takes the processor
// from the waker, and the two share it with the other idle, until the thread waits again.
// Kept off this processor until it runs, it wakes on another. It must then call
// run_anywhere(); false where nothing was changed (one processor, or none can be told).
bool keep_off_here(std::thread& thread);
// This thread may run anywhere the process could when keep_off_here was last called.
void run_anywhere();

// work(part) for every part of parts: part 0 on this thread and the others on threads of
// their own, or here too where none can be had; all done once it returns.
void share_work(size_t parts, const std::function<void(size_t part)>& work);

// The processors this process may run on (1 when that cannot be told).
long processors_available();
