#!/usr/bin/env python3
"""The Nautilus extension of the package, with stand-ins for Nautilus and the host: which
selections ask the host, the items it lists, and the argument lists the items start."""
import os
import sys
import tempfile
import time
import types
import unittest

EXTENSION = sys.argv.pop(1)


class Item:
    def __init__(self, name, label, tip):
        self.name, self.label, self.tip = name, label, tip
        self.handlers = []

    def connect(self, signal, handler):
        assert signal == "activate"
        self.handlers.append(handler)

    def activate(self):
        for handler in self.handlers:
            handler(self)


class File:
    def __init__(self, path):
        self.path = path

    def get_location(self):
        return types.SimpleNamespace(get_path=lambda: self.path)


def load_extension():
    gi = types.ModuleType("gi")
    repository = types.ModuleType("gi.repository")
    repository.GObject = types.SimpleNamespace(GObject=type("GObject", (), {}))
    repository.Nautilus = types.SimpleNamespace(MenuProvider=type("MenuProvider", (), {}),
                                                MenuItem=lambda name, label, tip: Item(name, label, tip))
    gi.repository = repository
    sys.modules["gi"] = gi
    sys.modules["gi.repository"] = repository
    namespace = {}
    with open(EXTENSION, encoding="utf-8") as f:
        exec(compile(f.read(), EXTENSION, "exec"), namespace)
    return namespace


class NautilusExtension(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        root = self.dir.name
        self.asked = os.path.join(root, "asked.txt")
        self.record = os.path.join(root, "record.txt")
        bin_dir = os.path.join(root, "bin")
        os.mkdir(bin_dir)
        host = os.path.join(bin_dir, "halvard-shellhost")
        # lists one mount item for "menu"; writes down the arguments of any other command
        with open(host, "w", encoding="utf-8") as f:
            f.write("#!/bin/sh\n"
                    "if [ \"$1\" = menu ]; then\n"
                    "  printf '%%s\\n' \"$@\" > '%s'\n"
                    "  printf '{E5EE7DC9-D673-434a-86E1-306EAFD4A4CF}\\t\\342\\200\\236x.kzi\\342\\200\\234 einbinden"
                    "\\tBindet das Image als Laufwerk ein\\n'\n"
                    "  exit 0\n"
                    "fi\n"
                    "printf '%%s\\n' \"$@\" > '%s.tmp' && mv '%s.tmp' '%s'\n" % (self.asked, self.record, self.record,
                                                                               self.record))
        os.chmod(host, 0o755)
        os.environ["PATH"] = bin_dir + os.pathsep + os.environ["PATH"]
        self.provider = load_extension()["HalvardMenuProvider"]()
        self.image = os.path.join(root, "a b", "it's \"x\" $(id).kzi")
        os.mkdir(os.path.dirname(self.image))
        open(self.image, "w").close()

    def tearDown(self):
        self.dir.cleanup()

    def recorded(self):
        until = time.monotonic() + 10
        while not os.path.exists(self.record):
            if time.monotonic() > until:
                return None
            time.sleep(0.01)
        with open(self.record, encoding="utf-8") as f:
            return f.read().splitlines()

    def test_an_image_lists_the_hosts_items_and_starts_them_with_whole_paths(self):
        items = self.provider.get_file_items([File(self.image)])
        self.assertEqual([i.label for i in items], ["\u201ex.kzi\u201c einbinden", "Image-Eigenschaften"])
        self.assertEqual(items[0].tip, "Bindet das Image als Laufwerk ein")
        with open(self.asked, encoding="utf-8") as f:
            self.assertEqual(f.read().splitlines(), ["menu", self.image])
        items[0].activate()
        self.assertEqual(self.recorded(), ["invoke", "{E5EE7DC9-D673-434a-86E1-306EAFD4A4CF}", self.image])
        os.remove(self.record)
        items[1].activate()
        self.assertEqual(self.recorded(), ["properties", self.image])

    def test_the_window_may_come_first(self):
        items = self.provider.get_file_items(object(), [File(self.image)])
        self.assertEqual(len(items), 2)

    def test_other_selections_do_not_ask_the_host(self):
        other = os.path.join(self.dir.name, "notes.txt")
        open(other, "w").close()
        cases = {
            "a file of another kind": [File(other)],
            "an image and another file": [File(self.image), File(other)],
            "a folder that is no mount point": [File(os.path.dirname(self.image))],
            "a file without a local path": [File(None)],
            "nothing": [],
        }
        for what, files in cases.items():
            with self.subTest(what):
                self.assertEqual(self.provider.get_file_items(files), [])
                self.assertFalse(os.path.exists(self.asked))

    def test_a_mount_point_asks_the_host(self):
        # "/" is a mount point everywhere; the host decides what it offers there
        items = self.provider.get_file_items([File("/")])
        self.assertEqual(len(items), 1)
        with open(self.asked, encoding="utf-8") as f:
            self.assertEqual(f.read().splitlines(), ["menu", "/"])

    def test_without_the_host_there_are_no_items_but_the_properties(self):
        os.environ["PATH"] = os.pathsep.join(p for p in os.environ["PATH"].split(os.pathsep)
                                             if not p.startswith(self.dir.name))
        items = self.provider.get_file_items([File(self.image)])
        self.assertEqual([i.label for i in items], ["Image-Eigenschaften"])


if __name__ == "__main__":
    unittest.main()
