"""kel beside less on the same file, in the same kind of raw pseudo-terminal
(screen_size.py --less): the keys of a reader paging through the middle of
the 100 MiB corpus, and the first full screen of the 1 MiB file.

Each program runs once per size, opened at the middle line of the corpus
(kel +N, less -S +Ng: both cut long lines at the edge). A round takes every
size in turn, and at each size both programs, the one to go first turning
each round; each program takes its keys in pairs that come back to where
they started (a page forward and back, a line down and up, a step right and
left), the pairs' order turning each round. Times run from writing the key
to the last byte of the answer, as in screen_size.py. The first screens are
timed from the start of the process (just before fork) to the last byte of
its first screen, kel and less in turn, each with a state folder of its own
that holds nothing.

Targets: kel's Space, u and sideways step within 1.5 x less's Space; its j
and k within 1.5 x less's j; its first screen within 1.1 x less's.

With --kel-before PATH an earlier build of kel runs beside them in the same
rounds, as a third program, so that before and after meet the same load.
"""
import json
import os
import shutil
import statistics
import sys
import tempfile
import time

import report

LESS_ROUNDS = 15
STARTUP_ROUNDS = 20
LESS_SIZES = "80x25,300x100"
PAGE_TARGET = 1.5  # Space, u and sideways, against less's Space
LINE_TARGET = 1.5  # j and k, against less's j
STARTUP_TARGET = 1.1

# Each program's keys as (name, bytes) pairs that come back to where they began.
KEL_PAIRS = [(("Space", b" "), ("u", b"u")), (("j", b"j"), ("k", b"k")), (("l", b"l"), ("h", b"h"))]
LESS_PAIRS = [(("Space", b" "), ("b", b"b")), (("j", b"j"), ("k", b"k")),
              (("ESC-)", b"\x1b)"), ("ESC-(", b"\x1b("))]
# (what the user does, kel's key, less's own key, less's key the target is against, target)
ROWS = [
    ("page forward", "Space", "Space", "Space", PAGE_TARGET),
    ("page back", "u", "b", "Space", PAGE_TARGET),
    ("sideways step", "l", "ESC-)", "Space", PAGE_TARGET),
    ("line down", "j", "j", "j", LINE_TARGET),
    ("line up", "k", "k", "j", LINE_TARGET),
]


def environment(state):
    """The environment of both programs: an xterm in UTF-8, less without
    its input filters or history, kel with state and settings folders that
    hold nothing."""
    env = dict(os.environ, TERM="xterm", LANG="C.UTF-8", LC_ALL="C.UTF-8", LESS="", LESSOPEN="",
               LESSCLOSE="", LESSHISTFILE="-", LESSSECURE="1", XDG_STATE_HOME=state, XDG_CONFIG_HOME=state)
    env.pop("KEL", None)
    return env


def middle_line(info):
    return max(1, info["lines"] // 2)


def keys_round(screens, round_no, quiet, samples):
    """One round: every size, both programs in turn, every pair of keys."""
    for size, pair in screens.items():
        programs = list(pair.items())
        shift = round_no % len(programs)
        programs = programs[shift:] + programs[:shift]
        for program, (screen, pairs) in programs:
            shift = round_no % len(pairs)
            for keys in pairs[shift:] + pairs[:shift]:
                for name, data in keys:
                    seconds, size_bytes = screen.timed(lambda: os.write(screen.master, data), quiet,
                                                       "%s %s" % (program, name))
                    entry = samples.setdefault(size, {}).setdefault(program, {}).setdefault(
                        name, {"seconds": [], "bytes": []})
                    entry["seconds"].append(seconds)
                    entry["bytes"].append(size_bytes)


def first_screen(screen_class, argv, env, quiet):
    """Seconds from the start of the process to the last byte of its first
    screen, and the bytes."""
    start = time.perf_counter()
    screen = screen_class(argv, env, 80, 25)
    try:
        last, size = screen.answer(quiet, 20.0, "first screen")
    finally:
        screen.close()
    return last - start, size


def run(args, screen_class, settle):
    corpus_dir = args.dir
    with open(os.path.join(corpus_dir, "manifest.json")) as f:
        manifest = json.load(f)["files"]
    big, small = manifest["100m"], manifest["1m"]
    line = middle_line(big)
    state = tempfile.mkdtemp(prefix="kel-bench-state-")
    env = environment(state)
    samples, startup, failures = {}, {"kel": [], "less": [], "kel before": []}, []
    screens = {}
    try:
        for size in args.sizes.split(","):
            columns, rows = (int(n) for n in size.split("x"))
            screens[size] = {
                "kel": (screen_class([args.kel, "+%d" % line, big["path"]], env, columns, rows), KEL_PAIRS),
                "less": (screen_class([args.less, "-S", "+%dg" % line, big["path"]], env, columns, rows),
                         LESS_PAIRS),
            }
            if args.kel_before:
                screens[size]["kel before"] = (
                    screen_class([args.kel_before, "+%d" % line, big["path"]], env, columns, rows), KEL_PAIRS)
        settle([screen for pair in screens.values() for screen, _ in pair.values()], args.startup_quiet)
        for round_no in range(args.rounds + 1):  # the first warms up
            print("screen_size --less: round %d" % round_no, file=sys.stderr)
            keys_round(screens, round_no, args.quiet, samples if round_no else {})
    except Exception as fault:  # noqa: BLE001 - a failed step is reported, not raised
        failures.append(str(fault))
    finally:
        for pair in screens.values():
            for screen, _ in pair.values():
                screen.close()
    try:
        with open(small["path"], "rb") as f:
            f.read()  # into the page cache
        for round_no in range(args.startup_rounds):
            order = [("kel", [args.kel, small["path"]]), ("less", [args.less, small["path"]])]
            if args.kel_before:
                order.append(("kel before", [args.kel_before, small["path"]]))
            shift = round_no % len(order)
            for program, argv in order[shift:] + order[:shift]:
                startup[program].append(first_screen(screen_class, argv, env, args.quiet))
    except Exception as fault:  # noqa: BLE001
        failures.append("first screen: %s" % fault)
    finally:
        shutil.rmtree(state, ignore_errors=True)
    return {"machine": report.machine(), "when": time.strftime("%Y-%m-%d %H:%M:%S"), "rounds": args.rounds,
            "startup_rounds": args.startup_rounds, "quiet_seconds": args.quiet, "file": big, "line": line,
            "small": small, "sizes": args.sizes.split(","), "samples": samples, "startup": startup,
            "failures": failures}


def median(entry):
    return statistics.median(entry) if entry else None


def markdown(results):
    box = results["machine"]
    lines = ["# kel beside less, %s" % results["when"], "",
             "Machine: %d CPUs, %s, %.1f GiB RAM, Linux %s. %s from line %d, %d rounds, interleaved, after "
             "one that warms up; ms from writing the key to the last byte of the answer, median (min-max); "
             "bytes: the answer's median. Ratio: kel against less's key named in \"against\"."
             % (box["nproc"], box["cpu"], box["ram_gib"], box["kernel"], os.path.basename(results["file"]["path"]),
                results["line"], results["rounds"]), "",
             "| screen | what the user does | kel key | kel | bytes | less key | less | bytes | against | ratio "
             "| target | met |",
             "|---|---|---|---|---|---|---|---|---|---|---|---|"]
    before_rows = []
    for size in results["sizes"]:
        kel, less = results["samples"].get(size, {}).get("kel", {}), results["samples"].get(size, {}).get("less", {})
        before = results["samples"].get(size, {}).get("kel before", {})
        for what, kel_key, less_key, against, target in ROWS:
            if kel_key in before and against in less:
                then = median(before[kel_key]["seconds"]) / median(less[against]["seconds"])
                before_rows.append("| %s | %s | %s | %s | %.2f | %.2f | <= %.1f x |" % (
                    size, kel_key, spread(before[kel_key]["seconds"]), spread(kel[kel_key]["seconds"]), then,
                    median(kel[kel_key]["seconds"]) / median(less[against]["seconds"]), target))
        for what, kel_key, less_key, against, target in ROWS:
            if kel_key not in kel or less_key not in less or against not in less:
                continue
            mine, theirs, base = kel[kel_key]["seconds"], less[less_key]["seconds"], less[against]["seconds"]
            ratio = median(mine) / median(base)
            lines.append("| %s | %s | %s | %s | %d | %s | %s | %d | less %s | %.2f | <= %.1f x | %s |" % (
                size, what, kel_key, spread(mine), median(kel[kel_key]["bytes"]), less_key, spread(theirs),
                median(less[less_key]["bytes"]), against, ratio, target, report.verdict(ratio <= target)))
    startup = results["startup"]
    if startup["kel"] and startup["less"]:
        mine = [seconds for seconds, _ in startup["kel"]]
        theirs = [seconds for seconds, _ in startup["less"]]
        ratio = median(mine) / median(theirs)
        lines += ["", "First full screen of %s at 80x25, %d rounds, kel and less in turn: ms from the start of "
                  "the process to the last byte of its first screen." % (
                      os.path.basename(results["small"]["path"]), results["startup_rounds"]), "",
                  "| kel | bytes | less | bytes | ratio | target | met |", "|---|---|---|---|---|---|---|",
                  "| %s | %d | %s | %d | %.2f | <= %.1f x | %s |" % (
                      spread(mine), median([b for _, b in startup["kel"]]), spread(theirs),
                      median([b for _, b in startup["less"]]), ratio, STARTUP_TARGET,
                      report.verdict(ratio <= STARTUP_TARGET))]
    if before_rows:
        lines += ["", "The earlier build in the same rounds (ratios to less's key as above):", "",
                  "| screen | key | kel before | kel | ratio before | ratio | target |", "|---|---|---|---|---|---|---|"]
        lines += before_rows
        if startup.get("kel before") and startup["less"]:
            then = [seconds for seconds, _ in startup["kel before"]]
            lines.append("| 80x25 | first screen | %s | %s | %.2f | %.2f | <= %.1f x |" % (
                spread(then), spread([seconds for seconds, _ in startup["kel"]]),
                median(then) / median([seconds for seconds, _ in startup["less"]]),
                median([seconds for seconds, _ in startup["kel"]]) / median([seconds for seconds, _ in startup["less"]]),
                STARTUP_TARGET))
    if results["failures"]:
        lines += ["", "## Failed steps", ""] + ["- %s" % failure for failure in results["failures"]]
    lines.append("")
    return "\n".join(lines)


def spread(seconds):
    return "%.2f (%.2f-%.2f)" % (median(seconds) * 1000, min(seconds) * 1000, max(seconds) * 1000)
