// Scans ahead of the reading position on several threads: the blocks that a
// forward scan or Find would read one after another are read at once, each
// into its own thread's buffer, and looked at by the scan's own test; the
// scan then takes the results block by block in file order, testing the
// keyboard between blocks as it always does.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/files.h"

// What the test of one block found, for the scan that takes it in file order.
struct BlockSummary {
  std::int64_t bytes = 0;       // bytes read; fewer than the block's size at the end of the file
  bool passed = false;          // nothing in the block ends the scan: it may take the counts
  std::int64_t feeds = 0;       // line feeds counted in the block's counted part
  std::int64_t last_feed = -1;  // offset in the block of the last of them, -1 when none
};
// Looks at one block (`n` bytes at `data`) and fills in *out, whose bytes are
// already set; it runs on a worker thread, so it touches nothing shared.
using BlockWork = std::function<void(const std::uint8_t* data, std::int64_t n, BlockSummary* out)>;

// Sets how scans share out their blocks: `threads` readers at once (1: every
// block is read by the scan itself; 0: as many as help on this machine), and
// only when at least `least_bytes` of the file lie ahead of the scan.
void set_parallel_scans(int threads, std::int64_t least_bytes);
// Puts back the machine's own choice.
void reset_parallel_scans();
// Gives how many readers a scan uses now (1: none besides the scan).
int parallel_scan_threads();

// The test of the forward scan: counts every line feed of the block.
void count_block_lines(const std::uint8_t* data, std::int64_t n, BlockSummary* out);

// The blocks of `block_bytes` at `from`, `from + step`, `from + 2 step`, ...
// of a file, read and tested ahead on the worker threads. Nothing is read
// ahead when parallel scans are off, the file may still grow under a
// waiting reader, or too little lies ahead.
class BlocksAhead {
 public:
  BlocksAhead(const platform::BinaryReader& file, std::int64_t from, std::int64_t step,
              std::int64_t block_bytes, BlockWork work);
  // Waits for the blocks still being read, after telling them to stop.
  ~BlocksAhead();
  BlocksAhead(const BlocksAhead&) = delete;
  BlocksAhead& operator=(const BlocksAhead&) = delete;

  // Gives true and the summary of the block at `offset` when it is the next
  // block in file order and was read ahead; false when the scan must read it
  // itself, and from then on for every later block.
  bool next(std::int64_t offset, BlockSummary* out);

 private:
  struct Shared;
  void start();
  void submit(std::int64_t index);

  const platform::BinaryReader& file_;
  std::int64_t from_, step_, block_bytes_;
  BlockWork work_;
  int threads_ = 1;
  bool on_ = false;             // read ahead at all
  bool started_ = false;
  std::int64_t last_start_ = 0; // no block starts beyond this offset (the size when made)
  std::int64_t next_index_ = 0; // the block the scan takes next
  std::int64_t submitted_ = 0;  // blocks handed to the workers so far
  std::int64_t window_ = 0;     // blocks ahead of the scan, growing to the ring's size
  std::shared_ptr<Shared> shared_;
};
