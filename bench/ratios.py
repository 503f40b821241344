#!/usr/bin/env python3
"""Prints the benchmark figures as ratios to the baselines measured in the same run.

Reads the JSON files Google Benchmark wrote (run with repetitions and aggregates) and uses
the median processor time of each benchmark, which a busy machine disturbs less than the
wall-clock time. A ratio is ours / baseline: below 1 we are faster. Also reads the peak
memory counters of http_bench, the idle processor time of idle_bench (absolute, in ms) and
the start-up medians startup.py writes.

Usage: ratios.py RESULT.json...
"""

import json
import sys

# (what is measured, ours, baseline, goal: the largest ratio that meets it, or None)
PAIRS = [
    ("search, 16 MiB GBK/ASCII, marker near the end", "search_marker", "memmem_marker", 2.0),
    ("text_between, same text", "text_between_marker", "memmem_marker", 2.0),
    ("url_encode 1 MiB, both flags false", "url_encode_plain", "curl_escape_gbk", 1.0),
    ("address reader, 100,000 addresses, read and written back", "read_web_addresses",
     "curl_url_api", 1.0),
    ("url_encode 1 MiB, both flags true", "url_encode_unreserved_utf8", "curl_escape_utf8", 1.0),
    ("script relocation reader, 64 KiB page", "script_relocation_page", "memmem_page", 2.0),
    ("canonical reader, 64 KiB page", "canonical_link_page", "memmem_page", 2.0),
    ("canonical reader, same page without </head> and <body> (reference)",
     "canonical_link_bare_page", "memmem_page", None),
    ("decode_response_text, 1 MiB UTF-8 page", "decode_utf8_page", "iconv_utf8_to_gb18030", 1.5),
    ("decode_response_text, 1 MiB GBK page (reference)", "decode_gbk_page",
     "iconv_utf8_to_gb18030", None),
    ("request_object_fetch, 2 KiB page, http", "small_page_request_object/http",
     "small_page_curl/http", 1.2),
    ("session_fetch, 2 KiB page, http", "small_page_session/http", "small_page_curl/http", 1.2),
    ("request_object_fetch, 2 KiB page, https", "small_page_request_object/https",
     "small_page_curl/https", 1.2),
    ("session_fetch, 2 KiB page, https", "small_page_session/https", "small_page_curl/https",
     1.2),
] + [(f"{name}, {mib} MiB body", f"large_body_{ours}/{mib}", f"large_body_curl/{mib}", 1.5)
     for name, ours in (("request_object_fetch", "request_object"), ("session_fetch", "session"))
     for mib in (1, 8, 32)]

# (what is measured, benchmark, goal: the largest peak memory growth in body sizes, or None)
MEMORY = [(f"{name}, {mib} MiB body", f"large_body_{ours}/{mib}", goal)
          for name, ours, goal in (("request_object_fetch", "request_object", 2.0),
                                   ("session_fetch with its text", "session", 3.0),
                                   ("bare libcurl into a string (reference)", "curl", None))
          for mib in (1, 8, 32)]

# (what is measured, benchmark at the smaller size, at 4 times the size, goal: the largest
# ratio to bare libcurl's own ratio in the same run, or None). Fresh kernel pages make even
# bare libcurl far from 4.00 at 32 MiB, so each client is held to libcurl's linearity.
LINEAR_REFERENCE = ("large_body_curl/8", "large_body_curl/32")
LINEAR = [(f"{name}, 32 MiB / 8 MiB", f"large_body_{ours}/8", f"large_body_{ours}/32", goal)
          for name, ours, goal in (("request_object_fetch", "request_object", 1.2),
                                   ("session_fetch", "session", 1.2),
                                   ("bare libcurl (reference)", "curl", None))]

# (what is measured, benchmark, goal: the most processor time in milliseconds, or None)
IDLE_SUFFIX = "/iterations:2/process_time/real_time"
ABSOLUTE = [
    ("pumping_delay(1500, 0), window shown", "pumping_delay_idle" + IDLE_SUFFIX, 5.0),
    ("Qt event loop idle 1500 ms, same window (reference)", "qt_event_loop_idle" + IDLE_SUFFIX,
     None),
]

# The copy delay may cost at most this much more than the event loop idling as long.
IDLE_RATIO_GOAL = 1.3

# (what is measured, startup.json key, goal for brevora / minimal_window)
STARTUP = [
    ("start-up until the window is mapped, wall time", "shown_s", 1.3),
    ("start-up until the window is mapped, processor time", "cpu_s", 1.3),
    ("resident memory 1 s after the window is mapped", "rss_kib", 1.3),
]

# (what is measured, benchmark family, goal for the growth ratio below)
GROWTH = [
    ("normalise_header_block, lines", "normalise_headers", 1.5),
    ("merge_cookies, items", "merge_cookie_jar", 1.5),
]

# Growth is judged by the time per item at the largest size over that at this one; the
# smallest size mostly measures the call itself.
GROWTH_FROM = 100


# Google Benchmark's time units, in nanoseconds.
UNITS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


def load(paths):
    """Median processor times (ns), counters of the median entries, complexity fits, and the
    start-up medians of startup.py."""
    medians, counters, fits, startup, spreads = {}, {}, {}, {}, {}
    for path in paths:
        with open(path, encoding="utf-8") as file:
            data = json.load(file)
        startup.update(data.get("startup", {}))
        for entry in data.get("benchmarks", []):
            kind = entry.get("aggregate_name")
            if kind == "median":
                name = entry["run_name"]
                medians[name] = entry["cpu_time"] * UNITS[entry.get("time_unit", "ns")]
                counters[name] = entry
            elif kind == "cv":
                spreads[entry["run_name"]] = entry
            elif kind in ("BigO", "RMS"):
                fits.setdefault(entry["run_name"], {})[kind] = entry
    return medians, counters, fits, startup, spreads


def spread(spreads, *names, key="cpu_time"):
    """The coefficient of variation across repetitions, in percent: of one benchmark, or
    for a ratio of two, of both combined (their relative variations add in quadrature)."""
    values = [spreads.get(name, {}).get(key) for name in names]
    if any(value is None for value in values):
        return "-"
    return f"{100 * sum(value * value for value in values) ** 0.5:.0f}%"


def verdict(ratio, goal):
    if goal is None:
        return "reference"
    return "met" if ratio <= goal else "MISSED"


def table(header, rows):
    widths = [max(len(str(cell)) for cell in column) for column in zip(header, *rows)]
    for row in [header] + rows:
        print("  ".join(str(cell).ljust(width) for cell, width in zip(row, widths)).rstrip())


def pair_rows(medians, spreads):
    rows = []
    for label, ours, baseline, goal in PAIRS:
        if ours in medians and baseline in medians:
            ratio = medians[ours] / medians[baseline]
            rows.append([label, baseline, f"{ratio:.2f}", spread(spreads, ours, baseline),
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


def memory_rows(counters, spreads):
    rows = []
    for label, name, goal in MEMORY:
        peak = counters.get(name, {}).get("peak_per_body")
        if peak is not None:
            rows.append([label, f"{peak:.2f}", spread(spreads, name, key="peak_per_body"), "-" if goal is None else f"< {goal:g}",
                         "reference" if goal is None else ("met" if peak < goal else "MISSED")])
    return rows


def linear_rows(medians, spreads):
    if not all(name in medians for name in LINEAR_REFERENCE):
        return []
    reference = medians[LINEAR_REFERENCE[1]] / medians[LINEAR_REFERENCE[0]]
    rows = []
    for label, smaller, larger, goal in LINEAR:
        if smaller in medians and larger in medians:
            ratio = medians[larger] / medians[smaller]
            limit = None if goal is None else goal * reference
            rows.append([label, f"{ratio:.2f}", spread(spreads, smaller, larger),
                         "-" if goal is None else f"<= {limit:.2f} ({goal:g} x libcurl)",
                         verdict(ratio, limit)])
    return rows


def absolute_rows(medians, spreads):
    rows = []
    for label, name, goal in ABSOLUTE:
        if name in medians:
            ms = medians[name] / 1e6
            rows.append([label, f"{ms:.2f}", spread(spreads, name), "-" if goal is None else f"< {goal:g}",
                         "reference" if goal is None else ("met" if ms < goal else "MISSED")])
    return rows


def idle_ratio_rows(medians, spreads):
    ours, reference = (name for _, name, _ in ABSOLUTE)
    if ours not in medians or reference not in medians:
        return []
    ratio = medians[ours] / medians[reference]
    return [["pumping_delay / the idle event loop", f"{ratio:.2f}", spread(spreads, ours, reference),
             f"<= {IDLE_RATIO_GOAL:g}", verdict(ratio, IDLE_RATIO_GOAL)]]


def startup_rows(startup):
    ours, baseline = startup.get("brevora"), startup.get("minimal_window")
    if not ours or not baseline:
        return []
    rows = []
    for label, key, goal in STARTUP:
        ratio = ours[key] / baseline[key]
        scale, unit = (1024, "MiB") if key == "rss_kib" else (1e-3, "ms")
        rows.append([label, f"{ours[key] / scale:.1f} {unit}", f"{baseline[key] / scale:.1f} {unit}",
                     f"{ratio:.2f}", f"<= {goal:g}", verdict(ratio, goal)])
    return rows


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    medians, counters, fits, startup, spreads = load(sys.argv[1:])
    sections = [
        ("Ratio = our median processor time / the baseline's, measured in the same run;\n"
         "spread = coefficient of variation across the repetitions",
         ["measured", "baseline", "ratio", "spread", "goal", ""], pair_rows(medians, spreads)),
        (f"Growth = time per item at the largest size / at {GROWTH_FROM} (1.00 is linear)",
         ["measured", "ns per item at n", "fit", "growth", "goal", ""], growth_rows(medians, fits)),
        ("Peak memory growth of one call in a fresh child process, in body sizes (median)",
         ["measured", "peak", "spread", "goal", ""], memory_rows(counters, spreads)),
        ("Linearity = median processor time at 32 MiB / at 8 MiB (4.00 is linear)",
         ["measured", "ratio", "spread", "goal", ""], linear_rows(medians, spreads)),
        ("Processor time of the whole process while idle (median, ms)",
         ["measured", "ms", "spread", "goal", ""], absolute_rows(medians, spreads)),
        ("Idle processor time: the copy delay / the event loop alone",
         ["measured", "ratio", "spread", "goal", ""], idle_ratio_rows(medians, spreads)),
        ("Start-up: brevora / minimal_window (medians)",
         ["measured", "brevora", "minimal", "ratio", "goal", ""], startup_rows(startup)),
    ]
    first = True
    for title, header, rows in sections:
        if rows:
            if not first:
                print()
            first = False
            print(title)
            table(header, rows)


if __name__ == "__main__":
    main()
