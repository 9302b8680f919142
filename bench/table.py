#!/usr/bin/env python3
"""Turns the JSON output of vantrel_bench into one Markdown table.

Every row is a case OPERATION/SET/CODEC with its megapixels per second (the
median when the run has repetitions), its ratio to the fastest peer codec of
the same operation on the same images, and the speed target it is held to.
Usage: table.py RESULTS.json [OCTREE_PEAK_MB]
"""

import json
import re
import sys

PEERS = ["libpng", "spng", "qoi", "qoi-file", "libimagequant"]
# qoi-file is QOI plus writing its file: shown for comparison, not a codec of its own.
BEST_PEERS = ["libpng", "spng", "qoi", "libimagequant"]
LIMITS = ["memset", "memcpy", "stream", "file-write", "file-replace"]
MAIN_SETS = ("corpus", "sheet")
SMALL, LARGE = "256x256", "4096x4096"
WORST_CASE = "octree/worst-case/all-cells/16-slots"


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
    return row.get("MP/s") if row else None


def ratio(value):
    return "%.2f" % value if value < 10 else "%.1f" % value


def codec_order(codec):
    return (PEERS.index(codec), "") if codec in PEERS else (len(PEERS), codec)


def at_least(text, have, need):
    return text, have is not None and have >= need


def targets(op, codec, r):
    """The targets of one row as (text, met) pairs."""
    if op == "decode":
        return [at_least("≥5× qoi", r.get("qoi"), 5)]
    # Rows that write files are held to QOI plus writing its file, rows that
    # encode into memory to QOI's own encoding into memory.
    if op == "encode" and re.fullmatch(r"vantrel-type[3678]", codec):
        return [at_least("≥2× qoi-file", r.get("qoi-file"), 2)]
    if op == "encode" and re.fullmatch(r"vantrel-type[3678]-memory", codec):
        return [at_least("≥2.5× qoi", r.get("qoi"), 2.5)]
    # The octree with dithering is held to the palette peer only: its sampling
    # and palette building alone cost about as much as QOI's whole encode.
    if op == "encode" and codec == "vantrel-type9-octree-dither-memory":
        return [at_least("≥20× libimagequant", r.get("libimagequant"), 20)]
    return []


def verdict(checks, results):
    met = all(ok for _, ok in checks)
    results.append(met)
    return " and ".join(text for text, _ in checks) + (": met" if met else ": MISSED")


def main_table(rows, results):
    out = ["| case | MP/s | × best peer | × qoi | × qoi-file | × memset | target |",
           "|---|---:|---:|---:|---:|---:|---|"]
    for s in MAIN_SETS:
        memset = mps(rows.get("limit/%s/memset" % s))
        for op in ("decode", "encode"):
            prefix = "%s/%s/" % (op, s)
            group = {n[len(prefix):]: mps(row) for n, row in rows.items()
                     if n.startswith(prefix) and mps(row)}
            peers = {c: v for c, v in group.items() if c in PEERS}
            best = max(((c, v) for c, v in peers.items() if c in BEST_PEERS),
                       key=lambda kv: kv[1], default=None)
            for codec in sorted(group, key=codec_order):
                v = group[codec]
                r = {p: v / pv for p, pv in peers.items()}
                checks = targets(op, codec, r) if codec.startswith("vantrel-") else []
                out.append("| " + " | ".join([
                    prefix + codec, "%.0f" % v,
                    "%s (%s)" % (ratio(v / best[1]), best[0]) if best else "",
                    ratio(r["qoi"]) if "qoi" in r else "",
                    ratio(r["qoi-file"]) if op == "encode" and "qoi-file" in r else "",
                    ratio(v / memset) if op == "decode" and memset else "",
                    verdict(checks, results) if checks else ""]) + " |")
        for limit in LIMITS:
            v = mps(rows.get("limit/%s/%s" % (s, limit)))
            if v:
                out.append("| limit/%s/%s | %.0f | | | | | |" % (s, limit, v))
    return out


def linearity_table(rows):
    """MP/s at LARGE against SMALL, and each decode at LARGE as a fraction of
    memset into a fresh buffer of the decoded size (what writing the pixels
    costs at that size, page faults included)."""
    memset = mps(rows.get("limit/%s/memset" % LARGE))
    out = ["| case | MP/s %s | MP/s %s | ratio | × memset at %s |" % (SMALL, LARGE, LARGE),
           "|---|---:|---:|---:|---:|"]
    for name in sorted(rows):
        parts = name.split("/", 2)
        if len(parts) != 3 or parts[1] != SMALL or not mps(rows[name]):
            continue
        op, _, codec = parts
        large = mps(rows.get("%s/%s/%s" % (op, LARGE, codec)))
        if not large:
            continue
        q = large / mps(rows[name])
        fraction = ratio(large / memset) if op == "decode" and memset else ""
        out.append("| %s/%s | %.0f | %.0f | %.2f | %s |" % (op, codec, mps(rows[name]), large, q, fraction))
    return out


def octree_table(rows, peak_mb, results):
    out = ["| case | time (ms) | MP/s | target |", "|---|---:|---:|---|"]
    for name in sorted(n for n in rows if n.startswith("octree/")):
        row = rows[name]
        ms = row["real_time"] * {"ns": 1e-6, "us": 1e-3, "ms": 1, "s": 1e3}[row["time_unit"]]
        text = ""
        if name == WORST_CASE:
            checks = [("< 500 ms", ms < 500)]
            if peak_mb is not None:
                checks.append(("< 150 MB peak (%.0f MB)" % peak_mb, peak_mb < 150))
            text = verdict(checks, results)
        v = mps(row)
        out.append("| %s | %.1f | %s | %s |" % (name, ms, "%.1f" % v if v else "", text))
    return out


PALETTE_PEERS = ["libimagequant-speed4-dither", "pngquant-speed4-dither"]


def palette_table(rows, results):
    """The palette cases on the portraits: time per set and ratios to the peers."""
    prefix = "palette/portraits/"
    group = {n[len(prefix):].removesuffix("/real_time"): rows[n] for n in rows if n.startswith(prefix)}
    peers = {c: group[c]["real_time"] for c in PALETTE_PEERS if c in group}
    out = ["| case | time (ms) | MP/s | × libimagequant speed 4 | × pngquant | target |",
           "|---|---:|---:|---:|---:|---|"]
    for codec in sorted(group, key=lambda c: (c in PALETTE_PEERS, c)):
        row = group[codec]
        ms = row["real_time"] * {"ns": 1e-6, "us": 1e-3, "ms": 1, "s": 1e3}[row["time_unit"]]
        r = {p: t / row["real_time"] for p, t in peers.items()}
        text = ""
        if codec == "vantrel-builder-dither":
            text = verdict([at_least("≥5× libimagequant", r.get(PALETTE_PEERS[0]), 5),
                            at_least("≥10× pngquant", r.get(PALETTE_PEERS[1]), 10)], results)
        out.append("| %s | %.0f | %.2f | %s | %s | %s |" % (
            prefix + codec, ms, mps(row) or 0,
            ratio(r[PALETTE_PEERS[0]]) if PALETTE_PEERS[0] in r else "",
            ratio(r[PALETTE_PEERS[1]]) if PALETTE_PEERS[1] in r else "", text))
    return out


def main():
    context, rows = load(sys.argv[1])
    peak_mb = float(sys.argv[2]) if len(sys.argv) > 2 else None
    results = []
    out = main_table(rows, results)
    out += ["", "Linearity: MP/s at %s against %s; decoding at %s against memset into a fresh buffer"
            " of the same size." % (LARGE, SMALL, LARGE), ""]
    out += linearity_table(rows)
    out += ["", "The octree alone (peak: resident set of a process running only the worst case)."]
    out += [""] + octree_table(rows, peak_mb, results)
    out += ["", "Palettes for the portraits (whole set per run; time is wall-clock, pngquant runs as a program)."]
    out += [""] + palette_table(rows, results)
    out += ["", "Targets met: %d of %d." % (sum(results), len(results))]
    print("\n".join(out))


if __name__ == "__main__":
    main()
