#!/usr/bin/env bash
# End-to-end test of the -f run in a real terminal (tmux at 80x25): a file
# with bare line feeds is converted, the copy shown in kel, and after two "y"
# answers the copy takes the file's place with its permissions. The file's
# name is full of shell metacharacters, which must stay only a name.
set -u
kel=$(readlink -f "$1")
work=$(mktemp -d /tmp/kel-e2e-convert-XXXXXX)
socket="kel-e2e-convert-$$"
failures=0
trap 'tmux -L "$socket" kill-server 2>/dev/null; rm -rf "$work"' EXIT
cd "$work" || exit 1

pane() { tmux -L "$socket" capture-pane -p -t e2e; }
keys() { tmux -L "$socket" send-keys -t e2e "$@"; }

# Waits up to five seconds for `text` to show in the pane.
wait_for() {
  for _ in $(seq 1 100); do
    pane 2>/dev/null | grep -qF -- "$1" && return 0
    sleep 0.05
  done
  return 1
}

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

name='a b;$(touch pwned) "q".txt'
for i in $(seq 1 100); do printf 'unix %d\n' "$i"; done > "$name"
for i in $(seq 1 100); do printf 'unix %d\r\n' "$i"; done > converted.txt
chmod 640 "$name"
printf '%s' "$name" > name.txt
printf '#!/bin/sh\n"%s" -g -f "$(cat name.txt)"; echo EXIT=$?; sleep 60\n' "$kel" > launch.sh
chmod +x launch.sh
tmux -L "$socket" -f /dev/null new-session -d -s e2e -x 80 -y 25 -c "$work" "$work/launch.sh"
tmux -L "$socket" set-option -t e2e status off >/dev/null
wait_for '? = help'
check "-f shows the copy" "./kel.out               line 24" "$(pane | sed -n 25p | cut -c1-31)"
check "-f copy's first lines" "$(printf 'unix %d\n' $(seq 1 24))" "$(pane | sed -n 1,24p | sed 's/ *$//')"
keys q
wait_for 'with the converted version?'
check "-f asks" " replace $name with the converted version? [y,n]:" "$(pane | grep -F 'replace' | sed 's/ *$//')"
keys y
wait_for 'are you quite certain'
keys y
wait_for 'EXIT=0'
check "-f replaced the file" "" "$(cmp "$name" converted.txt 2>&1)"
check "-f kept the permissions" "640" "$(stat -c %a "$name")"
check "-f ran nothing else" "no" "$([ -e pwned ] && echo yes || echo no)"
check "-f moved kel.out" "no" "$([ -e kel.out ] && echo yes || echo no)"
check "-f counted the blocks" "      1 blocks converted." \
  "$(tmux -L "$socket" capture-pane -p -S -60 -t e2e | grep -F 'blocks converted.' | sed 's/ *$//')"

exit $((failures > 0))
