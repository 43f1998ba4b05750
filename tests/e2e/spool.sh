#!/usr/bin/env bash
# End-to-end tests of the bounded spool and of compressed files: the built
# program in tmux, fed by `yes` without end and by compressed files, with the
# spool's size read through /proc and quitting timed (with a generous bound;
# how fast it is belongs to bench/).
set -u
kel=$(readlink -f "$1")
golden=$(cd "$(dirname "$0")" && pwd)/golden
work=$(mktemp -d /tmp/kel-e2e-spool-XXXXXX)
export XDG_STATE_HOME="$work/state"
. "$(dirname "$0")/lib.sh"
socket="kel-e2e-spool-$$-0"
trap 'end_server; rm -rf "$work"' EXIT
cd "$work" || exit 1

spool_limit=$((64 * 1024 * 1024))
slack=$((2 * 1024 * 1024))

# The size of the largest unnamed temporary file process $1 holds open.
spool_size() {
  local largest=0 fd size
  for fd in /proc/"$1"/fd/*; do
    case "$(readlink "$fd")" in
      *"(deleted)"*)
        size=$(stat -L -c %s "$fd" 2>/dev/null || echo 0)
        [ "$size" -gt "$largest" ] && largest=$size
        ;;
    esac
  done
  echo "$largest"
}

# Milliseconds from q until process $1 is gone.
quit_ms() {
  local before after
  before=$(date +%s%N)
  keys q
  for _ in $(seq 1 500); do
    kill -0 "$1" 2>/dev/null || break
    sleep 0.002
  done
  after=$(date +%s%N)
  echo $(((after - before) / 1000000))
}

scenario_endless_input() {
  printf '#!/bin/sh\nyes | sh -c '"'"'echo $$ > kel.pid; exec "$0"'"'"' %s\necho EXIT=$?\nsleep 60\n' "$kel" >yes.sh
  chmod +x yes.sh
  start_script yes.sh
  appears '? = help'
  sleep 3
  local pid size
  pid=$(cat kel.pid)
  size=$(spool_size "$pid")
  [ "$size" -ge "$spool_limit" ] && [ "$size" -le $((spool_limit + slack)) ] && echo "ok   yes | kel spools 64 MiB ahead ($size)" ||
    { echo "FAIL yes | kel spools 64 MiB ahead ($size)"; failures=$((failures + 1)); }
  keys End
  appears 'waiting for input'
  sleep 1
  keys j
  sleep 0.3
  local field
  field=$(pane | sed -n 25p | sed -n 's/.*\xe2\x96\x88 *\([0-9.]*[kMG]\) .*/\1/p')
  [ -z "$field" ] && field=$(pane | sed -n 25p | grep -o '[0-9.]*[MG]  ' | head -1 | tr -d ' ')
  case "$field" in
    *G | [1-9][0-9][0-9].*M) echo "ok   End reads on and shows the size so far ($field)" ;;
    *) echo "FAIL End reads on and shows the size so far ($field)"; failures=$((failures + 1)) ;;
  esac
  local ms
  ms=$(quit_ms "$pid")
  [ "$ms" -lt 1000 ] && echo "ok   quitting while input arrives ($ms ms)" ||
    { echo "FAIL quitting while input arrives ($ms ms)"; failures=$((failures + 1)); }
  settle EXIT=0
}

scenario_compressed_files() {
  seq 1 8000000 | sed 's/^/line /' >big.txt
  gzip -1 -c big.txt >big.txt.gz
  rm big.txt
  start big.txt.gz
  appears './big.txt.gz'
  # Decompressing: the name as given with the size so far, the percentage of the compressed bytes.
  check "the status line of a file decompressing" "./big.txt.gz 64." "$(pane | sed -n 25p | grep -o "^\./big.txt.gz 64\.")"
  keys End
  appears 'end of file'
  check "End on a compressed file" "line 8000000" "$(pane | sed -n 24p)"
  check "the percentage at its end" "100.0%" "$(pane | sed -n 25p | grep -o '100.0%')"
  check "the name once its size is known" "./big.txt.gz " "$(pane | sed -n 25p | cut -c1-13)"
  keys q
  settle EXIT=0
  rows=40 columns=120 start big.txt.gz
  appears 'line 39'
  check "a compressed file at 120x40" "line 39" "$(pane | sed -n 39p)"
  keys q
  settle EXIT=0
}

for s in endless_input compressed_files; do
  "scenario_$s"
done
exit $((failures > 0))
