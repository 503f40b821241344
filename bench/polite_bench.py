#!/usr/bin/env python3
"""brevora-cli's per-host politeness beside curl making the same requests.

    bench/polite_bench.py BREVORA_CLI [--links 2000] [--hosts 20] [--runs 5]

One asyncio server listens on 127.0.0.2, 127.0.0.3 ... (a host name each: Linux answers every
address of 127/8 on the loopback device) and answers /r/<n> with a 302 to /t/<n> after 5 ms.
Link n goes to host n mod --hosts. Compares, medians of the runs:

  brevora-cli resolve -q -j 80 --per-host 4   against   curl --parallel --parallel-max 80
  (20 hosts x 4 = 80: the per-host bound never holds these requests back)
  brevora-cli resolve -q -j 80 --per-host 2   against   the --per-host 4 run (2 x at most)

and the most requests the server saw in flight at one host. Exits 0 whatever the figures.
"""
import argparse
import asyncio
import statistics
import subprocess
import sys
import tempfile
import threading

from cli_bench import request_files, timed

DELAY = 0.005
IN_FLIGHT = {}  # host -> requests under way now
MOST = {}  # host -> the most seen under way at once
CONNECTIONS = [0]  # accepted since the last reset


async def handle(reader, writer):
    host = writer.get_extra_info("sockname")[0]
    CONNECTIONS[0] += 1
    try:
        while True:
            head = await reader.readuntil(b"\r\n\r\n")
            path = head.split(b" ", 2)[1].decode()
            IN_FLIGHT[host] = IN_FLIGHT.get(host, 0) + 1
            MOST[host] = max(MOST.get(host, 0), IN_FLIGHT[host])
            await asyncio.sleep(DELAY)
            IN_FLIGHT[host] -= 1
            answer = (f"HTTP/1.1 302 Found\r\nLocation: /t/{path[3:]}\r\n"
                      "Content-Length: 0\r\n\r\n")
            writer.write(answer.encode())
            await writer.drain()
    except (asyncio.IncompleteReadError, ConnectionError):
        pass
    finally:
        writer.close()


def start_servers(hosts):
    loop = asyncio.new_event_loop()
    ready = threading.Event()
    port = []

    async def main():
        first = await asyncio.start_server(handle, "127.0.0.2", 0, backlog=1024)
        port.append(first.sockets[0].getsockname()[1])
        servers = [first] + [
            await asyncio.start_server(handle, f"127.0.0.{2 + n}", port[0], backlog=1024)
            for n in range(1, hosts)]
        ready.set()
        await asyncio.gather(*(server.serve_forever() for server in servers))

    threading.Thread(target=lambda: loop.run_until_complete(main()), daemon=True).start()
    ready.wait()
    return port[0]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("cli")
    parser.add_argument("--links", type=int, default=2000)
    parser.add_argument("--hosts", type=int, default=20)
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    port = start_servers(args.hosts)
    work = tempfile.mkdtemp(prefix="polite-bench-")
    urls = [f"http://127.0.0.{2 + n % args.hosts}:{port}/r/{n}" for n in range(args.links)]
    links, config, empty = request_files(work, "polite", urls)

    commands = {
        "per-host 4": ([args.cli, "resolve", "-q", "-j", "80", "--per-host", "4"], links),
        "curl": (["curl", "-s", "--parallel", "--parallel-max", "80", "-w",
                  "%{redirect_url}\\n", "-K", config], empty),
        "per-host 2": ([args.cli, "resolve", "-q", "-j", "80", "--per-host", "2"], links),
    }
    figures = {name: [] for name in commands}
    most = {name: 0 for name in commands}
    connections = {name: 0 for name in commands}
    for _ in range(args.runs):
        for name, (command, stdin) in commands.items():
            MOST.clear()
            CONNECTIONS[0] = 0
            wall, cpu, _, output = timed(command, stdin)
            connections[name] = max(connections[name], CONNECTIONS[0])
            assert output.count(b"\n") == args.links, (name, output[:200])
            figures[name].append((wall, cpu))
            most[name] = max(most[name], max(MOST.values()))

    def median(name, index):
        return statistics.median(run[index] for run in figures[name])

    wall_ratio = median("per-host 4", 0) / median("curl", 0)
    cpu_ratio = median("per-host 4", 1) / median("curl", 1)
    halved = median("per-host 2", 0) / median("per-host 4", 0)

    def line(what, value, goal, met):
        print(f"{what:<62} {value:>8}  {goal:<10} {'met' if met else 'MISSED'}")

    version = subprocess.run(["curl", "--version"], capture_output=True, text=True).stdout
    print(f"brevora-cli beside curl {version.split()[1]}, {args.links} links over {args.hosts} "
          f"hosts, medians of {args.runs} runs")
    print(f"  walls (s): ours {median('per-host 4', 0):.3f}, curl {median('curl', 0):.3f}, "
          f"--per-host 2 {median('per-host 2', 0):.3f}; processor (s): ours "
          f"{median('per-host 4', 1):.3f}, curl {median('curl', 1):.3f}")
    line("-j 80 --per-host 4: wall / curl's", f"{wall_ratio:.2f}", "<= 1.2", wall_ratio <= 1.2)
    line("-j 80 --per-host 4: processor / curl's", f"{cpu_ratio:.2f}", "<= 1.0", cpu_ratio <= 1.0)
    # Half the slots double the schedule's part of the wall (links / (hosts x per-host) x
    # 5 ms), not the fixed part (start, the server's own time): about 2 x at most.
    line("--per-host 2 wall / --per-host 4 wall", f"{halved:.2f}", "<= 2.2", halved <= 2.2)
    line("most in flight at one host, --per-host 4", str(most["per-host 4"]), "<= 4",
         most["per-host 4"] <= 4)
    line("most in flight at one host, --per-host 2", str(most["per-host 2"]), "<= 2",
         most["per-host 2"] <= 2)
    line("most in flight at one host, curl (for comparison)", str(most["curl"]), "-", True)
    print(f"  connections opened (most of a run): ours {connections['per-host 4']}, curl "
          f"{connections['curl']}, --per-host 2 {connections['per-host 2']}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
