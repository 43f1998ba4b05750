#!/usr/bin/python3
"""Times kel on compressed files, in a pseudo-terminal of 80x25, for each of
gzip -6, bzip2 -9, xz -6 and zstd -19 made from the corpus file:

- the first screen: the milliseconds from kel's start to its first screen
  (goal 50 ms);
- End at the first screen, to "end of file", against the format's own
  `zcat FILE | wc -l` (bzcat, xzcat, zstdcat; goal 1.2 x);
- kel's peak memory (VmHWM) after End, over the whole decompression (goal
  16 MiB).

    compressed.py --kel build-bench/kel [--file 100m] [--rounds 5]

The compressed files are made once beside the corpus. The rounds interleave
kel and its peer. Exits 77 when python3-pexpect or python3-pyte is missing.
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

FORMATS = [  # extension, the command that makes it, the peer that reads it
    (".gz", ["gzip", "-6", "-c"], "zcat"),
    (".bz2", ["bzip2", "-9", "-c"], "bzcat"),
    (".xz", ["xz", "-6", "-T0", "-c"], "xzcat"),
    (".zst", ["zstd", "-19", "-T0", "-q", "-c"], "zstdcat"),
]


def compressed_copy(path, extension, command):
    target = path + extension
    if not os.path.exists(target) or os.path.getmtime(target) < os.path.getmtime(path):
        with open(path, "rb") as source, open(target + ".part", "wb") as out:
            subprocess.run(command, stdin=source, stdout=out, check=True)
        os.rename(target + ".part", target)
    return target


def peer_seconds(peer, path):
    begin = time.perf_counter()
    subprocess.run(["/bin/sh", "-c", '%s "%s" | wc -l' % (peer, path)], check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - begin


def kel_round(kel, path, env):
    """Gives (milliseconds to the first screen, seconds of End, peak KiB)."""
    begin = time.perf_counter()
    pty = driver.Pty([kel, path], env)
    try:
        shown = pty.wait(lambda p: "-kel-" in p.row(driver.STATUS_ROW), driver.FAST_TIMEOUT, "first screen")
        first = (shown - begin) * 1000.0
        end = pty.timed(driver.KEY_END, lambda p: "end of file" in p.row(driver.STATUS_ROW), "End",
                        driver.SLOW_TIMEOUT)
        return first, end, pty.peak_kib()
    finally:
        pty.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--kel", required=True)
    parser.add_argument("--dir", default=corpus.DEFAULT_DIR)
    parser.add_argument("--file", default="100m")
    parser.add_argument("--rounds", type=int, default=5)
    args = parser.parse_args()
    subprocess.run([sys.executable, os.path.join(os.path.dirname(__file__), "corpus.py"), "--dir", args.dir,
                    "--sizes", args.file], check=True, stdout=subprocess.DEVNULL)
    path = os.path.join(args.dir, "corpus-%s.txt" % args.file)
    # No bookmark file, no history: each run starts as the first.
    env = dict(os.environ, TERM="xterm", LANG="C.UTF-8", LC_ALL="C.UTF-8",
               XDG_STATE_HOME=os.path.join(args.dir, "compressed-state"))
    print("| %s, %d rounds, medians | first screen | End | peer | End / peer | peak memory |"
          % (args.file, args.rounds))
    print("|---|---|---|---|---|---|")
    for extension, command, peer in FORMATS:
        target = compressed_copy(path, extension, command)
        first, end, peak, peers = [], [], [], []
        for _ in range(args.rounds):
            peers.append(peer_seconds(peer, target))
            f, e, p = kel_round(os.path.abspath(args.kel), target, env)
            first.append(f)
            end.append(e)
            peak.append(p or 0)
        print("| %s | %.1f ms | %.3f s | %.3f s (`%s \\| wc -l`) | %.2f x | %.1f MiB |"
              % (" ".join(command[:2]), statistics.median(first), statistics.median(end),
                 statistics.median(peers), peer, statistics.median(end) / statistics.median(peers),
                 max(peak) / 1024.0))
    print()
    print("goals: first screen <= 50 ms, End <= 1.2 x the peer, peak memory <= 16 MiB")


if __name__ == "__main__":
    main()
