#!/usr/bin/env python3
"""Start-up time and idle memory of programs showing one window, measured on an X display.

For each run a program is started and the time until its top-level window is mapped is
taken (the X server tells of the map as it happens: the root window's substructure events
are watched, nothing is polled). At that moment the processor time the program has used is
read from /proc; its resident memory is read after it has idled for a moment more. Then it
is ended. The programs take turns, so load from elsewhere falls on all of them alike.

Usage: startup.py RUNS RESULT.json NAME=COMMAND...   (DISPLAY names the display)
"""

import ctypes
import json
import os
import select
import shlex
import statistics
import subprocess
import sys
import time

MAP_NOTIFY = 19
SUBSTRUCTURE_NOTIFY_MASK = 1 << 19
TIMEOUT_S = 30
SETTLE_S = 1.0

x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
x11.XConnectionNumber.argtypes = [ctypes.c_void_p]
x11.XPending.argtypes = [ctypes.c_void_p]
x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
x11.XFlush.argtypes = [ctypes.c_void_p]


class Display:
    def __init__(self):
        self.handle = x11.XOpenDisplay(None)
        if not self.handle:
            sys.exit("startup.py: cannot open display " + os.environ.get("DISPLAY", "(unset)"))
        x11.XSelectInput(self.handle, x11.XDefaultRootWindow(self.handle),
                         SUBSTRUCTURE_NOTIFY_MASK)
        x11.XFlush(self.handle)
        self.fd = x11.XConnectionNumber(self.handle)
        self.event = (ctypes.c_long * 24)()

    def drain(self):
        while x11.XPending(self.handle):
            x11.XNextEvent(self.handle, self.event)

    def wait_for_map(self, deadline):
        """True once a top-level window (not override-redirect) has been mapped."""
        while time.monotonic() < deadline:
            while x11.XPending(self.handle):
                x11.XNextEvent(self.handle, self.event)
                # XMapEvent: type, serial, send_event, display, event, window, override_redirect
                if self.event[0] & 0xFFFFFFFF == MAP_NOTIFY and self.event[6] & 0xFFFFFFFF == 0:
                    return True
            select.select([self.fd], [], [], max(0.0, deadline - time.monotonic()))
        return False


def processor_seconds(pid):
    """Processor time of all the process's threads so far, in nanosecond resolution
    (/proc/PID/stat counts in 10 ms ticks, too coarse for a start-up of some 20 ms)."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat", encoding="ascii") as file:
                total += int(file.read().split()[0])
        except FileNotFoundError:  # the thread has ended
            pass
    return total / 1e9


def resident_kib(pid):
    with open(f"/proc/{pid}/status", encoding="ascii") as file:
        for line in file:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def run_once(display, command):
    display.drain()
    start = time.monotonic()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        if not display.wait_for_map(start + TIMEOUT_S):
            sys.exit(f"startup.py: {command[0]} showed no window within {TIMEOUT_S} s")
        shown = time.monotonic() - start
        cpu = processor_seconds(process.pid)
        time.sleep(SETTLE_S)
        rss = resident_kib(process.pid)
    finally:
        process.terminate()
        process.wait()
    return shown, cpu, rss


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    runs, output = int(sys.argv[1]), sys.argv[2]
    programs = [argument.split("=", 1) for argument in sys.argv[3:]]
    display = Display()
    samples = {name: {"shown_s": [], "cpu_s": [], "rss_kib": []} for name, _ in programs}
    for name, command in programs:  # a warm-up run each: file caches, font caches
        run_once(display, shlex.split(command))
    for _ in range(runs):
        for name, command in programs:
            shown, cpu, rss = run_once(display, shlex.split(command))
            samples[name]["shown_s"].append(shown)
            samples[name]["cpu_s"].append(cpu)
            samples[name]["rss_kib"].append(rss)
    result = {"startup": {name: {key: statistics.median(values) for key, values in kinds.items()}
                          for name, kinds in samples.items()},
              "runs": runs}
    with open(output, "w", encoding="utf-8") as file:
        json.dump(result, file, indent=1)
    for name, medians in result["startup"].items():
        print(f"{name}: shown after {medians['shown_s'] * 1000:.0f} ms, "
              f"{medians['cpu_s'] * 1000:.0f} ms processor time, "
              f"{medians['rss_kib'] / 1024:.1f} MiB resident (medians of {runs})")


if __name__ == "__main__":
    main()
