#!/usr/bin/python3
"""Times kel as a user meets it: kel runs in a real pseudo-terminal of 80x25,
keys are sent as typed, and each time runs from the key to the moment the
screen shows the result (the status line's line number, the marker on its
row), read back through a terminal emulator. wc, ripgrep, grep and less run in
the same run on the same files, interleaved round by round with the page cache
warm. Writes a Markdown table and JSON with medians, min, max and kel's ratio
to each peer.

    driver.py --kel build-bench/kel [--files 1m,100m,1g] [--rounds 5] [--out DIR]

Exits 77 when python3-pexpect or python3-pyte is missing (bench/setup.sh
installs them), 1 when kel did not show what it should.
"""
import argparse
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import time

try:
    import pexpect
    import pyte
except ImportError:
    print("driver: python3-pexpect and python3-pyte are needed (bench/setup.sh)", file=sys.stderr)
    sys.exit(77)

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import corpus  # noqa: E402
import report  # noqa: E402

ROWS, COLUMNS = 25, 80
STATUS_ROW, PROMPT_ROW, FIND_ROW, BOTTOM_ROW = 25, 23, 13, 24
QUIET_SECONDS = 0.05  # no output for this long: the program waits for a key
KEY_END, KEY_HOME, KEY_CTRL_F, KEY_CTRL_R, KEY_ENTER = "\x1bOF", "\x1bOH", "\x06", "\x12", "\r"
ENTRY_END = 60  # the prompt line's entry ends before "ESC to exit"
KEY_CUT_TO_END = "\x1b[1;5F"  # Ctrl+End in xterm
FAST_TIMEOUT, SLOW_TIMEOUT = 30.0, 600.0
STATUS_LINE_NO = re.compile(r"line (\d+)")
FILTER_TEXT = "ERROR"  # a word of the logs, on about one line in thirty
PEERS = ("wc", "rg", "grep", "less")


class ScreenTimeout(Exception):
    pass


class Pty:
    """One program in a pseudo-terminal, its screen kept by a terminal emulator."""

    def __init__(self, argv, env):
        self.screen = pyte.Screen(COLUMNS, ROWS)
        self.stream = pyte.ByteStream(self.screen)
        self.child = pexpect.spawn(argv[0], argv[1:], env=env, dimensions=(ROWS, COLUMNS))
        self.child.delaybeforesend = None

    def row(self, n):
        return self.screen.display[n - 1]

    def rows(self):
        return self.screen.display

    def wait(self, done, timeout, what):
        """Reads output until done(self) holds; gives the time at which the
        output that made it hold had arrived (before it was interpreted)."""
        deadline = time.perf_counter() + timeout
        while not done(self):
            left = deadline - time.perf_counter()
            if left <= 0:
                raise ScreenTimeout("%s: screen never showed it\n%s" % (what, "\n".join(self.rows())))
            try:
                data = self.child.read_nonblocking(1 << 16, timeout=left)
            except pexpect.TIMEOUT:
                continue
            except pexpect.EOF:
                raise ScreenTimeout("%s: the program ended\n%s" % (what, "\n".join(self.rows())))
            arrived = time.perf_counter()
            self.stream.feed(data)
            if done(self):
                return arrived
        return time.perf_counter()

    def settle(self):
        """Takes in output until the program has been quiet for a moment."""
        while True:
            try:
                self.stream.feed(self.child.read_nonblocking(1 << 16, timeout=QUIET_SECONDS))
            except pexpect.TIMEOUT:
                return
            except pexpect.EOF:
                return

    def type(self, keys, done, what, timeout=FAST_TIMEOUT):
        self.child.send(keys)
        self.wait(done, timeout, what)

    def timed(self, keys, done, what, timeout=FAST_TIMEOUT):
        """Sends keys and gives the seconds until the screen shows done."""
        self.settle()
        start = time.perf_counter()
        self.child.send(keys)
        return self.wait(done, timeout, what) - start

    def peak_kib(self):
        with open("/proc/%d/status" % self.child.pid) as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
        return None

    def close(self):
        self.child.terminate(force=True)


def status_line_no(pty):
    found = STATUS_LINE_NO.search(pty.row(STATUS_ROW))
    return int(found.group(1)) if found else None


def shows_line(number):
    return lambda pty: status_line_no(pty) == number


def start(argv, env, ready, what):
    """Starts a program and gives it with the seconds to its first screen."""
    begin = time.perf_counter()
    pty = Pty(argv, env)
    try:
        return pty, pty.wait(ready, FAST_TIMEOUT, what) - begin
    except Exception:
        pty.close()
        raise


class Bench:
    def __init__(self, args, manifest):
        self.args = args
        self.marker = manifest["marker"]
        self.marker_lower = self.marker.lower()
        self.samples = {}  # file -> measure -> [seconds]
        self.memory = {}  # file -> {"kel": KiB, "less": KiB}
        self.failures = []
        self.path = None  # the file being measured, kept in the page cache
        # kel's own keys: the configuration folder is the corpus's, which holds no key map.
        self.env = dict(os.environ, TERM="xterm", LANG="C.UTF-8", LC_ALL="C.UTF-8", LESS="",
                        LESSOPEN="", LESSCLOSE="", LESSHISTFILE="-", LESSSECURE="1",
                        XDG_CONFIG_HOME=os.path.abspath(args.dir))
        self.have = {tool: shutil.which(tool) is not None for tool in PEERS}
        self.last_lines = {}  # (path, text) -> the number of the last line that holds it

    def warm(self, path):
        """Reads the file into the page cache again: this machine gives back
        cached pages over time, even with memory free."""
        subprocess.run(["cat", path], stdout=subprocess.DEVNULL, check=True)

    def timed(self, pty, keys, done, what, timeout=FAST_TIMEOUT):
        self.warm(self.path)
        return pty.timed(keys, done, what, timeout)

    def note(self, name, measure, seconds):
        self.samples.setdefault(name, {}).setdefault(measure, []).append(seconds)

    # kel ------------------------------------------------------------------

    def kel(self, info, options=()):
        """Starts kel (with `options` too); notes the time to the first screen
        (the text painted; on a file without carriage returns a notice then
        stands on the status line for three seconds) and waits until the
        command loop takes keys."""
        header = (corpus.HEADER % (corpus.SEED, info["size"])).strip()
        # The first line, after its number when the column is on.
        painted = lambda pty: pty.row(1).lstrip(" 1").startswith(header) and pty.row(STATUS_ROW).strip()
        self.warm(info["path"])
        # Without searching as the text is typed, each Find timed is one search, from Enter.
        # --no-remember: every round starts at the top, not where the last one ended.
        pty, seconds = start([self.args.kel, "--no-incsearch", "--no-remember"] + list(options) + [info["path"]],
                             self.env, painted, "kel start-up")
        try:
            pty.wait(lambda pty: "? = help" in pty.row(STATUS_ROW), FAST_TIMEOUT, "kel command loop")
        except Exception:
            pty.close()
            raise
        return pty, seconds

    def find(self, pty, name, info, measure, key, pattern):
        """Find from the top of the file; the time runs until the marker is on
        its row (the status line follows once the highlight has run)."""
        prompt = " case-sensitive Find:" if key == KEY_CTRL_F else " case-insensitive Find:"
        pty.type(KEY_HOME, shows_line(BOTTOM_ROW), "Home")
        pty.type(key, lambda pty: prompt in pty.row(PROMPT_ROW), "Find prompt")
        entry = lambda pty: pty.row(PROMPT_ROW)[pty.row(PROMPT_ROW).find(prompt) + len(prompt):ENTRY_END].strip()
        if entry(pty):  # the last text is offered again
            pty.type(KEY_HOME + KEY_CUT_TO_END, lambda pty: not entry(pty), "Find entry cleared")
        pty.type(pattern, lambda pty: pattern in pty.row(PROMPT_ROW), "Find entry")
        on_row = lambda pty: self.marker in pty.row(FIND_ROW)
        self.note(name, measure, self.timed(pty, KEY_ENTER, on_row, measure, SLOW_TIMEOUT))
        pty.wait(shows_line(info["marker_line"] + 11), FAST_TIMEOUT, "status after Find")

    def kel_run(self, name, info, between):
        """One run of kel from start-up: goto, a page forward, the four Finds,
        End with its scan, End again, PgUp and k at the end; `between` runs a
        peer after each step. Ends with kel's peak memory."""
        lines, marker_line = info["lines"], info["marker_line"]
        marker, lower = self.marker, self.marker_lower
        pty, seconds = self.kel(info)
        self.note(name, "kel start-up", seconds)
        try:
            between()
            pty.type("g", lambda pty: "goto line:" in pty.row(PROMPT_ROW), "goto prompt")
            digits = str(marker_line)
            pty.type(digits, lambda pty: digits in pty.row(PROMPT_ROW), "goto entry")
            at_marker = lambda pty: status_line_no(pty) == marker_line and marker in pty.row(BOTTOM_ROW)
            self.note(name, "kel goto marker", self.timed(pty, KEY_ENTER, at_marker, "goto", SLOW_TIMEOUT))
            self.note(name, "kel page forward", self.timed(pty, " ", shows_line(marker_line + 23), "Space"))
            between()
            for measure, key, pattern in (("kel Ctrl+F", KEY_CTRL_F, marker), ("kel f", "f", lower),
                                          ("kel Ctrl+F with ?", KEY_CTRL_F, marker.replace("-", "?")),
                                          ("kel f with ?", "f", lower.replace("-", "?"))):
                self.find(pty, name, info, measure, key, pattern)
                between()
            pty.type(KEY_HOME, shows_line(BOTTOM_ROW), "Home")
            at_end = lambda pty: status_line_no(pty) == lines and corpus.TRAILER.strip() in pty.row(BOTTOM_ROW)
            self.note(name, "kel End (scan)", self.timed(pty, KEY_END, at_end, "End", SLOW_TIMEOUT))
            between()
            pty.type(KEY_HOME, shows_line(BOTTOM_ROW), "Home")
            self.note(name, "kel End (again)", self.timed(pty, KEY_END, at_end, "End again"))
            self.note(name, "kel PgUp at end", self.timed(pty, "u", shows_line(lines - 23), "u at the end"))
            self.note(name, "kel End (again)", self.timed(pty, KEY_END, at_end, "End again"))
            self.note(name, "kel k at end", self.timed(pty, "k", shows_line(lines - 1), "k at the end"))
            peak = pty.peak_kib()
            memory = self.memory.setdefault(name, {})
            memory["kel"] = max(memory.get("kel", 0), peak)
        finally:
            pty.close()

    def kel_numbers_run(self, name, info, between):
        """kel -N: End with its scan and End again, the numbers on the screen
        the lines' own; `between` runs a peer after the scan."""
        lines = info["lines"]
        pty, _ = self.kel(info, ["-N"])
        try:
            last = re.compile(r"^\s*%d %s" % (lines, re.escape(corpus.TRAILER.strip())))
            at_end = lambda pty: status_line_no(pty) == lines and last.match(pty.row(BOTTOM_ROW))
            self.note(name, "kel -N End (scan)", self.timed(pty, KEY_END, at_end, "End with numbers", SLOW_TIMEOUT))
            between()
            pty.type(KEY_HOME, shows_line(BOTTOM_ROW), "Home")
            self.note(name, "kel -N End (again)", self.timed(pty, KEY_END, at_end, "End again with numbers"))
        finally:
            pty.close()

    def last_line_with(self, info, text):
        """The number of the last line that holds `text` (case-sensitive), from grep."""
        key = (info["path"], text)
        if key not in self.last_lines:
            out = subprocess.run(["grep", "-n", "-F", text, info["path"]], stdout=subprocess.PIPE, check=True).stdout
            self.last_lines[key] = int(out.rstrip(b"\n").rsplit(b"\n", 1)[-1].split(b":", 1)[0])
        return self.last_lines[key]

    def kel_filter_run(self, name, info, between):
        """One run of kel with the filter on a word of the logs, case-sensitive:
        the filter from the top, Space, j, u and k among its lines, End with
        its scan (the last line that holds the word on the last row) and End
        again through the end slot."""
        last = self.last_line_with(info, FILTER_TEXT)
        pty, _ = self.kel(info)
        try:
            between()
            pty.type("&", lambda pty: " filter:" in pty.row(PROMPT_ROW), "filter prompt")
            pty.type(KEY_CTRL_F, lambda pty: " case-sensitive filter:" in pty.row(PROMPT_ROW), "filter case")
            pty.type(FILTER_TEXT, lambda pty: FILTER_TEXT in pty.row(PROMPT_ROW), "filter entry")
            # The filter's text stands after the file's name on the status line.
            shown = lambda pty: (" &" + FILTER_TEXT in pty.row(STATUS_ROW) and FILTER_TEXT in pty.row(1)
                                 and FILTER_TEXT in pty.row(BOTTOM_ROW))
            self.note(name, "kel filter &", self.timed(pty, KEY_ENTER, shown, "filter", SLOW_TIMEOUT))
            for measure, key in (("kel filter Space", " "), ("kel filter j", "j"), ("kel filter u", "u"),
                                 ("kel filter k", "k")):
                before = status_line_no(pty)
                moved = lambda pty, before=before: (status_line_no(pty) not in (None, before)
                                                    and FILTER_TEXT in pty.row(BOTTOM_ROW))
                self.note(name, measure, self.timed(pty, key, moved, measure))
            between()
            at_end = lambda pty: status_line_no(pty) == last and FILTER_TEXT in pty.row(BOTTOM_ROW)
            self.note(name, "kel filter End (scan)", self.timed(pty, KEY_END, at_end, "filtered End", SLOW_TIMEOUT))
            pty.type(KEY_HOME, lambda pty: status_line_no(pty) not in (None, last), "filtered Home")
            self.note(name, "kel filter End (again)", self.timed(pty, KEY_END, at_end, "filtered End again"))
        finally:
            pty.close()

    # peers ----------------------------------------------------------------

    def command(self, name, measure, argv, expect):
        self.warm(self.path)
        begin = time.perf_counter()
        out = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=self.env)
        seconds = time.perf_counter() - begin
        if not out.stdout.decode("latin-1").startswith(expect):
            raise ScreenTimeout("%s gave %r, not %r" % (measure, out.stdout[:80], expect))
        self.note(name, measure, seconds)

    def less(self, info, numbers):
        header = (corpus.HEADER % (corpus.SEED, info["size"])).strip()
        argv = ["less", "-N", info["path"]] if numbers else ["less", info["path"]]
        ready = lambda pty: header in pty.row(1)
        self.warm(info["path"])
        return start(argv, self.env, ready, "less start-up")

    def less_end(self, name, info, numbers):
        pty, seconds = self.less(info, numbers)
        self.note(name, "less -N start-up" if numbers else "less start-up", seconds)
        try:
            trailer = corpus.TRAILER.strip()
            if numbers:
                last = re.compile(r"^\s*%d %s" % (info["lines"], trailer))
                at_end = lambda pty: any(last.match(row) for row in pty.rows())
            else:
                at_end = lambda pty: any(row.startswith(trailer) for row in pty.rows())
            measure = "less -N G" if numbers else "less G"
            self.note(name, measure, self.timed(pty, "G", at_end, measure, SLOW_TIMEOUT))
            if not numbers:
                self.memory.setdefault(name, {})["less"] = pty.peak_kib()
        finally:
            pty.close()

    def less_search(self, name, info):
        pty, seconds = self.less(info, False)
        self.note(name, "less start-up", seconds)
        try:
            pty.type("/", lambda pty: pty.row(STATUS_ROW).startswith("/"), "less search prompt")
            pty.type(KEY_CTRL_R, lambda pty: "Regex-off" in pty.row(STATUS_ROW), "less literal")
            pty.type(self.marker, lambda pty: self.marker in pty.row(STATUS_ROW), "less entry")
            found = lambda pty: any(self.marker in row for row in pty.rows()[:-1])
            self.note(name, "less / search", self.timed(pty, KEY_ENTER, found, "less search", SLOW_TIMEOUT))
        finally:
            pty.close()

    # rounds ---------------------------------------------------------------

    def peers(self, name, info):
        marker, lower, line = self.marker, self.marker_lower, info["marker_line"]
        peers = []
        if self.have["wc"]:
            peers.append(lambda: self.command(name, "wc -l", ["wc", "-l", info["path"]], str(info["lines"])))
        if self.have["rg"]:
            peers.append(lambda: self.command(name, "rg -F -m1", ["rg", "--no-mmap", "-n", "-F", "-m1", marker,
                                                                info["path"]], "%d:" % line))
            peers.append(lambda: self.command(name, "rg -i -F -m1", ["rg", "--no-mmap", "-n", "-i", "-F", "-m1",
                                                                   lower, info["path"]], "%d:" % line))
        if self.have["grep"]:
            peers.append(lambda: self.command(name, "grep -F -m1", ["grep", "-m1", "-n", "-F", marker,
                                                                  info["path"]], "%d:" % line))
        return peers

    def run_file(self, name, info):
        self.path = info["path"]
        peers = self.peers(name, info)
        self.attempt(lambda: self.kel_run(name, info, lambda: None))  # warms kel itself
        self.samples.pop(name, None)
        for round_no in range(self.args.rounds):
            print("driver: %s round %d" % (name, round_no + 1), file=sys.stderr)
            # Interleaved: a peer runs after each step of the run of kel, the
            # peers' order turning each round; the remaining peers follow.
            shift = round_no % len(peers) if peers else 0
            queue = peers[shift:] + peers[:shift]
            turn = [0]

            def between():
                if queue:
                    self.attempt(queue[turn[0] % len(queue)])
                    turn[0] += 1
            self.attempt(lambda: self.kel_run(name, info, between))
            self.attempt(lambda: self.kel_filter_run(name, info, between))
            self.attempt(lambda: self.kel_numbers_run(name, info, between))
            while turn[0] < 2 * len(queue):
                between()
            if round_no < self.args.less_rounds and self.have["less"]:
                self.attempt(lambda: self.less_end(name, info, False))
                self.attempt(lambda: self.less_end(name, info, True))
                self.attempt(lambda: self.less_search(name, info))

    def attempt(self, trial):
        try:
            trial()
        except ScreenTimeout as fault:
            print("driver: FAILED %s" % fault, file=sys.stderr)
            self.failures.append(str(fault).splitlines()[0])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--kel", required=True)
    parser.add_argument("--dir", default=corpus.DEFAULT_DIR, help="where the corpus lies")
    parser.add_argument("--files", default="1m,100m,100m-crlf,1g")
    parser.add_argument("--memory-baseline", default="1m", help="file whose peak memory the others are held to")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--less-rounds", type=int, default=3, help="rounds that include the slow less trials")
    parser.add_argument("--label", default="", help="a name for this run's results (e.g. 2-cores), kept beside the others")
    parser.add_argument("--out", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "results"))
    args = parser.parse_args()
    args.kel = os.path.abspath(args.kel)

    names = args.files.split(",")
    wanted = names + ([args.memory_baseline] if args.memory_baseline not in names else [])
    subprocess.run([sys.executable, os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus.py"),
                    "--dir", args.dir, "--sizes", ",".join(wanted)], check=True, stdout=subprocess.DEVNULL)
    with open(os.path.join(args.dir, "manifest.json")) as f:
        manifest = json.load(f)
    bench = Bench(args, manifest)
    for name in names:
        bench.run_file(name, manifest["files"][name])
    if args.memory_baseline not in names:
        baseline = args.memory_baseline
        bench.path = manifest["files"][baseline]["path"]
        bench.attempt(lambda: bench.kel_run(baseline, manifest["files"][baseline], lambda: None))
        bench.samples.pop(baseline, None)

    results = {"machine": report.machine(PEERS), "when": time.strftime("%Y-%m-%d %H:%M:%S"), "rounds": args.rounds,
               "less_rounds": args.less_rounds, "corpus": manifest, "samples": bench.samples,
               "memory_kib": bench.memory, "memory_baseline": args.memory_baseline,
               "missing_peers": [tool for tool, present in bench.have.items() if not present],
               "failures": bench.failures}
    markdown = report.markdown(results)
    label = args.label + "-" if args.label else ""
    report.write_results(args.out, "bench-" + label, label + "latest", results, markdown, report.summary(results))
    print(markdown)
    if bench.failures:
        print("driver: %d trials failed" % len(bench.failures), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
