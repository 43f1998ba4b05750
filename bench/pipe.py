#!/usr/bin/python3
"""Times kel as a pager on a pipe, in a pseudo-terminal of 80x25:

- `cat FILE | kel` then End at the first screen: the seconds from the start of
  the pipeline to "end of file", against `cat FILE | wc -l` (goal 1.1 x); the
  spool holds only 64 MiB beyond what was read, so cat is held back until End
  asks for the rest;
- kel's peak memory (VmHWM) after End (goal < 8 MiB);
- the first screen: a producer writes one screenful and then waits; the
  milliseconds from its write to its last line on the screen (goal 10 ms);
- `yes | kel`: the spool's size after 10 s at the first screen (goal at most
  64 MiB beyond the first screen), and the milliseconds q takes to end kel
  (goal 50 ms).

    pipe.py --kel build-bench/kel [--file 1g] [--rounds 5]

The rounds interleave kel and its peer. Exits 77 when python3-pexpect or
python3-pyte is missing.
"""
import argparse
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import driver  # noqa: E402  (the pseudo-terminal and the screen it shows; exits 77 without pexpect)
import corpus  # noqa: E402

SCREENFUL = "".join("line %d\n" % i for i in range(1, 25))
FIRST_SCREEN_PRODUCER = (
    "import os, sys, time\n"
    "time.sleep(0.3)\n"
    "t = time.perf_counter()\n"
    "os.write(1, open(sys.argv[1], 'rb').read())\n"
    "open(sys.argv[2], 'w').write(repr(t))\n"
    "time.sleep(30)\n")


def seconds_of(argv):
    begin = time.perf_counter()
    subprocess.run(argv, check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - begin


def kel_peak_kib(shell_pid):
    """kel's peak memory: kel is a child of the shell that runs the pipeline."""
    with open("/proc/%d/task/%d/children" % (shell_pid, shell_pid)) as f:
        children = [int(c) for c in f.read().split()]
    for child in children:
        with open("/proc/%d/comm" % child) as f:
            if f.read().strip() != "kel":
                continue
        with open("/proc/%d/status" % child) as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    return None


def spool_round(kel, path, env):
    """Gives (seconds from the pipeline's start to the end of `cat FILE | kel` after End, peak KiB)."""
    argv = ["/bin/sh", "-c", 'cat "%s" | "%s"' % (path, kel)]
    begin = time.perf_counter()
    pty = driver.Pty(argv, env)
    try:
        pty.wait(lambda p: "? = help" in p.row(driver.STATUS_ROW), driver.SLOW_TIMEOUT, "first screen")
        pty.timed(driver.KEY_END, lambda p: "end of file" in p.row(driver.STATUS_ROW), "End", driver.SLOW_TIMEOUT)
        return time.perf_counter() - begin, kel_peak_kib(pty.child.pid)
    finally:
        pty.close()


def spool_file_size(pid):
    """The size of the largest unnamed (deleted) file that process `pid` holds open."""
    largest = 0
    for fd in os.listdir("/proc/%d/fd" % pid):
        link = "/proc/%d/fd/%s" % (pid, fd)
        try:
            if "(deleted)" in os.readlink(link):
                largest = max(largest, os.stat(link).st_size)
        except OSError:
            pass
    return largest


def endless_round(kel, env, seconds):
    """Gives (spool bytes of `yes | kel` after `seconds`, milliseconds q takes to end kel)."""
    pty = driver.Pty(["/bin/sh", "-c", 'yes | "%s"' % kel], env)
    try:
        pty.wait(lambda p: "? = help" in p.row(driver.STATUS_ROW), driver.SLOW_TIMEOUT, "first screen")
        time.sleep(seconds)
        with open("/proc/%d/task/%d/children" % (pty.child.pid, pty.child.pid)) as f:
            children = [int(c) for c in f.read().split()]
        pid = [c for c in children if open("/proc/%d/comm" % c).read().strip() == "kel"][0]
        size = spool_file_size(pid)
        begin = time.perf_counter()
        pty.child.send("q")
        while os.path.exists("/proc/%d" % pid) and open("/proc/%d/stat" % pid).read().split()[2] != "Z":
            time.sleep(0.001)
        return size, (time.perf_counter() - begin) * 1000.0
    finally:
        pty.close()


def first_screen_round(kel, env, work):
    """Gives the milliseconds from the producer's write of a screenful to kel's first screen."""
    stamp = os.path.join(work, "written")
    if os.path.exists(stamp):
        os.remove(stamp)
    script, screenful = os.path.join(work, "producer.py"), os.path.join(work, "screenful.txt")
    with open(script, "w") as f:
        f.write(FIRST_SCREEN_PRODUCER)
    with open(screenful, "w") as f:
        f.write(SCREENFUL)
    producer = '"%s" "%s" "%s" "%s"' % (sys.executable, script, screenful, stamp)
    pty = driver.Pty(["/bin/sh", "-c", '%s | "%s"' % (producer, kel)], env)
    try:
        # The status line comes before the text; the screen is there with its last line.
        shown = pty.wait(lambda p: p.row(driver.BOTTOM_ROW).startswith("line 24"), driver.FAST_TIMEOUT * 10,
                         "first screen")
        for _ in range(200):
            if os.path.exists(stamp) and os.path.getsize(stamp) > 0:
                break
            time.sleep(0.01)
        with open(stamp) as f:
            written = float(f.read())
        return (shown - written) * 1000.0
    finally:
        pty.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--kel", required=True)
    parser.add_argument("--dir", default=corpus.DEFAULT_DIR)
    parser.add_argument("--file", default="1g")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--endless-seconds", type=int, default=10)
    args = parser.parse_args()
    subprocess.run([sys.executable, os.path.join(os.path.dirname(__file__), "corpus.py"), "--dir", args.dir,
                    "--sizes", args.file], check=True, stdout=subprocess.DEVNULL)
    path = os.path.join(args.dir, "corpus-%s.txt" % args.file)
    size = os.path.getsize(path)
    env = dict(os.environ, TERM="xterm", LANG="C.UTF-8", LC_ALL="C.UTF-8")
    work = os.path.join(args.dir, "pipe-work")
    os.makedirs(work, exist_ok=True)
    end, peak, wc, first = [], [], [], []
    for _ in range(args.rounds):
        wc.append(seconds_of(["/bin/sh", "-c", 'cat "%s" | wc -l' % path]))
        e, p = spool_round(os.path.abspath(args.kel), path, env)
        end.append(e)
        peak.append(p or 0)
        first.append(first_screen_round(os.path.abspath(args.kel), env, work))
    spool_size, quit_ms = endless_round(os.path.abspath(args.kel), env, args.endless_seconds)
    ratio = statistics.median(end) / statistics.median(wc)
    print("| measure (%s, %d rounds, medians) | kel | goal |" % (args.file, args.rounds))
    print("|---|---|---|")
    print("| `cat file \\| kel`, End at once | %.3f s (%.2f x `cat file \\| wc -l`, %.3f s) | <= 1.1 x |"
          % (statistics.median(end), ratio, statistics.median(wc)))
    print("| peak memory | %.1f MiB | < 8 MiB |" % (max(peak) / 1024.0))
    print("| first screen after its screenful arrived | %.1f ms | <= 10 ms |" % statistics.median(first))
    print("| `yes \\| kel` spool after %d s | %.1f MiB | <= 64 MiB beyond the first screen |"
          % (args.endless_seconds, spool_size / 1048576.0))
    print("| q while `yes` writes | %.1f ms | <= 50 ms |" % quit_ms)

if __name__ == "__main__":
    main()
