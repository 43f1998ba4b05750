#!/usr/bin/env bash
# End-to-end tests: the built program in a real terminal. Each scenario starts
# kel in a tmux pane of 80x25, sends keys, and compares what capture-pane shows
# with the lines of the file that a person should see (taken with sed).
set -u
kel=$(readlink -f "$1")
work=$(mktemp -d /tmp/kel-e2e-XXXXXX)
socket="kel-e2e-$$"
failures=0
trap 'tmux -L "$socket" kill-server 2>/dev/null; rm -rf "$work"' EXIT
cd "$work" || exit 1

# A file of numbered lines with DOS line ends.
for i in $(seq 1 1000); do printf 'line %d\r\n' "$i"; done > lines.txt
# The same lines as sed shows them (without the carriage returns).
lines() { sed -n "$1,$2p" lines.txt | tr -d '\r'; }

pane() { tmux -L "$socket" capture-pane -p -t e2e; }
keys() { tmux -L "$socket" send-keys -t e2e "$@"; }

# Starts `kel args` in a fresh pane, after a line of text on the normal screen.
start() {
  tmux -L "$socket" kill-server 2>/dev/null && sleep 0.2
  rm -f kel.pid
  tmux -L "$socket" -f /dev/null new-session -d -s e2e -x 80 -y 25 \
    "printf 'before kel\n'; sh -c 'echo \$\$ > kel.pid; exec $kel $*'; echo EXIT=\$?; stty -a | grep -o -- '-\?icanon' | head -1; sleep 60"
  tmux -L "$socket" set-option -t e2e status off >/dev/null
  wait_for '? = help'
}

# Waits up to five seconds for `text` to show in the pane.
wait_for() {
  for _ in $(seq 1 100); do
    pane 2>/dev/null | grep -qF -- "$1" && return 0
    sleep 0.05
  done
  return 1
}

wait_for_file() {
  for _ in $(seq 1 100); do
    [ -s "$1" ] && return 0
    sleep 0.05
  done
}

# The status line's line number.
status_line_no() { pane | sed -n 25p | sed -n 's/.* line \([0-9]*\) .*/\1/p'; }

check() {
  local name=$1 expected=$2 actual=$3
  if [ "$expected" == "$actual" ]; then
    echo "ok   $name"
  else
    echo "FAIL $name"
    diff <(echo "$expected") <(echo "$actual") | head -20
    failures=$((failures + 1))
  fi
}

# The first screen: lines 1..24 and the status line.
start lines.txt
check "first screen" "$(lines 1 24)" "$(pane | sed -n 1,24p | sed 's/ *$//')"
check "status line" "./lines.txt             line 24     █ -kel- █        2.1%              ? = help" \
  "$(pane | sed -n 25p | sed 's/ *$//')"

# A page forward keeps the bottom line as the new top line.
keys Space
wait_for 'line 47 '
check "page forward" "$(lines 24 47)" "$(pane | sed -n 1,24p | sed 's/ *$//')"

# Ctrl+Down scrolls until a key, which is consumed.
keys C-Down
sleep 0.6
keys q
sleep 0.3
n=$(status_line_no)
check "ctrl+down stopped by a key" "$(lines $((n - 23)) "$n")" "$(pane | sed -n 1,24p | sed 's/ *$//')"
[ "${n:-0}" -gt 47 ] || { echo "FAIL ctrl+down did not scroll ($n)"; failures=$((failures + 1)); }

# Find places the matched line on row 13.
keys f
wait_for 'case-insensitive Find:'
keys 'LINE 700' Enter
wait_for 'line 711 '
sleep 0.5
check "find" "$(lines 688 711)" "$(pane | sed -n 1,24p | sed 's/ *$//')"

# q leaves the text on the normal screen above the shell.
keys q
wait_for 'EXIT=0'
check "q leaves the text" "before kel
$(lines 688 711)
EXIT=0
icanon" "$(tmux -L "$socket" capture-pane -p -S -50 -t e2e | sed '/^$/d' | sed 's/ *$//')"

# After a resize the screen is repainted; a larger terminal shows it in its
# top-left corner (shrinking first loses the rows a repaint must bring back).
start lines.txt
tmux -L "$socket" resize-window -t e2e -x 60 -y 20
sleep 0.5
tmux -L "$socket" resize-window -t e2e -x 100 -y 30
sleep 0.5
check "resize repaints" "$(lines 1 24)" "$(pane | sed -n 1,24p | sed 's/ *$//')"
check "resize keeps the status line" "./lines.txt             line 24" "$(pane | sed -n 25p | cut -c1-31)"
keys q
wait_for 'EXIT=0'

# ESC puts back what the terminal showed before.
start lines.txt
keys Space Escape
wait_for 'EXIT=0'
check "escape restores the screen" "before kel
EXIT=0
icanon" "$(pane | sed '/^$/d')"

# SIGTERM leaves the terminal in its normal state.
start lines.txt
wait_for_file kel.pid
kill -TERM "$(cat kel.pid)"
wait_for 'EXIT='
check "sigterm restores the terminal" "before kel
EXIT=143
icanon" "$(pane | sed '/^$/d')"

exit $((failures > 0))
