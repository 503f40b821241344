#!/usr/bin/env python3
"""brevora-cli in batches, beside curl making the same requests, in one run.

    bench/cli_bench.py BREVORA_CLI [--links 2000] [--stream 100000] [--chains 300] [--runs 3]

A local asyncio server on 127.0.0.1 answers /r/<n> with a 302 to /t/<n> after 5 ms, /c/<n>/<k>
with a 302 to the next hop of a 3-hop chain, /n/<n> with an immediate 302, /s/<n> with a 302
after 0.5 s, and /q/<n> at once, noting when it answered. Prints one line per figure with the
median of the runs and the goal; exits 0 whatever the figures.
"""
import argparse
import asyncio
import os
import resource
import statistics
import subprocess
import sys
import tempfile
import threading
import time

DELAY = 0.005
SLOW = 0.5
ANSWERED = {}  # /q/<n> -> monotonic time of its answer (one process: the clocks agree)


async def handle(reader, writer):
    try:
        while True:
            head = await reader.readuntil(b"\r\n\r\n")
            path = head.split(b" ", 2)[1].decode()
            if path.startswith("/r/"):
                await asyncio.sleep(DELAY)
                location = "/t/" + path[3:]
            elif path.startswith("/c/"):
                _, _, chain, hop = path.split("/")
                location = f"/c/{chain}/{int(hop) + 1}" if int(hop) < 3 else None
            elif path.startswith("/n/"):
                location = "/t/" + path[3:]
            elif path.startswith("/s/"):
                await asyncio.sleep(SLOW)
                location = "/t/" + path[3:]
            elif path.startswith("/q/"):
                location = "/t/" + path[3:]
            else:
                location = None
            if location:
                answer = f"HTTP/1.1 302 Found\r\nLocation: {location}\r\nContent-Length: 0\r\n\r\n"
            else:
                answer = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 2\r\n\r\nok"
            if path.startswith("/q/"):
                ANSWERED[path] = time.monotonic()
            writer.write(answer.encode())
            await writer.drain()
    except (asyncio.IncompleteReadError, ConnectionError):
        pass
    finally:
        writer.close()


def start_server():
    loop = asyncio.new_event_loop()
    ready = threading.Event()
    port = []

    async def main():
        server = await asyncio.start_server(handle, "127.0.0.1", 0, backlog=1024)
        port.append(server.sockets[0].getsockname()[1])
        ready.set()
        async with server:
            await server.serve_forever()

    threading.Thread(target=lambda: loop.run_until_complete(main()), daemon=True).start()
    ready.wait()
    return port[0]


def timed(command, stdin_path):
    """Wall seconds, processor seconds (user + system) and peak RSS in KiB of one run."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.monotonic()
    with open(stdin_path, "rb") as stdin:
        result = subprocess.run(command, stdin=stdin, stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL, check=False)
    wall = time.monotonic() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return wall, cpu, after.ru_maxrss, result.stdout


def peak_rss_kib(command, stdin_path):
    """Peak RSS of one run, read by GNU time (RUSAGE_CHILDREN keeps the largest child)."""
    with open(stdin_path, "rb") as stdin:
        result = subprocess.run(["/usr/bin/time", "-f", "%M"] + command, stdin=stdin,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, check=False)
    return int(result.stderr.decode().strip().splitlines()[-1])


def request_files(work, name, urls):
    """The same addresses as our input lines and as a curl config writing each answer to
    /dev/null, with an empty file for curl's standard input: the paths of all three."""
    links = os.path.join(work, f"{name}-links.txt")
    with open(links, "w") as out:
        out.writelines(f"{url}\n" for url in urls)
    config = os.path.join(work, f"{name}-curl.txt")
    with open(config, "w") as out:
        out.writelines(f'url = "{url}"\noutput = "/dev/null"\n' for url in urls)
    empty = os.path.join(work, "empty.txt")
    open(empty, "w").close()
    return links, config, empty


def slow_links(cli, base, work, count=200, slow=5, jobs=8):
    """Wall seconds of ours and curl's over `count` links, `slow` of them answering late."""
    step = count // slow
    paths = [f"/s/{n}" if n % step == step // 2 else f"/n/{n}" for n in range(count)]
    links, config, empty = request_files(work, "slow", [f"{base}{path}" for path in paths])
    # Every link is on one host: --per-host as high as -j, as curl's --parallel-max knows no
    # host.
    ours = timed([cli, "resolve", "-q", "-j", str(jobs), "--per-host", str(jobs)], links)
    theirs = timed(["curl", "-s", "--parallel", "--parallel-max", str(jobs), "-w",
                    "%{redirect_url}\\n", "-K", config], empty)
    assert ours[3].count(b"\n") == count and theirs[3].count(b"\n") == count
    return ours[0], theirs[0]


def trickled(cli, base, lines=50, pause=0.2):
    """Median seconds from the server's answer to a line's link to the record on stdout."""
    process = subprocess.Popen([cli, "resolve", "-q", "-j", "8"], stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    arrived = []

    def read():
        for _ in range(lines):
            process.stdout.readline()
            arrived.append(time.monotonic())

    reader = threading.Thread(target=read)
    reader.start()
    tag = time.monotonic_ns()
    paths = [f"/q/{tag}-{n}" for n in range(lines)]
    for path in paths:
        process.stdin.write(f"{base}{path}\n".encode())
        process.stdin.flush()
        time.sleep(pause)
    process.stdin.close()
    reader.join()
    process.wait()
    return statistics.median(arrived[n] - ANSWERED[path] for n, path in enumerate(paths))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("cli")
    parser.add_argument("--links", type=int, default=2000)
    parser.add_argument("--stream", type=int, default=100000)
    parser.add_argument("--chains", type=int, default=300)
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    port = start_server()
    base = f"http://127.0.0.1:{port}"
    work = tempfile.mkdtemp(prefix="cli-bench-")

    links, curl_config, empty = request_files(
        work, "batch", [f"{base}/r/{n}" for n in range(args.links)])

    # The same concurrency as curl's: every link is on one host, so --per-host as high as -j.
    ours = [args.cli, "resolve", "-q", "-j", "16", "--per-host", "16"]
    # What a user gets without asking: at most 4 requests in flight to one host, beside
    # curl with 4 in flight.
    polite = [args.cli, "resolve", "-q", "-j", "16"]

    def curl(in_flight):
        return ["curl", "-s", "--parallel", "--parallel-max", str(in_flight), "-w",
                "%{redirect_url}\\n", "-K", curl_config]

    batch = {"ours": [], "curl": [], "polite": [], "curl 4": []}
    for _ in range(args.runs):
        for name, command, stdin in (("ours", ours, links), ("curl", curl(16), empty),
                                     ("polite", polite, links), ("curl 4", curl(4), empty)):
            wall, cpu, _, output = timed(command, stdin)
            assert output.count(b"\n") == args.links, (name, output[:200])
            batch[name].append((wall, cpu))

    def ratio(name, theirs, index):
        return statistics.median(run[index] for run in batch[name]) / statistics.median(
            run[index] for run in batch[theirs])

    wall_ratio, cpu_ratio = ratio("ours", "curl", 0), ratio("ours", "curl", 1)
    polite_wall, polite_cpu = ratio("polite", "curl 4", 0), ratio("polite", "curl 4", 1)

    stream = os.path.join(work, "stream.txt")
    with open(stream, "w") as out:
        out.writelines(f"{base}/n/{n}\n" for n in range(args.stream))
    peak = peak_rss_kib([args.cli, "resolve", "-q", "-j", "16"], stream)

    chains = os.path.join(work, "chains.txt")
    hops = [os.path.join(work, f"hop{k}.txt") for k in (1, 2, 3)]
    with open(chains, "w") as out:
        out.writelines(f"{base}/c/{n}/0\n" for n in range(args.chains))
    for k, path in enumerate(hops):
        with open(path, "w") as out:
            out.writelines(f"{base}/c/{n}/{k}\n" for n in range(args.chains))
    follow, first_hops = [], []
    for _ in range(args.runs):
        follow.append(timed([args.cli, "resolve", "-q", "-L"], chains)[0])
        first_hops.append(sum(timed([args.cli, "resolve", "-q"], path)[0] for path in hops))
    follow_ratio = statistics.median(follow) / statistics.median(first_hops)

    slow_runs = [slow_links(args.cli, base, work) for _ in range(args.runs)]
    slow_ratio = statistics.median(o for o, _ in slow_runs) / statistics.median(
        t for _, t in slow_runs)
    trickle_delay = statistics.median(trickled(args.cli, base) for _ in range(args.runs))

    def line(what, value, goal, met):
        print(f"{what:<70} {value:>8}  {goal:<8} {'met' if met else 'MISSED'}")

    print(f"brevora-cli beside curl {subprocess.run(['curl', '--version'], capture_output=True, text=True).stdout.split()[1]}, medians of {args.runs} runs")
    line(f"batch resolve {args.links} links, -j 16 --per-host 16: wall / curl's", f"{wall_ratio:.2f}",
         "<= 1.1", wall_ratio <= 1.1)
    line(f"batch resolve {args.links} links, -j 16 --per-host 16: processor / curl's", f"{cpu_ratio:.2f}",
         "<= 1.0", cpu_ratio <= 1.0)
    line("the same, polite default (--per-host 4): wall / curl's 4 in flight",
         f"{polite_wall:.2f}", "<= 1.1", polite_wall <= 1.1)
    line("the same, polite default (--per-host 4): processor / curl's 4",
         f"{polite_cpu:.2f}", "<= 1.0", polite_cpu <= 1.0)
    line(f"streaming {args.stream} links from stdin: peak RSS (MiB)", f"{peak / 1024:.1f}",
         "< 64", peak < 64 * 1024)
    line(f"--follow over {args.chains} 3-hop chains / 3 first-hop runs", f"{follow_ratio:.2f}",
         "<= 1.1", follow_ratio <= 1.1)
    line("200 links, 5 answering after 0.5 s, -j 8 --per-host 8: wall / curl's", f"{slow_ratio:.2f}",
         "<= 1.2", slow_ratio <= 1.2)
    line("50 lines trickled 0.2 s apart: answer to record (ms)", f"{trickle_delay * 1000:.1f}",
         "<= 20", trickle_delay <= 0.020)
    return 0


if __name__ == "__main__":
    sys.exit(main())
