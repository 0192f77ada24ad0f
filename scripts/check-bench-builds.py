#!/usr/bin/env python3
"""Checks that every benchmark script's build names all the module folders its targets need.

A benchmark builds only the module folders it names (bench_build of bench/lib.sh with
-DVELMARO_MODULES); a library that a target links from a folder left out of that list shows
only at the end of the benchmark's build, as "unable to find library". This check reads the
link graph a full configure writes (build/link-graph.txt: target, folder, links, targets it
is built after) and the
bench_build calls of bench/*.sh, and names every folder a benchmark target needs that its list
leaves out, so that a benchmark cannot rot unseen while nobody runs it.

    check-bench-builds.py LINK_GRAPH [--root DIR]
"""
import argparse
import glob
import os
import re
import shlex
import sys

# libraries of the system that targets link by their plain name
SYSTEM = {"dl", "backtrace", "ktoblzcheck"}
CARRIER = re.compile(r"^velmaro_(lib|test)_pch_")


def all_modules(root):
    with open(os.path.join(root, "CMakeLists.txt"), encoding="utf-8") as f:
        text = f.read()
    m = re.search(r"set\(VELMARO_ALL_MODULES\s+(.*?)\)", text, re.S)
    if not m:
        sys.exit("check-bench-builds: VELMARO_ALL_MODULES not found in CMakeLists.txt")
    body = re.sub(r"#[^\n]*", "", m.group(1))
    return body.split()


def read_graph(path):
    graph = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            parts = line.rstrip("\n").split("\t")
            if len(parts) == 3:
                parts.append("")
            if len(parts) != 4:
                continue
            target, folder, links, after = parts
            graph[target] = (folder, [x for x in links.split(",") if x], [x for x in after.split(",") if x])
    return graph


def module_of(folder, modules):
    best = None
    for m in modules:
        if (folder == m or folder.startswith(m + "/")) and (best is None or len(m) > len(best)):
            best = m
    return best


def bench_builds(root):
    """(script, modules, targets, tests on) of every bench_build call of the benchmark scripts"""
    calls = []
    for script in sorted(glob.glob(os.path.join(root, "bench", "*.sh"))):
        if os.path.basename(script) == "lib.sh":
            continue
        with open(script, encoding="utf-8") as f:
            text = f.read().replace("\\\n", " ")
        for line in text.splitlines():
            words = line.strip()
            if not words.startswith("bench_build "):
                continue
            args = shlex.split(words)[1:]
            options = []
            while args and args[0].startswith("-"):
                options.append(args.pop(0))
            if len(args) < 3:
                calls.append((script, None, [], True))
                continue
            tests = "-DVELMARO_TESTS=OFF" not in options
            calls.append((script, args[1], args[2:], tests))
    return calls


def selected(module, chosen, tests):
    if module == "testing":
        return tests
    return any((module + "/").startswith(s.rstrip("/") + "/") for s in chosen)


def check(root, graph):
    modules = all_modules(root)
    problems = []
    for script, listed, targets, tests in bench_builds(root):
        name = os.path.relpath(script, root)
        if listed is None:
            problems.append(f"{name}: a bench_build call whose module list and targets cannot be read")
            continue
        chosen = [s for s in listed.split(";") if s]
        missing = {}
        # a target of a chosen folder built after a target of a folder left out stops the
        # configure itself; the tests are such targets only where the build has them
        if tests:
            for t, (folder, _, after) in sorted(graph.items()):
                if not selected(module_of(folder, modules), chosen, tests):
                    continue
                for a in after:
                    # the shared precompiled headers' carriers are made in whichever folder needs one first
                    if CARRIER.match(a):
                        continue
                    if a in graph and not selected(module_of(graph[a][0], modules), chosen, tests):
                        problems.append(f"{name}: {t} of {module_of(folder, modules)} is built after {a} of "
                                        f"{module_of(graph[a][0], modules)}, which its module list leaves out: "
                                        "the configure fails")
        for target in targets:
            if target not in graph:
                problems.append(f"{name}: builds {target}, which no module defines")
                continue
            todo, seen = [target], set()
            while todo:
                t = todo.pop()
                if t in seen:
                    continue
                seen.add(t)
                folder, links, after = graph[t]
                module = module_of(folder, modules)
                if module is not None and not selected(module, chosen, tests):
                    missing.setdefault(module, (t, target))
                todo.extend(a for a in after if a in graph)
                for link in links:
                    if link in graph:
                        todo.append(link)
                    elif "::" not in link and not link.startswith(("-", "/")) and link not in SYSTEM:
                        problems.append(f"{name}: {t} links {link}, which is no target and no library of the system")
        for module, (lib, target) in sorted(missing.items()):
            problems.append(f"{name}: {target} needs {lib} of {module}, which its module list leaves out")
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("graph")
    parser.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    args = parser.parse_args()
    problems = check(os.path.abspath(args.root), read_graph(args.graph))
    for p in problems:
        print(p)
    if problems:
        print(f"check-bench-builds: {len(problems)} problem(s)")
        return 1
    print("check-bench-builds: every benchmark's module list holds what its targets link")
    return 0


if __name__ == "__main__":
    sys.exit(main())
