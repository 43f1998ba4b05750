// The key decoder, fed what real terminals send: each case is a byte string as
// it arrives from the terminal, the time since its last byte, and the PC keys
// that must come out of it (with the bytes left pending for more input).
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/keys.h"

namespace platform {

// GoogleTest finds this printer by argument-dependent lookup, so it has to sit in the namespace of
// Key itself; inside the unnamed namespace below it would not be found, and a failed comparison
// would no longer show the code and scan in this form.
void PrintTo(const Key& key, std::ostream* os) { *os << "Key{" << key.code << ", 0x" << std::hex << key.scan << "}"; }

namespace {

// The largest size_t can't be a real count of consumed bytes, so it is free to mark "the whole
// input"; check() swaps it for the length of the case's own string.
constexpr std::size_t kAll = std::string::npos;  // every byte of the input used up

// An aggregate filled by position, so the order of the fields matters to every table below. The
// last two have defaults, which lets a row give just its name, bytes and keys when the input has
// only now arrived and is used up.
struct Case {
  const char* what;
  // A std::string and not a char pointer, because an input may hold a NUL: the Ctrl+Space row has
  // to build its string with an explicit length, as a bare literal would end at the NUL and come
  // out empty.
  std::string bytes;
  std::vector<Key> keys;
  // Milliseconds since the last byte came in. At 0 an unfinished sequence still waits; at
  // kEscTimeoutMs the wait is over, and one millisecond less is still waiting.
  std::int64_t idle_ms = 0;
  // Counted from the front of bytes; whatever lies beyond it stays pending. For "q" followed by
  // ESC it is 1: the q is used and the ESC is kept.
  std::size_t consumed = kAll;
};

// A key carries either a character code or a scan code, with the other left at 0. ch() and ext()
// build the two kinds, and a later test tells them apart by scan == 0.
Key ch(int code) { return Key{code, 0}; }
Key ext(int scan) { return Key{0, scan}; }

// Runs each row through one decode_keys call and compares both results, the keys and the bytes
// used. The checks are EXPECTs, so one bad row doesn't hide the rows after it, and the trace names
// the row that failed.
void check(const std::vector<Case>& cases, const std::vector<KeySequence>& table, bool wheel_reports = false) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DecodeResult r = decode_keys(c.bytes, c.idle_ms, table, wheel_reports);
    EXPECT_EQ(r.keys, c.keys);
    EXPECT_EQ(r.consumed, c.consumed == kAll ? c.bytes.size() : c.consumed);
  }
}

// These rows, like those of the next two tables and the wheel table, are also replayed cut in two
// at each position by SplitReadsGiveTheSameKeys, so a row added here must give the same keys
// however its bytes are split.
const std::vector<Case> kOrdinaryKeys = {
    {"letter", "q", {ch('q')}},
    {"Tab", "\t", {ch(kKeyTab)}},
    {"Enter sends CR in raw mode", "\r", {ch(kKeyEnter)}},
    {"Ctrl+C", "\x03", {ch(3)}},
    {"Ctrl+S and Ctrl+Q (no flow control)", "\x13\x11", {ch(19), ch(17)}},
    {"Ctrl+Z", "\x1A", {ch(26)}},
    {"Ctrl+J", "\n", {ch(10)}},
    {"Backspace as DEL (xterm, most terminals)", "\x7F", {ch(kKeyBackspace)}},
    {"Backspace as Ctrl+H (some rxvt and vt220 setups)", "\b", {ch(kKeyBackspace)}},
    {"Ctrl+Space sends NUL, which has no code", std::string("\0", 1), {}},
    {"UTF-8 e-acute goes on as its two bytes", "\xC3\xA9", {ch(0xC3), ch(0xA9)}},
    {"UTF-8 box line goes on as its three bytes", "\xE2\x94\x80", {ch(0xE2), ch(0x94), ch(0x80)}},
    {"several keys in one read", "ab\x1B[Ac\x1B[6~", {ch('a'), ch('b'), ext(kScanUp), ch('c'), ext(kScanPgDn)}},
};

// In the xterm forms the number after the semicolon is 1 plus a bit sum of Shift 1, Alt 2 and Ctrl
// 4: 5 is Ctrl, 3 is Alt, 2 is Shift and 7 is Ctrl+Alt. Where a digit follows ESC the literal is
// split, as "\x1B" "1", because a hex escape takes in every hex digit after it.
const std::vector<Case> kExtendedKeys = {
    {"Up, normal cursor mode", "\x1B[A", {ext(kScanUp)}},
    {"Up, keypad transmit mode", "\x1BOA", {ext(kScanUp)}},
    {"Down Right Left", "\x1B[B\x1BOC\x1B[D", {ext(kScanDown), ext(kScanRight), ext(kScanLeft)}},
    {"Home End (xterm)", "\x1B[H\x1B[F", {ext(kScanHome), ext(kScanEnd)}},
    {"Home End (xterm, keypad transmit)", "\x1BOH\x1BOF", {ext(kScanHome), ext(kScanEnd)}},
    {"Home End (linux console, screen, tmux)", "\x1B[1~\x1B[4~", {ext(kScanHome), ext(kScanEnd)}},
    {"Home End (rxvt)", "\x1B[7~\x1B[8~", {ext(kScanHome), ext(kScanEnd)}},
    {"Ins Del PgUp PgDn", "\x1B[2~\x1B[3~\x1B[5~\x1B[6~",
     {ext(kScanIns), ext(kScanDel), ext(kScanPgUp), ext(kScanPgDn)}},

    {"Ctrl+arrows (xterm)", "\x1B[1;5A\x1B[1;5B\x1B[1;5D\x1B[1;5C",
     {ext(kScanCtrlUp), ext(kScanCtrlDown), ext(kScanCtrlLeft), ext(kScanCtrlRight)}},
    {"Ctrl+Home Ctrl+End (xterm)", "\x1B[1;5H\x1B[1;5F", {ext(kScanCtrlHome), ext(kScanCtrlEnd)}},
    {"Ctrl+PgUp Ctrl+PgDn (xterm)", "\x1B[5;5~\x1B[6;5~", {ext(kScanCtrlPgUp), ext(kScanCtrlPgDn)}},
    {"Ctrl+Left (xterm with modifyCursorKeys:0)", "\x1BO5D", {ext(kScanCtrlLeft)}},
    {"Ctrl+Up Ctrl+PgUp Ctrl+End (rxvt)", "\x1BOa\x1B[5^\x1B[8^",
     {ext(kScanCtrlUp), ext(kScanCtrlPgUp), ext(kScanCtrlEnd)}},

    {"Alt+arrows (xterm)", "\x1B[1;3A\x1B[1;3B\x1B[1;3D\x1B[1;3C",
     {ext(kScanAltUp), ext(kScanAltDown), ext(kScanAltLeft), ext(kScanAltRight)}},
    {"Alt+Home Alt+End (xterm)", "\x1B[1;3H\x1B[1;3F", {ext(kScanAltHome), ext(kScanAltEnd)}},
    {"Alt+PgUp Alt+PgDn Alt+Del (xterm)", "\x1B[5;3~\x1B[6;3~\x1B[3;3~",
     {ext(kScanAltPgUp), ext(kScanAltPgDn), ext(kScanAltDel)}},
    {"Alt+Up Alt+PgDn (rxvt: ESC before the key)", "\x1B\x1B[A\x1B\x1B[6~", {ext(kScanAltUp), ext(kScanAltPgDn)}},

    {"Shift+Up is Up (xterm)", "\x1B[1;2A", {ext(kScanUp)}},
    {"Shift+Up is Up (rxvt)", "\x1B[a", {ext(kScanUp)}},
    {"Ctrl+Alt+Up has no code (xterm)", "\x1B[1;7A", {}},

    {"Alt+j and Alt+J", "\x1Bj\x1BJ", {ext(0x24), ext(0x24)}},
    {"Alt+q, Alt+m: the ends of the letter rows", "\x1Bq\x1Bm", {ext(0x10), ext(0x32)}},
    {"Alt+x", "\x1Bx", {ext(0x2D)}},
    {"Alt+1 Alt+9 Alt+0", "\x1B" "1\x1B" "9\x1B" "0", {ext(kScanAlt1), ext(0x80), ext(kScanAlt0)}},
    {"Alt+P with something after it", "\x1BPq", {ext(alt_letter_scan('p')), ch('q')}},
};

// Everything here is something a terminal sends that is not a key.
const std::vector<Case> kDropped = {
    {"unknown CSI dropped whole", "\x1B[99;1z", {}},
    {"unknown CSI, then a key", "\x1B[1;2Pq", {ch('q')}},
    {"device attributes reply (xterm)", "\x1B[?1;2c", {}},
    {"F5 (xterm)", "\x1B[15~", {}},
    {"F1 (xterm, SS3)", "\x1BOP", {}},
    {"F1 (linux console)", "\x1B[[A", {}},
    {"focus in and out (xterm focus events)", "\x1B[I\x1B[O", {}},
    {"bracketed paste markers around text (xterm)", "\x1B[200~hi\x1B[201~", {ch('h'), ch('i')}},
    {"SGR mouse report (xterm 1006)", "\x1B[<0;10;5M", {}},
    {"X10 mouse report, raw bytes included", "\x1B[M !!q", {ch('q')}},
    {"OSC reply ended by BEL (xterm colour query)", "\x1B]11;rgb:0000/0000/0000\x07", {}},
    {"OSC reply ended by ST", "\x1B]11;rgb:0000/0000/0000\x1B\\q", {ch('q')}},
    {"DCS reply (xterm DECRQSS)", "\x1BP1$r0m\x1B\\", {}},
    {"sequence broken off by a new one", "\x1B[1;\x1B[B", {ext(kScanDown)}},
    {"Alt+punctuation", "\x1B.", {}},
    {"Alt+Backspace", "\x1B\x7F", {}},
    {"Alt with a UTF-8 character gives the character", "\x1B\xC3\xA9", {ch(0xC3), ch(0xA9)}},
};

// A prefix of a sequence waits up to kEscTimeoutMs for the rest.
const std::vector<Case> kTiming = {
    {"lone ESC still waiting", "\x1B", {}, kEscTimeoutMs - 1, 0},
    {"lone ESC once the wait is over", "\x1B", {ch(kKeyEsc)}, kEscTimeoutMs},
    {"ESC after a key waits alone", "q\x1B", {ch('q')}, 10, 1},
    {"two ESC presses", "\x1B\x1B", {ch(kKeyEsc), ch(kKeyEsc)}, kEscTimeoutMs},
    {"ESC [ waits", "\x1B[", {}, 0, 0},
    {"ESC [ cut off is dropped", "\x1B[", {}, kEscTimeoutMs},
    {"half a Ctrl+Up waits", "\x1B[1;5", {}, kEscTimeoutMs - 1, 0},
    {"half a Ctrl+Up cut off is dropped", "\x1B[1;5", {}, kEscTimeoutMs},
    {"a key, then half a key", "\x1B[A\x1B[", {ext(kScanUp)}, 0, 3},
    {"ESC O waits (it begins SS3 keys)", "\x1BO", {}, kEscTimeoutMs - 1, 0},
    {"ESC O cut off is Alt+O", "\x1BO", {ext(alt_letter_scan('o'))}, kEscTimeoutMs},
    {"ESC P cut off is Alt+P", "\x1BP", {ext(alt_letter_scan('p'))}, kEscTimeoutMs},
    {"unfinished OSC string waits", "\x1B]11;rgb:00", {}, 0, 0},
    {"unfinished OSC string cut off is dropped", "\x1B]11;rgb:00", {}, kEscTimeoutMs},
};

// With wheel reports asked for (--mouse): the wheel moves three lines a notch,
// whatever the modifiers; the rest of the mouse is dropped whole.
const std::vector<Case> kWheelReports = {
    {"wheel down (SGR 1006)", "\x1B[<65;10;5M", {ext(kScanDown), ext(kScanDown), ext(kScanDown)}},
    {"wheel up (SGR 1006)", "\x1B[<64;1;1M", {ext(kScanUp), ext(kScanUp), ext(kScanUp)}},
    {"Ctrl+wheel up (SGR 1006)", "\x1B[<80;200;60M", {ext(kScanUp), ext(kScanUp), ext(kScanUp)}},
    {"two notches, then a key", "\x1B[<65;3;3M\x1B[<65;3;3Mq",
     {ext(kScanDown), ext(kScanDown), ext(kScanDown), ext(kScanDown), ext(kScanDown), ext(kScanDown), ch('q')}},
    {"wheel down (X10, a terminal without 1006)", "\x1B[Ma!!", {ext(kScanDown), ext(kScanDown), ext(kScanDown)}},
    {"wheel up (X10)", "\x1B[M`!!", {ext(kScanUp), ext(kScanUp), ext(kScanUp)}},
    {"left button press and release", "\x1B[<0;10;5M\x1B[<0;10;5m", {}},
    {"right button, then a key", "\x1B[<2;10;5Mj", {ch('j')}},
    {"motion with a button held", "\x1B[<32;11;5M", {}},
    {"wheel left and right (xterm buttons 6 and 7)", "\x1B[<66;1;1M\x1B[<67;1;1M", {}},
    {"button press (X10)", "\x1B[M !!q", {ch('q')}},
    {"a button number too long to be one", "\x1B[<65000000000000000000065;1;1M", {}},
};

TEST(DecodeKeys, OrdinaryKeys) { check(kOrdinaryKeys, xterm_key_sequences()); }
TEST(DecodeKeys, ExtendedKeys) { check(kExtendedKeys, xterm_key_sequences()); }
TEST(DecodeKeys, DropsWhatIsNotAKey) { check(kDropped, xterm_key_sequences()); }
// The only table whose rows set the idle time; pairs of rows with the same bytes differ just in
// being before or at the timeout.
TEST(DecodeKeys, WaitsForTheRestOfASequence) { check(kTiming, xterm_key_sequences()); }
// check() leaves wheel reports off unless told otherwise, so this table has to ask for them.
TEST(DecodeKeys, WheelReportsGiveThreeLinesANotch) { check(kWheelReports, xterm_key_sequences(), true); }

// Without wheel reports asked for, no mouse report is a key.
TEST(DecodeKeys, WithoutWheelReportsEveryMouseReportIsDropped) {
  for (const Case& c : kWheelReports) {
    SCOPED_TRACE(c.what);
    std::vector<Key> keys;
    // The expected keys are derived from the wheel table: arrows made by the wheel have a scan
    // code and go, typed characters have none and stay. Two notches followed by q thus shrink from
    // seven keys to the q alone. A wheel row holding a real cursor key would break this filter.
    for (const Key& key : c.keys)
      if (key.scan == 0) keys.push_back(key);
    const DecodeResult r = decode_keys(c.bytes, 0, xterm_key_sequences());
    EXPECT_EQ(r.keys, keys);
    // Dropped reports must still be used up; bytes left over would be read again as the start of
    // the next input.
    EXPECT_EQ(r.consumed, c.bytes.size());
  }
}

// The terminfo entry's sequences come first in the table and win over the
// generic reading of the same bytes.
TEST(DecodeKeys, TerminfoSequencesWin) {
  std::vector<KeySequence> table = {
      {"\x1B" "A", kScanUp},   // vt52: Up is ESC A, not Alt+A
      {"\x1B[G", kScanPgDn},   // cons25 (FreeBSD console): PgDn, not an unknown CSI
  };
  // The generic sequences go in after the two special ones, since the order of the table is what
  // this test is about.
  for (KeySequence& seq : xterm_key_sequences()) table.push_back(seq);
  // The last row shows that the vt52 entry takes only the capital A: ESC with a small a still
  // falls through to the Alt reading.
  check({{"vt52 Up", "\x1B" "A", {ext(kScanUp)}},
         {"cons25 PgDn", "\x1B[G", {ext(kScanPgDn)}},
         {"Alt+a is still Alt+a", "\x1B" "a", {ext(alt_letter_scan('a'))}}},
        table);
}

// However the bytes are split between reads (arriving close together), the
// keys are the same as when they come in one read.
TEST(DecodeKeys, SplitReadsGiveTheSameKeys) {
  const std::vector<KeySequence> table = xterm_key_sequences();
  // kTiming is left out because its results hang on the idle time, while every call here passes 0.
  // Each group carries its own wheel setting, as the wheel rows expect arrows only with reports
  // on.
  const std::pair<const std::vector<Case>*, bool> groups[] = {
      {&kOrdinaryKeys, false}, {&kExtendedKeys, false}, {&kDropped, false}, {&kWheelReports, true}};
  for (auto [cases, wheel] : groups) {
    for (const Case& c : *cases) {
      // Both parts hold at least one byte, so a one-byte case has no split to try.
      for (std::size_t split = 1; split < c.bytes.size(); ++split) {
        SCOPED_TRACE(std::string(c.what) + ", split at " + std::to_string(split));
        std::string pending = c.bytes.substr(0, split);
        DecodeResult first = decode_keys(pending, 0, table, wheel);
        // Only the used bytes go; the rest must be seen again together with what follows. With ESC
        // [ A split at 1, the first call uses nothing, the ESC stays, and the second call gets all
        // three bytes and gives Up.
        pending.erase(0, first.consumed);
        pending += c.bytes.substr(split);
        DecodeResult second = decode_keys(pending, 0, table, wheel);
        std::vector<Key> keys = first.keys;
        keys.insert(keys.end(), second.keys.begin(), second.keys.end());
        EXPECT_EQ(keys, c.keys);
        // Measured against what was pending for the second call, not the whole input, since the
        // first call's bytes are already gone.
        EXPECT_EQ(second.consumed, pending.size());
      }
    }
  }
}

// Scan codes run along the keyboard's rows, not the alphabet, with gaps between rows: q to p is
// 0x10 to 0x19, a to l is 0x1E to 0x26, z to m is 0x2C to 0x32. K, eighth in its row, is 0x1E + 7
// = 0x25, the same in either case. Anything but a letter gives 0; '[' is tried because it comes
// right after 'Z' in ASCII.
TEST(AltLetterScan, FollowsTheLetterRows) {
  const struct {
    int letter, scan;
  } cases[] = {{'q', 0x10}, {'p', 0x19}, {'a', 0x1E}, {'l', 0x26}, {'z', 0x2C}, {'m', 0x32},
               {'K', 0x25}, {'1', 0}, {'[', 0}};
  for (const auto& c : cases) EXPECT_EQ(alt_letter_scan(c.letter), c.scan) << char(c.letter);
}

}  // namespace
}  // namespace platform
