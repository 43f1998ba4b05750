"""Turns the samples of driver.py and screen_size.py into the results:
medians, min and max, kel's ratio to each peer, the bytes of each redraw, and
whether each goal is met, as Markdown and as data."""
import os
import platform
import shutil
import statistics
import subprocess

MIB = 1024
PEAK_LIMIT_KIB = 8 * MIB  # with the worker threads, one scan block each
PEAK_SPREAD = 0.05  # against the same run on the small file
QUICK_LIMIT = 0.005  # seconds, key to screen

# (what the user does, kel's measure, the peer's measure or None, goal)
# A goal with a peer is the highest ratio kel / peer; without one, seconds.
GOALS = [
    ("End from the top (one scan)", "kel End (scan)", "wc -l", 1.2),
    ("goto the marker line from the top", "kel goto marker", "wc -l", 1.2),
    ("Ctrl+F for the marker", "kel Ctrl+F", "rg -F -m1", 1.5),
    ("f for the marker", "kel f", "rg -i -F -m1", 1.5),
    ("Ctrl+F, two ? in the text", "kel Ctrl+F with ?", "kel Ctrl+F", 1.5),
    ("f, two ? in the text", "kel f with ?", "kel f", 1.5),
    ("End again (end slot)", "kel End (again)", None, QUICK_LIMIT),
    ("End with line numbers (one scan)", "kel -N End (scan)", "kel End (scan)", 1.1),
    ("End with line numbers again (end slot)", "kel -N End (again)", None, QUICK_LIMIT),
    ("PgUp (u) at the end", "kel PgUp at end", None, QUICK_LIMIT),
    ("k at the end", "kel k at end", None, QUICK_LIMIT),
    ("page forward (Space)", "kel page forward", None, QUICK_LIMIT),
    ("start-up to the first screen", "kel start-up", "less start-up", 2.0),
    ("filter (&) from the top", "kel filter &", None, QUICK_LIMIT),
    ("Space among the lines filtered", "kel filter Space", None, QUICK_LIMIT),
    ("j among the lines filtered", "kel filter j", None, QUICK_LIMIT),
    ("u among the lines filtered", "kel filter u", None, QUICK_LIMIT),
    ("k among the lines filtered", "kel filter k", None, QUICK_LIMIT),
    ("End with the filter (one scan)", "kel filter End (scan)", "kel f", 1.5),
    ("End with the filter again (end slot)", "kel filter End (again)", None, QUICK_LIMIT),
]
# Comparisons shown for orientation, without a goal.
ALSO = [
    ("Ctrl+F against grep", "kel Ctrl+F", "grep -F -m1"),
    ("End against less G", "kel End (scan)", "less G"),
    ("End against less -N G", "kel End (scan)", "less -N G"),
    ("Ctrl+F against less / search", "kel Ctrl+F", "less / search"),
]


def machine(tools=()):
    """The machine the figures come from, and the first line of each tool's --version."""
    model = ""
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    with open("/proc/meminfo") as f:
        ram_kib = int(f.readline().split()[1])
    versions = {}
    for tool in tools:
        if shutil.which(tool):
            out = subprocess.run([tool, "--version"], capture_output=True, text=True).stdout
            versions[tool] = out.splitlines()[0] if out else ""
    return {"nproc": len(os.sched_getaffinity(0)), "cpus_in_machine": os.cpu_count(), "cpu": model, "ram_gib": round(ram_kib / (1 << 20), 1),
            "kernel": platform.release(), "tools": versions}


def stats(samples):
    if not samples:
        return None
    return {"median": statistics.median(samples), "min": min(samples), "max": max(samples), "n": len(samples)}


def summary(results):
    """Per file: the statistics of each measure and each goal's outcome."""
    out = {}
    for name, measures in results["samples"].items():
        figures = {measure: stats(samples) for measure, samples in measures.items()}
        goals = []
        for what, mine, peer, goal in GOALS:
            kel, other = figures.get(mine), figures.get(peer) if peer else None
            entry = {"what": what, "kel": mine, "peer": peer, "goal": goal, "ratio": None, "met": None}
            if kel and peer and other:
                entry["ratio"] = kel["median"] / other["median"]
                entry["met"] = entry["ratio"] <= goal
            elif kel and not peer:
                entry["met"] = kel["median"] <= goal
            goals.append(entry)
        also = []
        for what, mine, peer in ALSO:
            kel, other = figures.get(mine), figures.get(peer)
            if kel and other:
                also.append({"what": what, "kel": mine, "peer": peer, "ratio": kel["median"] / other["median"]})
        out[name] = {"figures": figures, "goals": goals, "also": also}
    memory = {}
    base = results["memory_kib"].get(results["memory_baseline"], {}).get("kel")
    for name, peaks in results["memory_kib"].items():
        kel = peaks.get("kel")
        if kel is None:
            continue
        entry = {"kel_kib": kel, "less_kib": peaks.get("less"), "met_limit": kel <= PEAK_LIMIT_KIB}
        if base:
            entry["to_baseline"] = kel / base
            entry["met_spread"] = abs(kel / base - 1) <= PEAK_SPREAD
        memory[name] = entry
    return {"files": out, "memory": memory}


def ms(seconds):
    return "%.1f" % (seconds * 1000) if seconds < 10 else "%.0f" % (seconds * 1000)


def spread(figure):
    if not figure:
        return "-"
    return "%s (%s-%s)" % (ms(figure["median"]), ms(figure["min"]), ms(figure["max"]))


def verdict(met):
    return "-" if met is None else ("yes" if met else "**no**")


def markdown(results):
    data = summary(results)
    box = results["machine"]
    lines = ["# kel benchmark, %s" % results["when"], "",
             "Machine: %d CPUs, %s, %.1f GiB RAM, Linux %s. Rounds: %d (less: %d). Times in ms, "
             "median (min-max), key to screen for kel and less, whole command for the others."
             % (box["nproc"], box["cpu"], box["ram_gib"], box["kernel"], results["rounds"],
                min(results["rounds"], results["less_rounds"])), ""]
    if results["missing_peers"]:
        lines += ["Missing peers, skipped: %s." % ", ".join(results["missing_peers"]), ""]
    for name, info in results["corpus"]["files"].items():
        if name not in data["files"]:
            continue
        found = data["files"][name]
        figures = found["figures"]
        lines += ["## corpus-%s.txt: %d bytes, %d lines, marker on line %d"
                  % (name, info["size"], info["lines"], info["marker_line"]), "",
                  "| what the user does | kel | against | its time | ratio | goal | met |",
                  "|---|---|---|---|---|---|---|"]
        for goal in found["goals"]:
            peer = goal["peer"]
            ratio = "%.2f" % goal["ratio"] if goal["ratio"] is not None else "-"
            aim = "<= %.1f x" % goal["goal"] if peer else "<= %s ms" % ms(goal["goal"])
            lines.append("| %s | %s | %s | %s | %s | %s | %s |" % (
                goal["what"], spread(figures.get(goal["kel"])), peer or "-",
                spread(figures.get(peer)) if peer else "-", ratio, aim, verdict(goal["met"])))
        for also in found["also"]:
            lines.append("| %s | %s | %s | %s | %.3f | - | - |" % (
                also["what"], spread(figures[also["kel"]]), also["peer"], spread(figures[also["peer"]]),
                also["ratio"]))
        lines += ["", "| measure | median | min | max | n |", "|---|---|---|---|---|"]
        for measure, figure in sorted(figures.items()):
            lines.append("| %s | %s | %s | %s | %d |" % (measure, ms(figure["median"]), ms(figure["min"]),
                                                       ms(figure["max"]), figure["n"]))
        lines.append("")
    if data["memory"]:
        lines += ["## Peak resident memory (VmHWM) after End, goto and Find", "",
                  "| file | kel KiB | to %s | <= 8 MiB | within 5%% | less KiB (after G) |"
                  % results["memory_baseline"], "|---|---|---|---|---|---|"]
        for name, entry in data["memory"].items():
            lines.append("| %s | %d | %s | %s | %s | %s |" % (
                name, entry["kel_kib"], "%.3f" % entry["to_baseline"] if "to_baseline" in entry else "-",
                verdict(entry["met_limit"]), verdict(entry.get("met_spread")),
                entry["less_kib"] if entry["less_kib"] else "-"))
        lines.append("")
    if results["failures"]:
        lines += ["## Failed trials", ""] + ["- %s" % failure for failure in results["failures"]] + [""]
    return "\n".join(lines)


# Screen sizes (screen_size.py) ----------------------------------------------

SCREEN_GOAL_SIZE = "300x100"  # the goal is set for this size; smaller ones are shown against it


def screen_summary(results):
    """Per size and step: the statistics of the times and of the answers'
    bytes, and whether the median is within the goal."""
    out = {}
    for size, measures in results["samples"].items():
        out[size] = {}
        for measure, samples in measures.items():
            figure = stats(samples["seconds"])
            out[size][measure] = {"seconds": figure, "bytes": stats(samples["bytes"]), "goal": QUICK_LIMIT,
                                  "met": figure["median"] <= QUICK_LIMIT if figure else None}
    return out


def ms2(seconds):
    return "%.2f" % (seconds * 1000)


def byte_spread(figure):
    if figure["min"] == figure["max"]:
        return "%d" % figure["median"]
    return "%d (%d-%d)" % (figure["median"], figure["min"], figure["max"])


def screen_markdown(results):
    data = screen_summary(results)
    box, wide = results["machine"], results["file"]
    lines = ["# kel screen sizes, %s" % results["when"], "",
             "Machine: %d CPUs, %s, %.1f GiB RAM, Linux %s. Rounds: %d, interleaved, after one that warms up. "
             "File: %s, %d bytes, %d lines of 420 to 500 bytes with tabs, CR LF. Times in ms from writing the "
             "key (or setting the terminal's size) to the last byte of kel's answer, read raw from the "
             "pseudo-terminal; the %.0f ms without a byte that end the answer are not counted. Bytes: the "
             "answer's, median (min-max). Goal: a median within %s ms at %s."
             % (box["nproc"], box["cpu"], box["ram_gib"], box["kernel"], results["rounds"],
                os.path.basename(wide["path"]), wide["size"], wide["lines"], results["quiet_seconds"] * 1000,
                ms(QUICK_LIMIT), SCREEN_GOAL_SIZE), "",
             "| screen | what the user does | median | min | max | bytes | goal | met |",
             "|---|---|---|---|---|---|---|---|"]
    for size in results["sizes"]:
        for measure in results["steps"]:
            found = data.get(size, {}).get(measure)
            if not found:
                continue
            figure = found["seconds"]
            lines.append("| %s | %s | %s | %s | %s | %s | <= %s ms | %s |" % (
                size, measure, ms2(figure["median"]), ms2(figure["min"]), ms2(figure["max"]),
                byte_spread(found["bytes"]), ms(found["goal"]), verdict(found["met"])))
    lines.append("")
    late = {size: count for size, count in results["late_bytes"].items() if count}
    if late:
        lines += ["Bytes that came after their answer had been taken as complete (a longer --quiet would "
                  "count them): %s." % ", ".join("%s %d" % item for item in late.items()), ""]
    if results["failures"]:
        lines += ["## Failed steps", ""] + ["- %s" % failure for failure in results["failures"]] + [""]
    return "\n".join(lines)


def write_results(out, prefix, latest, results, markdown, summary):
    """Writes results as JSON (with their summary) and Markdown under `out`,
    as `prefix` and the date, and as `latest`."""
    import json
    import os
    import time
    os.makedirs(out, exist_ok=True)
    stamp = time.strftime("%Y%m%d-%H%M%S")
    for base in (prefix + stamp, latest):
        with open(os.path.join(out, base + ".json"), "w") as f:
            json.dump(dict(results, summary=summary), f, indent=1)
        with open(os.path.join(out, base + ".md"), "w") as f:
            f.write(markdown)
