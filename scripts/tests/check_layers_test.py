#!/usr/bin/env python3
"""The layer check on a small tree of three module folders: it passes on downward
includes and fails on an upward include and on an internal header used from outside."""
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "check-layers.py")

CMAKE = """set(VELMARO_ALL_MODULES
    platform/rtl
    # comment between folders
    platform/fb velmaro/core
)
"""


class CheckLayers(unittest.TestCase):
    def tree(self, files):
        root = tempfile.mkdtemp(prefix="check-layers-")
        self.addCleanup(subprocess.run, ["rm", "-rf", root])
        files = {"CMakeLists.txt": CMAKE,
                 "platform/rtl/Ini.h": "#pragma once\n",
                 "platform/fb/internal/Handle.h": "#pragma once\n",
                 "platform/fb/Connection.h": '#include "platform/fb/internal/Handle.h"\n#include "platform/rtl/Ini.h"\n',
                 "velmaro/core/Main.cpp": '#include "platform/fb/Connection.h"\n#include <vector>\n',
                 **files}
        for name, text in files.items():
            path = os.path.join(root, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(text)
        return root

    def run_check(self, root):
        r = subprocess.run([sys.executable, SCRIPT, "--root", root], capture_output=True, text=True)
        return r.returncode, r.stdout

    def test_cases(self):
        cases = [
            ("downward includes only", {}, 0, None),
            ("upward include", {"platform/rtl/Ini.cpp": '#include "platform/rtl/Ini.h"\n#include "velmaro/core/Main.h"\n'},
             1, "platform/rtl/Ini.cpp:2: includes velmaro/core/Main.h: velmaro/core is a higher layer than platform/rtl"),
            ("internal header from another folder", {"velmaro/core/Db.cpp": '#  include <platform/fb/internal/Handle.h>\n'},
             1, "velmaro/core/Db.cpp:1: includes platform/fb/internal/Handle.h: an internal header of platform/fb"),
            ("a listed folder that does not exist", {"CMakeLists.txt": CMAKE.replace("velmaro/core", "velmaro/core velmaro/stock")},
             1, "VELMARO_ALL_MODULES names velmaro/stock, a folder that does not exist"),
            ("a module folder inside another", {"CMakeLists.txt": CMAKE.replace("velmaro/core", "velmaro/core velmaro/core/screens"),
                                                 "velmaro/core/screens/F.cpp": '#include "velmaro/core/Main.h"\n'},
             1, "VELMARO_ALL_MODULES names velmaro/core/screens inside velmaro/core: one folder, two layers"),
            ("test header of another folder", {"platform/fb/tests/Util.h": "", "velmaro/core/T.cpp": '#include "platform/fb/tests/Util.h"\n'},
             1, "an internal header of platform/fb"),
        ]
        for name, files, status, message in cases:
            with self.subTest(name):
                code, out = self.run_check(self.tree(files))
                self.assertEqual(code, status, out)
                if message:
                    self.assertIn(message, out)


if __name__ == "__main__":
    unittest.main()
