#!/usr/bin/python3
"""Times End, goto and Find on three files of 1 GiB that hold no ordinary text:
one line without a line feed until its last byte, line feeds only, and random
bytes. Each kel time runs from the key to the screen that shows the result,
against `wc -l` on the same file in the same round (page cache warm). Also
times the page cache's read rate with 1, 2, 4 and 8 parallel readers
(`dd bs=1M` over a share of the file each), the floor for any scan.

    pathological.py --kel build-bench/kel [--rounds 5] [--dir DIR]
"""
import argparse
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import corpus  # noqa: E402
import driver  # noqa: E402

GIB = 1 << 30
ABSENT = "Absent-Needle-0815"


def make(path, kind):
    if os.path.exists(path) and os.path.getsize(path) == GIB:
        return
    chunk = 1 << 24
    with open(path, "wb") as out:
        if kind == "random":
            import random
            rng = random.Random(4711)
            for _ in range(GIB // chunk):
                out.write(rng.randbytes(chunk))
        else:
            piece = (b"a" * chunk) if kind == "one-line" else (b"\n" * chunk)
            for _ in range(GIB // chunk - 1):
                out.write(piece)
            out.write(piece[:-1] + b"\n")


def seconds(argv):
    start = time.perf_counter()
    subprocess.run(argv, stdout=subprocess.DEVNULL, check=True)
    return time.perf_counter() - start


def readers(path, n):
    """Seconds for n parallel dd readers to read the whole file once."""
    share = GIB // (1 << 20) // n
    start = time.perf_counter()
    procs = [subprocess.Popen(["dd", "if=" + path, "of=/dev/null", "bs=1M", "skip=%d" % (k * share),
                               "count=%d" % share], stderr=subprocess.DEVNULL) for k in range(n)]
    for p in procs:
        p.wait()
    return time.perf_counter() - start


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--kel", required=True)
    parser.add_argument("--dir", default=corpus.DEFAULT_DIR)
    parser.add_argument("--rounds", type=int, default=5)
    args = parser.parse_args()
    os.makedirs(args.dir, exist_ok=True)
    env = dict(os.environ, TERM="xterm", LANG="C.UTF-8", LC_ALL="C.UTF-8")
    rows = []
    for kind in ("one-line", "line-feeds", "random"):
        path = os.path.join(args.dir, "patho-%s.bin" % kind)
        make(path, kind)
        lines = int(subprocess.run(["wc", "-l", path], capture_output=True, text=True).stdout.split()[0])
        samples = {"wc -l": [], "End": [], "goto": [], "Find": []}
        for _ in range(args.rounds):
            subprocess.run(["cat", path], stdout=subprocess.DEVNULL)
            samples["wc -l"].append(seconds(["wc", "-l", path]))
            # On the file of one line the first screen meets the end of the
            # file, so that End, goto and Find start there.
            # Without searching as the text is typed, the Find timed is one search, from Enter.
            pty = driver.Pty([args.kel, "--no-incsearch", "--no-remember", path], env)
            pty.wait(lambda p: driver.status_line_no(p) is not None, driver.SLOW_TIMEOUT, "start-up")
            try:
                pty.settle()
                # Find for a text no file holds: a scan to the end.
                pty.type("\x06", lambda p: "Find:" in p.row(driver.PROMPT_ROW), "Find prompt")
                pty.type(ABSENT, lambda p: ABSENT in p.row(driver.PROMPT_ROW), "Find entry")
                samples["Find"].append(pty.timed("\r", lambda p: "not found" in p.row(driver.PROMPT_ROW),
                                                 "Find", driver.SLOW_TIMEOUT))
                pty.settle()
                time.sleep(1.2)
                pty.settle()
                target = max(lines // 2, 2)
                pty.type("g", lambda p: "goto line" in p.row(driver.PROMPT_ROW), "goto prompt")
                pty.type(str(target), lambda p: str(target) in p.row(driver.PROMPT_ROW), "goto entry")
                exact = target <= lines  # else the window ends on the last line
                samples["goto"].append(pty.timed("\r", lambda p: "goto line" not in p.row(driver.PROMPT_ROW)
                                                 and driver.status_line_no(p) is not None
                                                 and (not exact or driver.status_line_no(p) == target),
                                                 "goto", driver.SLOW_TIMEOUT))
                pty.type(driver.KEY_HOME, lambda p: True, "Home")
                pty.settle()
                samples["End"].append(pty.timed(driver.KEY_END, lambda p: "end of file" in p.row(driver.STATUS_ROW),
                                                "End", driver.SLOW_TIMEOUT))
            finally:
                pty.close()
        wc = statistics.median(samples["wc -l"])
        for what in ("End", "goto", "Find"):
            kel = statistics.median(samples[what])
            rows.append((kind, what, kel * 1000, wc * 1000, kel / wc))
        limits = {n: statistics.median([readers(path, n) for _ in range(3)]) for n in (1, 2, 4, 8)}
        rows.append((kind, "dd 1/2/4/8 readers", None, wc * 1000,
                     " / ".join("%.1f" % (limits[n] * 1000) for n in (1, 2, 4, 8))))
    print("| file | what | kel ms | wc -l ms | ratio |")
    print("|---|---|---|---|---|")
    for kind, what, kel, wc, ratio in rows:
        if kel is None:
            print("| %s | %s | - | %.1f | %s ms |" % (kind, what, wc, ratio))
        else:
            print("| %s | %s | %.1f | %.1f | %.2f |" % (kind, what, kel, wc, ratio))


if __name__ == "__main__":
    main()
