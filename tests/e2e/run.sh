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
. "$(dirname "$0")/lib.sh"
trap 'tmux_ kill-server 2>/dev/null; rm -rf "$work"' EXIT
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
  screen_is first-screen '? = help'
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
  screen_is bookmark-reopened 'bookmark: 0'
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

scenario_resize() {
  # After a resize the screen is repainted; a larger terminal shows it in its
  # top-left corner (shrinking first loses the rows a repaint must bring back).
  start lines.txt
  settle '? = help'
  tmux_ resize-window -t e2e -x 60 -y 20
  settle
  tmux_ resize-window -t e2e -x 100 -y 30
  screen_is resized '? = help'
  keys q
  settle EXIT=0
}

scenario_start_failures() {
  start nosuch
  screen_is not-found EXIT=1
  start -g -t4
  screen_is no-file-name EXIT=1
}

for s in paging continuous jumps find bookmarks view_settings quit resize start_failures; do
  "scenario_$s"
done
exit $((failures > 0))
