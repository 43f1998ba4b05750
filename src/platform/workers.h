// A small pool of worker threads for the scans that read a file in parallel:
// made once, at the first job, and kept for the life of the process.
#pragma once

#include <functional>

namespace platform {

// Gives how many processors this process may run on (its affinity mask), at least 1.
int usable_processors();
// Runs `job` on one of the pool's threads, as soon as one is free; the pool
// has at least `threads` threads from then on (it is made, or grows, here).
void run_on_worker(std::function<void()> job, int threads);

}  // namespace platform
