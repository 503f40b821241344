#!/usr/bin/env python3
"""Prints the benchmark figures as ratios to the baselines measured in the same run.

Reads the JSON files Google Benchmark wrote (run with repetitions and aggregates) and uses
the median processor time of each benchmark, which a busy machine disturbs less than the
wall-clock time. A ratio is ours / baseline: below 1 we are faster.

Usage: ratios.py RESULT.json...
"""

import json
import sys

# (what is measured, ours, baseline, goal: the largest ratio that meets it, or None)
PAIRS = [
    ("search, 16 MiB GBK/ASCII, marker near the end", "search_marker", "memmem_marker", 2.0),
    ("text_between, same text", "text_between_marker", "memmem_marker", 2.0),
    ("url_encode 1 MiB, both flags false", "url_encode_plain", "curl_escape_gbk", 1.0),
    ("url_encode 1 MiB, both flags true", "url_encode_unreserved_utf8", "curl_escape_utf8", 1.0),
    ("decode_response_text, 1 MiB UTF-8 page", "decode_utf8_page", "iconv_utf8_to_gb18030", 1.5),
    ("decode_response_text, 1 MiB GBK page (reference)", "decode_gbk_page",
     "iconv_utf8_to_gb18030", None),
]

# (what is measured, benchmark family, goal for the growth ratio below)
GROWTH = [
    ("normalise_header_block, lines", "normalise_headers", 1.5),
    ("merge_cookies, items", "merge_cookie_jar", 1.5),
]

# Growth is judged by the time per item at the largest size over that at this one; the
# smallest size mostly measures the call itself.
GROWTH_FROM = 100


def load(paths):
    medians, fits = {}, {}
    for path in paths:
        with open(path, encoding="utf-8") as file:
            for entry in json.load(file)["benchmarks"]:
                kind = entry.get("aggregate_name")
                if kind == "median":
                    medians[entry["run_name"]] = entry["cpu_time"]
                elif kind in ("BigO", "RMS"):
                    fits.setdefault(entry["run_name"], {})[kind] = entry
    return medians, fits


def verdict(ratio, goal):
    if goal is None:
        return "reference"
    return "met" if ratio <= goal else "MISSED"


def table(header, rows):
    widths = [max(len(str(cell)) for cell in column) for column in zip(header, *rows)]
    for row in [header] + rows:
        print("  ".join(str(cell).ljust(width) for cell, width in zip(row, widths)).rstrip())


def pair_rows(medians):
    rows = []
    for label, ours, baseline, goal in PAIRS:
        if ours in medians and baseline in medians:
            ratio = medians[ours] / medians[baseline]
            rows.append([label, baseline, f"{ratio:.2f}",
                         "-" if goal is None else f"<= {goal:g}", verdict(ratio, goal)])
    return rows


def growth_rows(medians, fits):
    rows = []
    for label, family, goal in GROWTH:
        sizes = sorted(int(name.split("/")[1]) for name in medians
                       if name.startswith(family + "/"))
        if GROWTH_FROM not in sizes:
            continue
        largest = sizes[-1]
        per_item = {n: medians[f"{family}/{n}"] / n for n in sizes}
        ratio = per_item[largest] / per_item[GROWTH_FROM]
        fit = fits.get(family, {})
        big_o = fit.get("BigO", {})
        fitted = (f"{big_o['cpu_coefficient']:.0f} ns * {big_o['big_o']}, "
                  f"RMS {fit['RMS']['rms'] * 100:.0f}%") if "RMS" in fit else "-"
        times = ", ".join(f"{n}: {per_item[n]:.0f}" for n in sizes)
        rows.append([label, times, fitted, f"{ratio:.2f}", f"<= {goal:g}",
                     verdict(ratio, goal)])
    return rows


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    medians, fits = load(sys.argv[1:])
    pairs = pair_rows(medians)
    if pairs:
        print("Ratio = our median processor time / the baseline's, measured in the same run")
        table(["measured", "baseline", "ratio", "goal", ""], pairs)
    growth = growth_rows(medians, fits)
    if growth:
        if pairs:
            print()
        print(f"Growth = time per item at the largest size / at {GROWTH_FROM} (1.00 is linear)")
        table(["measured", "ns per item at n", "fit", "growth", "goal", ""], growth)


if __name__ == "__main__":
    main()
