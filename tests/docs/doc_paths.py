#!/usr/bin/env python3
"""Every file, folder and test that the developer docs name must exist.

Reads README.md and docs/*.md, takes each `backticked` token and each link target that
looks like a path inside the repository (its first segment is one of the repository's
folders or a subsystem folder), and resolves it the way the docs write paths: from the
repository root, under src/ or tests/, with or without the file's extension. CTest names
(`lint/qmllint`, `app/self_test`) must be registered tests. Prints every name it cannot
find, with its page and line, and fails on any.
"""
import os
import pathlib
import re
import sys

ROOT = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
EXTENSIONS = ["", ".h", ".cpp", ".qml", ".sh", ".py", ".md", ".cmake", ".txt", ".json"]
TOKEN = re.compile(r"`([^`\n]+)`|\]\(([^)\s#]+)")
PATHLIKE = re.compile(r"^[A-Za-z0-9_.+-]+(?:/[A-Za-z0-9_.+-]+)+/?$")


def top_folders():
    folders = {p.name for p in ROOT.iterdir() if p.is_dir() and p.name not in (".git", "build")}
    for parent in ("src", "tests"):
        folders |= {p.name for p in (ROOT / parent).iterdir() if p.is_dir()}
    return folders


def registered_tests():
    names = set()
    for folder, subfolders, files in os.walk(ROOT):
        # Build trees and installed packages hold other projects' CMake files.
        subfolders[:] = [s for s in subfolders
                         if not s.startswith(("build", ".")) and s != "node_modules"]
        if "CMakeLists.txt" in files:
            text = pathlib.Path(folder, "CMakeLists.txt").read_text()
            names |= set(re.findall(r"add_test\(NAME\s+([^\s)]+)", text))
    # Tests registered by folder: tests/<subsystem>/tst_<name>.cpp and test_<name>.sh.
    for test in (ROOT / "tests").glob("*/t*_*.*"):
        if test.suffix in (".cpp", ".sh") and test.name.startswith(("tst_", "test_")):
            names.add(f"{test.parent.name}/{test.stem}")
    return names


def exists(name):
    name = name.rstrip("/")
    for base in (ROOT, ROOT / "src", ROOT / "tests"):
        for extension in EXTENSIONS:
            if (base / (name + extension)).exists():
                return True
    return False


def main():
    tests = registered_tests()
    folders = top_folders() | {name.split("/")[0] for name in tests}
    pages = [ROOT / "README.md", *sorted((ROOT / "docs").glob("**/*.md"))]
    missing = []
    for page in pages:
        named = 0
        for number, line in enumerate(page.read_text().splitlines(), 1):
            for match in TOKEN.finditer(line):
                token = match.group(1) or match.group(2)
                if not PATHLIKE.match(token) or token.split("/")[0] not in folders:
                    continue
                named += 1
                if not (exists(token) or token in tests):
                    missing.append(f"{page.relative_to(ROOT)}:{number}: `{token}` names nothing")
        if page.parent.name == "docs" and named == 0:
            missing.append(f"{page.relative_to(ROOT)}: names no file at all (is the page read?)")
    for line in missing:
        print(line)
    print(f"checked {len(pages)} pages, {len(missing)} names missing")
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
