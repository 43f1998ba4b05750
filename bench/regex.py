#!/usr/bin/python3
"""Times kel's Find and filter by regular expression on the corpus, as
driver.py times the rest: kel in a pseudo-terminal of 80x25, each Find from
the top, timed from Enter to the marker on Find's row; ripgrep with the same
pattern and case (rg --no-mmap -n -m1) after each, their order turning round
by round, the page cache warm. Also the filter End on a pattern against a
pattern Find of the marker from the top, and kel's peak memory (VmHWM).

    regex.py --kel build-bench/kel [--file 1g] [--rounds 5] [--out DIR]

Exits 77 when python3-pexpect or python3-pyte is missing, 1 when a pattern
does not first match on the marker line or kel did not show what it should.
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import corpus  # noqa: E402
import driver  # noqa: E402  (exits 77 without pexpect and pyte)
from driver import (FIND_ROW, KEY_CTRL_F, KEY_END, KEY_ENTER, KEY_HOME, PROMPT_ROW, SLOW_TIMEOUT,  # noqa: E402
                    FAST_TIMEOUT, BOTTOM_ROW, shows_line, status_line_no, start)

# (name, the key of the Find, the pattern, rg's switches, kel's goal against rg)
FINDS = (
    ("with a literal", KEY_CTRL_F, "Unique-Ne+dle-[0-9]+", [], 0.5),
    ("folded, with a literal (f)", "f", r"unique-needle-\d{4}", ["-i"], 0.5),
    ("classes only", KEY_CTRL_F, "[A-Z][a-z]{5}-[A-Z][a-z]{5}-[0-9]{4}", [], 1.0),
    ("word boundary", KEY_CTRL_F, r"\b[A-Z][a-z]+-[A-Z][a-z]+-[0-9]+\b", [], 1.0),
)
FILTER_PATTERN = "ERROR|WARN"
FILTER_GOAL = 1.5  # the filter's End against a pattern Find of the marker from the top
MEMORY_GOAL_KIB = 16 * 1024


def first_line(pattern, flags, path):
    out = subprocess.run(["grep", "-n", "-m1", "-P"] + flags + ["-e", pattern, path], stdout=subprocess.PIPE,
                         check=True).stdout
    return int(out.split(b":", 1)[0])


def last_line(pattern, path):
    out = subprocess.run(["grep", "-n", "-E", "-e", pattern, path], stdout=subprocess.PIPE, check=True).stdout
    return int(out.rstrip(b"\n").rsplit(b"\n", 1)[-1].split(b":", 1)[0])


class RegexBench:
    def __init__(self, args, info, marker):
        self.args, self.info, self.marker = args, info, marker
        self.bench = driver.Bench(args, {"marker": marker})
        self.bench.path = info["path"]
        self.samples = {}
        self.peak = 0

    def note(self, measure, seconds):
        self.samples.setdefault(measure, []).append(seconds)

    def kel(self):
        header = (corpus.HEADER % (corpus.SEED, self.info["size"])).strip()
        painted = lambda pty: pty.row(1).startswith(header) and pty.row(driver.STATUS_ROW).strip()
        self.bench.warm(self.info["path"])
        pty, _ = start([self.args.kel, "--no-incsearch", "--regex", self.info["path"]], self.bench.env, painted,
                       "kel start-up")
        pty.wait(lambda pty: "? = help" in pty.row(driver.STATUS_ROW), FAST_TIMEOUT, "kel command loop")
        return pty

    def find(self, pty, measure, key, pattern):
        prompt = " case-sensitive regex Find:" if key == KEY_CTRL_F else " case-insensitive regex Find:"
        pty.type(KEY_HOME, shows_line(BOTTOM_ROW), "Home")
        pty.type(key, lambda pty: prompt in pty.row(PROMPT_ROW), "Find prompt")
        entry = lambda pty: pty.row(PROMPT_ROW)[pty.row(PROMPT_ROW).find(prompt) + len(prompt):driver.ENTRY_END].strip()
        if entry(pty):
            pty.type(KEY_HOME + driver.KEY_CUT_TO_END, lambda pty: not entry(pty), "Find entry cleared")
        pty.type(pattern, lambda pty: pattern in pty.row(PROMPT_ROW), "Find entry")
        on_row = lambda pty: self.marker in pty.row(FIND_ROW)
        self.note(measure, self.bench.timed(pty, KEY_ENTER, on_row, measure, SLOW_TIMEOUT))
        pty.wait(shows_line(self.info["marker_line"] + 11), FAST_TIMEOUT, "status after Find")

    def rg(self, measure, pattern, flags):
        self.bench.warm(self.info["path"])
        begin = time.perf_counter()
        out = subprocess.run(["rg", "--no-mmap", "-n", "-m1"] + flags + ["-e", pattern, self.info["path"]],
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=self.bench.env)
        seconds = time.perf_counter() - begin
        if not out.stdout.startswith(b"%d:" % self.info["marker_line"]):
            raise driver.ScreenTimeout("%s gave %r" % (measure, out.stdout[:80]))
        self.note(measure, seconds)

    def round(self, turn):
        pty = self.kel()
        try:
            for k, (name, key, pattern, flags, _) in enumerate(FINDS):
                steps = [lambda: self.find(pty, "kel " + name, key, pattern),
                         lambda: self.rg("rg " + name, pattern, flags)]
                for step in (steps if (turn + k) % 2 == 0 else steps[::-1]):
                    step()
            # The filter on a pattern, then End with its scan.
            last = last_line(FILTER_PATTERN, self.info["path"])
            pty.type(KEY_HOME, shows_line(BOTTOM_ROW), "Home")
            pty.type("&", lambda pty: " regex filter:" in pty.row(PROMPT_ROW), "filter prompt")
            pty.type(KEY_CTRL_F, lambda pty: " case-sensitive regex filter:" in pty.row(PROMPT_ROW), "filter case")
            entry = lambda pty: FILTER_PATTERN in pty.row(PROMPT_ROW)
            if not entry(pty):
                pty.type(KEY_HOME + driver.KEY_CUT_TO_END + FILTER_PATTERN, entry, "filter entry")
            pty.type(KEY_ENTER, lambda pty: " &" + FILTER_PATTERN[:4] in pty.row(driver.STATUS_ROW), "filter", SLOW_TIMEOUT)
            at_end = lambda pty: status_line_no(pty) == last
            self.note("kel filter End (scan)", self.bench.timed(pty, KEY_END, at_end, "filtered End", SLOW_TIMEOUT))
            pty.type("&", lambda pty: "filter:" in pty.row(PROMPT_ROW), "filter prompt")
            pty.type(KEY_HOME + driver.KEY_CUT_TO_END + KEY_ENTER,
                     lambda pty: "&" not in pty.row(driver.STATUS_ROW), "filter off", SLOW_TIMEOUT)
            self.find(pty, "kel pattern Find of the marker", KEY_CTRL_F, "Unique-Needle-[0-9]+")
            self.peak = max(self.peak, pty.peak_kib() or 0)
        finally:
            pty.close()

    def table(self):
        med = {m: statistics.median(v) for m, v in self.samples.items()}
        rows = ["| pattern kind | pattern | kel (s) | rg (s) | kel / rg | goal | met |", "|---|---|---|---|---|---|---|"]
        for name, _, pattern, _, goal in FINDS:
            kel, rg = med["kel " + name], med["rg " + name]
            ratio = kel / rg
            rows.append("| %s | `%s` | %.3f | %.3f | %.2f | <= %.1f | %s |"
                        % (name, pattern.replace("|", "\\|"), kel, rg, ratio, goal, "yes" if ratio <= goal else "no"))
        end, find = med["kel filter End (scan)"], med["kel pattern Find of the marker"]
        rows.append("| filter End on a pattern | `&` `%s` then End | %.3f | (Find %.3f) | %.2f x Find | <= %.1f | %s |"
                    % (FILTER_PATTERN.replace("|", "\\|"), end, find, end / find, FILTER_GOAL,
                       "yes" if end / find <= FILTER_GOAL else "no"))
        rows.append("")
        rows.append("Peak memory (VmHWM) of kel: %d KiB (goal <= %d KiB: %s)"
                    % (self.peak, MEMORY_GOAL_KIB, "met" if self.peak <= MEMORY_GOAL_KIB else "not met"))
        return "\n".join(rows) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--kel", required=True)
    parser.add_argument("--dir", default=corpus.DEFAULT_DIR)
    parser.add_argument("--file", default="1g")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--out", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "results"))
    args = parser.parse_args()
    with open(os.path.join(args.dir, "manifest.json")) as f:
        manifest = json.load(f)
    info = manifest["files"][args.file]
    for name, key, pattern, flags, _ in FINDS:
        line = first_line(pattern, flags, info["path"])
        if line != info["marker_line"]:
            print("regex: %s first matches on line %d, not the marker's" % (pattern, line), file=sys.stderr)
            return 1
    bench = RegexBench(args, info, manifest["marker"])
    for turn in range(args.rounds):
        bench.round(turn)
    text = bench.table()
    os.makedirs(args.out, exist_ok=True)
    with open(os.path.join(args.out, "regex-latest.md"), "w") as f:
        f.write(text)
    with open(os.path.join(args.out, "regex-latest.json"), "w") as f:
        json.dump({"samples": bench.samples, "peak_kib": bench.peak}, f, indent=1)
    print(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
