#!/usr/bin/python3
"""Times how fast kel redraws terminals of several sizes: kel runs in a raw
pseudo-terminal of each size on a file of wide lines with tabs, so that every
row is full, and each time runs from writing a key (or resizing the terminal)
to the last byte of kel's answer, read raw from the master side. A terminal
emulator would take longer over screens this large than kel does. The answer
ends when no byte has come for a quiet gap, which is not counted. Rounds are
interleaved: each round takes every size in turn and at each size every key,
the keys' order turning each round. Writes a Markdown table and JSON with
medians, min, max and the bytes of each answer.

    screen_size.py --kel build-bench/kel [--sizes 80x25,120x40,200x60,300x100] [--rounds 30] [--out DIR] [--wrap]
    screen_size.py --kel build-bench/kel --less /usr/bin/less [--sizes 80x25,300x100] [--rounds 15] [--kel-before OLD]

With --less kel and less page through the middle of the 100 MiB corpus
side by side instead (beside_less.py), and their first screens of the
1 MiB file are timed; the results go to screen-less-latest.

With --wrap kel shows the lines wrapped (each of them takes several rows)
and the sideways step, which does nothing there, is a row back (k) instead;
the results go to screen-wrap-latest.

Exits 1 when kel did not answer.
"""
import argparse
import fcntl
import os
import pty
import select
import signal
import struct
import sys
import termios
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import beside_less  # noqa: E402
import corpus  # noqa: E402
import report  # noqa: E402

SIZES = "80x25,120x40,200x60,300x100"  # columns x rows
WIDE_LINES = 1000  # the file: enough for two of the tallest pages and more
QUIET_SECONDS = 0.03  # no byte for this long: the answer is complete
STARTUP_QUIET = 1.0  # longer than the notice kel shows at start-up (0.6 s without a bookmark file)
STARTUP_TIMEOUT, ANSWER_TIMEOUT = 20.0, 5.0  # until the first byte, at most
RESIZE_AWAY = (10, 4)  # columns and rows added for the resize away and back
KEY_HOME = b"\x1bOH"


class NoAnswer(Exception):
    pass


def set_size(fd, columns, rows):
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))


class Screen:
    """kel in a raw pseudo-terminal of one size; its output is read as bytes,
    not interpreted."""

    def __init__(self, argv, env, columns, rows):
        self.columns, self.rows = columns, rows
        self.name = "%dx%d" % (columns, rows)
        master, slave = pty.openpty()
        set_size(slave, columns, rows)
        pid = os.fork()
        if pid == 0:  # the child: a session of its own, the terminal its controlling one
            try:
                os.close(master)
                os.setsid()
                fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
                for fd in (0, 1, 2):
                    os.dup2(slave, fd)
                os.close(slave)
                os.execve(argv[0], argv, env)
            finally:
                os._exit(127)
        os.close(slave)
        self.master, self.pid, self.ended = master, pid, False
        self.late = 0  # bytes that came after their answer was taken as complete

    def read(self, timeout):
        """Gives the bytes that come within timeout (b"" when none) and the
        time they were read."""
        ready, _, _ = select.select([self.master], [], [], max(timeout, 0))
        if not ready:
            return b"", None
        try:
            data = os.read(self.master, 1 << 16)
        except OSError:  # EIO: the terminal's other side was closed
            data = b""
        arrived = time.perf_counter()
        if not data:
            self.ended = True
            raise NoAnswer("%s: kel ended" % self.name)
        return data, arrived

    def answer(self, quiet, timeout, what):
        """Reads until no byte has come for `quiet` seconds; gives the time the
        last byte was read and the number of bytes."""
        data, last = self.read(timeout)
        if not data:
            raise NoAnswer("%s: no answer to %s within %.0f s" % (self.name, what, timeout))
        size = len(data)
        while True:
            data, arrived = self.read(quiet)
            if not data:
                return last, size
            size, last = size + len(data), arrived

    def drop(self):
        """Reads away what came after the last answer was taken as complete
        (none, unless the quiet gap is too short) and counts it."""
        while True:
            data, _ = self.read(0)
            if not data:
                return
            self.late += len(data)

    def resize(self, columns, rows):
        """Sets the terminal's size. The kernel sends SIGWINCH to the
        terminal's foreground process group; kel has it from us only when it
        is not in that group, so that one resize makes one repaint."""
        set_size(self.master, columns, rows)
        if os.tcgetpgrp(self.master) != self.pid:
            os.kill(self.pid, signal.SIGWINCH)

    def timed(self, act, quiet, what):
        """Does act and gives the seconds to the last byte of the answer, and
        its bytes."""
        self.drop()
        start = time.perf_counter()
        act()
        last, size = self.answer(quiet, ANSWER_TIMEOUT, what)
        return last - start, size

    def close(self):
        """q quits; a kel that does not end is killed."""
        if not self.ended:
            try:
                os.write(self.master, b"q")
                deadline = time.perf_counter() + 2.0
                while time.perf_counter() < deadline:
                    self.read(deadline - time.perf_counter())
            except (NoAnswer, OSError):
                pass
        if os.waitpid(self.pid, os.WNOHANG) == (0, 0):
            os.kill(self.pid, signal.SIGKILL)
            os.waitpid(self.pid, 0)
        os.close(self.master)


def settle(screens, quiet):
    """Reads the start-up output of every screen until each has been quiet
    for `quiet` seconds; gives each screen's start-up bytes."""
    sizes = {screen.name: 0 for screen in screens}
    last = {screen.name: None for screen in screens}
    deadline = time.perf_counter() + STARTUP_TIMEOUT
    waiting = list(screens)
    while waiting:
        now = time.perf_counter()
        if now > deadline:
            raise NoAnswer("start-up never fell quiet: %s" % ", ".join(screen.name for screen in waiting))
        for screen in list(waiting):
            data, arrived = screen.read(0)
            while data:
                sizes[screen.name] += len(data)
                last[screen.name] = arrived
                data, arrived = screen.read(0)
            if last[screen.name] is not None and now - last[screen.name] >= quiet:
                waiting.remove(screen)
        if waiting:
            select.select([screen.master for screen in waiting], [], [], quiet / 10)
    return sizes


def key(screen, keys):
    return lambda: os.write(screen.master, keys)


def press(screen, keys, quiet, what):
    """A key whose answer is not timed, to come back to where the round began."""
    screen.drop()
    os.write(screen.master, keys)
    screen.answer(quiet, ANSWER_TIMEOUT, what)


def sideways(screen, quiet):
    seconds = screen.timed(key(screen, b"l"), quiet, "l")
    press(screen, b"h", quiet, "h")
    return seconds


def resize(screen, quiet):
    """Away to a larger size, then back: the time is that of the way back."""
    wide, tall = screen.columns + RESIZE_AWAY[0], screen.rows + RESIZE_AWAY[1]
    screen.drop()
    screen.resize(wide, tall)
    screen.answer(quiet, ANSWER_TIMEOUT, "resize to %dx%d" % (wide, tall))
    return screen.timed(lambda: screen.resize(screen.columns, screen.rows), quiet, "resize back")


def row_back(screen, quiet):
    press(screen, b"j", quiet, "j")  # off the top, where k does nothing
    return screen.timed(key(screen, b"k"), quiet, "k")


# (measure, step): each step gives the seconds to the last byte and the bytes of the answer.
STEPS = [
    ("page forward (Space)", lambda screen, quiet: screen.timed(key(screen, b" "), quiet, "Space")),
    ("one line (j)", lambda screen, quiet: screen.timed(key(screen, b"j"), quiet, "j")),
    ("sideways (l)", sideways),
    ("next colour (Ctrl+C)", lambda screen, quiet: screen.timed(key(screen, b"\x03"), quiet, "Ctrl+C")),
    ("resize and back", resize),
]
WRAPPED_STEPS = [(("one row back (k)", row_back) if measure.startswith("sideways") else (measure, step))
                 for measure, step in STEPS]


class Bench:
    def __init__(self, args):
        self.args = args
        self.samples = {}  # size -> measure -> {"seconds": [...], "bytes": [...]}
        self.failures = []

    def note(self, size, measure, seconds, size_bytes):
        entry = self.samples.setdefault(size, {}).setdefault(measure, {"seconds": [], "bytes": []})
        entry["seconds"].append(seconds)
        entry["bytes"].append(size_bytes)

    def round(self, screens, round_no, keep):
        all_steps = WRAPPED_STEPS if self.args.wrap else STEPS
        shift = round_no % len(all_steps)
        steps = all_steps[shift:] + all_steps[:shift]
        for screen in screens:
            if screen.ended:
                continue
            try:
                for measure, step in steps:
                    seconds, size = step(screen, self.args.quiet)
                    if keep:
                        self.note(screen.name, measure, seconds, size)
                press(screen, KEY_HOME, self.args.quiet, "Home")
            except NoAnswer as fault:
                print("screen_size: FAILED %s" % fault, file=sys.stderr)
                self.failures.append(str(fault))

    def run(self, path):
        env = dict(os.environ, TERM="xterm", LANG="C.UTF-8", LC_ALL="C.UTF-8")
        screens = []
        try:
            for size in self.args.sizes.split(","):
                columns, rows = (int(n) for n in size.split("x"))
                argv = [self.args.kel, "--no-remember"] + (["--wrap"] if self.args.wrap else []) + [path]
                screens.append(Screen(argv, env, columns, rows))
            try:
                startup = settle(screens, self.args.startup_quiet)
            except NoAnswer as fault:
                raise NoAnswer("start-up: %s" % fault)
            for round_no in range(self.args.rounds + 1):  # the first warms kel up
                if round_no:
                    print("screen_size: round %d" % round_no, file=sys.stderr)
                self.round(screens, round_no, keep=round_no > 0)
        finally:
            for screen in screens:
                screen.close()
        return startup, {screen.name: screen.late for screen in screens}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--kel", required=True)
    parser.add_argument("--dir", default=corpus.DEFAULT_DIR, help="where the corpus is and the file of wide lines is written")
    parser.add_argument("--sizes", help="terminal sizes, COLUMNSxROWS (%s; with --less %s)"
                        % (SIZES, beside_less.LESS_SIZES))
    parser.add_argument("--rounds", type=int, help="rounds (30; with --less %d)" % beside_less.LESS_ROUNDS)
    parser.add_argument("--less", help="time kel beside this less on the corpus instead")
    parser.add_argument("--kel-before", help="with --less: an earlier build of kel timed in the same rounds")
    parser.add_argument("--startup-rounds", type=int, default=beside_less.STARTUP_ROUNDS,
                        help="with --less: rounds of the first screen")
    parser.add_argument("--quiet", type=float, default=QUIET_SECONDS, help="seconds without a byte that end an answer")
    parser.add_argument("--startup-quiet", type=float, default=STARTUP_QUIET,
                        help="seconds without a byte that end the start-up")
    parser.add_argument("--wrap", action="store_true", help="time the wrapped view")
    parser.add_argument("--out", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "results"))
    args = parser.parse_args()
    args.kel = os.path.abspath(args.kel)
    if args.kel_before:
        args.kel_before = os.path.abspath(args.kel_before)
    if not os.access(args.kel, os.X_OK):
        parser.error("no program %s (make bench-build builds it)" % args.kel)
    if args.less:
        args.sizes = args.sizes or beside_less.LESS_SIZES
        args.rounds = beside_less.LESS_ROUNDS if args.rounds is None else args.rounds
        results = beside_less.run(args, Screen, settle)
        markdown = beside_less.markdown(results)
        report.write_results(args.out, "screen-less-", "screen-less-latest", results, markdown, {})
        print(markdown)
        for failure in results["failures"]:
            print("screen_size: FAILED %s" % failure, file=sys.stderr)
        return 1 if results["failures"] else 0
    args.sizes = args.sizes or SIZES
    args.rounds = 30 if args.rounds is None else args.rounds

    os.makedirs(args.dir, exist_ok=True)
    wide = corpus.write_wide(os.path.join(args.dir, "screen-wide-crlf.txt"), WIDE_LINES)
    begin = time.perf_counter()
    bench = Bench(args)
    try:
        startup, late = bench.run(wide["path"])
    except NoAnswer as fault:
        print("screen_size: FAILED %s" % fault, file=sys.stderr)
        bench.failures.append(str(fault))
        startup, late = {}, {}

    results = {"machine": report.machine(), "when": time.strftime("%Y-%m-%d %H:%M:%S"), "rounds": args.rounds,
               "quiet_seconds": args.quiet, "startup_quiet_seconds": args.startup_quiet, "file": wide,
               "sizes": args.sizes.split(","), "wrap": args.wrap,
               "steps": [measure for measure, _ in (WRAPPED_STEPS if args.wrap else STEPS)],
               "startup_bytes": startup, "late_bytes": late, "samples": bench.samples,
               "seconds_taken": time.perf_counter() - begin, "failures": bench.failures}
    markdown = report.screen_markdown(results)
    prefix = "screen-wrap-" if args.wrap else "screen-"
    report.write_results(args.out, prefix, prefix + "latest", results, markdown, report.screen_summary(results))
    print(markdown)
    if bench.failures:
        print("screen_size: %d steps failed" % len(bench.failures), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
