# Helpers for the end-to-end tests: kel in a tmux pane of 80x25, keys sent as
# a person types them, and screens compared with stored expected screens.
# Sourced by run.sh, which sets `kel`, `golden` and the working directory.

socket="kel-e2e-$$-0"
panes=0
failures=0
update=${KEL_E2E_UPDATE:-0}   # 1: write the expected screens instead of comparing

tmux_() { tmux -L "$socket" "$@"; }

end_server() {
  tmux_ kill-server 2>/dev/null
  rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$socket"
}

# Ends the last pane's tmux server and moves on to a server of its own for the
# next pane, so that a server still shutting down is never reused.
new_server() {
  end_server
  panes=$((panes + 1))
  socket="kel-e2e-$$-$panes"
}
pane() { tmux_ capture-pane -p -t e2e 2>/dev/null | sed 's/ *$//'; }
keys() { tmux_ send-keys -t e2e "$@"; }

# Each pane keeps what kel writes for the user (history, positions) in a
# state folder of its own, so that no scenario opens a file where another
# left it; a scenario that sets `shared_state` shares that one between its panes.
pane_state() { printf '%s' "${shared_state:-${state_root:-$XDG_STATE_HOME}/$panes}"; }

# Starts `kel args` in a fresh pane of $columns x $rows (80x25 unless set),
# after a line of text on the normal screen; what follows kel in the pane is
# its exit status and the tty mode.
start() {
  new_server
  rm -f kel.pid
  XDG_STATE_HOME=$(pane_state) tmux_ -f /dev/null new-session -d -s e2e -x "${columns:-80}" -y "${rows:-25}" \
    "printf 'before kel\n'; sh -c 'echo \$\$ > kel.pid; exec $kel $*'; echo EXIT=\$?; stty -a | grep -o -- '-\?icanon' | head -1; sleep 60"
  tmux_ set-option -t e2e status off >/dev/null
}

# Starts the shell script `file` in a fresh 80x25 pane (for command lines
# that must reach kel exactly as written, such as names full of metacharacters).
start_script() {
  new_server
  XDG_STATE_HOME=$(pane_state) tmux_ -f /dev/null new-session -d -s e2e -x 80 -y 25 -c "$PWD" "$PWD/$1"
  tmux_ set-option -t e2e status off >/dev/null
}

# Waits (at most 5 s) until the pane shows `text`, if given, and has stopped
# changing for 150 ms.
settle() {
  local text=${1:-} last="" now same=0
  for _ in $(seq 1 100); do
    now=$(pane)
    if [ -n "$now" ] && [ "$now" == "$last" ] && { [ -z "$text" ] || grep -qF -- "$text" <<<"$now"; }; then
      same=$((same + 1))
      [ $same -ge 3 ] && return 0
    else
      same=0
    fi
    last=$now
    sleep 0.05
  done
  echo "     (timed out waiting for: ${text:-a still screen})"
  return 1
}

# Waits (at most 5 s) until the pane shows `text`; the pane may go on
# changing (a pipe still arriving). Gives 1 when it did not.
appears() {
  for _ in $(seq 1 100); do
    pane | grep -qF -- "$1" && return 0
    sleep 0.05
  done
  echo "     (timed out waiting for: $1)"
  return 1
}

check() {
  local name=$1 expected=$2 actual=$3
  if [ "$expected" == "$actual" ]; then
    echo "ok   $name"
  else
    echo "FAIL $name"
    diff <(echo "$expected") <(echo "$actual") | head -30
    failures=$((failures + 1))
  fi
}

# Compares the pane (after `settle text`) with golden/NAME.txt.
screen_is() {
  local name=$1 text=${2:-}
  settle "$text"
  if [ "$update" == 1 ]; then
    pane >"$golden/$name.txt"
    echo "new  $name"
  else
    check "$name" "$(cat "$golden/$name.txt" 2>/dev/null)" "$(pane)"
  fi
}

# The scrollback and screen after kel ended, blank lines dropped.
history() { tmux_ capture-pane -p -S -50 -t e2e | sed 's/ *$//; /^$/d'; }
