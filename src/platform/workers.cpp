// The worker pool: threads that take jobs from one queue, in the order given.
// The pool is never taken down: its threads wait for jobs until the process
// ends, so that no exit path has to stop them first.
#include "platform/workers.h"

#include <sched.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

namespace {

struct Pool {
  std::mutex lock;
  std::condition_variable work_came;
  std::deque<std::function<void()>> jobs;
  int threads = 0;

  void serve() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock<std::mutex> held(lock);
        work_came.wait(held, [this] { return !jobs.empty(); });
        job = std::move(jobs.front());
        jobs.pop_front();
      }
      job();
    }
  }
};

// Made on first use and never destroyed: threads may still wait on it while
// the process ends.
Pool& pool() {
  static Pool* the_pool = new Pool;
  return *the_pool;
}

}  // namespace

int usable_processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  const int count = CPU_COUNT(&set);
  return count > 0 ? count : 1;
}

void run_on_worker(std::function<void()> job, int threads) {
  Pool& p = pool();
  std::lock_guard<std::mutex> held(p.lock);
  for (; p.threads < threads; ++p.threads) std::thread([&p] { p.serve(); }).detach();
  p.jobs.push_back(std::move(job));
  p.work_came.notify_one();
}

}  // namespace platform
