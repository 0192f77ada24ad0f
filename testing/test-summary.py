#!/usr/bin/env python3
"""What the test run really ran: per test program how many cases ran and how many skipped,
every skipped case by name with its reason, and whether the run may count as passed.

    testing/test-summary.py --junit BUILD/ctest-junit.xml --reports BUILD/test-reports [--ci]

The ctest results (its JUnit file) name every program that ran; a GoogleTest program's own
report (GTEST_OUTPUT, set by velmaro_test) names its cases. A program without a report (a
script) counts as one case. A case that failed in a program's report fails the run even where
ctest marked the whole program as skipped (SKIP_REGULAR_EXPRESSION hides the exit code).

With --ci (the test command passes it when CI is set) every skip fails the run but those
whose reason the machine cannot provide (KERNEL_SKIPS): a CI machine is root with loop
devices, FUSE, the Firebird server, the print queue, SANE's test backend, Xvfb and every
package of scripts/deps. A case that is a run of its own by design is a disabled GoogleTest
case (DISABLED_ prefix); it is counted apart and never ran, so it is no skip.
"""
import argparse
import os
import re
import sys
import xml.etree.ElementTree as ET

# Skips for what a CI machine cannot have: a feature of the kernel it runs on.
KERNEL_SKIPS = [
    (r"device.mapper|/dev/mapper", "the kernel has no device-mapper (containers usually do not)"),
    (r"the kernel cannot mount", "the kernel lacks that file-system driver"),
    (r"has no FIEMAP", "the file system of the build folder does not map extents (overlay, tmpfs)"),
]


def allowed(reason):
    """the why of a skip that stays a skip in CI, or None"""
    for pattern, why in KERNEL_SKIPS:
        if re.search(pattern, reason, re.IGNORECASE):
            return why
    return None


def skip_reason(message):
    """a GoogleTest skip message without the file:line it starts with"""
    lines = [l.strip() for l in (message or "").splitlines() if l.strip()]
    if lines and re.match(r"^\S+:\d+$", lines[0]):
        lines = lines[1:]
    return " ".join(lines) or "(no reason given)"


def script_skip_reason(output):
    """the line of a script's output that says why it skipped"""
    for line in reversed((output or "").splitlines()):
        if re.search(r"skip", line, re.IGNORECASE):
            return line.strip()
    return "(no reason given)"


class Program:
    def __init__(self, name):
        self.name = name
        self.ran = 0
        self.skipped = []  # (case, reason)
        self.failed = []  # case names
        self.disabled = 0
        self.status = ""  # ctest's: passed, failed, skipped


def read_gtest_report(path, program):
    root = ET.parse(path).getroot()
    for suite in root.iter("testsuite"):
        for case in suite.iter("testcase"):
            name = "%s.%s" % (suite.get("name"), case.get("name"))
            if case.get("status") == "notrun":
                program.disabled += 1
                continue
            skipped = case.find("skipped")
            if skipped is not None or case.get("result") == "skipped":
                program.skipped.append((name, skip_reason(skipped.get("message") if skipped is not None else "")))
                continue
            program.ran += 1
            if case.find("failure") is not None or case.find("error") is not None:
                program.failed.append(name)


def read_run(junit, reports):
    """the programs of the run; the test command empties the reports folder before it"""
    programs = []
    for case in ET.parse(junit).getroot().iter("testcase"):
        p = Program(case.get("name"))
        status = case.get("status")
        p.status = {"run": "passed", "fail": "failed", "notrun": "skipped"}.get(status, status)
        report = os.path.join(reports, p.name + ".xml")
        out = case.find("system-out")
        output = out.text if out is not None else ""
        if os.path.isfile(report):
            try:
                read_gtest_report(report, p)
            except ET.ParseError:
                p.failed.append("(its report %s is unreadable)" % report)
        elif p.status == "skipped":
            p.skipped.append((p.name, script_skip_reason(output)))
        else:
            p.ran = 1
            if p.status == "failed":
                p.failed.append(p.name)
        programs.append(p)
    return programs


def summarize(programs, ci, out):
    ok = True
    width = max([len(p.name) for p in programs] + [10])
    out.write("test-summary: cases per test program (ran, skipped)\n")
    for p in sorted(programs, key=lambda p: p.name):
        extra = ", %d disabled" % p.disabled if p.disabled else ""
        out.write("  %-*s %5d ran %4d skipped%s\n" % (width, p.name, p.ran, len(p.skipped), extra))
    ran = sum(p.ran for p in programs)
    skips = [(p.name, c, r) for p in programs for c, r in p.skipped]
    out.write("test-summary: %d programs, %d cases ran, %d skipped\n" % (len(programs), ran, len(skips)))
    refused = 0
    for prog, case, reason in skips:
        why = allowed(reason)
        if why:
            mark = "kept (%s)" % why
        elif ci:
            mark = "FAILS THE RUN: the CI machine provides this"
            refused += 1
        else:
            mark = "would fail in CI"
        out.write("  skipped %s: %s: %s -- %s\n" % (prog, case, reason, mark))
    if refused:
        out.write("test-summary: %d skipped case(s) whose reason a CI machine provides\n" % refused)
        ok = False
    # a failure that ctest did not count (the program was marked as skipped)
    hidden = [(p.name, c) for p in programs if p.status == "skipped" for c in p.failed]
    for prog, case in hidden:
        out.write("test-summary: FAILED %s: %s (ctest counted the program as skipped)\n" % (prog, case))
    if hidden:
        ok = False
    return ok


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--junit", required=True, help="the JUnit file of ctest (--output-junit)")
    parser.add_argument("--reports", required=True, help="the folder of the GoogleTest reports")
    parser.add_argument("--ci", action="store_true", help="a skip the CI machine can avoid fails the run")
    args = parser.parse_args(argv)
    if not os.path.isfile(args.junit):
        print("test-summary: no ctest results in %s" % args.junit)
        return 1
    return 0 if summarize(read_run(args.junit, args.reports), args.ci, sys.stdout) else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
