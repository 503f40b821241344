#!/usr/bin/env python3
"""Checks every #include of the source tree against the layers in layers.txt.

Usage: check_includes.py ROOT [LAYERS]   (LAYERS defaults to layers.txt beside this script)

Prints each include that goes against a floor or reaches a foreign library from outside its
folders, as FILE:LINE: TEXT and why, and exits 1 if there is any; 0 when there is none.
"""

import os
import re
import sys

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
# Free to include any foreign header.
FOREIGN_FREE = ("tests", "bench", "fuzz", "data")
# Where headers under tests/ may be included from.
TEST_HEADER_USERS = ("tests", "bench")
# This check's own sample tree of wrong includes.
NOT_SCANNED = ("tests/layering",)


def read_layers(path):
    floors = {}  # folder -> floor number
    foreign = []  # (header prefix, folders allowed)
    section = None
    with open(path, encoding="utf-8") as layers:
        for line in layers:
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            if line.startswith("[") and line.endswith("]"):
                section = line[1:-1]
            elif section == "floors":
                level = len(set(floors.values()))
                for folder in line.split():
                    floors[folder] = level
            elif section == "foreign":
                prefixes, folders = line.split(":", 1)
                for prefix in prefixes.split():
                    foreign.append((prefix, folders.split()))
            else:
                sys.exit(f"{path}: a line outside [floors] and [foreign]: {line}")
    return floors, foreign


def folder_of(path, floors):
    """The longest floor folder that holds `path` (a path relative to the root), or None."""
    parts = path.split("/")[:-1]
    while parts:
        folder = "/".join(parts)
        if folder in floors:
            return folder
        parts.pop()
    return None


def inside(path, folders):
    return any(path == f or path.startswith(f + "/") for f in folders)


def stands_on(path, floors):
    """The folder whose floor a file stands on: tests/<folder>/... stand on <folder>'s."""
    if path.startswith("tests/") and not path.startswith("tests/support/"):
        return folder_of(path[len("tests/"):], floors)
    return folder_of(path, floors)


def sources(root, floors):
    tops = {folder.split("/")[0] for folder in floors} | {"tests"}
    for top in sorted(tops):
        for directory, _, files in os.walk(os.path.join(root, top)):
            for name in sorted(files):
                path = os.path.relpath(os.path.join(directory, name), root)
                if name.endswith(SOURCE_SUFFIXES) and not inside(path, NOT_SCANNED):
                    yield path


def check(root, floors, foreign):
    faults = []
    for path in sources(root, floors):
        own = stands_on(path, floors)
        if own is None:
            faults.append(f"{path}: in no folder of layers.txt")
            continue
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
            for number, line in enumerate(source, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                quote, header = match.groups()
                where = f"{path}:{number}: {line.strip()}"
                if quote == '"':
                    if header.startswith("tests/"):
                        if not inside(path, TEST_HEADER_USERS):
                            faults.append(f"{where}  (a test header outside tests/)")
                        continue
                    if not os.path.isfile(os.path.join(root, header)):
                        continue  # generated, or beside the file
                    target = folder_of(header, floors)
                    if target is None:
                        faults.append(f"{where}  ({header} is in no folder of layers.txt)")
                    elif target != own and floors[target] >= floors[own]:
                        faults.append(f"{where}  ({own} may not include {target})")
                elif not inside(path, FOREIGN_FREE):
                    for prefix, allowed in foreign:
                        if header.startswith(prefix) and not inside(path, allowed):
                            faults.append(f"{where}  (only {', '.join(allowed)} may include "
                                          f"<{prefix}...>)")
    return faults


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    root = sys.argv[1]
    layers = sys.argv[2] if len(sys.argv) == 3 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "layers.txt")
    floors, foreign = read_layers(layers)
    faults = check(root, floors, foreign)
    for fault in faults:
        print(fault)
    print(f"{len(faults)} include(s) against the layers" if faults else "every include keeps to the layers")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
