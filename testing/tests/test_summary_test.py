#!/usr/bin/env python3
"""The test command's summary of cases: what counts as ran, skipped and failed, and which skips
fail a CI run (testing/test-summary.py)."""
import importlib.util
import io
import os
import tempfile
import textwrap
import unittest

here = os.path.dirname(os.path.abspath(__file__))
module_spec = importlib.util.spec_from_file_location("summary", os.path.join(here, "..", "test-summary.py"))
summary = importlib.util.module_from_spec(module_spec)
module_spec.loader.exec_module(summary)

JUNIT = """<?xml version="1.0" encoding="UTF-8"?>
<testsuite name="(empty)" tests="4">
  <testcase name="plain_test" status="run"><system-out>ok</system-out></testcase>
  <testcase name="loop_test" status="notrun"><skipped message="SKIP_REGULAR_EXPRESSION_MATCHED"/>
    <system-out>[  SKIPPED ] needs root</system-out></testcase>
  <testcase name="script_e2e" status="notrun"><skipped message="SKIP_RETURN_CODE=77"/>
    <system-out>starting
e2e: xdotool is missing; skipped
</system-out></testcase>
  <testcase name="dm_test" status="run"><system-out>ok</system-out></testcase>
</testsuite>
"""


def gtest(cases):
    rows = []
    for name, kind, message in cases:
        body = ""
        if kind == "skipped":
            body = '<skipped message="%s"/>' % message
        elif kind == "failure":
            body = '<failure message="%s"/>' % message
        status = "notrun" if kind == "disabled" else "run"
        result = "skipped" if kind == "skipped" else "completed"
        rows.append('<testcase name="%s" status="%s" result="%s">%s</testcase>' % (name, status, result, body))
    return '<testsuites><testsuite name="S">%s</testsuite></testsuites>' % "".join(rows)


class SummaryTest(unittest.TestCase):
    def run_summary(self, ci):
        with tempfile.TemporaryDirectory() as d:
            junit = os.path.join(d, "junit.xml")
            reports = os.path.join(d, "reports")
            os.mkdir(reports)
            with open(junit, "w") as f:
                f.write(JUNIT)
            files = {
                "plain_test": [("A", "ok", ""), ("B", "ok", ""), ("C", "disabled", "")],
                # the program failed, but ctest counted it as skipped for its skipped case
                "loop_test": [("Root", "skipped", "LoopTest.cpp:12&#x0A;needs root"), ("D", "failure", "x")],
                "dm_test": [("Dm", "skipped", "T.cpp:3&#x0A;/dev/mapper/control is missing: no device-mapper"),
                            ("E", "ok", "")],
            }
            for name, cases in files.items():
                with open(os.path.join(reports, name + ".xml"), "w") as f:
                    f.write(gtest(cases))
            out = io.StringIO()
            ok = summary.summarize(summary.read_run(junit, reports), ci, out)
            return ok, out.getvalue()

    def test_counts_per_program_and_every_skip_by_name_and_reason(self):
        ok, text = self.run_summary(ci=False)
        self.assertRegex(text, r"plain_test +2 ran +0 skipped, 1 disabled")
        self.assertRegex(text, r"loop_test +1 ran +1 skipped")
        self.assertRegex(text, r"script_e2e +0 ran +1 skipped")
        self.assertIn("skipped loop_test: S.Root: needs root -- would fail in CI", text)
        self.assertIn("skipped script_e2e: script_e2e: e2e: xdotool is missing; skipped", text)
        self.assertIn("4 programs, 4 cases ran, 3 skipped", text)
        # the failed case behind the skip fails the run even outside CI
        self.assertIn("FAILED loop_test: S.D", text)
        self.assertFalse(ok)

    def test_ci_refuses_what_the_machine_provides_and_keeps_kernel_skips(self):
        ok, text = self.run_summary(ci=True)
        self.assertFalse(ok)
        self.assertIn("S.Root: needs root -- FAILS THE RUN", text)
        self.assertIn("script_e2e: e2e: xdotool is missing; skipped -- FAILS THE RUN", text)
        self.assertRegex(text, r"S\.Dm: .*no device-mapper -- kept \(the kernel")
        self.assertIn("2 skipped case(s) whose reason a CI machine provides", text)


if __name__ == "__main__":
    unittest.main()
