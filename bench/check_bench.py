#!/usr/bin/env python3
"""brevora-cli check over a stream of addresses from standard input.

    bench/check_bench.py BREVORA_CLI [--addresses 100000] [--runs 3]

The addresses mix what a batch holds: plain ones, internationalised hosts (punycode and
not, some confusable), IP hosts in every spelling, userinfo, ports, deep subdomains under
multi-label suffixes and a few long ones. check is one thread, so the rate is addresses per
processor second (user + system), which the load of other jobs moves least; wall time is
shown beside it. Prints one line per figure with the median of the runs and the goal; exits
0 whatever the figures.
"""
import argparse
import os
import statistics
import sys
import tempfile

from cli_bench import peak_rss_kib, timed

KINDS = [
    "https://example{n}.com/path/{n}?utm_source=x",
    "http://bit.ly/{n}",
    "https://www.shop{n}.co.uk/item/{n}",
    "http://xn--pple-43d.com/{n}",
    "http://b\u00fccher{n}.example/",
    "http://3232235777/{n}",
    "http://0xc0a80101/{n}",
    "http://[::ffff:192.168.1.1]/{n}",
    "http://bank.example@evil{n}.example/",
    "https://example.com:8443/{n}",
    "http://a.b.c.d.e.site{n}.github.io/",
    "http://ex%61mple{n}.com/",
    "example{n}.org/no-scheme",
    "https://news.example.com/articles/{n}/a-rather-long-title-of-an-article?ref=feed",
]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("cli")
    parser.add_argument("--addresses", type=int, default=100000)
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="check-bench-")
    addresses = os.path.join(work, "addresses.txt")
    with open(addresses, "w", encoding="utf-8") as out:
        for n in range(args.addresses):
            if n % 1000 == 999:
                out.write(f"https://example.com/{'a' * 2100}\n")
            else:
                out.write(KINDS[n % len(KINDS)].format(n=n) + "\n")

    command = [args.cli, "check", "-q"]
    runs = []
    for _ in range(args.runs):
        wall, cpu, _, output = timed(command, addresses)
        assert output.count(b"\n") == args.addresses, output[:200]
        runs.append((wall, cpu))
    cpu_rate = args.addresses / statistics.median(c for _, c in runs)
    wall_rate = args.addresses / statistics.median(w for w, _ in runs)
    peak = peak_rss_kib(command, addresses)

    def line(what, value, goal, met):
        print(f"{what:<58} {value:>10}  {goal:<10} {'met' if met else 'MISSED'}")

    print(f"brevora-cli check, medians of {args.runs} runs")
    line(f"check {args.addresses} addresses: per processor second", f"{cpu_rate:,.0f}",
         ">= 200,000", cpu_rate >= 200000)
    line(f"check {args.addresses} addresses: per wall second", f"{wall_rate:,.0f}", "-", True)
    line(f"check {args.addresses} addresses: peak RSS (MiB)", f"{peak / 1024:.1f}", "< 64",
         peak < 64 * 1024)
    return 0


if __name__ == "__main__":
    sys.exit(main())
