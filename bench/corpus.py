#!/usr/bin/python3
"""Builds the benchmark files from a fixed seed: text that looks like what
people page through (prose, source code, logs, empty lines, tabs, lines past
512 bytes and a few of several KiB), with one marker line at 99% of the file,
and a manifest with each file's size, its line count from `wc -l` and the
marker's line number from `grep -n`. write_wide gives the screen-size
benchmark its file of wide lines.

    corpus.py [--dir DIR] [--sizes 1m,100m,1g,100m-crlf]
"""
import argparse
import json
import os
import random
import subprocess
import sys

SEED = 20240517
VERSION = 2  # bumped whenever the generated text changes
POOL_BYTES = 8 << 20  # distinct text from which the files are cut
DEFAULT_DIR = os.environ.get("KEL_BENCH_DIR", "/tmp/kel-bench")
MARKER = "Unique-Needle-4711"
MARKER_LINE = "2024-05-17 23:59:59.000 NOTICE [bench] marker " + MARKER + " reached, checksum 0x7f3a\n"
HEADER = "kel benchmark corpus, seed %d, %d bytes\n"
TRAILER = "end of the benchmark corpus "
SHORT_LINE = 100  # bytes; longer lines are kept away from the marker and the end
CALM_LINES = 60  # short lines on each side of the marker
WIDE_BYTES = (420, 500)  # a wide line: past 300 columns even shifted sideways, under 511 bytes

SIZES = {
    "1m": (1 << 20, False),
    "100m": (100 << 20, False),
    "1g": (1 << 30, False),
    "100m-crlf": (100 << 20, True),
}

PROSE = ("the of and to in is was that for it with as his on be at by had this not "
         "but from are or have an they which one you were her all she there would "
         "their we him been has when who will more no if out so said what up its "
         "about into than them can only other new some could time these two may "
         "then do first any my now such like our over man me even most made after "
         "also did many before must through back years where much your way well "
         "down should because each just those people how too little state good "
         "very make world still own see men work long get here between both life "
         "being under never day same another know while last might us great old "
         "year off come since against go came right used take three window reader "
         "buffer screen pager scroll column offset carriage return terminal").split()
CODE = ("int char const static return if else for while switch case break "
        "struct void size_t std::string auto nullptr true false buffer length "
        "offset line_no file_pos count index value result status error data "
        "begin end next prev node list map vector uint8_t int64_t read write "
        "open close seek tell block scan find match pattern key").split()
LEVELS = ("INFO", "INFO", "INFO", "DEBUG", "WARN", "ERROR")
MODULES = ("net", "disk", "auth", "cache", "http", "db", "sched", "io")


def prose_line(rng, words):
    text = " ".join(rng.choice(PROSE) for _ in range(words))
    return text[:1].upper() + text[1:] + rng.choice((".", ".", ",", ";", ":", "?", "!"))


def code_line(rng):
    depth = rng.choice((0, 1, 1, 2, 2, 3, 4))
    indent = "\t" * depth if rng.random() < 0.5 else "    " * depth
    words = [rng.choice(CODE) for _ in range(rng.randint(1, 9))]
    if rng.random() < 0.3:
        words.append("= %d;" % rng.randint(0, 99999))
    elif rng.random() < 0.3:
        words.append("{")
    elif rng.random() < 0.2:
        words.append("// " + prose_line(rng, rng.randint(2, 10)))
    return indent + " ".join(words)


def log_line(rng):
    return "2024-%02d-%02d %02d:%02d:%02d.%03d %-5s [%s] %s id=%d t=%dms" % (
        rng.randint(1, 12), rng.randint(1, 28), rng.randint(0, 23), rng.randint(0, 59),
        rng.randint(0, 59), rng.randint(0, 999), rng.choice(LEVELS), rng.choice(MODULES),
        prose_line(rng, rng.randint(3, 14)), rng.randint(1, 1 << 30), rng.randint(0, 5000))


def table_line(rng):
    return "\t".join(str(rng.randint(0, 10 ** rng.randint(1, 7))) for _ in range(rng.randint(2, 8)))


def make_line(rng):
    kind = rng.random()
    if kind < 0.10:
        return ""
    if kind < 0.35:
        return prose_line(rng, rng.randint(2, 16))
    if kind < 0.60:
        return code_line(rng)
    if kind < 0.85:
        return log_line(rng)
    if kind < 0.93:
        return table_line(rng)
    if kind < 0.999:
        return prose_line(rng, rng.randint(60, 140))  # past 512 bytes
    return prose_line(rng, rng.randint(400, 1600))  # several KiB


def make_pool(rng):
    lines, size = [], 0
    while size < POOL_BYTES:
        line = make_line(rng) + "\n"
        lines.append(line)
        size += len(line)
    pool = "".join(lines).encode("ascii")
    assert MARKER.lower().encode() not in pool.lower()
    assert b"needle" not in pool.lower()
    return pool


def line_starts(pool):
    starts, at = [0], pool.find(b"\n")
    while at >= 0:
        starts.append(at + 1)
        at = pool.find(b"\n", at + 1)
    return starts


def short_lines(pool):
    return [line + b"\n" for line in pool.split(b"\n")[:-1] if len(line) < SHORT_LINE]


def write_file(path, size, crlf, pool, starts, rng):
    """Writes `size` bytes: the header, slices of whole pool lines, the marker
    once the text has passed 99% of the size, and short lines at the end. The
    first screen, the marker and the end are surrounded by short lines: kel
    counts each 511-byte piece of a longer line it shows as a line, and with
    only short lines there its line numbers are those of `grep -n`."""
    eol = b"\r\n" if crlf else b"\n"
    fix = (lambda text: text.replace(b"\n", b"\r\n")) if crlf else (lambda text: text)
    shorts = short_lines(pool)
    calm = lambda: fix(b"".join(rng.choice(shorts) for _ in range(CALM_LINES)))
    marker_at = size * 99 // 100
    marker = calm() + fix(MARKER_LINE.encode()) + calm()
    header = fix((HEADER % (SEED, size)).encode())
    tail_room = min(CALM_LINES * SHORT_LINE, (size - marker_at) // 2)
    done, marked = 0, False
    with open(path + ".part", "wb") as out:
        opening = header + calm()
        out.write(opening)
        done += len(opening)
        while True:
            first = rng.randrange(len(starts) - 2)
            last = min(len(starts) - 1, first + rng.randint(2000, 40000))
            chunk = fix(pool[starts[first]:starts[last]])
            room = size - tail_room - done
            if room <= 0:
                break
            if not marked and done + len(chunk) > marker_at:
                cut = chunk.rfind(eol, 0, marker_at - done) + len(eol) if marker_at > done else 0
                if cut < len(eol):
                    cut = 0
                out.write(chunk[:cut] + marker)
                done += cut + len(marker)
                marked = True
                continue
            if len(chunk) > room:
                cut = chunk.rfind(eol, 0, room) + len(eol)
                if cut >= len(eol):
                    out.write(chunk[:cut])
                    done += cut
                break
            out.write(chunk)
            done += len(chunk)
        while size - done - len(eol) > SHORT_LINE + len(TRAILER):
            line = fix(rng.choice(shorts))
            out.write(line)
            done += len(line)
        pad = size - done - len(eol)
        words = (TRAILER * (pad // len(TRAILER) + 1))[:pad]
        out.write(words.encode() + eol)
    os.replace(path + ".part", path)


def wide_line(rng):
    """A line of tab-separated fields (logs, tables, prose) that fills the
    widest screen: kel shows it on one row, as it is under 511 bytes."""
    text = ""
    while len(text) < WIDE_BYTES[0]:
        kind = rng.random()
        field = log_line(rng) if kind < 0.3 else table_line(rng) if kind < 0.5 else prose_line(rng, rng.randint(3, 12))
        text = text + "\t" + field if text else field
    return text[:WIDE_BYTES[1]].rstrip()


def write_wide(path, lines):
    """Writes `lines` wide lines with CR LF ends, from the fixed seed."""
    rng = random.Random("%d-wide" % SEED)
    text = "".join(wide_line(rng) + "\r\n" for _ in range(lines)).encode("ascii")
    with open(path + ".part", "wb") as out:
        out.write(text)
    os.replace(path + ".part", path)
    return {"path": path, "size": len(text), "lines": lines}


def count(argv):
    return subprocess.run(argv, check=True, capture_output=True, text=True).stdout


def describe(path):
    lines = int(count(["wc", "-l", path]).split()[0])
    marker = int(count(["grep", "-n", "-F", "-m1", MARKER, path]).split(":")[0])
    return {"path": path, "size": os.path.getsize(path), "lines": lines, "marker_line": marker}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--dir", default=DEFAULT_DIR)
    parser.add_argument("--sizes", default="1m,100m,1g,100m-crlf")
    args = parser.parse_args()
    os.makedirs(args.dir, exist_ok=True)
    manifest_path = os.path.join(args.dir, "manifest.json")
    manifest = {}
    if os.path.exists(manifest_path):
        with open(manifest_path) as f:
            manifest = json.load(f)
        if manifest.get("version") != VERSION or manifest.get("seed") != SEED:
            manifest = {}
    files = manifest.setdefault("files", {})
    manifest.update(version=VERSION, seed=SEED, marker=MARKER, marker_text=MARKER_LINE.strip())
    pool = starts = None
    for name in args.sizes.split(","):
        size, crlf = SIZES[name]
        path = os.path.join(args.dir, "corpus-%s.txt" % name)
        known = files.get(name)
        if known and os.path.exists(path) and os.path.getsize(path) == size:
            continue
        if pool is None:
            pool = make_pool(random.Random(SEED))
            starts = line_starts(pool)
        print("corpus: writing %s" % path, file=sys.stderr)
        # Each file has its own stream, so one file never depends on which others were built.
        write_file(path, size, crlf, pool, starts, random.Random("%d-%s" % (SEED, name)))
        files[name] = describe(path)
        with open(manifest_path, "w") as f:
            json.dump(manifest, f, indent=1)
    with open(manifest_path, "w") as f:
        json.dump(manifest, f, indent=1)
    print(manifest_path)


if __name__ == "__main__":
    main()
