#!/usr/bin/env bash
# Times wc -l and grep on the benchmark file, for comparison with kel_bench.
set -eu
file=${KEL_BENCH_FILE:-/tmp/kel-bench-256m.txt}
[ -f "$file" ] || { echo "run kel_bench first (it writes $file)"; exit 1; }
cat "$file" >/dev/null
for cmd in "wc -l" "grep -c zebra" "grep -ic zebra"; do
  start=$(date +%s.%N)
  $cmd "$file" >/dev/null || true
  end=$(date +%s.%N)
  printf '%-16s %6.0f ms\n' "$cmd" "$(echo "($end - $start) * 1000" | bc)"
done
