#!/usr/bin/env python3
"""Fails when a file under src/<folder> includes a header from a folder above it.

Includes point down the table below: the app wires the screens' subsystems together, the
answer screen (conversation) uses the question store (history) and imported documents
(intake), every screen uses output and shared, and everything stands on platform. A folder
includes its own headers and those of folders with a lower rank only; two folders of the
same rank never include each other.

Usage: check_includes.py <src folder>
"""
import pathlib
import re
import sys

RANKS = {
    "app": 5,
    "conversation": 4,
    "history": 3,
    "intake": 3,
    "output": 2,
    "shared": 1,
    "platform": 0,
}

# Includes that point up on purpose: (including file relative to src, included header) ->
# why. Keep it empty; an entry needs a reason a reviewer accepts.
ALLOWED = {}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/([^"]+)"', re.MULTILINE)


def violations(src):
    found = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp") or not path.is_file():
            continue
        relative = path.relative_to(src)
        folder = relative.parts[0]
        if folder not in RANKS:
            found.append(f"{relative}: folder '{folder}' has no rank in check_includes.py")
            continue
        for match in INCLUDE.finditer(path.read_text(encoding="utf-8")):
            target, header = match.group(1), match.group(2)
            if target == folder or not (src / target / header).is_file():
                continue
            if target not in RANKS:
                found.append(f"{relative}: includes {target}/{header}, a folder with no rank")
            elif RANKS[target] >= RANKS[folder] and (str(relative), f"{target}/{header}") not in ALLOWED:
                found.append(f"{relative}: includes {target}/{header}, which is not below {folder}/")
    return found


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    src = pathlib.Path(sys.argv[1])
    if not src.is_dir():
        print(f"{src}: not a folder", file=sys.stderr)
        return 2
    found = violations(src)
    for line in found:
        print(line)
    if found:
        ranks = sorted(set(RANKS.values()), reverse=True)
        order = " → ".join("/".join(sorted(f for f in RANKS if RANKS[f] == r)) for r in ranks)
        print(f"{len(found)} include(s) point the wrong way (order: {order})")
        return 1
    print("Every include points down.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
