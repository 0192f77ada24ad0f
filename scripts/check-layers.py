#!/usr/bin/env python3
"""Checks the layering of the module folders.

Every module folder has a place in VELMARO_ALL_MODULES of the top-level CMakeLists.txt,
lowest layer first, and is one layer: no module folder lies inside another. A file may
include headers of its own folder and of folders listed before it; an include of a folder
listed after it is an upward edge and fails the check.
Headers in an `internal/` or `tests/` folder below a module belong to that module alone; test
support that the tests of higher modules borrow lives in a `testing/` folder of its module.

    scripts/check-layers.py [--root DIR]

Exits 0 when the tree keeps its layers, 1 with one line per broken edge otherwise.
"""
import argparse
import os
import re
import subprocess
import sys

# Edges allowed on purpose: (folder or file that includes, module folder or header it reaches).
ALLOWED = {
    # the host's facilities ask the system layer which file systems the kernel knows
    ("testing/HostFacilities.cpp", "platform/winsys"),
    # the main data module's full-database test and the core's fixture run on the client
    # database of the program's schema, which the schema module above the core builds from
    # its scripts and steps; the core's own code never reaches it
    ("velmaro/core/data/tests/uVollDatenbankTest.cpp", "velmaro/dbadmin/testing/ClientDatabase.h"),
    ("velmaro/core/data/testing/ClientDatenbankTest.cpp", "velmaro/dbadmin/testing/ClientDatabase.h"),
    # the address and header screens' test fills the customer-writer slot with the data
    # interchange's writer, as the program does
    ("velmaro/documents/header/tests/MaskenTestDatenbank.cpp", "velmaro/interchange"),
    # the purchasing engine tells and asks through the document engine's slots: its fixture
    # shows them as the program's boxes too
    ("velmaro/purchasing/engine/tests/EinkaufLagerTestDatenbank.cpp", "velmaro/documents/lists/uVorgangsBoxen.h"),
    # the engine's fixture shows the engine's messages and questions as the program's boxes, so
    # that its tests answer them with a message script; the engine itself only fills a record
    ("velmaro/documents/engine/testing/VorgangsTestDatenbank.cpp", "velmaro/documents/lists/uVorgangsBoxen.h"),
}

INTERNAL_FOLDERS = ("internal", "tests")
SOURCE_SUFFIXES = (".cpp", ".cc", ".h", ".hpp")
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')


def layer_order(root):
    text = open(os.path.join(root, "CMakeLists.txt"), encoding="utf-8").read()
    m = re.search(r"set\(VELMARO_ALL_MODULES\s+(.*?)\)", text, re.S)
    if not m:
        sys.exit("check-layers: VELMARO_ALL_MODULES not found in CMakeLists.txt")
    body = re.sub(r"#[^\n]*", "", m.group(1))
    return body.split()


def source_files(root):
    try:
        out = subprocess.run(
            ["git", "-C", root, "ls-files", "--cached", "--others", "--exclude-standard"],
            check=True, capture_output=True, text=True).stdout.splitlines()
    except (OSError, subprocess.CalledProcessError):
        out = []
        for d, dirs, files in os.walk(root):
            dirs[:] = [x for x in dirs if not x.startswith(".") and x != "build"]
            out += [os.path.relpath(os.path.join(d, f), root) for f in files]
    return sorted(f for f in out if f.endswith(SOURCE_SUFFIXES) and os.path.isfile(os.path.join(root, f)))


def module_of(path, modules):
    best = None
    for m in modules:
        if path.startswith(m + "/") and (best is None or len(m) > len(best)):
            best = m
    return best


def is_internal(header, module):
    rest = header[len(module) + 1:].split("/")[:-1]
    return any(part in INTERNAL_FOLDERS for part in rest)


def check(root):
    modules = layer_order(root)
    rank = {m: i for i, m in enumerate(modules)}
    problems = [f"CMakeLists.txt: VELMARO_ALL_MODULES names {m}, a folder that does not exist"
                for m in modules if not os.path.isdir(os.path.join(root, m))]
    # one layer per folder: a module never holds another module's folder
    problems += [f"CMakeLists.txt: VELMARO_ALL_MODULES names {inner} inside {outer}: one folder, two layers"
                 for outer in modules for inner in modules if inner.startswith(outer + "/")]
    for f in source_files(root):
        own = module_of(f, modules)
        if own is None:
            continue
        # an allowed edge names the file or one of the folders that hold it
        includers = [f] + [os.path.dirname(f).rsplit("/", k)[0] for k in range(f.count("/"))]
        with open(os.path.join(root, f), encoding="utf-8", errors="replace") as src:
            for n, line in enumerate(src, 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                target = m.group(1)
                other = module_of(target, modules)
                if other is None or other == own:
                    continue
                if {(w, x) for w in includers for x in (other, target)} & ALLOWED:
                    continue
                where = f"{f}:{n}: includes {target}"
                if is_internal(target, other):
                    problems.append(f"{where}: an internal header of {other}")
                elif rank[other] > rank[own]:
                    problems.append(f"{where}: {other} is a higher layer than {own}")
    return problems


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    args = p.parse_args()
    problems = check(os.path.abspath(args.root))
    for line in problems:
        print(line)
    if problems:
        print(f"check-layers: {len(problems)} include(s) break the layer order of VELMARO_ALL_MODULES")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
