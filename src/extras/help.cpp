// The help screen: a boxed table of every key and switch, drawn over the
// text window, a page at a time when the window has fewer rows than the box.
// Its pages of keys are made from the key map in force; with kel's own keys
// the first page is the stored one, and the options' page is always stored.
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "console/console.h"
#include "core/layout.h"
#include "extras/extras.h"
#include "platform/screen.h"

using namespace platform;

namespace {

constexpr int kHelpPageRows = 24;
constexpr int kHelpRows = 2 * kHelpPageRows;  // the first page of kel's own keys, and the options
constexpr int kHelpColumns = 79;
constexpr int kTitleRow = 2;
constexpr int kTitleColumn = 4;
constexpr int kTitleLength = 74;
// The blinking dot: the full stop of the notice line on row 4.
constexpr int kDotColumn = 51, kDotRow = 4;
// The first page shown is the stored one of kel's own keys (the process's).
bool first_page_stored = true;

// The rows of 79 characters, in code page 437: the keys of the PC, and the
// options beyond the PC's.
constexpr const char* kHelpText[kHelpRows] = {
    " \xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF",
    " \xB3  kel version 2.0                online help         free to use and share  \xB3",
    " \xB3\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xB3",
    " \xB3    the keys and the switches of kel at a glance.  PgDn: more.  see kel(1)  \xB3",
    " \xB3\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC2\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC2\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xB3",
    " \xB3 page fwd  <spacebar> \xB3 Find text     <f> </> \xB3 set bookMark            <m> \xB3",
    " \xB3           <n> <PgDn> \xB3            <ctrl>+<s> \xB3 go to a bookmark     <0..9> \xB3",
    " \xB3 page back <u> <PgUp> \xB3 Find text  <ctrl>+<f> \xB3 lisT bookmarks          <t> \xB3",
    " \xB3           <b> (fast) \xB3   (case-sensitive)    \xB3 Save bookmarks to file  <s> \xB3",
    " \xB3 line fwd     <j> <\x19> \xB3 return from       <-> \xB3 Retrieve bookmark file  <r> \xB3",
    " \xB3 line back    <k> <\x18> \xB3   Find or Goto        \xB3 Clear all bookmarks     <c> \xB3",
    " \xB3 move right   <l> <\x1A> \xB3 cycle encoding    <e> \xC3\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xB3",
    " \xB3 move left    <h> <\x1B> \xB3 text color <ctrl>+<c> \xB3 command-line switches:      \xB3",
    " \xB3 end of file    <End> \xB3 gray text  <ctrl>+<g> \xB3 -f      convert to dos crlf \xB3",
    " \xB3 top of file   <Home> \xB3 tab width       <Tab> \xB3 -g      dark gray text      \xB3",
    " \xB3\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC1\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC2\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC2\xC4\xC4\xD9 -c<nn>  text color (1..15)  \xB3",
    " \xB3 Quit, leave kel on screen  <q> \xB3 Help <?> \xB3    -t<n>   tab width (1..9)    \xB3",
    " \xB3 quit, redraw old screen  <ESC> \xB3 Info <i> \xC3\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xB3",
    " \xB3 toggle text Write-out      <w> \xB3 Goto <g> \xB3 usage: kel [switches] filename \xB3",
    " \xB3\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC1\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC1\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xB3",
    " \xB3 <ctrl> makes movement commands continuous.  <alt> multiplies them.  RTFM.  \xB3",
    " \xB3 Find groks '?' wildcard; for example \"a?c\" = \"abc\", \"azc\", \"a{c\", etc.     \xB3",
    " \xB3 bookmark 0 is invoked on startup.  bookmarks are saved with file as *.kbm  \xB3",
    " \xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9",
    " \xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF",
    " \xB3  kel version 2.0                options             free to use and share  \xB3",
    " \xC3\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xB4",
    " \xB3    command-line options beyond the PC's.              PgUp: back a page    \xB3",
    " \xC3\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xB4",
    " \xB3 --mouse   the wheel scrolls 3 lines a notch; select text with the          \xB3",
    " \xB3           terminal's override key (Shift in most terminals)                \xB3",
    " \xB3 --encoding=utf-8|cp437   the character set, whatever file and locale say   \xB3",
    " \xB3 --wrap  start with lines wrapped   --no-incsearch  Find waits for <Enter>  \xB3",
    " \xB3 -F  --quit-if-one-screen   print a text that fits, and end                 \xB3",
    " \xB3 +N  open at line N    +/text  open at the first line holding text          \xB3",
    " \xB3 -  standard input   --plain  every byte as it is   --  end of the options  \xB3",
    " \xB3 --help  --version   KEL holds default options   command | kel  views it    \xB3",
    " \xB3 --no-history  keep no history of the texts entered at the prompts          \xB3",
    " \xB3 less's -R -r -S -X -K -i -I -s -M -m -q: options anywhere (-S cuts long    \xB3",
    " \xB3   lines; the others ask for what kel does anyway, or for nothing)          \xB3",
    " \xB3 --keys=FILE  keys from the key map FILE (else ~/.config/kel/keys if any)   \xB3",
    " \xB3 --keys=less  the less profile   --check  say the key map's errors, end     \xB3",
    " \xB3 --list-commands  every command keys can be bound to, and what it does      \xB3",
    " \xB3 -N --line-numbers  numbers at the left   --no-remember  open at the top    \xB3",
    " \xB3 --regex  Find and the filter begin in pattern mode (<ctrl>+<r> switches)   \xB3",
    " \xB3 gzip, bzip2, xz and zstd files and input are shown decompressed;           \xB3",
    " \xB3   --no-decompress  shows their bytes as they are                           \xB3",
    " \xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9",
};

// The rows of one page of the box.
constexpr int kPageRows = kHelpPageRows;
// A generated page: its frame, title and subtitle, then its entries.
constexpr int kEntryRows = kPageRows - 6;
constexpr int kContentWidth = kHelpColumns - 3;  // between the frame's sides
constexpr int kKeysWidth = 22;
constexpr int kTextWidth = kContentWidth - kKeysWidth - 2;
constexpr char kVertical = '\xB3';
constexpr std::size_t kSubtitleMore = 50;  // where the subtitle says how to turn the pages

std::string frame_row(char left, char fill, char right) {
  return std::string(" ") + left + std::string(kContentWidth, fill) + right;
}

std::string boxed(const std::string& content) {
  std::string inside = content.substr(0, kContentWidth);
  inside.resize(kContentWidth, ' ');
  return std::string(" ") + kVertical + inside + kVertical;
}

// The keys that fit the keys' column, each whole.
std::string keys_that_fit(const std::vector<std::string>& keys) {
  std::string text;
  for (const std::string& key : keys) {
    const std::size_t wanted = text.size() + (text.empty() ? 0 : 1) + key.size();
    if (wanted > static_cast<std::size_t>(kKeysWidth)) break;
    text += (text.empty() ? "" : " ") + key;
  }
  return text;
}

// The entries of each page: kEntryRows lines a page, none opening with a blank line.
std::vector<std::vector<const HelpKeyLine*>> paged(const std::vector<HelpKeyLine>& lines) {
  std::vector<std::vector<const HelpKeyLine*>> pages(1);
  for (const HelpKeyLine& line : lines) {
    if (static_cast<int>(pages.back().size()) == kEntryRows) pages.emplace_back();
    if (pages.back().empty() && line.keys.empty() && line.text.empty()) continue;
    pages.back().push_back(&line);
  }
  return pages;
}

// The pages of the keys of the map in force.
std::vector<std::string> key_pages(const std::vector<HelpKeyLine>& lines, bool more_after) {
  std::vector<std::string> rows;
  const std::vector<std::vector<const HelpKeyLine*>> pages = paged(lines);
  for (std::size_t page = 0; page < pages.size(); ++page) {
    rows.push_back(frame_row('\xDA', '\xC4', '\xBF'));
    rows.push_back(boxed("  kel version 2.0                the keys            free to use and share  "));
    rows.push_back(frame_row('\xC3', '\xC4', '\xB4'));
    std::string subtitle =
        "    the keys of the map in force, " + std::to_string(page + 1) + " of " + std::to_string(pages.size()) + ".";
    subtitle.resize(kSubtitleMore, ' ');
    subtitle += page + 1 < pages.size() || more_after ? "PgDn: more   PgUp: back" : "PgUp: back";
    rows.push_back(boxed(subtitle));
    rows.push_back(frame_row('\xC3', '\xC4', '\xB4'));
    for (int k = 0; k < kEntryRows; ++k) {
      if (k >= static_cast<int>(pages[page].size())) {
        rows.push_back(boxed(""));
        continue;
      }
      const HelpKeyLine& line = *pages[page][static_cast<std::size_t>(k)];
      if (line.keys.empty()) {
        rows.push_back(boxed(" " + line.text));
        continue;
      }
      std::string keys = keys_that_fit(line.keys);
      keys.resize(kKeysWidth, ' ');
      rows.push_back(boxed(" " + keys + " " + line.text.substr(0, kTextWidth)));
    }
    rows.push_back(frame_row('\xC0', '\xC4', '\xD9'));
  }
  return rows;
}

// The lines of the keys' pages still to be made, and whether after the stored first page.
std::function<std::vector<HelpKeyLine>()> pending_lines;
bool pending_own_keys = false;

// The rows shown: until the keys are set, the stored pages.
std::vector<std::string>& shown_rows() {
  static std::vector<std::string> rows(std::begin(kHelpText), std::end(kHelpText));
  if (pending_lines) {
    const std::function<std::vector<HelpKeyLine>()> lines = std::move(pending_lines);
    pending_lines = nullptr;
    set_help_keys(lines(), pending_own_keys);
  }
  return rows;
}

}  // namespace

void set_help_keys(std::function<std::vector<HelpKeyLine>()> lines, bool own_keys) {
  pending_lines = std::move(lines);
  pending_own_keys = own_keys;
}

void set_help_keys(const std::vector<HelpKeyLine>& lines, bool own_keys) {
  pending_lines = nullptr;
  std::vector<std::string> rows;
  // kel's own keys keep their first page as it always was.
  if (own_keys) rows.assign(kHelpText, kHelpText + kPageRows);
  const std::vector<std::string> keys = key_pages(lines, true);
  rows.insert(rows.end(), keys.begin(), keys.end());
  rows.insert(rows.end(), kHelpText + kPageRows, kHelpText + kHelpRows);  // the options
  shown_rows() = std::move(rows);
  first_page_stored = own_keys;
}

int help_rows() { return static_cast<int>(shown_rows().size()); }

int help_page_rows() { return kHelpPageRows; }

void help_screen(int first_row) {
  // The box is centred in the text rows when they have room, else it starts
  // at row 1 and shows `first_row` and the rows after it that fit.
  const std::vector<std::string>& text = shown_rows();
  const int rows = help_rows();
  const int left = placed_column(1, kHelpColumns);
  const int top = (rows <= layout.text_rows ? 1 + (layout.text_rows - rows) / 2 : 1) - first_row;
  const int last_shown = std::min(rows, first_row + layout.text_rows);
  auto at = [&](int column, int help_row) { move_cursor(left + column - 1, top + help_row); };
  clear_screen();
  const bool was_clipping = set_clipping(true);
  for (int row = first_row; row < last_shown; ++row) {
    at(1, row);
    put_text(text[static_cast<std::size_t>(row)].c_str());
  }
  if (first_page_stored && first_row < kTitleRow && kTitleRow <= last_shown) {
    at(kTitleColumn, kTitleRow - 1);
    colour_scheme(kSchemeReverse);
    put_format("%.*s", kTitleLength, text[kTitleRow - 1].c_str() + kTitleColumn - 1);
    colour_scheme(kSchemeNormal);
  }
  if (first_page_stored && first_row < kDotRow && kDotRow <= last_shown) {
    at(kDotColumn, kDotRow - 1);
    set_text_colour(kWhite + kBlink);
    put_char('.');
    colour_scheme(kSchemeNormal);
  }
  set_clipping(was_clipping);
  move_cursor(1, std::min(top + last_shown, layout.text_rows));
}
