// The real terminal device. Line mode writes to standard output; screen mode
// shows the model on the terminal's alternate screen through ncursesw and reads
// raw key bytes from the terminal itself, decoded by decode_keys. Lines kept
// by a process that never took the screen are printed through terminfo alone.
#include "platform/terminal.h"

#include <fcntl.h>
#include <poll.h>
#if defined(__linux__)
#include <sys/mman.h>
#endif
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/glyphs.h"
#include "platform/input.h"
#include "platform/keys.h"
#include "platform/process.h"
#include "platform/screen_writer.h"
#include "platform/terminal_restore.h"

// Real functions rather than ncurses' macros, which would take names such as move.
#define NCURSES_NOMACROS
#include <curses.h>
#include <term.h>
// term.h names every capability as a macro; these two are ordinary words here.
#undef columns
#undef lines

namespace platform {
namespace {

constexpr int kInputBufferBytes = 4096;
constexpr int kColours = 256;  // the terminal colours a pair may take
constexpr int kOwnColour = -1;  // ncurses' number for the terminal's own foreground or background
constexpr std::uint8_t kPlainAttr = 0x07;    // light grey on black: shown in the terminal's own colours
constexpr std::int64_t kPitHz = 1193182;     // the PC timer's input clock...
constexpr std::int64_t kPitDivisor = 65536;  // ...divided down to the tick
constexpr std::int64_t kNanosPerSecond = 1000000000;
constexpr const char* kSelfPath = "/proc/self/exe";  // this program's own file

// The ANSI colour number of each PC colour 0..7 (the PC puts blue at 1, ANSI at 4).
constexpr short kAnsiColour[8] = {COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN,
                                  COLOR_RED, COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// The terminfo keys, looked up in the terminal's own entry (the extended names
// kUP5, kLFT3, ... are ncurses' for the Ctrl and Alt forms).
struct TerminfoKey {
  const char* name;
  int scan;
};
constexpr TerminfoKey kTerminfoKeys[] = {
    {"kcuu1", kScanUp}, {"kcud1", kScanDown}, {"kcub1", kScanLeft}, {"kcuf1", kScanRight},
    {"khome", kScanHome}, {"kend", kScanEnd}, {"kpp", kScanPgUp}, {"knp", kScanPgDn},
    {"kich1", kScanIns}, {"kdch1", kScanDel},
    {"kUP5", kScanCtrlUp}, {"kDN5", kScanCtrlDown}, {"kLFT5", kScanCtrlLeft}, {"kRIT5", kScanCtrlRight},
    {"kHOM5", kScanCtrlHome}, {"kEND5", kScanCtrlEnd}, {"kPRV5", kScanCtrlPgUp}, {"kNXT5", kScanCtrlPgDn},
    {"kIC5", kScanCtrlIns}, {"kDC5", kScanCtrlDel},
    {"kUP3", kScanAltUp}, {"kDN3", kScanAltDown}, {"kLFT3", kScanAltLeft}, {"kRIT3", kScanAltRight},
    {"kHOM3", kScanAltHome}, {"kEND3", kScanAltEnd}, {"kPRV3", kScanAltPgUp}, {"kNXT3", kScanAltPgDn},
    {"kIC3", kScanAltIns}, {"kDC3", kScanAltDel},
    {"kf3", kScanF3}, {"kf15", kScanShiftF3},
};

// A terminfo string capability, or "" when the entry lacks it.
std::string capability(const char* name) {
  const char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
  return value;
}

// `cap` without its delay marks ("$<5>"), which only tputs interprets.
std::string without_padding(const std::string& cap) {
  std::string out;
  for (std::size_t i = 0; i < cap.size(); ++i) {
    if (cap.compare(i, 2, "$<") == 0) {
      std::size_t close = cap.find('>', i);
      if (close != std::string::npos) {
        i = close;
        continue;
      }
    }
    out.push_back(cap[i]);
  }
  return out;
}

// A parameterised capability with one parameter, ready to send.
std::string capability(const char* name, int parameter) {
  std::string cap = capability(name);
  if (cap.empty()) return {};
  const char* value = tiparm(cap.c_str(), parameter);
  return value == nullptr ? std::string() : without_padding(value);
}

// Writes all of `bytes` to `fd`, going on after interruptions.
void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

std::int64_t monotonic_nanos() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * kNanosPerSecond + now.tv_nsec;
}

// The red, green and blue of the 16 ANSI colours as xterm shows them, to
// find the nearest of them to one of the 256 on a terminal with fewer.
constexpr int kAnsiRgb[16][3] = {{0, 0, 0},     {205, 0, 0},   {0, 205, 0},     {205, 205, 0},
                                 {0, 0, 238},   {205, 0, 205}, {0, 205, 205},   {229, 229, 229},
                                 {127, 127, 127}, {255, 0, 0}, {0, 255, 0},     {255, 255, 0},
                                 {92, 92, 255}, {255, 0, 255}, {0, 255, 255},   {255, 255, 255}};
constexpr int kCubeLevels[6] = {0, 95, 135, 175, 215, 255};

// The nearest of the 16 ANSI colours to colour `n` of the 256.
int nearest_of_16(int n) {
  if (n < 16) return n;
  int rgb[3];
  if (n >= 232) {
    rgb[0] = rgb[1] = rgb[2] = 8 + 10 * (n - 232);
  } else {
    rgb[0] = kCubeLevels[(n - 16) / 36];
    rgb[1] = kCubeLevels[(n - 16) / 6 % 6];
    rgb[2] = kCubeLevels[(n - 16) % 6];
  }
  int best = 0, best_distance = 1 << 30;
  for (int k = 0; k < 16; ++k) {
    int d = 0;
    for (int c = 0; c < 3; ++c) d += (rgb[c] - kAnsiRgb[k][c]) * (rgb[c] - kAnsiRgb[k][c]);
    if (d < best_distance) best = k, best_distance = d;
  }
  return best;
}

int text_colour(std::uint8_t attr) { return attr & 15; }
int background(std::uint8_t attr) { return (attr >> 4) & 7; }
bool blinks(std::uint8_t attr) { return (attr & kBlink) != 0; }
// Whether a cell may be trimmed from the end of a row left on the normal screen.
bool is_blank(const Cell& cell) {
  constexpr std::uint8_t kSeenOnBlanks = kStyleOwnBackground | kStyleReverse | kStyleUnderline;
  return cell.uc == 0 && cp437_glyph(cell.ch) == U' ' && background(cell.attr) == kBlack &&
         (cell.style.flags & kSeenOnBlanks) == 0;
}

// Before screen mode, a key typed on the terminal is taken at once instead of
// after Enter, and without the terminal's own echo (the program echoes what
// it means to); the modes come back at the end of the scope, and also when a
// signal ends the process meanwhile.
class SingleKeys {
 public:
  explicit SingleKeys(int fd) : fd_(fd) {
    if (!isatty(fd) || tcgetattr(fd, &saved_) != 0) return;
    termios modes = saved_;
    modes.c_lflag &= ~(ICANON | ECHO);
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    arm_restore(fd, &saved_, "");
    active_ = tcsetattr(fd, TCSANOW, &modes) == 0;
    if (!active_) disarm_restore();
  }
  ~SingleKeys() {
    if (!active_) return;
    tcsetattr(fd_, TCSANOW, &saved_);
    disarm_restore();
  }
  SingleKeys(const SingleKeys&) = delete;
  SingleKeys& operator=(const SingleKeys&) = delete;

 private:
  int fd_;
  termios saved_{};
  bool active_ = false;
};

class TerminalDevice : public Device {
 public:
  TerminalDevice() : start_nanos_(monotonic_nanos()) {}

  void enter_screen() override;
  void present(const ScreenModel& model) override { show(model, true); }
  void write_line_mode(std::string_view text) override;
  bool write_output(std::string_view bytes) override;
  void write_error(std::string_view text) override;
  bool output_is_terminal() override { return isatty(STDOUT_FILENO) == 1; }
  int standard_input() override { return STDIN_FILENO; }
  bool next_key(Key& key, bool wait) override { return key_before(key, wait ? kForever : kNow); }
  bool next_key_by(Key& key, std::int64_t tick, int wake_fd) override;
  void size(int& rows, int& columns) override;
  bool take_resize() override;
  std::int64_t now_ticks() override;
  void sleep_until_tick(std::int64_t tick) override;
  int run_self(const std::vector<std::string>& argv) override;
  [[noreturn]] void end(int status, ExitScreen how) override;
  void set_wheel_reports(bool on) override { wheel_reports_ = on; }
  void suspend() override;
  int run_outside(const std::vector<std::string>& argv) override;

 private:
  static constexpr std::int64_t kForever = -1, kNow = 0;  // deadlines of key_before
  bool key_before(Key& key, std::int64_t deadline_nanos);
  std::int64_t tick_nanos(std::int64_t tick) const;
  void show(const ScreenModel& model, bool ring_bell);
  void show_through_curses(const ScreenModel& model, bool ring_bell);
  void make_writer();
  std::string curses_opening();
  // How a cell looks on this terminal: ncurses' attributes, and its colours
  // as terminal colour numbers (the ANSI ones 0..15 first).
  struct Look {
    attr_t attrs = A_NORMAL;
    int text = 0, back = 0;
  };
  Look look_of(const Cell& cell) const;
  int terminal_colour(int colour, attr_t* attrs) const;
  void draw_cell(int row, int column, const Cell& cell);
  short colour_pair(int text, int back);
  void read_input(int timeout_ms);
  std::string sgr(const Cell& cell) const;
  std::string text_of_cells(const Cell* cells, int count) const;
  std::string kept_text(ExitScreen how) const;
  void send_frame(bool ring_bell);
  int line_mode_keys();
  [[noreturn]] void cannot_show_screen(const std::string& reason);
  std::string read_description(int fd);
  std::string terminal_type();
  void read_colours_from_description();
  void print_kept_lines();

  std::int64_t start_nanos_;        // CLOCK_MONOTONIC at device creation, ns
  bool line_open_ = false;          // line-mode output ended inside a line
  SCREEN* curses_ = nullptr;        // ncurses' screen, once in screen mode
  int tty_fd_ = -1;                 // the terminal, read and written in screen mode
  int curses_fd_ = -1;              // ncurses' own descriptor of the terminal
  int frame_fd_ = -1;               // a file in memory that takes each frame from ncurses
  std::string frame_;               // the bytes of the frame being sent
  std::string opening_;             // the mouse mode to set, sent with the first frame
  bool opening_pending_ = false;    // keypad, cursor and mouse modes wait for the first frame
  bool colours_ = false;            // the terminal has colours
  bool bright_by_bold_ = false;     // fewer than 16 colours: bright text is bold
  int colour_count_ = 0;            // the terminal's colours (8, 16, 256, ...)
  bool own_colours_ = false;        // the terminal's own foreground and background can be asked for
  // The pair of each text colour on each background (0 = none yet), a row of
  // 256 made for a background at its first use rather than all 65536 at start;
  // the last row and column stand for the terminal's own colours.
  std::vector<std::vector<short>> pairs_ = std::vector<std::vector<short>>(kColours + 1);
  short next_pair_ = 1;             // next colour pair to define
  std::vector<Cell> shown_;         // cells as last sent to ncurses, row by row
  int shown_rows_ = 0, shown_columns_ = 0;  // the size of shown_
  bool repaint_all_ = true;         // shown_ is not what the terminal shows
  // Frames as the cells that changed, written here with the terminal's codes;
  // null where ncurses draws them (a terminal that the writer cannot drive).
  std::unique_ptr<ScreenWriter> writer_;
  std::vector<KeySequence> keys_;   // terminfo's key sequences, then the xterm forms
  std::string pending_;             // input bytes not yet decoded
  std::int64_t last_byte_nanos_ = 0;  // when the last input byte arrived
  std::deque<Key> decoded_;         // keys decoded and not yet given
  bool input_closed_ = false;       // standard input ended before screen mode
  int line_keys_fd_ = -1;           // where keys come from before screen mode, once known
  bool news_ = false;               // the spool of standard input has news for the key wait
  bool wheel_reports_ = false;      // mouse wheel reports instead of alternate scroll mode
  int wake_fd_ = -1;                // during next_key_by: a descriptor that ends the wait
  bool woken_ = false;              // wake_fd_ became readable
};

bool TerminalDevice::write_output(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void TerminalDevice::write_error(std::string_view text) {
  if (line_open_) write_all(STDOUT_FILENO, "\n");
  line_open_ = false;
  write_all(STDERR_FILENO, printable_text(text) + "\n");
}

// Keys before screen mode come from the terminal itself when standard input
// is not one (it is the text to view, or nothing).
int TerminalDevice::line_mode_keys() {
  if (line_keys_fd_ >= 0) return line_keys_fd_;
  line_keys_fd_ = STDIN_FILENO;
  if (!isatty(STDIN_FILENO)) {
    const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty >= 0) line_keys_fd_ = tty;
  }
  return line_keys_fd_;
}

// Says in one line why there is no screen, and ends with status 1.
void TerminalDevice::cannot_show_screen(const std::string& reason) {
  // Out of descriptors, the terminal, its description or ncurses' own files
  // could not be opened: that is the cause to name, not a missing terminal.
  const int probe = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  const int error = errno;
  if (probe >= 0) ::close(probe);
  if (probe < 0 && (error == EMFILE || error == ENFILE)) error_message(std::strerror(error));
  else error_message(reason);
  TerminalDevice::end(1, ExitScreen::restore_old);
}

// Reads the description of the terminal type that TERM names, for the
// terminal on `fd`, and gives the type; says why there is none and ends
// with status 1 when there is none.
std::string TerminalDevice::read_description(int fd) {
  const std::string term = terminal_type();
  int found = 0;
  if (setupterm(term.c_str(), fd, &found) != OK) {
    if (found == 0) cannot_show_screen("no such terminal type: " + term);
    cannot_show_screen("no terminfo database describes terminal type " + term);
  }
  return term;
}

// The terminal type that TERM names; ends with status 1, saying so, when it names none.
std::string TerminalDevice::terminal_type() {
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') cannot_show_screen("TERM is not set, so the terminal type is unknown");
  return term;
}

// The colours of the terminal as its description gives them, as ncurses
// would find them at start_color and use_default_colors: colours and pairs,
// a way to set them, and for the terminal's own colours a way back to them
// that a redefined pair does not take away.
void TerminalDevice::read_colours_from_description() {
  auto has = [](const char* name) { return !capability(name).empty(); };
  const int colours = tigetnum("colors"), pairs = tigetnum("pairs");
  colours_ = colours > 0 && pairs > 0 &&
             ((has("setaf") && has("setab")) || (has("setf") && has("setb")) || has("scp"));
  if (!colours_) return;
  own_colours_ = (has("op") || has("oc")) && !has("initp");
  bright_by_bold_ = colours < 16;
  colour_count_ = colours;
}

// For a process that never took the screen: the model's kept lines straight
// to standard output in their colours, only the terminal's description read
// for the sequences; its modes and its screen are left as they are.
void TerminalDevice::print_kept_lines() {
  read_description(STDOUT_FILENO);
  read_colours_from_description();
  write_all(STDOUT_FILENO, kept_text(ExitScreen::keep_lines));
}

// The mouse modes (xterm's ctlseqs, "Mouse Tracking"). Alternate scroll mode
// (1007) makes the wheel send cursor keys on the alternate screen and leaves
// selecting text to the terminal; button reporting (1000) in SGR form (1006)
// sends wheel reports, and the terminal then selects only with its override
// key (Shift in xterm). Terminals without a mode ignore its sequence.
constexpr const char* kAlternateScrollOn = "\x1B[?1007h";
constexpr const char* kAlternateScrollOff = "\x1B[?1007l";
constexpr const char* kWheelReportsOn = "\x1B[?1000h\x1B[?1006h";
constexpr const char* kWheelReportsOff = "\x1B[?1006l\x1B[?1000l";

void TerminalDevice::write_line_mode(std::string_view text) {
  if (text.empty()) return;
  // A file name in a message must not reach the terminal as a control code.
  // A line end only moves the cursor, so it may pass.
  const std::string safe = printable_text(text, true);
  write_all(STDOUT_FILENO, safe);
  line_open_ = safe.back() != '\n';
}

void TerminalDevice::enter_screen() {
  if (curses_ != nullptr) return;
  // The glyphs are sent as UTF-8 through ncursesw, which takes its encoding
  // from the locale.
  std::setlocale(LC_CTYPE, "");
  if (std::strstr(std::setlocale(LC_CTYPE, nullptr), "UTF-8") == nullptr &&
      std::strstr(std::setlocale(LC_CTYPE, nullptr), "utf8") == nullptr)
    std::setlocale(LC_CTYPE, "C.UTF-8");

  tty_fd_ = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty_fd_ < 0) tty_fd_ = ::dup(STDOUT_FILENO);
  if (tty_fd_ < 0 || !isatty(tty_fd_))
    cannot_show_screen("not a terminal: there is no /dev/tty and standard output is not a terminal");
  const std::string term = terminal_type();
  termios shell_modes;
  bool have_modes = tcgetattr(tty_fd_, &shell_modes) == 0;
  // ncurses writes to a descriptor of its own, which a frame being drawn
  // points at the file in memory (send_frame).
  curses_fd_ = fcntl(tty_fd_, F_DUPFD_CLOEXEC, 0);
  if (curses_fd_ < 0) curses_fd_ = tty_fd_;
#if defined(__linux__)
  if (curses_fd_ != tty_fd_) frame_fd_ = memfd_create("kel-frame", MFD_CLOEXEC);
#endif
  FILE* tty = fdopen(curses_fd_, "r+");
  // newterm reads the terminal's description, once; where it cannot, reading
  // it again on its own says why.
  SCREEN* screen = tty == nullptr ? nullptr : newterm(nullptr, tty, tty);
  if (screen == nullptr) {
    read_description(tty_fd_);
    cannot_show_screen("cannot show the screen on terminal type " + term);
  }
  if (capability("cup").empty()) {
    if (have_modes) tcsetattr(tty_fd_, TCSANOW, &shell_modes);  // newterm has set its own already
    cannot_show_screen("terminal type " + term + " cannot place the cursor, so it cannot show a screen");
  }
  curses_ = screen;
  set_term(curses_);
  raw();
  noecho();
  nonl();
  typeahead(-1);          // draw every change, even with keys waiting
  scrollok(stdscr, FALSE);
  leaveok(stdscr, FALSE);
  // Keypad transmit (the keys send their terminfo sequences), the cursor and
  // the mouse mode are set in the first frame, so that the alternate screen
  // (which ncurses holds until keypad sends it) and the first screen reach
  // the terminal in one write where frames are written that way; else at once.
  opening_pending_ = frame_fd_ >= 0;
  if (!opening_pending_) {
    keypad(stdscr, TRUE);
    curs_set(1);
  }
  // Whatever modes ncurses chose, the keys need these: Enter stays CR (13),
  // Ctrl+C, Ctrl+S, Ctrl+Q and Ctrl+Z are keys, and all eight bits come through.
  termios modes;
  if (tcgetattr(tty_fd_, &modes) == 0) {
    modes.c_iflag &= ~(ICRNL | INLCR | IGNCR | ISTRIP | IXON);
    modes.c_lflag &= ~(ICANON | ECHO | ISIG | IEXTEN);
    modes.c_cflag |= CS8;
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    tcsetattr(tty_fd_, TCSANOW, &modes);
    def_prog_mode();
  }

  if (has_colors()) {
    start_color();
    own_colours_ = use_default_colors() == OK;
    colours_ = true;
    bright_by_bold_ = COLORS < 16;
    colour_count_ = COLORS;
  }

  for (const TerminfoKey& k : kTerminfoKeys) {
    std::string bytes = capability(k.name);
    // A key that sends a plain control byte (vt52's ^H, cons25's DEL for
    // Delete) would hide that byte's own key; only escape sequences count.
    if (bytes.size() > 1 && bytes[0] == '\x1B') keys_.push_back({bytes, k.scan});
  }
  std::string backspace = capability("kbs");
  if (!backspace.empty()) keys_.push_back({backspace, 0, kKeyBackspace});
  for (KeySequence& seq : xterm_key_sequences()) keys_.push_back(std::move(seq));

  opening_ = wheel_reports_ ? kWheelReportsOn : kAlternateScrollOn;
  make_writer();
  if (!opening_pending_) write_all(tty_fd_, opening_);
  arm_restore(tty_fd_, have_modes ? &shell_modes : nullptr,
              (wheel_reports_ ? kWheelReportsOff : kAlternateScrollOff) +
                  without_padding(capability("rmkx") + capability("sgr0") + capability("cnorm") +
                                  capability("rmcup")));
  arm_resume(without_padding(capability("smcup") + capability("smkx") + capability("cnorm")) +
             (wheel_reports_ ? kWheelReportsOn : kAlternateScrollOn));
  repaint_all_ = true;
}

// The colour pair for terminal colour `text` on `back` (either kOwnColour),
// defined on first use; 0 (the terminal's own colours) once the terminal
// has no pairs left.
short TerminalDevice::colour_pair(int text, int back) {
  auto index = [](int colour) { return static_cast<std::size_t>(colour == kOwnColour ? kColours : colour); };
  std::vector<short>& row = pairs_[index(back)];
  if (row.empty()) row.assign(kColours + 1, 0);
  short& pair = row[index(text)];
  if (pair == 0 && next_pair_ < COLOR_PAIRS) {
    init_pair(next_pair_, static_cast<short>(text), static_cast<short>(back));
    pair = next_pair_++;
  }
  return pair;
}

// Colour `colour` of the 256 as this terminal has it: itself, or the nearest
// of 16, or of 8 with bold for the bright ones.
int TerminalDevice::terminal_colour(int colour, attr_t* attrs) const {
  if (colour < colour_count_) return colour;
  colour = nearest_of_16(colour);
  if (colour < colour_count_) return colour;
  if (colour >= 8 && attrs != nullptr) *attrs |= A_BOLD;
  return colour & 7;
}

TerminalDevice::Look TerminalDevice::look_of(const Cell& cell) const {
  Look look;
  const TextStyle& style = cell.style;
  if (blinks(cell.attr) || (style.flags & kStyleBlink) != 0) look.attrs |= A_BLINK;
  if ((style.flags & kStyleBold) != 0) look.attrs |= A_BOLD;
  if ((style.flags & kStyleDim) != 0) look.attrs |= A_DIM;
  if ((style.flags & kStyleItalic) != 0) look.attrs |= A_ITALIC;
  if ((style.flags & kStyleUnderline) != 0) look.attrs |= A_UNDERLINE;
  if ((style.flags & kStyleReverse) != 0) look.attrs |= A_REVERSE;
  const int text = text_colour(cell.attr);
  // Light grey on black is the text's ordinary look: in the terminal's own
  // colours, so that a light terminal stays light. The text's own colours
  // and every other PC colour are shown as they are.
  const bool plain = own_colours_ && (cell.attr & ~kBlink) == kPlainAttr;
  if (!colours_) {
    // A monochrome terminal: bright text in bold, coloured backgrounds reversed.
    if (text >= kDarkGrey) look.attrs |= A_BOLD;
    if (background(cell.attr) != kBlack) look.attrs |= A_REVERSE;
    look.text = look.back = kOwnColour;
    return look;
  }
  // The text's own colours, else the PC's (Ctrl+C's text colour among them).
  if ((style.flags & kStyleOwnText) != 0) {
    look.text = terminal_colour(style.text, &look.attrs);
  } else if (plain) {
    look.text = kOwnColour;
  } else {
    look.text = kAnsiColour[text & 7] + (bright_by_bold_ ? 0 : (text & 8));
    if (bright_by_bold_ && text >= kDarkGrey) look.attrs |= A_BOLD;
  }
  if ((style.flags & kStyleOwnBackground) != 0)
    look.back = terminal_colour(style.back, nullptr);
  else
    look.back = plain ? kOwnColour : kAnsiColour[background(cell.attr)];
  return look;
}

void TerminalDevice::draw_cell(int row, int column, const Cell& cell) {
  // The second half of a wide character is drawn with its first.
  if (cell.part == CellPart::wide_second) return;
  const wchar_t glyph[3] = {static_cast<wchar_t>(cell.uc != 0 ? cell.uc : cp437_glyph(cell.ch)),
                            static_cast<wchar_t>(cell.uc != 0 ? cell.mark : 0), L'\0'};
  const Look look = look_of(cell);
  const short pair = colours_ ? colour_pair(look.text, look.back) : 0;
  cchar_t shown;
  setcchar(&shown, glyph, look.attrs, pair, nullptr);
  mvadd_wch(row, column, &shown);
}

void TerminalDevice::show(const ScreenModel& model, bool ring_bell) {
  if (curses_ == nullptr) return;
  if (writer_ == nullptr) {
    show_through_curses(model, ring_bell);
    return;
  }
  // A model larger than the terminal (one below the smallest layout) is
  // shown from its top left corner, as much as fits.
  const int rows = std::min(model.rows, LINES), columns = std::min(model.columns, COLS);
  frame_.clear();
  if (opening_pending_) frame_ = curses_opening();
  if (repaint_all_) writer_->invalidate();
  repaint_all_ = false;
  writer_->frame(model, rows, columns, LINES, ring_bell && model.bells > 0, frame_);
  write_all(tty_fd_, frame_);
}

// ncurses draws every cell it is given and compares whole screens.
void TerminalDevice::show_through_curses(const ScreenModel& model, bool ring_bell) {
  if (shown_rows_ != model.rows || shown_columns_ != model.columns) {
    shown_.assign(static_cast<std::size_t>(model.rows) * model.columns, Cell{});
    shown_rows_ = model.rows;
    shown_columns_ = model.columns;
    repaint_all_ = true;
  }
  // A model larger than the terminal (one below the smallest layout) is
  // shown from its top left corner, as much as fits.
  const int rows = std::min(model.rows, LINES), columns = std::min(model.columns, COLS);
  if (repaint_all_) erase();
  for (int row = 0; row < rows; ++row)
    for (int column = 0; column < columns; ++column) {
      const Cell& cell = model.at(column + 1, row + 1);
      Cell& shown = shown_[static_cast<std::size_t>(row) * model.columns + column];
      if (!repaint_all_ && cell == shown) continue;
      draw_cell(row, column, cell);
      shown = cell;
    }
  repaint_all_ = false;
  move(std::clamp(model.cursor_y, 1, rows) - 1, std::clamp(model.cursor_x, 1, columns) - 1);
  send_frame(ring_bell && model.bells > 0);
}

// The first frame's opening as ncurses sends it (the alternate screen,
// keypad transmit, the cursor, a blank screen) with the mouse mode, taken
// from the file in memory so that it goes out with the frame; "" after it.
// ncurses is left believing the cursor is at the bottom left.
std::string TerminalDevice::curses_opening() {
  std::string out;
  if (!opening_pending_) return out;
  opening_pending_ = false;
  if (::dup3(frame_fd_, curses_fd_, O_CLOEXEC) < 0) return opening_;
  curs_set(1);
  erase();
  move(LINES - 1, 0);
  refresh();
  while (::dup3(tty_fd_, curses_fd_, O_CLOEXEC) < 0 && errno == EINTR) {
  }
  const off_t length = ::lseek(frame_fd_, 0, SEEK_CUR);
  out.resize(static_cast<std::size_t>(std::max<off_t>(length, 0)));
  std::size_t got = 0;
  while (got < out.size()) {
    ssize_t n = ::pread(frame_fd_, out.data() + got, out.size() - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  out.resize(got);
  ::lseek(frame_fd_, 0, SEEK_SET);
  // Keypad transmit goes straight from terminfo: ncurses' keypad() would
  // also build its table of key sequences, which kel does not read keys by.
  return out + without_padding(capability("smkx")) + opening_;
}

// The writer takes over the drawing where the terminal has what it needs:
// a cursor address, a reset of its looks, colours set by number (or none),
// and a last column that does not scroll the screen when written (no
// automatic margin, or one that waits for the next character). It needs
// the file in memory too, so that ncurses' opening goes out with the first frame.
void TerminalDevice::make_writer() {
  const bool margin_scrolls = tigetflag("am") > 0 && tigetflag("xenl") <= 0;
  if (frame_fd_ < 0 || capability("cup").empty() || capability("sgr0").empty() || margin_scrolls) return;
  if (colours_ && (capability("setaf").empty() || capability("setab").empty())) return;
  TerminalCodes codes;
  // Two numbers, 1-based, between CSI and `final_byte`: the ANSI form of
  // cup and csr, made without the terminfo interpreter.
  auto ansi = [](char final_byte) {
    return [final_byte](int a, int b) {
      std::string text = "\x1B[";
      text += std::to_string(a + 1);
      text += ';';
      text += std::to_string(b + 1);
      return text += final_byte;
    };
  };
  auto two = [&ansi](const char* name) -> std::function<std::string(int, int)> {
    const std::string cap = capability(name);
    if (cap.empty()) return {};
    if (cap == "\x1B[%i%p1%d;%p2%dH" || cap == "\x1B[%i%p1%d;%p2%dr") return ansi(cap.back());
    return [cap](int a, int b) {
      const char* value = tiparm(cap.c_str(), a, b);
      return value == nullptr ? std::string() : without_padding(value);
    };
  };
  auto one = [](const char* name) -> std::function<std::string(int)> {
    if (capability(name).empty()) return {};
    return [name](int n) { return capability(name, n); };
  };
  codes.move = two("cup");
  codes.region = two("csr");
  codes.scroll_up = without_padding(capability("ind"));
  codes.scroll_down = without_padding(capability("ri"));
  codes.scroll_up_by = one("indn");
  codes.scroll_down_by = one("rin");
  codes.reset = without_padding(capability("sgr0"));
  codes.clear = without_padding(capability("clear"));
  if (codes.clear.empty()) codes.clear = without_padding(capability("cup", 0) + capability("ed"));
  codes.clear_to_end = without_padding(capability("el"));
  codes.alert = without_padding(capability("bel"));
  constexpr struct {
    attr_t attr;
    const char* name;
  } kModes[] = {{A_BLINK, "blink"}, {A_BOLD, "bold"}, {A_DIM, "dim"},
                {A_ITALIC, "sitm"}, {A_UNDERLINE, "smul"}, {A_REVERSE, "rev"}};
  for (const auto& mode : kModes) {
    const std::string code = without_padding(capability(mode.name));
    if (!code.empty()) codes.modes.emplace_back(static_cast<unsigned>(mode.attr), code);
  }
  if (colours_) {
    codes.text_colour = one("setaf");
    codes.back_colour = one("setab");
  }
  writer_ = std::make_unique<ScreenWriter>(std::move(codes), [this](const Cell& cell) {
    const Look look = look_of(cell);
    return TerminalLook{static_cast<unsigned>(look.attrs), look.text, look.back};
  });
}

// ncurses sends what it holds at every cursor move for as long as the
// program has not once left screen mode, so a frame would reach the terminal
// as a write per row. Here it writes the frame to the file in memory instead,
// and the frame goes to the terminal in one write.
void TerminalDevice::send_frame(bool ring_bell) {
#if defined(__linux__)
  const bool captured = frame_fd_ >= 0 && ::dup3(frame_fd_, curses_fd_, O_CLOEXEC) >= 0;
  if (opening_pending_) {
    opening_pending_ = false;
    keypad(stdscr, TRUE);
    curs_set(1);
    write_all(captured ? frame_fd_ : tty_fd_, opening_);
  }
  if (!captured) {
    if (ring_bell) beep();
    refresh();
    return;
  }
  if (ring_bell) beep();
  refresh();
  while (::dup3(tty_fd_, curses_fd_, O_CLOEXEC) < 0 && errno == EINTR) {
  }
  const off_t length = ::lseek(frame_fd_, 0, SEEK_CUR);
  if (length <= 0) return;
  frame_.resize(static_cast<std::size_t>(length));
  std::size_t got = 0;
  while (got < frame_.size()) {
    ssize_t n = ::pread(frame_fd_, frame_.data() + got, frame_.size() - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::lseek(frame_fd_, 0, SEEK_SET);
  write_all(tty_fd_, std::string_view(frame_.data(), got));
#else
  if (ring_bell) beep();
  refresh();
#endif
}

void TerminalDevice::size(int& rows, int& columns) {
  rows = columns = 0;
  winsize size;
  const int fd = tty_fd_ >= 0 ? tty_fd_ : STDOUT_FILENO;
  if (ioctl(fd, TIOCGWINSZ, &size) == 0) {
    rows = size.ws_row;
    columns = size.ws_col;
  }
}

// After a resize (noted by the SIGWINCH handler), tells ncurses the new size
// and makes the next show repaint every cell.
bool TerminalDevice::take_resize() {
  if (!take_resize_signal()) return false;
  if (curses_ == nullptr) return false;
  int rows, columns;
  size(rows, columns);
  if (rows > 0 && columns > 0) resizeterm(rows, columns);
  clearok(curscr, TRUE);
  repaint_all_ = true;
  return true;
}

// Takes the input bytes that have arrived, waiting up to `timeout_ms` (-1:
// without end) for the first; a resize while waiting repaints the screen.
// Input is the terminal in screen mode, standard input (as it is) before.
void TerminalDevice::read_input(int timeout_ms) {
  if (curses_ == nullptr && input_closed_) return;
  const int fd = curses_ != nullptr ? tty_fd_ : line_mode_keys();
  std::optional<SingleKeys> single_keys;
  if (curses_ == nullptr) single_keys.emplace(fd);
  const int news_fd = input_news_fd();
  pollfd input[3] = {{fd, POLLIN, 0}, {news_fd, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
  int ready = ::poll(input, 3, timeout_ms);
  if (ready <= 0) return;  // a signal (a resize is taken by the caller), or the time ran out
  if (news_fd >= 0 && (input[1].revents & POLLIN) != 0) {
    char news[64];
    while (::read(news_fd, news, sizeof news) > 0) {
    }
    news_ = true;
  }
  if (wake_fd_ >= 0 && input[2].revents != 0) woken_ = true;
  if ((input[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) return;
  char buffer[kInputBufferBytes];
  ssize_t n = ::read(fd, buffer, sizeof buffer);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (n <= 0) {
    if (curses_ != nullptr) hang_up();  // the terminal is gone
    input_closed_ = true;               // line mode: standard input has ended
    return;
  }
  pending_.append(buffer, static_cast<std::size_t>(n));
  last_byte_nanos_ = monotonic_nanos();
}

// Gives the next key, waiting for input until the monotonic clock reaches
// `deadline_nanos` (kNow: not at all, kForever: without end), or until the
// terminal's size changes.
bool TerminalDevice::key_before(Key& key, std::int64_t deadline_nanos) {
  constexpr std::int64_t kNanosPerMs = 1000000;
  // A wait without end takes what has arrived in its first wait; any other
  // first looks at what has arrived without waiting.
  if (deadline_nanos != kForever || !pending_.empty()) read_input(0);
  for (;;) {
    if (!pending_.empty()) {
      const std::int64_t idle_ms = (monotonic_nanos() - last_byte_nanos_) / kNanosPerMs;
      DecodeResult decoded = decode_keys(pending_, idle_ms, keys_, wheel_reports_);
      pending_.erase(0, decoded.consumed);
      decoded_.insert(decoded_.end(), decoded.keys.begin(), decoded.keys.end());
    }
    if (!decoded_.empty()) {
      key = decoded_.front();
      decoded_.pop_front();
      return true;
    }
    if (!pending_.empty()) {
      // Part of a sequence: wait for the rest of it, or for its time to run out.
      const std::int64_t idle_ms = (monotonic_nanos() - last_byte_nanos_) / kNanosPerMs;
      read_input(static_cast<int>(std::max<std::int64_t>(kEscTimeoutMs - idle_ms, 0)));
      continue;
    }
    if (deadline_nanos == kNow || (curses_ == nullptr && input_closed_)) return false;
    if (woken_ || (curses_ != nullptr && resize_pending())) return false;
    int timeout_ms = -1;
    if (deadline_nanos != kForever) {
      const std::int64_t left = deadline_nanos - monotonic_nanos();
      if (left <= 0) return false;
      timeout_ms = static_cast<int>((left + kNanosPerMs - 1) / kNanosPerMs);
    }
    read_input(timeout_ms);
    if (woken_ || (curses_ != nullptr && resize_pending())) return false;
    if (news_) {  // the spool grew or ended: the caller may show it
      news_ = false;
      if (pending_.empty()) return false;
    }
  }
}

// Before screen mode no key cuts a wait short: standard input is not the keyboard yet.
bool TerminalDevice::next_key_by(Key& key, std::int64_t tick, int wake_fd) {
  if (curses_ == nullptr) {
    sleep_until_tick(tick);
    return false;
  }
  wake_fd_ = wake_fd;
  woken_ = false;
  const bool got = key_before(key, tick_nanos(tick));
  wake_fd_ = -1;
  return got;
}

// Ticks at the PC's rate, counted exactly from nanoseconds without overflow:
// ticks = ns * kPitHz / (kPitDivisor * 1e9).
std::int64_t TerminalDevice::now_ticks() {
  const std::int64_t elapsed = monotonic_nanos() - start_nanos_;
  const std::int64_t seconds = elapsed / kNanosPerSecond, nanos = elapsed % kNanosPerSecond;
  const std::int64_t whole = seconds * kPitHz;
  return whole / kPitDivisor +
         ((whole % kPitDivisor) * kNanosPerSecond + nanos * kPitHz) / (kPitDivisor * kNanosPerSecond);
}

// The first monotonic nanosecond at which now_ticks() gives `tick`:
// ceil(tick * kPitDivisor * 1e9 / kPitHz), split to stay in range.
std::int64_t TerminalDevice::tick_nanos(std::int64_t tick) const {
  const std::int64_t scaled = tick * kPitDivisor;
  return start_nanos_ + (scaled / kPitHz) * kNanosPerSecond +
         ((scaled % kPitHz) * kNanosPerSecond + kPitHz - 1) / kPitHz;
}

void TerminalDevice::sleep_until_tick(std::int64_t tick) {
  if (tick <= 0) return;
  const std::int64_t target = tick_nanos(tick);
  const timespec until{static_cast<time_t>(target / kNanosPerSecond),
                       static_cast<long>(target % kNanosPerSecond)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR)
    if (curses_ != nullptr && resize_pending()) return;
}

// The SGR sequence that selects the look of `cell` on the normal screen,
// from sgr0 up, through the terminal's own capabilities.
std::string TerminalDevice::sgr(const Cell& cell) const {
  std::string out = capability("sgr0");
  if (cell.attr == kPlainAttr && cell.style == TextStyle{}) return without_padding(out);
  const Look look = look_of(cell);
  constexpr struct {
    attr_t attr;
    const char* name;
  } kModes[] = {{A_BLINK, "blink"}, {A_BOLD, "bold"}, {A_DIM, "dim"},
                {A_ITALIC, "sitm"}, {A_UNDERLINE, "smul"}, {A_REVERSE, "rev"}};
  for (const auto& mode : kModes)
    if ((look.attrs & mode.attr) != 0) out += capability(mode.name);
  out = without_padding(out);
  // sgr0 has put the terminal's own colours back already.
  if (colours_ && look.text != kOwnColour) out += capability("setaf", look.text);
  if (colours_ && look.back != kOwnColour) out += capability("setab", look.back);
  return out;
}

// Cells as UTF-8 text with their colours, trailing blanks left out, ending in
// a line end with the attributes reset.
std::string TerminalDevice::text_of_cells(const Cell* cells, int count) const {
  std::string out;
  int length = count;
  while (length > 0 && is_blank(cells[length - 1])) --length;
  Cell current;  // the look in force: the terminal's own at first
  current.attr = kPlainAttr;
  const Cell plain = current;
  for (int k = 0; k < length; ++k) {
    const Cell& cell = cells[k];
    if (cell.attr != current.attr || cell.style != current.style) {
      out += sgr(cell);
      current.attr = cell.attr;
      current.style = cell.style;
    }
    if (cell.part == CellPart::wide_second) continue;
    append_utf8(out, cell.uc != 0 ? cell.uc : cp437_glyph(cell.ch));
    if (cell.uc != 0 && cell.mark != 0) append_utf8(out, cell.mark);
  }
  if (current.attr != plain.attr || current.style != plain.style) out += sgr(plain);
  out += '\n';
  return out;
}

// What stays on the normal screen: the text rows of the screen model (all but
// the last), or the model's kept lines, each whole.
std::string TerminalDevice::kept_text(ExitScreen how) const {
  const ScreenModel& model = screen();
  std::string out;
  if (how == ExitScreen::keep_lines) {
    for (const std::vector<Cell>& line : model.kept_lines)
      out += text_of_cells(line.data(), static_cast<int>(line.size()));
    return out;
  }
  for (int row = 1; row < model.rows; ++row) out += text_of_cells(&model.at(1, row), model.columns);
  return out;
}

// The child starts on a line of its own, as it would after the process ended.
int TerminalDevice::run_self(const std::vector<std::string>& argv) {
  if (line_open_) write_all(STDOUT_FILENO, "\n");
  line_open_ = false;
  return run_and_wait(kSelfPath, argv);
}

// The stop goes to the whole process group, as the terminal's own stop key
// would send it: a program that runs kel and waits for it stops as well. The
// handler of the stop signal leaves the terminal and takes it again.
void TerminalDevice::suspend() {
  if (curses_ == nullptr) return;
  kill(0, SIGTSTP);
}

int TerminalDevice::run_outside(const std::vector<std::string>& argv) {
  if (curses_ == nullptr) return run_found_and_wait(argv);
  return outside_screen([&argv] { return run_found_and_wait(argv); });
}

void TerminalDevice::end(int status, ExitScreen how) {
  if (curses_ != nullptr && writer_ != nullptr && !opening_pending_) {
    // ncurses leaves from where it believes the cursor is: put it there.
    int row = 0, column = 0;
    getyx(curscr, row, column);
    std::string back;
    writer_->reset_look(back);
    const std::string address = capability("cup");
    const char* to = address.empty() ? nullptr : tiparm(address.c_str(), row, column);
    if (to != nullptr) back += without_padding(to);
    back += without_padding(capability("rmkx"));
    write_all(tty_fd_, back);
  }
  if (curses_ != nullptr) {
    write_all(tty_fd_, wheel_reports_ ? kWheelReportsOff : kAlternateScrollOff);
    keypad(stdscr, FALSE);
    curs_set(1);
    endwin();  // back to the shell's modes and the normal screen
    disarm_restore();
  }
  if (line_open_) write_all(STDOUT_FILENO, "\n");
  line_open_ = false;
  if (curses_ != nullptr && how != ExitScreen::restore_old)
    write_all(tty_fd_, kept_text(how));
  else if (curses_ == nullptr && how == ExitScreen::keep_lines)
    print_kept_lines();
  std::exit(status);
}

}  // namespace

Device* make_terminal_device() {
  static TerminalDevice device;
  install_restore_handlers();
  return &device;
}

}  // namespace platform
