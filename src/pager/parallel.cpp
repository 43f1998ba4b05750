// The blocks read ahead for a scan on the worker pool, taken back in file
// order. The scan's results stay those of one thread reading block after
// block: the same blocks, the same tests, the keyboard tested between the
// same blocks; only the reading and the testing of blocks the scan has not
// yet reached happen earlier, on other threads.
#include "pager/parallel.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "pager/bytescan.h"
#include "platform/workers.h"

namespace {

// Readers beyond this many stop helping: the page cache gives parallel
// readers little more than eight take.
constexpr int kMostReaders = 8;
// On fewer processors the readers, the scan and the terminal share them so
// closely that one reader alone is as fast: the scan then reads every block.
constexpr int kFewestProcessors = 3;
// Blocks in hand per reader, at most: enough that no reader waits for the
// scan to take a block, few enough that a short scan reads little ahead.
constexpr int kBlocksPerReader = 4;
// Scans of less than this do not share their blocks out.
constexpr std::int64_t kLeastBytes = 4 * kScanBlockBytes;

// The run's choice for the worker threads, the same for every file.
int chosen_threads = 0;  // 0: the machine's own choice
std::int64_t chosen_least_bytes = kLeastBytes;

}  // namespace

void set_parallel_scans(int threads, std::int64_t least_bytes) {
  chosen_threads = threads;
  chosen_least_bytes = least_bytes;
}

void reset_parallel_scans() { set_parallel_scans(0, kLeastBytes); }

int parallel_scan_threads() {
  if (chosen_threads > 0) return chosen_threads;
  static const int processors = platform::usable_processors();
  static const int machine = processors >= kFewestProcessors ? std::min(processors, kMostReaders) : 1;
  return machine;
}

void count_block_lines(const std::uint8_t* data, std::int64_t n, BlockSummary* out) {
  const std::size_t size = static_cast<std::size_t>(n);
  out->feeds = count_line_feeds(data, size);
  const void* lf = out->feeds > 0 ? memrchr(data, '\n', size) : nullptr;
  out->last_feed = lf ? static_cast<const std::uint8_t*>(lf) - data : -1;
  out->passed = true;
}

// What the scan and the workers share: a ring of slots, one per block in hand.
struct BlocksAhead::Shared {
  struct Slot {
    std::int64_t index = -1;  // the block it holds, -1 when free
    bool ready = false;       // its summary is in
    BlockSummary summary;
  };
  std::mutex lock;
  std::condition_variable arrived;
  std::vector<Slot> slots;
  int in_hand = 0;         // jobs handed out and not yet finished
  bool cancelled = false;  // the scan is over: read nothing more
};

BlocksAhead::BlocksAhead(const platform::BinaryReader& file, std::int64_t from, std::int64_t step,
                         std::int64_t block_bytes, BlockWork work)
    : file_(file), from_(from), step_(step), block_bytes_(block_bytes), work_(std::move(work)) {
  threads_ = parallel_scan_threads();
  if (threads_ < 2 || step_ <= 0 || block_bytes_ <= 0 || !file_.regular() || file_.waits_for_more()) return;
  const std::int64_t size = file_.size_now();
  if (size < 0 || size - from_ < chosen_least_bytes) return;
  last_start_ = size;
  on_ = true;
}

BlocksAhead::~BlocksAhead() {
  if (!shared_) return;
  std::unique_lock<std::mutex> held(shared_->lock);
  shared_->cancelled = true;
  shared_->arrived.wait(held, [this] { return shared_->in_hand == 0; });
}

void BlocksAhead::start() {
  started_ = true;
  shared_ = std::make_shared<Shared>();
  shared_->slots.resize(static_cast<std::size_t>(threads_ * kBlocksPerReader));
  window_ = threads_;
}

void BlocksAhead::submit(std::int64_t index) {
  Shared::Slot& slot = shared_->slots[static_cast<std::size_t>(index % static_cast<std::int64_t>(shared_->slots.size()))];
  slot.index = index;
  slot.ready = false;
  ++shared_->in_hand;
  const std::int64_t offset = from_ + index * step_;
  // The job holds the shared part; the scan waits in ~BlocksAhead for every
  // job it handed out, so the file and the test outlive them.
  platform::run_on_worker(
      [shared = shared_, &slot, offset, this] {
        BlockSummary summary;
        bool cancelled;
        {
          std::lock_guard<std::mutex> held(shared->lock);
          cancelled = shared->cancelled;
        }
        if (!cancelled) {
          thread_local std::unique_ptr<std::uint8_t[]> buffer;
          thread_local std::int64_t buffer_bytes = 0;
          if (buffer_bytes < block_bytes_) {
            buffer.reset(new std::uint8_t[static_cast<std::size_t>(block_bytes_)]);
            buffer_bytes = block_bytes_;
          }
          summary.bytes = std::max<std::int64_t>(file_.read_at(offset, buffer.get(), block_bytes_), 0);
          work_(buffer.get(), summary.bytes, &summary);
        }
        std::lock_guard<std::mutex> held(shared->lock);
        slot.summary = summary;
        slot.ready = !cancelled;
        --shared->in_hand;
        shared->arrived.notify_all();
      },
      threads_);
}

bool BlocksAhead::next(std::int64_t offset, BlockSummary* out) {
  if (!on_) return false;
  if (!started_) start();
  const std::int64_t ring = static_cast<std::int64_t>(shared_->slots.size());
  std::unique_lock<std::mutex> held(shared_->lock);
  // Hand out the blocks up to the window; none starts past the file's end as it was.
  while (submitted_ < next_index_ + window_ && from_ + submitted_ * step_ <= last_start_) submit(submitted_++);
  if (offset != from_ + next_index_ * step_ || next_index_ >= submitted_) {
    on_ = false;
    return false;
  }
  Shared::Slot& slot = shared_->slots[static_cast<std::size_t>(next_index_ % ring)];
  shared_->arrived.wait(held, [&slot] { return slot.ready; });
  *out = slot.summary;
  slot.ready = false;
  slot.index = -1;
  ++next_index_;
  window_ = std::min(window_ + 1, ring);
  return true;
}
