#!/usr/bin/env python3
"""scripts/run-halvard.sh --fixtures --loop without a display: the fixture disks are attached
with their partition devices, and a termination request ends the program, the mount service,
the X server the script started and the loops; nothing of the run stays behind.
Needs root (loop devices) and the build named by HALVARD_BUILD_DIR; elsewhere it skips."""
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def processes_of(home):
    """(pid, name) of every process whose environment names `home` as HALVARD_HOME."""
    found = []
    mark = ("HALVARD_HOME=" + home).encode()
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/environ" % pid, "rb") as f:
                environment = f.read().split(b"\0")
            with open("/proc/%s/comm" % pid, encoding="utf-8") as f:
                name = f.read().strip()
            with open("/proc/%s/stat" % pid, encoding="utf-8") as f:
                state = f.read().rsplit(")", 1)[1].split()[0]
        except OSError:
            continue
        if mark in environment and state != "Z":
            found.append((int(pid), name))
    return found


def wait_for(condition, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if condition():
            return True
        time.sleep(0.2)
    return condition()


class RunScript(unittest.TestCase):
    def setUp(self):
        build = os.environ.get("HALVARD_BUILD_DIR", "")
        if os.geteuid() != 0:
            self.skipTest("needs root")
        if not build or not os.access(os.path.join(build, "gui/src/app/program/halvard"), os.X_OK):
            self.skipTest("no build with halvard (HALVARD_BUILD_DIR)")
        for tool in ("Xvfb", "xdotool", "losetup", "partx", "sfdisk", "mkfs.fat", "mke2fs", "mcopy"):
            if not shutil.which(tool):
                self.skipTest(tool + " missing")
        self.build = build
        self.home = tempfile.mkdtemp(prefix="run-halvard-test.")
        self.addCleanup(shutil.rmtree, self.home, True)

    def test_a_termination_request_leaves_nothing_behind(self):
        environment = dict(os.environ)
        environment.pop("DISPLAY", None)
        environment.update(HALVARD_NO_BUILD="1", HALVARD_BUILD_DIR=self.build, HALVARD_HOME=self.home)
        log = open(os.path.join(self.home, "run.log"), "w+", encoding="utf-8")
        self.addCleanup(log.close)
        script = subprocess.Popen(["bash", os.path.join(ROOT, "scripts/run-halvard.sh"), "--fixtures", "--loop"],
                                  env=environment, stdout=log, stderr=subprocess.STDOUT)

        def kill_left():
            if script.poll() is None:
                script.kill()
            for pid, _ in processes_of(self.home):
                os.kill(pid, signal.SIGKILL)
        self.addCleanup(kill_left)

        # the program is up once its main window shows on the X server it was given
        def shown():
            server = {}
            for pid, name in processes_of(self.home):
                if name == "halvard":
                    try:
                        with open("/proc/%d/environ" % pid, "rb") as f:
                            for entry in f.read().split(b"\0"):
                                key, _, value = entry.decode(errors="replace").partition("=")
                                if key in ("DISPLAY", "XAUTHORITY"):
                                    server[key] = value
                    except OSError:
                        pass
            if "DISPLAY" not in server:
                return False
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Kelvo Kastervol$"],
                                   env=dict(environment, **server), capture_output=True, text=True)
            return found.stdout.strip() != ""
        self.assertTrue(wait_for(shown, 120), "the program's window did not appear")
        log.seek(0)
        output = log.read()
        attached = re.search(r"fixture disks attached as (\S+) (\S+)", output)
        self.assertIsNotNone(attached, output)
        # every partition of the fixture table has its device
        for loop in attached.groups():
            for n in (1, 2, 3, 5, 6):
                self.assertTrue(os.path.exists("%sp%d" % (loop, n)), "%sp%d is missing" % (loop, n))
        names = sorted(name for _, name in processes_of(self.home))
        self.assertIn("Xvfb", names)

        script.send_signal(signal.SIGTERM)
        self.assertEqual(script.wait(timeout=120), 0)
        self.assertTrue(wait_for(lambda: not processes_of(self.home), 10),
                        "left running: %s" % processes_of(self.home))
        for disk in ("d0.img", "d1.img"):
            path = os.path.join(self.home, "fixtures", disk)
            listed = subprocess.run(["losetup", "-j", path], capture_output=True, text=True).stdout
            self.assertEqual(listed, "", disk + " is still attached")


if __name__ == "__main__":
    unittest.main()
