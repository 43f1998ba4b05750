// The help screen: a boxed table of every key and switch, drawn over the
// text window, a page at a time when the window has fewer rows than the box.
#include <algorithm>

#include "console/console.h"
#include "core/layout.h"
#include "extras/extras.h"
#include "platform/screen.h"

using namespace platform;

namespace {

constexpr int kHelpRows = 24;
constexpr int kHelpColumns = 79;
constexpr int kTitleRow = 2;
constexpr int kTitleColumn = 4;
constexpr int kTitleLength = 74;
// The blinking dot: the full stop of the notice line on row 4.
constexpr int kDotColumn = 51, kDotRow = 4;

// The 24 rows of 79 characters, in code page 437.
constexpr const char* kHelpText[kHelpRows] = {
    " \xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF",
    " \xB3  kel version 2.0                online help         free to use and share  \xB3",
    " \xB3\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xB3",
    " \xB3    the keys and the switches of kel at a glance.  kel(1) tells the rest    \xB3",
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
};

}  // namespace

int help_rows() { return kHelpRows; }

void help_screen(int first_row) {
  // The box is centred in the text rows when they have room, else it starts
  // at row 1 and shows `first_row` and the rows after it that fit.
  const int left = placed_column(1, kHelpColumns);
  const int top = placed_row(1, kHelpRows) - first_row;
  const int last_shown = std::min(kHelpRows, first_row + layout.text_rows);
  auto at = [&](int column, int help_row) { move_cursor(left + column - 1, top + help_row); };
  clear_screen();
  const bool was_clipping = set_clipping(true);
  for (int row = first_row; row < last_shown; ++row) {
    at(1, row);
    put_text(kHelpText[row]);
  }
  if (first_row < kTitleRow && kTitleRow <= last_shown) {
    at(kTitleColumn, kTitleRow - 1);
    colour_scheme(kSchemeReverse);
    put_format("%.*s", kTitleLength, kHelpText[kTitleRow - 1] + kTitleColumn - 1);
    colour_scheme(kSchemeNormal);
  }
  if (first_row < kDotRow && kDotRow <= last_shown) {
    at(kDotColumn, kDotRow - 1);
    set_text_colour(kWhite + kBlink);
    put_char('.');
    colour_scheme(kSchemeNormal);
  }
  set_clipping(was_clipping);
  move_cursor(1, std::min(top + last_shown, layout.text_rows));
}
