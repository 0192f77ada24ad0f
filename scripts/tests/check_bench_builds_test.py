#!/usr/bin/env python3
"""The benchmark build check on a small tree: a benchmark whose module list leaves out a folder
that its target links (directly or through another library) is named with that folder; a
complete list, the test support and imported or system libraries pass."""
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "check-bench-builds.py")

CMAKE = """set(VELMARO_ALL_MODULES
    testing
    platform/rtl platform/fb
    velmaro/documents/engine velmaro/articles
    gui/src/image gui/src/app
    bench
)
"""

# target, folder, links
GRAPH = [
    ("testing_core", "testing", ""),
    ("rtl", "platform/rtl", "Qt6::Core,dl"),
    ("fb", "platform/fb", "rtl"),
    ("documents_engine", "velmaro/documents/engine", "fb"),
    ("articles", "velmaro/articles", "documents_engine,fb"),
    ("bench_articles_price", "bench", "articles,testing_core"),
    ("bench_fb_fetch", "bench", "fb"),
]

# a test of the engine folder that runs the program folder's tool
GRAPH_AFTER = [
    ("rtl", "platform/rtl", "", ""),
    ("image_engine", "gui/src/image", "rtl", ""),
    ("image_chain_test", "gui/src/image", "image_engine", "engine_tool"),
    ("engine_tool", "gui/src/app", "image_engine", ""),
    ("bench_codec", "bench", "image_engine", ""),
]


class CheckBenchBuilds(unittest.TestCase):
    def run_check(self, scripts, graph=GRAPH):
        root = tempfile.mkdtemp(prefix="check-bench-builds-")
        self.addCleanup(subprocess.run, ["rm", "-rf", root])
        files = {"CMakeLists.txt": CMAKE, "bench/lib.sh": "bench_build() { :; }\n", **scripts}
        for name, text in files.items():
            path = os.path.join(root, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(text)
        graph_path = os.path.join(root, "link-graph.txt")
        with open(graph_path, "w") as f:
            f.writelines("\t".join(line) + "\n" for line in graph)
        r = subprocess.run([sys.executable, SCRIPT, graph_path, "--root", root], capture_output=True, text=True)
        return r.returncode, r.stdout

    def test_module_lists(self):
        cases = [
            ("complete, over a continued line", 'bench_build -DVELMARO_TESTS=ON "$build" \\\n'
             '    "platform/rtl;platform/fb;velmaro/documents/engine;velmaro/articles;bench" \\\n'
             '    bench_articles_price\n', 0, []),
            ("a parent folder selects its modules", 'bench_build "$build" "platform;velmaro;bench" bench_articles_price\n',
             0, []),
            ("the library articles links is left out", 'bench_build -DVELMARO_TESTS=ON "$build" \\\n'
             '    "platform/rtl;platform/fb;velmaro/articles;bench" bench_articles_price\n', 1,
             ["bench_articles_price needs documents_engine of velmaro/documents/engine"]),
            ("the test support is off", 'bench_build -DVELMARO_TESTS=OFF "$build" "platform;velmaro;bench" '
             'bench_articles_price\n', 1, ["needs testing_core of testing"]),
            ("a target no module defines", 'bench_build "$build" "platform;bench" bench_fb_fetch bench_gone\n', 1,
             ["builds bench_gone, which no module defines"]),
        ]
        for what, call, code, said in cases:
            with self.subTest(what):
                rc, out = self.run_check({"bench/x_bench.sh": "set -euo pipefail\n" + call})
                self.assertEqual(rc, code, out)
                for s in said:
                    self.assertIn(s, out)

    def test_built_after_a_left_out_folder(self):
        cases = [
            ("the tests are on", 'bench_build "$build" "platform/rtl;gui/src/image;bench" bench_codec\n', 1),
            ("the tests are off", 'bench_build -DVELMARO_TESTS=OFF "$build" "platform/rtl;gui/src/image;bench" '
             'bench_codec\n', 0),
            ("the folder is listed", 'bench_build "$build" "platform/rtl;gui/src;bench" bench_codec\n', 0),
        ]
        for what, call, code in cases:
            with self.subTest(what):
                rc, out = self.run_check({"bench/codec_bench.sh": call}, GRAPH_AFTER)
                self.assertEqual(rc, code, out)
                if code:
                    self.assertIn("image_chain_test of gui/src/image is built after engine_tool of gui/src/app", out)

    def test_unknown_plain_library(self):
        graph = GRAPH + [("bench_odd", "bench", "fb,documents_enigne")]
        rc, out = self.run_check({"bench/odd_bench.sh": 'bench_build "$build" "platform;bench" bench_odd\n'}, graph)
        self.assertEqual(rc, 1, out)
        self.assertIn("bench_odd links documents_enigne, which is no target", out)


if __name__ == "__main__":
    unittest.main()
