// Terminal input to PC key codes: the xterm-family key sequences, and the
// decoder that splits pending input bytes into keys, known sequences and
// escape sequences to drop, waiting a short while for a sequence to complete.
#include "platform/keys.h"

#include <cstring>

namespace platform {
namespace {

constexpr char kEsc = '\x1B';
constexpr unsigned char kDel = 0x7F;
constexpr unsigned char kBel = 0x07;

// The cursor and edit keys with their Ctrl and Alt forms (0: the PC has none),
// and the final byte or number by which the xterm family names each of them.
struct EditKey {
  int plain, ctrl, alt;
};
constexpr EditKey kUp{kScanUp, kScanCtrlUp, kScanAltUp};
constexpr EditKey kDown{kScanDown, kScanCtrlDown, kScanAltDown};
constexpr EditKey kRight{kScanRight, kScanCtrlRight, kScanAltRight};
constexpr EditKey kLeft{kScanLeft, kScanCtrlLeft, kScanAltLeft};
constexpr EditKey kHome{kScanHome, kScanCtrlHome, kScanAltHome};
constexpr EditKey kEnd{kScanEnd, kScanCtrlEnd, kScanAltEnd};
constexpr EditKey kIns{kScanIns, kScanCtrlIns, kScanAltIns};
constexpr EditKey kDelete{kScanDel, kScanCtrlDel, kScanAltDel};
constexpr EditKey kPgUp{kScanPgUp, kScanCtrlPgUp, kScanAltPgUp};
constexpr EditKey kPgDn{kScanPgDn, kScanCtrlPgDn, kScanAltPgDn};

struct LetterKey {
  char final;  // CSI <final> and SS3 <final>
  EditKey key;
};
constexpr LetterKey kLetterKeys[] = {
    {'A', kUp}, {'B', kDown}, {'C', kRight}, {'D', kLeft}, {'H', kHome}, {'F', kEnd},
};

struct TildeKey {
  char number;  // CSI <number> ~
  EditKey key;
};
// 1 and 4 are Home and End on the Linux console and in screen/tmux; 7 and 8
// are Home and End in rxvt.
constexpr TildeKey kTildeKeys[] = {
    {'1', kHome}, {'2', kIns}, {'3', kDelete}, {'4', kEnd},
    {'5', kPgUp}, {'6', kPgDn}, {'7', kHome}, {'8', kEnd},
};

// The key that an xterm modifier parameter (1 + shift 1 + alt 2 + ctrl 4)
// makes of `key`: Shift changes nothing on the PC's cursor keys; Ctrl+Alt
// has no code, nor has an unknown modifier (0).
int modified_scan(const EditKey& key, int modifier) {
  switch (modifier) {
    case 1:
    case 2:
      return key.plain;
    case 3:
    case 4:
      return key.alt;
    case 5:
    case 6:
      return key.ctrl;
    default:
      return 0;
  }
}

// The Alt form of an extended key's scan code, or 0 when it has none.
int alt_form(int scan) {
  for (const EditKey& key : {kUp, kDown, kRight, kLeft, kHome, kEnd, kIns, kDelete, kPgUp, kPgDn})
    if (key.plain == scan) return key.alt;
  return 0;
}

bool is_letter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

// The longest table sequence that begins the input, and whether the input is
// the start of a longer sequence (so that more bytes may still complete it).
struct TableMatch {
  const KeySequence* full = nullptr;
  bool partial = false;
};

TableMatch match_table(std::string_view in, const std::vector<KeySequence>& table) {
  TableMatch match;
  for (const KeySequence& seq : table) {
    if (seq.bytes.empty() || seq.bytes[0] != in[0]) continue;
    if (in.starts_with(seq.bytes)) {
      if (match.full == nullptr || seq.bytes.size() > match.full->bytes.size()) match.full = &seq;
    } else if (in.size() < seq.bytes.size() && std::string_view(seq.bytes).starts_with(in)) {
      match.partial = true;
    }
  }
  return match;
}

// What an escape sequence at the start of the input is, by the syntax of
// escape sequences alone: a key, bytes to drop, or the start of something
// longer (incomplete). An incomplete piece that no more bytes complete in time
// is dropped, unless it is itself a key (a lone ESC, ESC O as Alt+O).
struct Piece {
  enum Kind { key, drop, incomplete } kind;
  std::size_t length = 0;  // bytes of the input it covers (for an incomplete key: when cut off)
  Key value{};             // the key, for key and for an incomplete key
  bool cut_gives_key = false;
  int count = 1;           // times the key is given (a wheel notch gives several)
};

Piece key_piece(Key key, std::size_t length) { return {Piece::key, length, key}; }
Piece drop_piece(std::size_t length) { return {Piece::drop, length}; }
Piece incomplete_piece() { return {Piece::incomplete}; }
Piece incomplete_key(Key if_cut, std::size_t length) { return {Piece::incomplete, length, if_cut, true}; }

// Mouse button numbers (xterm's ctlseqs, "Mouse Tracking"): the wheel is 64
// up and 65 down; 4, 8 and 16 add Shift, Meta and Ctrl, 32 marks a motion.
constexpr int kWheelUp = 64, kWheelDown = 65;
constexpr int kModifierBits = 4 | 8 | 16;

// The piece that a mouse report of button `button` covering `length` bytes
// is: Down or Up kWheelKeys times for the wheel (when decoded), else dropped.
Piece mouse_piece(int button, std::size_t length, bool wheel_reports) {
  const int plain = button & ~kModifierBits;
  if (!wheel_reports || (plain != kWheelUp && plain != kWheelDown)) return drop_piece(length);
  Piece piece = key_piece(Key{0, plain == kWheelUp ? kScanUp : kScanDown}, length);
  piece.count = kWheelKeys;
  return piece;
}

// A control sequence: ESC [ parameters intermediates final.
Piece parse_csi(std::string_view in, bool wheel_reports) {
  if (in.size() < 3) return incomplete_piece();
  // X10 mouse report: CSI M and three raw bytes (button + 32, column, row).
  if (in[2] == 'M') {
    if (in.size() < 6) return incomplete_piece();
    return mouse_piece(static_cast<unsigned char>(in[3]) - 32, 6, wheel_reports);
  }
  // Linux console function keys F1..F5: CSI [ A .. CSI [ E.
  if (in[2] == '[') return in.size() < 4 ? incomplete_piece() : drop_piece(4);
  std::size_t i = 2;
  while (i < in.size() && in[i] >= 0x30 && in[i] <= 0x3F) ++i;
  while (i < in.size() && in[i] >= 0x20 && in[i] <= 0x2F) ++i;
  if (i == in.size()) return incomplete_piece();
  // SGR mouse report (mode 1006): CSI < button ; column ; row M, or m for a release.
  if (in[2] == '<' && in[i] == 'M') {
    int button = 0;
    for (std::size_t k = 3; k < i && is_digit(in[k]) && button < 1000; ++k) button = button * 10 + (in[k] - '0');
    return mouse_piece(button, i + 1, wheel_reports);
  }
  if (in[i] >= 0x40 && in[i] <= 0x7E) return drop_piece(i + 1);
  return drop_piece(i);  // broken off by a byte that cannot be in it: resume there
}

// A single shift 3 sequence: ESC O, optional modifier digits, one final byte.
Piece parse_ss3(std::string_view in) {
  if (in.size() < 3) return incomplete_key(Key{0, alt_letter_scan('O')}, 2);
  std::size_t i = 2;
  while (i < in.size() && (is_digit(in[i]) || in[i] == ';')) ++i;
  if (i == in.size()) return incomplete_piece();
  if (in[i] >= 0x40 && in[i] <= 0x7E) return drop_piece(i + 1);
  return drop_piece(i);
}

// A string (OSC, DCS, APC, PM) from `start`, up to BEL or ST (ESC \).
Piece parse_string(std::string_view in, std::size_t start) {
  for (std::size_t i = start; i < in.size(); ++i) {
    if (static_cast<unsigned char>(in[i]) == kBel) return drop_piece(i + 1);
    if (in[i] == kEsc) {
      if (i + 1 == in.size()) return incomplete_piece();
      return drop_piece(in[i + 1] == '\\' ? i + 2 : i);
    }
  }
  return incomplete_piece();
}

Piece parse_escape(std::string_view in, bool wheel_reports) {
  if (in.size() == 1) return incomplete_key(Key{kKeyEsc, 0}, 1);
  const unsigned char c = static_cast<unsigned char>(in[1]);
  switch (c) {
    case '[':
      return parse_csi(in, wheel_reports);
    case 'O':
      return parse_ss3(in);
    case ']':
    case '_':
    case '^':
      return parse_string(in, 2);
    case 'P':
      // A device control string has parameter bytes after ESC P; Alt+Shift+P
      // has none.
      if (in.size() == 2) return incomplete_key(Key{0, alt_letter_scan('P')}, 2);
      if (in[2] >= 0x20 && in[2] <= 0x3F) return parse_string(in, 2);
      return key_piece(Key{0, alt_letter_scan('P')}, 2);
    default:
      break;
  }
  if (is_letter(c)) return key_piece(Key{0, alt_letter_scan(c)}, 2);
  if (is_digit(c)) return key_piece(Key{0, c == '0' ? kScanAlt0 : kScanAlt1 + (c - '1')}, 2);
  // Alt with a non-ASCII character gives the character: only the ESC goes.
  if (c >= 0x80) return drop_piece(1);
  // Alt with punctuation, a control key or Backspace has no PC code.
  return drop_piece(2);
}

}  // namespace

std::vector<KeySequence> xterm_key_sequences() {
  const std::string csi = "\x1B[", ss3 = "\x1BO";
  std::vector<KeySequence> table;
  auto add = [&table](std::string bytes, int scan) {
    if (scan != 0) table.push_back({std::move(bytes), scan});
  };
  for (const LetterKey& k : kLetterKeys) {
    add(csi + k.final, k.key.plain);  // normal cursor mode
    add(ss3 + k.final, k.key.plain);  // application cursor mode (keypad transmit)
    for (int modifier = 2; modifier <= 6; ++modifier) {
      const char mod = static_cast<char>('0' + modifier);
      add(csi + "1;" + mod + k.final, modified_scan(k.key, modifier));
      add(ss3 + mod + k.final, modified_scan(k.key, modifier));  // xterm with modifyCursorKeys:0
    }
  }
  for (const TildeKey& k : kTildeKeys) {
    add(csi + k.number + '~', k.key.plain);
    for (int modifier = 2; modifier <= 6; ++modifier)
      add(csi + k.number + ';' + static_cast<char>('0' + modifier) + '~', modified_scan(k.key, modifier));
    add(csi + k.number + '^', k.key.ctrl);   // rxvt: Ctrl
    add(csi + k.number + '$', k.key.plain);  // rxvt: Shift
  }
  // F3 and Shift+F3: xterm's SS3 R and CSI 1;2 R, the VT220 form CSI 13 ~
  // (rxvt, the Linux console sends CSI [ C), rxvt's Shift+F3 CSI 25 ~.
  add(ss3 + "R", kScanF3);
  add(csi + "1;2R", kScanShiftF3);
  add(csi + "13~", kScanF3);
  add(csi + "25~", kScanShiftF3);
  add(csi + "[C", kScanF3);
  // rxvt: Shift+arrow as CSI a..d, Ctrl+arrow as SS3 a..d.
  const LetterKey rxvt_arrows[] = {{'a', kUp}, {'b', kDown}, {'c', kRight}, {'d', kLeft}};
  for (const LetterKey& k : rxvt_arrows) {
    add(csi + k.final, k.key.plain);
    add(ss3 + k.final, k.key.ctrl);
  }
  return table;
}

DecodeResult decode_keys(std::string_view pending, std::int64_t idle_ms,
                         const std::vector<KeySequence>& table, bool wheel_reports) {
  const bool timed_out = idle_ms >= kEscTimeoutMs;
  DecodeResult result{{}, 0};
  std::size_t& at = result.consumed;
  while (at < pending.size()) {
    const std::string_view in = pending.substr(at);
    const TableMatch match = match_table(in, table);
    if (match.partial && !timed_out) break;
    if (match.full != nullptr) {
      result.keys.push_back(Key{match.full->code, match.full->scan});
      at += match.full->bytes.size();
      continue;
    }
    const unsigned char byte = static_cast<unsigned char>(in[0]);
    if (byte != static_cast<unsigned char>(kEsc)) {
      if (byte == kDel) {
        result.keys.push_back(Key{kKeyBackspace, 0});
      } else if (byte != 0) {  // NUL (Ctrl+Space) has no code of its own
        result.keys.push_back(Key{byte, 0});
      }
      ++at;
      continue;
    }
    // rxvt sends Alt with a cursor key as ESC and the key's own sequence.
    if (in.size() > 1 && in[1] == kEsc) {
      const TableMatch inner = match_table(in.substr(1), table);
      if (inner.partial && !timed_out) break;
      if (inner.full != nullptr && inner.full->scan != 0) {
        if (int alt = alt_form(inner.full->scan)) result.keys.push_back(Key{0, alt});
        at += 1 + inner.full->bytes.size();
        continue;
      }
      result.keys.push_back(Key{kKeyEsc, 0});  // ESC pressed, then another key
      ++at;
      continue;
    }
    const Piece piece = parse_escape(in, wheel_reports);
    if (piece.kind == Piece::incomplete) {
      if (!timed_out) break;
      if (piece.cut_gives_key) {
        result.keys.push_back(piece.value);
        at += piece.length;
      } else {
        at = pending.size();  // a sequence cut off: none of it is a key
      }
      continue;
    }
    if (piece.kind == Piece::key) result.keys.insert(result.keys.end(), piece.count, piece.value);
    at += piece.length;
  }
  return result;
}

}  // namespace platform
