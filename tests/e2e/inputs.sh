#!/usr/bin/env bash
# End-to-end tests of what a log reader meets, with the built program in a
# real terminal (tmux at 80x25): more names than open descriptors, a followed
# name replaced and removed, text whose characters could disguise it.
set -u
kel=$(readlink -f "$1")
golden=$(cd "$(dirname "$0")" && pwd)/golden
work=$(mktemp -d /tmp/kel-e2e-inputs-XXXXXX)
export XDG_STATE_HOME="$work/state"
. "$(dirname "$0")/lib.sh"
trap 'end_server; rm -rf "$work"' EXIT
cd "$work" || exit 1

status_line_no() { pane | sed -n 25p | sed -n 's/.* line \([0-9]*\) .*/\1/p'; }

scenario_many_files() {
  # 1100 names under a limit of 1024 open files: start-up opens none of
  # them, and :n reaches every one.
  mkdir many
  for i in $(seq -w 1 1100); do printf 'file %s\r\n' "$i" > "many/f$i.txt"; done
  printf '#!/bin/bash\ncd many; ulimit -n 1024; "%s" f*.txt; echo EXIT=$?; sleep 60\n' "$kel" > many.sh
  chmod +x many.sh
  start_script many.sh
  appears '(1/1100)'
  check "the first of 1100 names" "file 0001" "$(pane | sed -n 1p)"
  local i
  for i in $(seq 1 11); do
    tmux_ send-keys -t e2e -l "$(printf ':n%.0s' $(seq 1 100))"
  done
  tmux_ send-keys -t e2e -l ':p:n'
  appears '(1100/1100)'
  check "the last of 1100 names" "file 1100" "$(pane | sed -n 1p)"
  keys q
  settle EXIT=0
  check "1100 names end well" "EXIT=0" "$(pane | grep -o 'EXIT=0')"
}

scenario_follow_name() {
  # Ctrl+End follows the name: a rotated log goes on with the new file from
  # its first line; a removed name is waited for.
  for i in $(seq 1 40); do printf 'old %d\r\n' "$i"; done > app.log
  start app.log
  appears './app.log'
  keys C-End
  appears following
  mv app.log app.log.1
  printf 'new 1\r\nnew 2\r\n' > app.log
  appears rotated
  check "the new file from its start" "$(printf 'new 1\nnew 2')" "$(pane | sed -n 1,24p | grep -v '^$')"
  check "its line numbers from 1" "2" "$(status_line_no)"
  printf 'new 3\r\n' >> app.log
  appears 'new 3'
  check "its lines as they come" "3" "$(status_line_no)"
  rm app.log
  sleep 0.3
  printf 'back 1\r\n' > app.log
  appears 'back 1'
  check "the name back after it was gone" "back 1" "$(pane | sed -n 1p)"
  keys q
  settle
  keys q
  settle EXIT=0
}

scenario_disguised_text() {
  # U+202E in the text and in the name reaches the terminal as a reverse '?'
  # and never as itself; the text around it keeps its order.
  local rlo
  rlo=$(printf '\342\200\256')
  printf 'abc%sdef\r\n' "$rlo" > "n${rlo}ame.txt"
  LANG=C.UTF-8 start "n*ame.txt"
  appears './n?ame.txt'  # once the start-up message over it has ended
  check "a right-to-left override in the text" "abc?def" "$(pane | sed -n 1p)"
  check "a right-to-left override in the name" "./n?ame.txt" "$(pane | sed -n 25p | grep -o '^[^ ]*')"
  check "reverse video for each" "2" "$(tmux_ capture-pane -p -e -t e2e | grep -o "$(printf '\033')\[7m?" | wc -l)"
  check "never sent as itself" "0" "$(tmux_ capture-pane -p -t e2e | grep -c "$rlo")"
  keys q
  settle EXIT=0
}

for s in many_files follow_name disguised_text; do
  "scenario_$s"
done
exit $((failures > 0))
