#!/usr/bin/env bash
# The manual page: it renders without a warning, has its sections, and holds
# nothing that the program no longer does.
set -u
page=$1
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

command -v groff >/dev/null || { echo "groff is missing"; exit 77; }
warnings=$(groff -man -ww -z "$page" 2>&1)
[ -z "$warnings" ] || fail "groff warns: $warnings"
text=$(MANWIDTH=80 groff -man -Tutf8 -P-c -P-b -P-u "$page" 2>/dev/null)
for section in NAME SYNOPSIS DESCRIPTION OPTIONS KEYS FILES "EXIT STATUS"; do
  grep -q "^$section\$" <<<"$text" || fail "no $section heading"
done
# What kel did on the PC and does no more.
for stale in "80×25 colour text screen" "never changes the file" "are not a line and are not shown" \
  "in the PC character set (code page 437)."; do
  grep -qF "$stale" <<<"$text" && fail "still says: $stale"
done
# What it does now.
for said in "keltmp.txt" ".kbm" "history" "ESC" "rows less two" "standard error"; do
  grep -qF -- "$said" <<<"$text" || fail "does not say: $said"
done
exit $((failures > 0))
