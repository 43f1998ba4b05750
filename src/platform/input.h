// Standard input as a viewed file: what it is, a spool that copies it as it
// arrives into an unlinked temporary file (read by a thread of its own, so
// that the viewer never waits for the end of the input, and decompressed on
// the way when it is compressed), the wait for more of it that a key cuts
// short, and copying input straight to standard output. The questions about
// "the input" are those of the viewed file's spool: standard input's, or a
// decompressed file's.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/files.h"

namespace platform {

// What the process's standard input is.
enum class InputKind {
  none,      // closed, or a device such as /dev/null: nothing to view
  terminal,  // the user's terminal: keys, not text
  stream,    // a pipe, a FIFO or a socket: read once, as it arrives
  regular,   // a regular file: read at any offset, like a named file
};
InputKind standard_input_kind();

// Gives a reader over standard input: the file itself when it is regular,
// else a spool in $TMPDIR (else /tmp) that fills in the background; a
// compressed input is decompressed into a spool. Gives
// none, with `error` set to a one-line reason, when it cannot.
std::unique_ptr<BinaryReader> open_standard_input(std::string* error);

// True while the spool still receives input (false without a spool).
bool input_arriving();
// True once spooling stopped early because the temporary file could not
// take more (a full disk); what arrived before stays viewable.
bool input_cut();
// Bytes spooled so far.
std::int64_t input_spooled();
// What went wrong with the spool's source ("damaged gzip data after byte
// 812"), or "".
std::string input_problem();
// For a decompressed file of known size, the part of it decompressed so far
// (0..1); else -1.
double input_source_fraction();
// True when no byte of standard input will come at or after `offset`: the
// spool has ended there (or before). Always true without a spool.
bool input_ended_at(std::int64_t offset);

// A key that arrives while a read waits for more input ends the wait, and
// every later wait of the same command at once: reads then see the end of
// what has arrived. Gives true when that happened since the last call, and
// lets reads wait again.
bool take_input_wait_stopped();

// For the life of the object a read that finds no more input waits for it
// at most `most` from now (0: not at all), then sees the end of what has
// arrived. Limits nest: the nearest end holds.
class InputWaitLimit {
 public:
  explicit InputWaitLimit(std::chrono::milliseconds most);
  ~InputWaitLimit();
  InputWaitLimit(const InputWaitLimit&) = delete;
  InputWaitLimit& operator=(const InputWaitLimit&) = delete;

 private:
  std::chrono::steady_clock::time_point before_;
  bool had_limit_;
};

// What ended a wait_for_input.
enum class InputNews {
  arrived,  // more than the bytes seen have arrived
  ended,    // the input has ended (or there is no spool)
  key,      // a key is waiting; it is left to be read
  none,     // the tick came first
};
// Waits until the spool holds more than `seen` bytes, or ends, or a key is
// waiting, or the tick count reaches `until_tick`, whichever comes first;
// the screen is shown first.
InputNews wait_for_input(std::int64_t seen, std::int64_t until_tick);

// The descriptor that becomes readable when the spool has news for the key
// wait (it grew, or it ended), or -1 without a spool. For the terminal device.
int input_news_fd();

// Copies standard input, or the file of `reader` from its start, to
// standard output unchanged; gives false when a write failed.
bool copy_input_to_output();
bool copy_file_to_output(BinaryReader& reader);

}  // namespace platform
