// The help and information screens shown over the text window until a key,
// with the information screen's banner animation on the last text row.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "console/console.h"
#include "core/layout.h"
#include "extras/extras.h"
#include "pager/pager.h"
#include "platform/keyboard.h"
#include "platform/keys.h"
#include "platform/screen.h"

using namespace platform;

namespace {

constexpr int kHelp = 0;

// The help pages' commands.
constexpr const char* kNextPage = "next-page";
constexpr const char* kPreviousPage = "previous-page";
const CommandInfo kHelpCommands[] = {
    {kNextPage, "the next page"},
    {kPreviousPage, "the page before"},
};

constexpr int kContinueColumn = 27;
constexpr const char* kContinue = " hit any key to continue. ";

// The drop shadow under the logo: rows of upper half blocks.
constexpr int kUpperHalf = 0xDF;
struct ShadowRow {
  int column, row, length;
};
constexpr ShadowRow kShadow[] = {{15, 7, 48}, {17, 8, 44}, {18, 9, 42}, {17, 10, 44}};

// The logo, "kel!" in block letters, drawn with stand-ins that read easily
// here: '#' full block, 'o' lower half, '"' upper half, '[' left half,
// ']' right half. Row k starts at column 21 + k of row 5 + k, so it leans right.
constexpr const char* kLogo[] = {
    "]##[                   ]##[   ]##[",
    "]##[                   ]##[   ]##[",
    "]##[   o##  o######o   ]##[   ]##[",
    "]##[ o##\"  ##\"    \"##  ]##[   ]##[",
    "]##o##\"    ##########  ]##[    ## ",
    "]##\"##o    ##\"         ]##[    \"\" ",
    "]##[ \"##o  \"##o   o#\"  ]##[   ]##[",
    "]##[   \"##   \"####\"     \"##oo  \"\" ",
};
constexpr int kLogoColumn = 21, kLogoRow = 5;

constexpr int kBoxColumn = 31, kBoxRow = 16;
constexpr const char* kVersionBox[] = {
    "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF",
    "\xB3  version  2.0  \xB3",
    "\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9",
};
constexpr const char* kBuildDate = "Mar 25 1996";
constexpr int kDateColumn = 4, kNoticeColumn = 18, kNoticeRow = 23;
constexpr const char* kNotice = "a pager for plain text; see kel(1) for the keys";
constexpr int kStatementRow = 22;
constexpr const char* kStatement = "kel is free to use, copy and share.";

// The banner: " Kel!" slides in from the left, each pass stopping five columns
// short of the one before, until fifteen copies stand side by side.
constexpr const char* kBanner = " Kel!";
constexpr int kStopFromRight = 5, kLastStop = 5, kStopStep = 5;  // the first pass stops at column 75 of 80
constexpr double kBannerStep = 0.001;  // seconds: until the next clock tick
constexpr double kWipeStep = 0.01;

// The character that a logo stand-in draws.
int logo_glyph(char stand_in) {
  switch (stand_in) {
    case '#': return 0xDB;
    case 'o': return 0xDC;
    case '"': return kUpperHalf;
    case '[': return 0xDD;
    case ']': return 0xDE;
    default: return ' ';
  }
}

}  // namespace

void show_screen(int which) {
  int first_row = 0;  // the help screen's first row shown
  auto draw = [&] {
    if (which == kHelp) help_screen(first_row);
    else info_screen();
    const bool was_clipping = set_clipping(true);
    move_cursor(placed_column(kContinueColumn, static_cast<int>(std::strlen(kContinue))), layout.status_row);
    colour_scheme(kSchemeReverse);
    put_text(kContinue);
    colour_scheme(kSchemeNormal);
    set_clipping(was_clipping);
  };
  draw();
  Overlay shown(draw);
  for (;;) {
    if (which != kHelp) banner_loop();
    Key key{read_key(), 0};
    if (key.code == 0) key.scan = read_key();  // an extended key is two codes
    // A help screen taller than the text window turns its pages; any other key closes it.
    const int page = layout.text_rows, last_first = std::max(help_rows() - page, 0);
    const std::string_view command = which == kHelp ? bound_command(KeyMode::help, key) : std::string_view();
    if (last_first > 0 && command == kNextPage) {
      first_row = std::min(first_row + page, last_first);
    } else if (last_first > 0 && command == kPreviousPage) {
      first_row = std::max(first_row - page, 0);
    } else {
      break;
    }
    draw();
  }
  redraw();
}

std::vector<CommandInfo> help_commands() {
  return std::vector<CommandInfo>(std::begin(kHelpCommands), std::end(kHelpCommands));
}

void info_screen() {
  clear_screen();
  // The screen is centred in the text rows when they have room, else cut.
  const int ox = placed_column(1, kPcColumns) - 1, oy = placed_row(1, kPcRows - 1) - 1;
  auto at = [ox, oy](int column, int row) { move_cursor(column + ox, row + oy); };
  const bool was_clipping = set_clipping(true);
  set_text_colour(kDarkGrey);
  for (const ShadowRow& shadow : kShadow) {
    at(shadow.column, shadow.row);
    repeat_char(kUpperHalf, shadow.length);
  }
  set_text_colour(kLightGrey);
  for (int k = 0; k < static_cast<int>(std::size(kLogo)); ++k) {
    at(kLogoColumn + k, kLogoRow + k);
    for (const char* p = kLogo[k]; *p != '\0'; ++p) put_char(logo_glyph(*p));
  }
  set_text_colour(kWhite);
  for (int i = 0; i < static_cast<int>(std::size(kVersionBox)); ++i) {
    at(kBoxColumn, kBoxRow + i);
    put_text(kVersionBox[i]);
  }
  set_text_colour(kDarkGrey);
  at(kDateColumn, kNoticeRow);
  put_text(kBuildDate);
  at(kNoticeColumn, kNoticeRow);
  put_text(kNotice);
  set_text_colour(kLightGrey);
  at(kNoticeColumn, kStatementRow);
  put_text(kStatement);
  set_clipping(was_clipping);
  move_cursor(1, layout.text_rows);
}

void banner_loop() {
  while (!loop_key_waiting()) {
    for (int stop = layout.columns - kStopFromRight; stop >= kLastStop && !loop_key_waiting(); stop -= kStopStep) {
      set_text_colour(kWhite);
      for (int column = 1; column <= stop && !loop_key_waiting(); ++column) {
        const bool was_clipping = set_clipping(true);
        move_cursor(column, layout.text_rows);
        put_text(kBanner);
        set_clipping(was_clipping);
        wait_seconds(kBannerStep);
      }
    }
    row_wipe(layout.text_rows);
  }
  set_text_colour(kLightGrey);
  move_cursor(1, layout.status_row);
}

void row_wipe(int row) {
  for (int s = layout.columns; s >= 1 && !loop_key_waiting(); --s) {
    screenblock(2, row, s, row, 1, kBlockBox);
    move_cursor(s, row);
    put_char(' ');
    screenblock(1, row, s - 1, row, 0, kBlockBox);
    wait_seconds(kWipeStep);
  }
}
