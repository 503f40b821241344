#!/usr/bin/env python3
"""brevora-cli with --store beside the same batch without it, a rerun from the store, and
an offline replay of it.

    bench/store_bench.py BREVORA_CLI [--links 2000] [--stored 100000] [--runs 3]

cli_bench.py's local server on 127.0.0.1 answers /r/<n> with a 302 to /t/<n> after 5 ms and
/n/<n> with an immediate 302. Prints one line per figure with the median of the runs and the goal;
exits 0 whatever the figures.
"""
import argparse
import os
import shutil
import statistics
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cli_bench import peak_rss_kib, start_server, timed  # noqa: E402  the same server


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("cli")
    parser.add_argument("--links", type=int, default=2000)
    parser.add_argument("--stored", type=int, default=100000)
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    base = f"http://127.0.0.1:{start_server()}"
    work = tempfile.mkdtemp(prefix="store-bench-")

    links = os.path.join(work, "links.txt")
    with open(links, "w") as out:
        out.writelines(f"{base}/r/{n}\n" for n in range(args.links))
    plain = [args.cli, "resolve", "-q", "-j", "16"]
    store = os.path.join(work, "batch.db")
    without, stored = [], []
    for _ in range(args.runs):
        for db in (store, store + "-wal", store + "-shm"):
            if os.path.exists(db):
                os.remove(db)
        wall, _, _, output = timed(plain, links)
        assert output.count(b"\n") == args.links
        without.append(wall)
        wall, _, _, output = timed(plain + ["--store", store], links)
        assert output.count(b"\n") == args.links
        stored.append(wall)
    batch_ratio = statistics.median(stored) / statistics.median(without)

    # What a record costs on disk: each link a two-hop chain (a 302, then a small page).
    chains = os.path.join(work, "chains.db")
    _, _, _, output = timed(plain + ["-L", "--store", chains], links)
    assert output.count(b"\n") == args.links
    kept = sum(os.path.getsize(f) for f in (chains, chains + "-wal") if os.path.exists(f))
    bytes_a_link = kept / args.links

    many = os.path.join(work, "many.txt")
    with open(many, "w") as out:
        out.writelines(f"{base}/n/{n}\n" for n in range(args.stored))
    big = os.path.join(work, "many.db")
    _, _, _, output = timed(plain + ["--store", big], many)
    assert output.count(b"\n") == args.stored
    reruns = []
    for _ in range(args.runs):
        wall, _, _, rerun = timed(plain + ["--store", big], many)
        assert rerun == output
        reruns.append(wall)
    rerun_wall = statistics.median(reruns)
    peak = peak_rss_kib(plain + ["--store", big], many)
    offline = plain + ["--store", big, "--offline"]
    replays = []
    for _ in range(args.runs):
        wall, _, _, replayed = timed(offline, many)
        assert replayed == output
        replays.append(wall)
    replay_wall = statistics.median(replays)
    replay_peak = peak_rss_kib(offline, many)
    shutil.rmtree(work)

    def line(what, value, goal, met):
        print(f"{what:<58} {value:>9} goal {goal:<10} {'' if met else '(missed)'}")

    line(f"{args.links} links, -j 16: wall with --store / without", f"{batch_ratio:.2f}",
         "<= 1.1", batch_ratio <= 1.1)
    line(f"{args.links} two-hop chains, -L: store bytes a link", f"{bytes_a_link:.0f}", "-", True)
    line(f"rerun of {args.stored} stored links: wall (s)", f"{rerun_wall:.2f}", "<= 3",
         rerun_wall <= 3)
    rate = args.stored / rerun_wall
    line(f"rerun of {args.stored} stored links: records a second", f"{rate:.0f}", ">= 50000",
         rate >= 50000)
    line(f"rerun of {args.stored} stored links: peak RSS (MiB)", f"{peak / 1024:.1f}", "< 64",
         peak < 64 * 1024)
    rate = args.stored / replay_wall
    line(f"offline replay of {args.stored} stored links: records a second", f"{rate:.0f}",
         ">= 100000", rate >= 100000)
    line(f"offline replay of {args.stored} stored links: peak RSS (MiB)",
         f"{replay_peak / 1024:.1f}", "< 64", replay_peak < 64 * 1024)


if __name__ == "__main__":
    main()
