# Halvard in Nautilus's context menu (nautilus-python): the items the registered plug-ins
# offer for the selection, as "halvard-shellhost menu" lists them, each run with
# "halvard-shellhost invoke"; image files also get their properties. Only image files and
# mount points ask the host (a mounted image's folder offers its unmount). Programs are
# started with argument lists, never through a shell, so a path stays one argument.
import os
import subprocess

from gi.repository import GObject, Nautilus

HOST = "halvard-shellhost"
IMAGE_SUFFIX = ".kzi"
MENU_TIMEOUT = 10


def local_paths(files):
    """The paths of the selection; empty when one of them is not a local file."""
    paths = []
    for f in files:
        location = f.get_location()
        path = location.get_path() if location is not None else None
        if not path:
            return []
        paths.append(path)
    return paths


def is_image(path):
    return path.lower().endswith(IMAGE_SUFFIX) and not os.path.isdir(path)


def host_items(paths):
    """(class id, text, help text) of each item the plug-ins offer for paths."""
    try:
        done = subprocess.run([HOST, "menu", *paths], stdin=subprocess.DEVNULL, capture_output=True,
                              text=True, timeout=MENU_TIMEOUT, check=False)
    except (OSError, subprocess.SubprocessError):
        return []
    items = []
    for line in done.stdout.splitlines():
        fields = line.split("\t")
        if len(fields) == 3 and fields[0].startswith("{") and fields[1]:
            items.append((fields[0], fields[1], fields[2]))
    return items


# the commands started, kept until they have ended so that they are reaped
_started = []


def start(args):
    _started[:] = [p for p in _started if p.poll() is None]
    try:
        _started.append(subprocess.Popen([HOST, *args], stdin=subprocess.DEVNULL, start_new_session=True))
    except OSError:
        pass


class HalvardMenuProvider(GObject.GObject, Nautilus.MenuProvider):
    def get_file_items(self, *args):
        # Nautilus 43 and later pass the files alone, older ones the window first
        paths = local_paths(args[-1])
        if not paths:
            return []
        images = all(is_image(p) for p in paths)
        if not images and not (len(paths) == 1 and os.path.ismount(paths[0])):
            return []
        entries = []
        for number, (clsid, text, help_text) in enumerate(host_items(paths)):
            item = Nautilus.MenuItem(name="Halvard::item%d" % number, label=text, tip=help_text)
            item.connect("activate", lambda _item, c=clsid: start(["invoke", c, *paths]))
            entries.append(item)
        if images:
            item = Nautilus.MenuItem(name="Halvard::properties", label="Image-Eigenschaften",
                                     tip="Zeigt die Angaben und Laufwerke des Images")
            item.connect("activate", lambda _item: start(["properties", *paths]))
            entries.append(item)
        return entries
