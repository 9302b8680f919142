#!/usr/bin/env python3
"""Turns the JSON output of vantrel_bench into one Markdown table.

Every row is a case OPERATION/SET/CODEC with its megapixels per second (the
median when the run has repetitions), its ratio to the fastest peer codec of
the same operation on the same images, and the speed target it is held to.
Usage: table.py RESULTS.json
"""

import json
import re
import sys

PEERS = {"libpng", "spng", "qoi", "libimagequant"}
MAIN_SETS = ("corpus", "sheet")
SMALL, LARGE = "256x256", "4096x4096"


def load(path):
    with open(path) as f:
        report = json.load(f)
    rows, seen = {}, set()
    for b in report["benchmarks"]:
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
            continue
        name = b.get("run_name", b["name"])
        if b.get("run_type") != "aggregate" and name in seen:
            continue  # repetitions without aggregates: keep the first
        seen.add(name)
        rows[name] = b
    return report["context"], rows


def mps(row):
    return row.get("MP/s")


def ratio_text(value):
    return "%.2f" % value if value < 10 else "%.1f" % value


def target(op, codec, r):
    """Returns (text, met) for the targets of one row, or None."""
    if not codec.startswith("vantrel-"):
        return None
    checks = []
    if op == "decode":
        checks.append(("≥5× qoi", r.get("qoi"), 5))
    elif op == "encode" and re.fullmatch(r"vantrel-type[3678]", codec):
        checks.append(("≥2× qoi", r.get("qoi"), 2))
    elif op == "encode" and codec == "vantrel-type9-octree-dither":
        checks.append(("≥1× qoi", r.get("qoi"), 1))
        checks.append(("≥20× libimagequant", r.get("libimagequant"), 20))
    if not checks:
        return None
    met = all(v is not None and v >= need for _, v, need in checks)
    return " and ".join(t for t, _, _ in checks) + (": met" if met else ": MISSED"), met


def main():
    context, rows = load(sys.argv[1])
    out, results = [], []
    out.append("| case | MP/s | × best peer | × qoi | × memset | target |")
    out.append("|---|---:|---:|---:|---:|---|")
    for s in MAIN_SETS:
        for op in ("decode", "encode"):
            group = {n.split("/", 2)[2]: row for n, row in rows.items()
                     if n.startswith(op + "/" + s + "/") and mps(row)}
            peers = {c: mps(row) for c, row in group.items() if c in PEERS}
            best = max(peers.items(), key=lambda kv: kv[1]) if peers else None
            memset = rows.get("limit/%s/memset" % s)
            for codec, row in group.items():
                v = mps(row)
                r = {p: v / pv for p, pv in peers.items()}
                cells = ["%s/%s/%s" % (op, s, codec), "%.0f" % v]
                cells.append("%s (%s)" % (ratio_text(v / best[1]), best[0]) if best else "")
                cells.append(ratio_text(r["qoi"]) if "qoi" in r else "")
                cells.append(ratio_text(v / mps(memset)) if op == "decode" and memset else "")
                t = target(op, codec, r)
                cells.append(t[0] if t else "")
                if t:
                    results.append(t[1])
                out.append("| " + " | ".join(cells) + " |")
        for limit in ("memset", "memcpy"):
            row = rows.get("limit/%s/%s" % (s, limit))
            if row:
                out.append("| limit/%s/%s | %.0f | | | | |" % (s, limit, mps(row)))

    out.append("")
    out.append("Linearity: MP/s at %s against %s (target: within 25%%)." % (LARGE, SMALL))
    out.append("")
    out.append("| case | MP/s %s | MP/s %s | ratio | target |" % (SMALL, LARGE))
    out.append("|---|---:|---:|---:|---|")
    for name, row in rows.items():
        op, s, codec = name.split("/", 2) if name.count("/") >= 2 else ("", "", "")
        if s != SMALL or not mps(row):
            continue
        large = rows.get("%s/%s/%s" % (op, LARGE, codec))
        if not large or not mps(large):
            continue
        q = mps(large) / mps(row)
        ours = codec.startswith("vantrel-")
        met = 0.75 <= q <= 1.25
        if ours:
            results.append(met)
        out.append("| %s/%s | %.0f | %.0f | %.2f | %s |" % (
            op, codec, mps(row), mps(large), q, ("met" if met else "MISSED") if ours else ""))

    others = [(n, row) for n, row in rows.items() if n.split("/", 1)[0] not in
              ("decode", "encode", "limit")]
    if others:
        out.append("")
        out.append("| other case | time | counters |")
        out.append("|---|---:|---|")
        for name, row in others:
            counters = ", ".join("%s %s" % (k, ("%.0f" % v) if isinstance(v, float) else v)
                                 for k, v in row.items()
                                 if k not in ("name", "run_name", "run_type", "repetitions",
                                              "repetition_index", "threads", "iterations",
                                              "real_time", "cpu_time", "time_unit",
                                              "family_index", "per_family_instance_index",
                                              "aggregate_name", "aggregate_unit", "label"))
            out.append("| %s | %.3g %s | %s |" % (name, row["real_time"], row["time_unit"], counters))

    out.append("")
    out.append("Targets met: %d of %d (single thread, %s CPUs at %.0f MHz)." % (
        sum(results), len(results), context.get("num_cpus", "?"), context.get("mhz_per_cpu", 0)))
    print("\n".join(out))


if __name__ == "__main__":
    main()
