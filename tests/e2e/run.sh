#!/usr/bin/env bash
# End-to-end tests: the built program in a real terminal. Each scenario starts
# kel in a fresh tmux pane of 80x25, sends keys as a person types them, and
# compares what the pane shows with an expected screen in golden/ (or with
# the file's own lines, where the screen depends on timing).
# KEL_E2E_UPDATE=1 writes the expected screens afresh, to be read and checked.
set -u
kel=$(readlink -f "$1")
golden=$(cd "$(dirname "$0")" && pwd)/golden
work=$(mktemp -d /tmp/kel-e2e-XXXXXX)
# kel keeps its history and positions in the run's folder, never in the user's.
state_root="$work/state"
export XDG_STATE_HOME="$state_root/0"
export XDG_CONFIG_HOME="$work/config"
. "$(dirname "$0")/lib.sh"
trap 'end_server; rm -rf "$work"' EXIT
cd "$work" || exit 1

# Fixtures: numbered lines with DOS line ends; long lines; lines with tabs.
for i in $(seq 1 1000); do printf 'line %d\r\n' "$i"; done > lines.txt
for i in $(seq 1 30); do printf 'W%02d:%s\r\n' "$i" "$(seq -s '' 1 90)"; done > wide.txt
for i in $(seq 1 30); do printf '%d\tone\ttwo\tthree\r\n' "$i"; done > tabs.txt
# Lines of lines.txt as sed shows them (without the carriage returns).
lines() { sed -n "$1,$2p" lines.txt | tr -d '\r'; }
status_line_no() { pane | sed -n 25p | sed -n 's/.* line \([0-9]*\) .*/\1/p'; }

scenario_paging() {
  start lines.txt
  screen_is first-screen './lines.txt'  # the name, once the message over it has ended
  keys Space
  screen_is page-forward 'line 47 '
  keys j j Down k
  screen_is line-steps 'line 49 '
  keys M-Down
  screen_is alt-down 'line 56 '
  keys u
  screen_is page-back 'line 33 '
  keys q
  settle EXIT=0
}

scenario_continuous() {
  # Ctrl+Down scrolls until a key, which is consumed: the screen must be whole.
  start lines.txt
  settle '? = help'
  keys C-Down
  sleep 0.6
  keys q
  settle
  local n
  n=$(status_line_no)
  check "ctrl+down stopped by a key" "$(lines $((n - 23)) "$n")" "$(pane | sed -n 1,24p)"
  [ "${n:-0}" -gt 24 ] || { echo "FAIL ctrl+down did not scroll ($n)"; failures=$((failures + 1)); }
  keys q
  settle EXIT=0
}

scenario_jumps() {
  start lines.txt
  settle '? = help'
  keys g
  screen_is goto-prompt 'goto line:'
  keys 500 Enter
  screen_is goto-500 'line 500 '
  keys End
  screen_is end 'end of file'
  keys Home
  screen_is home 'top of file'
  keys -
  screen_is previous 'line 500 '  # End went there through goto
  keys q
  settle EXIT=0
}

scenario_find() {
  start lines.txt
  settle '? = help'
  keys f
  settle 'case-insensitive Find:'
  keys 'LINE 7?0' Enter
  screen_is find 'line 711 '
  keys C-f
  settle 'case-sensitive Find:'
  keys Home C-End 'LINE 800' Enter
  settle ' string not found.'
  sleep 1.1
  screen_is find-not-found 'line 711 '  # back where it started, with no note
  keys q
  settle EXIT=0
}

scenario_prompt() {
  # Find offers its last text in reverse with the cursor after it: a text
  # typed replaces it. The texts entered come back with Up in the next run,
  # at another size. The history is the scenario's own.
  local shared_state="$work/prompt-state"
  start lines.txt
  settle '? = help'
  keys f 'line 19' Enter
  settle
  keys f
  settle 'Find: line 19'
  esc=$(printf '\033')
  tmux_ capture-pane -e -p -t e2e | sed -n 23p | grep -q "${esc}\[7m\(${esc}\[[0-9;]*m\)*line 19${esc}\[0m" ||
    { echo "FAIL the offered text in reverse"; failures=$((failures + 1)); }
  check "the cursor after the offered text" "23 36" "$(tmux_ display -p -t e2e '#{cursor_y} #{cursor_x}' | awk '{print $1 + 1, $2 + 1}')"
  keys 'line 9' Enter
  settle
  check "the typed text found" "line 900" "$(pane | sed -n 13p)"
  keys q
  settle EXIT=0
  columns=120 rows=40 start lines.txt
  settle 'back at line'  # where the first run left the file
  keys f Up
  settle 'Find: line 9'
  keys Up
  settle 'Find: line 19'
  check "Up twice: the text before" "Find: line 19" "$(pane | sed -n 38p | grep -o 'Find: line [0-9]*')"
  keys Escape
  sleep 0.1
  keys q
  settle EXIT=0
  check "the history file" "$(printf 'kel history 1\nfind - line 19\nfind - line 9')" "$(cat "$shared_state/kel/history")"
}

scenario_reopen() {
  # A file opens again where it was left, whatever pane quit it; the
  # positions file is the scenario's own.
  local shared_state="$work/reopen-state"
  start lines.txt
  settle '? = help'
  keys g 500 Enter
  settle 'line 500 '
  keys q
  settle EXIT=0
  start lines.txt
  screen_is reopened 'back at line 500'
  keys q
  settle EXIT=0
  start +100 lines.txt
  settle 'line 100 '
  check "+N wins over the kept place" "$(lines 77 100)" "$(pane | sed -n 1,24p)"
  keys q
  settle EXIT=0
}

scenario_numbers() {
  # The line-number column in a real terminal, at the end of the file and
  # at another size; # takes it away, and the screen is the one without it.
  start -N lines.txt
  settle '? = help'
  keys End
  screen_is numbers-end 'end of file'
  keys '#'
  settle
  check "# takes the column away" "$(sed -n 1,24p "$golden/end.txt")" "$(pane | sed -n 1,24p)"
  keys q
  settle EXIT=0
  columns=50 rows=12 start --line-numbers lines.txt
  settle 'line 11 '
  check "numbers at 50x12" "$(for i in $(seq 1 11); do printf '%4d line %d\n' "$i" "$i"; done)" "$(pane | sed -n 1,11p)"
  keys q
  settle EXIT=0
}

scenario_matches() {
  # F3 and Shift+F3 on an overstruck page, as man writes it, go from match
  # to match both ways: to the lines grep finds once the overstrike is out,
  # each on Find's row (the status line tells the last row's line).
  for i in $(seq 1 200); do
    case $i in
      30 | 90 | 150) printf 'R\bRE\bEA\bAD\bDL\bLI\bIN\bNE\bE %d\n' "$i" ;;
      60 | 120 | 170) printf '   see _\br_\be_\ba_\bd_\bl_\bi_\bn_\be(3) %d\n' "$i" ;;
      100) printf '   r\bre\bea\bad\bdl\bli\bin\bne\be and Readline %d\n' "$i" ;;
      *) printf '   b\bbo\bol\bld\bd and plain text %d\n' "$i" ;;
    esac
  done > page.txt
  local found size rows_ below n first
  found=$(sed 's/.\x08//g' page.txt | grep -noi readline | cut -d: -f1)
  # The status line tells the line on the last row: Find's row and the lines
  # below it, or the file's last line.
  at_match() {
    local last=$(($1 + below))
    [ "$last" -gt 200 ] && last=200
    settle "line $last "
    check "$2 at $size to line $1" "$last" "$(pane | sed -n "${rows_}p" | sed -n 's/.* line \([0-9]*\) .*/\1/p')"
  }
  for size in 80x25 120x40; do
    rows_=${size#*x}
    below=$(((rows_ - 2) / 2))
    columns=${size%x*} rows=$rows_ start page.txt
    settle '? = help'
    keys /
    settle 'Find:'
    keys readline Enter
    first=1
    for n in $found; do
      [ "$n" -lt "$rows_" ] && continue  # on the first screen: Find begins below it
      [ $first == 1 ] || keys F3
      first=0
      at_match "$n" F3
    done
    for n in $(echo "$found" | tac | tail -n +2); do
      keys S-F3
      at_match "$n" Shift+F3
    done
    keys q
    settle EXIT=0
  done
}

scenario_filter() {
  # & shows only the lines that hold a text, with their own numbers; an
  # empty text (the offered one cut with Home, Ctrl+End) shows every line again.
  start lines.txt
  settle '? = help'
  keys '&'
  settle 'filter:'
  keys 'line 7' Enter
  screen_is filter '&line 7'
  keys End
  screen_is filter-end 'line 799 '
  keys '&' Home C-End Enter
  settle 'filter off'
  check "every line again, the last one still last" "$(lines 776 799)" "$(pane | sed -n 1,24p)"
  keys q
  settle EXIT=0
  # At 40 columns the filter's text still follows the name, beside a note.
  columns=40 start lines.txt
  settle '? = help'
  keys '&'
  settle 'filter:'
  keys 'line 7' Enter
  settle '&line 7'
  keys End
  settle 'end of file'
  check "the filter beside a note at 40 columns" "&line 7    line 799  79.7%  end of file" "$(pane | sed -n 25p)"
  keys q
  settle EXIT=0
}

scenario_bookmarks() {
  # Set in one run, saved at quit, loaded by the next run (which opens at
  # bookmark 0), listed by t.
  start lines.txt
  settle '? = help'
  keys Space m
  screen_is bookmark-pick 'enter a bookmark number'
  keys 3
  settle 'bookmark: 3'
  keys Space m 0
  settle 'bookmark: 0'
  keys q
  screen_is bookmark-save-question 'save your bookmarks'
  keys y
  settle EXIT=0
  check "bookmark file saved" "506" "$(stat -c %s lines.kbm 2>/dev/null)"
  start lines.txt
  screen_is bookmark-reopened './lines.txt'  # the note is there at once, the name once the message ends
  keys t
  screen_is bookmark-list 'any key to continue'
  keys 3
  screen_is bookmark-gone-to-3 'bookmark: 3'
  keys c y q n
  settle EXIT=0
  rm -f lines.kbm
}

scenario_view_settings() {
  start wide.txt
  settle '? = help'
  keys M-Right l
  screen_is sideways '+44'
  keys h M-Left e
  screen_is rot-13 'rot-13'
  keys q
  settle EXIT=0
  start tabs.txt
  settle '? = help'
  keys Tab
  screen_is tab-prompt 'tab width'
  keys 3 Enter
  screen_is tab-width-3 '? = help'
  keys q
  settle EXIT=0
}

scenario_quit() {
  # q leaves the text on the normal screen above the shell.
  start lines.txt
  settle '? = help'
  keys Space q
  settle EXIT=0
  check "q leaves the text" "before kel
$(lines 24 47)
EXIT=0
icanon" "$(history)"
  # ESC puts back what the terminal showed before.
  start lines.txt
  settle '? = help'
  keys Space Escape
  settle EXIT=0
  check "escape restores the screen" "before kel
EXIT=0
icanon" "$(history)"
  # SIGTERM leaves the terminal in its normal state.
  start lines.txt
  settle '? = help'
  kill -TERM "$(cat kel.pid)"
  settle EXIT=
  check "sigterm restores the terminal" "before kel
EXIT=143
icanon" "$(history)"
}

scenario_less_profile() {
  # A less user's keys with --keys=less: a count before g, / with n and N,
  # ESC harmless, v running $VISUAL without a shell, q putting back the screen.
  printf '#!/bin/sh\nprintf "%%s\\n" "$@" > "%s/edited"\n' "$PWD" > editor.sh
  chmod +x editor.sh
  export VISUAL="$PWD/editor.sh -n"
  start --keys=less lines.txt
  settle 'h = help'
  keys 5 0 g
  settle 'line 73 '
  check "50g puts line 50 on top" "line 50" "$(pane | sed -n 1p)"
  keys / 'line 9' Enter
  settle
  check "/ finds forward" "line 90" "$(pane | sed -n 13p)"
  keys n
  settle
  check "n finds the next" "line 91" "$(pane | sed -n 13p)"
  keys N
  settle
  keys Escape
  settle
  check "N the one before, ESC nothing" "line 90" "$(pane | sed -n 13p)"
  local top
  top=$(pane | sed -n '1s/line //p')
  keys v
  settle 'h = help'
  check "v runs the editor at the top line" "$(printf -- '-n\n+%s\nlines.txt' "$top")" "$(cat edited 2>/dev/null)"
  keys q
  settle EXIT=0
  check "q puts back the screen" "before kel
EXIT=0
icanon" "$(history)"
  unset VISUAL
}

scenario_resize() {
  # After a resize the screen is laid out again: shrunk, then grown larger
  # than at the start, the top line stays line 1 and the text fills the pane.
  start lines.txt
  settle '? = help'
  tmux_ resize-window -t e2e -x 60 -y 20
  settle
  tmux_ resize-window -t e2e -x 100 -y 30
  screen_is resized '? = help'
  keys q
  settle EXIT=0
}

scenario_resize_overlays() {
  # A prompt over the bookmark window at a new size: the text, then the box
  # at its new place, then the prompt over both; the digit sets the bookmark.
  # A copy of lines.txt: no bookmark file of another scenario's is read.
  cp lines.txt marks.txt
  start marks.txt
  settle '? = help'
  keys m
  settle 'enter a bookmark number'
  tmux_ resize-window -t e2e -x 100 -y 30
  settle
  local screen
  screen=$(pane)
  check "the prompt on the new prompt row" "1" "$(sed -n 28p <<<"$screen" | grep -c 'enter a bookmark number (0 through 9):')"
  check "the box at its new place" "1" "$(sed -n 18p <<<"$screen" | grep -c 'choose number below:')"
  check "the text at the new size beside the box" "$(lines 1 8)" "$(sed -n 1,8p <<<"$screen")"
  keys 3
  settle 'bookmark: 3'
  check "the box gone, the view at the new size" "$(lines 1 29)" "$(pane | sed -n 1,29p)"
  keys q
  settle 'save your bookmarks'
  keys n
  settle EXIT=0
  # End and the filter over a large file while the size changes: once they
  # are done the screen is laid out for the size it has, the rows ending with
  # the line the status line names.
  [ -f big.txt ] || seq 1 3000000 | sed 's/^/line /' > big.txt
  start big.txt
  settle '? = help'
  keys End
  tmux_ resize-window -t e2e -x 60 -y 15
  settle 'end of file'
  screen=$(pane)
  local n
  n=$(sed -n 15p <<<"$screen" | sed -n 's/.*line \([0-9]*\).*/\1/p')
  check "End during a change of size: the rows end with line $n" "$(seq $((n - 13)) "$n" | sed 's/^/line /')" "$(sed -n 1,14p <<<"$screen")"
  check "End during a change of size: 15 rows" "15" "$(wc -l <<<"$screen")"
  keys Home '&' 'line 2999?9' Enter
  tmux_ resize-window -t e2e -x 90 -y 35
  settle '&line 2999?9'
  screen=$(pane)
  check "the filter during a change of size: 34 rows that hold its text" "34" "$(sed -n 1,34p <<<"$screen" | grep -c '^line 2999.9')"
  n=$(sed -n 35p <<<"$screen" | sed -n 's/.* line \([0-9]*\).*/\1/p')
  check "the filter during a change of size: the last row is line $n" "line $n" "$(sed -n 34p <<<"$screen")"
  keys q
  settle EXIT=0
}

scenario_sizes() {
  # The whole terminal, wider and taller than the PC's screen, and the most
  # common default of one row fewer.
  columns=120 rows=40 start lines.txt
  screen_is wide-first-screen './lines.txt'
  keys g 500 Enter
  screen_is wide-goto-500 'line 500 '
  keys t
  screen_is wide-bookmark-list 'any key to continue'
  keys x ?
  screen_is wide-help 'hit any key'
  keys x q
  settle EXIT=0
  columns=80 rows=24 start lines.txt
  screen_is short-first-screen './lines.txt'
  keys ?
  settle 'hit any key'
  keys PgDn
  screen_is short-help-page-2 'hit any key'
  keys x f 'line 300' Enter
  screen_is short-find 'line 311 '
  keys q
  settle EXIT=0
}

scenario_text() {
  # UTF-8 text as its characters, wide ones in two columns; lines of any
  # length as one row each, reached to their end sideways.
  printf 'Caf\xc3\xa9 na\xc3\xafve r\xc3\xa9sum\xc3\xa9\r\n\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e | \xce\x95\xce\xbb\xce\xbb\xce\xac\xce\xb4\xce\xb1 | \xf0\x9f\x98\x80\r\ninvalid \xff byte\r\n' > utf8.txt
  start --encoding=utf-8 utf8.txt
  screen_is utf8-file './utf8.txt'
  keys q
  settle EXIT=0
  for i in $(seq 1 30); do
    printf 'L%02d %s|\r\n' "$i" "$(head -c $((i * 200)) /dev/zero | tr '\0' "$(printf '%x' $((i % 10)))")"
  done > long.txt
  printf 'no line feed at the end' >> long.txt
  start long.txt
  screen_is long-lines './long.txt'
  keys End
  screen_is long-lines-end 'end of file'
  keys M-End
  settle '+'
  check "Alt+End shows the end of the longest line" "|" "$(pane | sed -n 23p | tr -d '\n' | tail -c 1)"
  # Wrapped, the end of the file is on the last row and long lines go on below.
  keys C-w
  screen_is long-lines-wrapped 'line 31 '
  keys C-w
  settle '+'
  keys q
  settle EXIT=0
  columns=20 rows=8 start --wrap --encoding=utf-8 utf8.txt
  screen_is utf8-wrapped 'line 3 '
  keys q
  settle EXIT=0
}

# The pane with its colours and attributes as SGR sequences.
attributes() { tmux_ capture-pane -e -p -t e2e "$@" 2>/dev/null; }

scenario_colours() {
  # Light grey on black is the terminal's own foreground and background, on
  # the screen and in the rows q leaves, so that a light terminal stays
  # light; any other text colour is the PC's. A cut row ends in the marker
  # in reverse video.
  local esc
  esc=$(printf '\033')
  start lines.txt
  settle '? = help'
  check "light grey text in the terminal's own colours" "line 1" "$(attributes | sed -n 1p)"
  keys q
  settle EXIT=0
  check "the rows left in the terminal's own colours" "before kel|line 1" "$(attributes -S -30 | sed -n 1,2p | paste -sd '|')"
  start -c2 lines.txt
  settle '? = help'
  check "green text on black" "${esc}[32m${esc}[40mline 1" "$(attributes | sed -n 1p)"
  keys q
  settle EXIT=0
  check "the rows left green on black" "${esc}[32m${esc}[40mline 1" "$(attributes -S -30 | sed -n 2p)"
  start wide.txt
  settle '? = help'
  attributes | sed -n 1p | grep -qF "${esc}[7m›" || { echo "FAIL the cut marker in reverse video"; failures=$((failures + 1)); }
  keys q
  settle EXIT=0
}

scenario_screens() {
  # ? and i show their screens until a key, then the text comes back.
  start lines.txt
  settle '? = help'
  keys Space '?'
  screen_is help-screen
  keys x
  screen_is help-gone 'line 47 '
  keys i
  sleep 1
  keys x
  screen_is info-gone 'line 47 '
  keys q
  settle EXIT=0
  # Without any argument kel prints its help and ends.
  start
  screen_is no-argument EXIT=0
}

scenario_capture() {
  # w captures the screen and then every line paged into view; w again ends
  # the block with two empty lines.
  start lines.txt
  settle '? = help'
  keys w
  screen_is capture-on 'writing'
  keys Space j w
  settle 'line 48 '
  keys q
  settle EXIT=0
  check "capture file" "-------------------------------------------
lines.txt, line 24:
(empty)
$(lines 1 48)
(empty)
(empty)" "$(tr -d '\r' < keltmp.txt | sed 's/^$/(empty)/')"
  rm -f keltmp.txt
}

scenario_convert() {
  # kel -f converts a file with bare line feeds, shows the copy, and after two
  # y answers puts the copy in the file's place with its permissions. The
  # name is full of shell metacharacters, which must stay only a name.
  local name='a b;$(touch pwned) "q".txt'
  for i in $(seq 1 100); do printf 'unix %d\n' "$i"; done > "$name"
  for i in $(seq 1 100); do printf 'unix %d\r\n' "$i"; done > converted.txt
  chmod 640 "$name"
  printf '%s' "$name" > name.txt
  printf '#!/bin/sh\n"%s" -g -f "$(cat name.txt)"; echo EXIT=$?; sleep 60\n' "$kel" > launch.sh
  chmod +x launch.sh
  start_script launch.sh
  screen_is convert-copy './kel.out'
  keys q
  screen_is convert-question 'with the converted version?'
  keys y
  settle 'are you quite certain'
  keys y
  settle EXIT=0
  check "-f replaced the file" "" "$(cmp "$name" converted.txt 2>&1)"
  check "-f kept the permissions" "640" "$(stat -c %a "$name")"
  check "-f ran nothing else" "no" "$([ -e pwned ] && echo yes || echo no)"
  check "-f moved kel.out" "no" "$([ -e kel.out ] && echo yes || echo no)"
  check "-f counted the blocks" "      1 blocks converted." "$(history | grep -F 'blocks converted.')"
}

scenario_start_failures() {
  start nosuch
  screen_is not-found EXIT=1
  start -g -t4
  screen_is no-file-name EXIT=1
}

scenario_pipes() {
  # kel as a pager: a long pipe (End counts it), git's pager in a scratch
  # repository, and man's pager where man is installed.
  printf '#!/bin/sh\nseq 1 100000 | "%s"; echo EXIT=$?; sleep 60\n' "$kel" > seq.sh
  chmod +x seq.sh
  start_script seq.sh
  settle '? = help'
  check "a pipe's first screen" "$(seq 1 24)" "$(pane | sed -n 1,24p)"
  check "a pipe's name" "standard input" "$(pane | sed -n 25p | cut -c1-14)"
  keys End
  settle 'end of file'
  check "End counts the pipe" "100000" "$(status_line_no)"
  keys s
  settle 'no bookmark file for standard input'
  keys q
  settle EXIT=0
  if command -v git >/dev/null; then
    mkdir repo && (cd repo && git init -q && for i in 1 2 3 4 5 6 7 8 9 10; do
      echo "$i" > f && git add f && git -c user.name=kel -c user.email=kel@example.org commit -qm "change number $i"
    done)
    printf '#!/bin/sh\ncd repo && git -c core.pager="%s" log; echo EXIT=$?; sleep 60\n' "$kel" > git.sh
    chmod +x git.sh
    start_script git.sh
    settle '? = help'
    check "git log in kel" "    change number 10" "$(pane | grep -m1 'change number')"
    keys q
    settle EXIT=0
  fi
  if command -v man >/dev/null && man -w ls >/dev/null 2>&1; then
    printf '#!/bin/sh\nPAGER="%s" MANPAGER="%s" man ls; echo EXIT=$?; sleep 60\n' "$kel" "$kel" > man.sh
    chmod +x man.sh
    start_script man.sh
    settle '? = help'
    check "man ls in kel" "standard input" "$(pane | sed -n 25p | cut -c1-14)"
    pane | grep -q 'ls - list directory contents' || { echo "FAIL man ls shows its page"; failures=$((failures + 1)); }
    # Its headings in bold and its arguments underlined, whether man wrote
    # them as overstrike or as colour sequences; none of their bytes shown.
    attributes=$(tmux_ capture-pane -e -p -t e2e 2>/dev/null)
    esc=$(printf '\033')
    printf '%s\n' "$attributes" | grep -q "${esc}\[1mNAME" || { echo "FAIL man ls shows NAME in bold"; failures=$((failures + 1)); }
    printf '%s\n' "$attributes" | grep -q "${esc}\[4m[A-Z]" || { echo "FAIL man ls underlines its arguments"; failures=$((failures + 1)); }
    pane | grep -q "$(printf '\010')\|\[1m\|\[0m" && { echo "FAIL man ls shows the bytes of its attributes"; failures=$((failures + 1)); }
    keys q
    settle EXIT=0
  else
    echo "skip man ls (no man page for ls here)"
  fi
}

scenario_one_screen() {
  # -F prints a text that fits and ends; a line longer than the terminal is
  # printed whole, for the terminal to fold (tmux joins the rows it folded),
  # at 80x25 and at 50x10.
  printf 'x%.0s' $(seq 1 100) > long100.txt
  printf '\nend\n' >> long100.txt
  start -F long100.txt
  settle EXIT=0
  check "-F prints a long line whole" "$(head -1 long100.txt)" "$(tmux_ capture-pane -p -J -t e2e | grep -m1 '^x')"
  check "-F prints the lines after it" "end" "$(pane | grep -m1 '^end')"
  columns=50 rows=10 start -F long100.txt
  settle EXIT=0
  check "-F prints a long line whole at 50x10" "$(head -1 long100.txt)" "$(tmux_ capture-pane -p -J -t e2e | grep -m1 '^x')"
  if command -v git >/dev/null; then
    # git's one-line log of a long subject, its hash in git's colour.
    local subject
    subject="a subject longer than the terminal is wide$(printf ' and longer%.0s' $(seq 1 8))"
    mkdir repo-F && (cd repo-F && git init -q && echo 1 > f && git add f &&
      git -c user.name=kel -c user.email=kel@example.org commit -qm "$subject")
    printf '#!/bin/sh\ncd repo-F && git -c core.pager="%s -F" -c color.ui=always log -1 --oneline --no-decorate; echo EXIT=$?; sleep 60\n' \
      "$kel" > git-F.sh
    chmod +x git-F.sh
    start_script git-F.sh
    settle EXIT=0
    check "git log --oneline through -F, whole" "$subject" \
      "$(tmux_ capture-pane -p -J -t e2e | grep -m1 'a subject' | sed 's/^[0-9a-f]* //')"
    tmux_ capture-pane -p -e -J -t e2e | grep -q "$(printf '\033')\[33m[^ ]*[0-9a-f]\{7\}" ||
      { echo "FAIL git's colour of the hash through -F"; failures=$((failures + 1)); }
  fi
}

scenario_live_pipes() {
  # Pipes that are still being written: the first screen shows the lines that
  # have come and fills as more come; Ctrl+End follows at once; End waits,
  # showing the lines, until a key; one q quits.
  printf '#!/bin/sh\n(for i in $(seq 100); do echo $i; sleep 0.1; done) | "%s"; echo EXIT=$?; sleep 60\n' "$kel" > slow.sh
  printf '#!/bin/sh\n(i=0; while :; do i=$((i+1)); echo line $i; sleep 0.05; done) | "%s"; echo EXIT=$?; sleep 60\n' \
    "$kel" > endless.sh
  chmod +x slow.sh endless.sh
  start_script slow.sh
  appears 'standard input'
  local screen
  screen=$(pane)
  check "a slow pipe's first lines" "1" "$(sed -n 1p <<<"$screen")"
  check "a slow pipe's screen not yet full" "" "$(sed -n 24p <<<"$screen")"
  for _ in $(seq 1 100); do
    [ "$(pane | sed -n 24p)" == 24 ] && break
    sleep 0.05
  done
  check "a slow pipe's screen fills without a key" "$(seq 1 24)" "$(pane | sed -n 1,24p)"
  keys q
  settle EXIT=0
  check "one q quits a slow pipe" "EXIT=0" "$(pane | grep -o 'EXIT=0')"

  start_script endless.sh
  appears '? = help'
  keys C-End
  appears following
  local first later
  first=$(status_line_no)
  sleep 0.5
  screen=$(pane)
  later=$(sed -n 25p <<<"$screen" | sed -n 's/.* line \([0-9]*\) .*/\1/p')
  [ "${later:-0}" -gt "${first:-0}" ] || { echo "FAIL a followed pipe shows lines as they come ($first, $later)"; failures=$((failures + 1)); }
  check "a followed pipe's last line" "line $later" "$(sed -n 1,24p <<<"$screen" | grep -v '^$' | tail -1)"
  keys q
  settle EXIT=0
  check "one q quits following a pipe" "EXIT=0" "$(pane | grep -o 'EXIT=0')"

  start_script endless.sh
  appears '? = help'
  keys End
  appears 'waiting for input'
  first=$(status_line_no)
  sleep 0.5
  later=$(status_line_no)
  [ "${later:-0}" -gt "${first:-0}" ] || { echo "FAIL End on a pipe shows lines as they come ($first, $later)"; failures=$((failures + 1)); }
  keys j
  sleep 0.3
  screen=$(pane)
  local n
  n=$(sed -n 25p <<<"$screen" | sed -n 's/.* line \([0-9]*\) .*/\1/p')
  check "a key stops End's wait at the end of what came" "line $n" "$(sed -n 1,24p <<<"$screen" | grep -v '^$' | tail -1)"
  check "no end of file while a pipe is written" "" "$(sed -n 25p <<<"$screen" | grep -o 'end of file\|waiting for input')"
  keys End
  appears 'waiting for input'
  keys q
  settle EXIT=0
  check "one q quits End's wait on a pipe" "EXIT=0" "$(pane | grep -o 'EXIT=0')"
}

for s in paging continuous jumps find reopen numbers matches prompt filter bookmarks view_settings screens capture convert quit less_profile resize resize_overlays \
  sizes text colours start_failures pipes one_screen live_pipes; do
  "scenario_$s"
done
exit $((failures > 0))
