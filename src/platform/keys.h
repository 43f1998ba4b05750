// PC key codes and the decoder that turns the bytes a terminal sends into
// them. The decoder is a pure function of the pending bytes, the time since
// the last byte arrived and a table of known sequences; it does no I/O.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/device.h"

namespace platform {

// Ordinary key codes.
inline constexpr int kKeyCtrlC = 3;
inline constexpr int kKeyBackspace = 8;
inline constexpr int kKeyTab = 9;
inline constexpr int kKeyEnter = 13;
inline constexpr int kKeyEsc = 27;

// PC scan codes of extended keys.
inline constexpr int kScanHome = 0x47, kScanUp = 0x48, kScanPgUp = 0x49;
inline constexpr int kScanLeft = 0x4B, kScanRight = 0x4D;
inline constexpr int kScanEnd = 0x4F, kScanDown = 0x50, kScanPgDn = 0x51;
inline constexpr int kScanIns = 0x52, kScanDel = 0x53;
inline constexpr int kScanCtrlLeft = 0x73, kScanCtrlRight = 0x74;
inline constexpr int kScanCtrlEnd = 0x75, kScanCtrlPgDn = 0x76, kScanCtrlHome = 0x77;
inline constexpr int kScanCtrlPgUp = 0x84, kScanCtrlUp = 0x8D, kScanCtrlDown = 0x91;
inline constexpr int kScanAltHome = 0x97, kScanAltUp = 0x98, kScanAltPgUp = 0x99;
inline constexpr int kScanAltLeft = 0x9B, kScanAltRight = 0x9D, kScanAltEnd = 0x9F;
inline constexpr int kScanAltDown = 0xA0, kScanAltPgDn = 0xA1;
inline constexpr int kScanCtrlIns = 0x92, kScanCtrlDel = 0x93;
inline constexpr int kScanAltIns = 0xA2, kScanAltDel = 0xA3;
inline constexpr int kScanF3 = 0x3D, kScanShiftF3 = 0x56;
inline constexpr int kScanAlt1 = 0x78;  // Alt+1 .. Alt+9 are 0x78..0x80
inline constexpr int kScanAlt0 = 0x81;
inline constexpr int kScanAlt4 = kScanAlt1 + 3;
// Alt+letter gives the letter key's scan code; the ones with commands of their own.
inline constexpr int kScanAltW = 0x11, kScanAltU = 0x16, kScanAltF = 0x21;
inline constexpr int kScanAltH = 0x23, kScanAltJ = 0x24, kScanAltK = 0x25, kScanAltL = 0x26;
inline constexpr int kScanAltX = 0x2D, kScanAltB = 0x30, kScanAltN = 0x31;

// Scan code of the letter key for Alt+letter ('a'..'z', either case), else
// 0. The PC's scan codes run along the keyboard's letter rows.
constexpr int alt_letter_scan(int letter) {
  constexpr std::string_view kRows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  constexpr int kRowStart[] = {0x10, 0x1E, 0x2C};
  if (letter >= 'A' && letter <= 'Z') letter += 'a' - 'A';
  if (letter < 'a' || letter > 'z') return 0;
  for (int row = 0; row < 3; ++row)
    if (const std::size_t at = kRows[row].find(static_cast<char>(letter)); at != std::string_view::npos)
      return kRowStart[row] + static_cast<int>(at);
  return 0;
}

// A byte sequence a terminal sends for a key: it gives Key{code, scan}, an
// extended key when `scan` is set, else the ordinary key `code`.
struct KeySequence {
  std::string bytes;
  int scan;
  int code = 0;
};

// The sequences the xterm family sends whatever the terminfo entry says
// (CSI and SS3 cursor keys, CSI n ~ keys, their CSI 1;<mod> and CSI n;<mod> ~
// forms, and rxvt's CSI n ^, CSI n $, CSI a..d and SS3 a..d).
std::vector<KeySequence> xterm_key_sequences();

// Keys that one notch of the mouse wheel gives, when wheel reports are decoded.
inline constexpr int kWheelKeys = 3;

// How long a lone ESC waits for the rest of a sequence.
inline constexpr std::int64_t kEscTimeoutMs = 25;

struct DecodeResult {
  std::vector<Key> keys;   // decoded keys, in order
  std::size_t consumed;    // bytes of the input used up (decoded or dropped)
};

// Decodes `pending` with `table`. A prefix of a longer sequence stays pending
// (not consumed) while `idle_ms`, the time since its last byte, is below
// kEscTimeoutMs; after that a lone ESC is the ESC key and a cut-off sequence is
// dropped. Unknown escape sequences are dropped whole. With `wheel_reports`
// a mouse report of the wheel (SGR 1006 or X10 form) gives kWheelKeys Down or
// Up keys; every other mouse report is dropped whole, as it always is.
DecodeResult decode_keys(std::string_view pending, std::int64_t idle_ms,
                         const std::vector<KeySequence>& table, bool wheel_reports = false);

}  // namespace platform
