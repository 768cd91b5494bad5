#!/usr/bin/env python3
"""Checks that the program's folders include only the layers below them.

Reads every `#include "<folder>/..."` line of the program's sources (not
tests/, bench/ or fuzz/, which may include anything) and fails, listing the
lines, on an include of a higher layer or of another layer of the same rank.
Prints the graph of folders with the number of includes along each edge, the
include lines per folder and how many files include app/AppModel.h.

    python3 scripts/check_layers.py [repository root]
"""

import os
import re
import sys
from collections import Counter, defaultdict

# Lowest first. Folders of one rank may not include each other; a folder
# missing from the tree counts as empty. The playlist packages are made of the
# library's records, which never know of packages.
RANKS = [
    ["engine"],
    ["library"],
    ["packages"],
    ["playback"],
    ["model"],
    ["manage"],
    ["app"],
    ["ui", "selftest"],
    ["program"],
]
RANK = {folder: i for i, group in enumerate(RANKS) for folder in group}

# Upward includes still allowed, as (including folder, included header): none
# today. A new one fails.
KNOWN_UPWARD = set()

SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cc", ".cpp")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"/]+)/([^"]+)"')
MODEL_HEADER = "app/AppModel.h"


def source_files(root, folder):
    base = os.path.join(root, folder)
    for dirpath, dirnames, filenames in os.walk(base):
        dirnames.sort()
        for name in sorted(filenames):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.join(dirpath, name)


def scan(root):
    """Every include of a layer's header: (file, line number, from, header)."""
    found = []
    for folder in RANK:
        for path in source_files(root, folder):
            rel = os.path.relpath(path, root)
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if m and m.group(1) in RANK:
                        found.append((rel, number, folder, m.group(1) + "/" + m.group(2)))
    return found


def forbidden(source, target):
    if source == target:
        return False
    return RANK[target] >= RANK[source]


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    includes = scan(root)

    edges = Counter()
    per_folder = Counter()
    model_includers = set()
    files = {rel for rel, _, _, _ in includes}
    violations = []
    known_used = Counter()
    for rel, number, source, header in includes:
        target = header.split("/", 1)[0]
        per_folder[source] += 1
        if header == MODEL_HEADER:
            model_includers.add(rel)
        if source == target:
            continue
        edges[(source, target)] += 1
        if forbidden(source, target):
            if (source, header) in KNOWN_UPWARD:
                known_used[(source, header)] += 1
            else:
                violations.append(f"{rel}:{number}: {source}/ includes {header}")

    print("Folder graph (includes along each edge; * upward, allowed for now):")
    targets = defaultdict(list)
    for (source, target), count in sorted(edges.items(), key=lambda e: (-RANK[e[0][0]], e[0])):
        mark = "*" if forbidden(source, target) else ""
        targets[source].append(f"{target} {count}{mark}")
    for folder in sorted(RANK, key=lambda f: (-RANK[f], f)):
        if folder in per_folder or folder in targets:
            print(f"  {folder:9} -> " + (", ".join(targets[folder]) if targets[folder] else "(nothing)"))

    print("Include lines of layer headers per folder:")
    for folder in sorted(per_folder, key=lambda f: (RANK[f], f)):
        print(f"  {folder:9} {per_folder[folder]}")
    print(f"Files including {MODEL_HEADER}: {len(model_includers)} of the {len(files)} that include a layer's header")

    if known_used:
        print("Known upward includes, still allowed (remove them from KNOWN_UPWARD as the split goes on):")
        for (source, header), count in sorted(known_used.items()):
            print(f"  {source}/ -> {header}: {count}")
    stale = sorted(KNOWN_UPWARD - set(known_used))
    for source, header in stale:
        print(f"note: {source}/ no longer includes {header}: remove it from KNOWN_UPWARD")

    if violations:
        print(f"{len(violations)} include(s) of a higher or same-rank layer:", file=sys.stderr)
        for v in violations:
            print("  " + v, file=sys.stderr)
        return 1
    print("Layers: no include points up or sideways.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
