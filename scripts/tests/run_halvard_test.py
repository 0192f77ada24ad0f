#!/usr/bin/env python3
"""scripts/run-halvard.sh --fixtures --loop without a display: the fixture disks are attached
with their partition devices, and a termination request ends the program, the mount service,
the X server the script started and the loops; nothing of the run stays behind. An image
mounted in one run stays mounted until a later run unmounts it.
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


class MountsOutliveTheRun(unittest.TestCase):
    """An image mounted in one run stays mounted after the program has ended, until a later run
    unmounts it; the service that kept it is stopped then. The program is a stand-in that hands
    its arguments to the engine tool (mount and unmount through the real service)."""

    def setUp(self):
        build = os.environ.get("HALVARD_BUILD_DIR", "")
        if os.geteuid() != 0:
            self.skipTest("needs root")
        self.mountd = os.path.join(build, "gui/src/mountd/halvard-mountd")
        self.tool = os.path.join(build, "gui/src/app/program/halvard_engine_tool")
        for path in (self.mountd, self.tool):
            if not os.access(path, os.X_OK):
                self.skipTest(path + " was not built")
        for tool in ("losetup", "sfdisk", "mkfs.fat", "mke2fs", "mcopy", "setsid"):
            if not shutil.which(tool):
                self.skipTest(tool + " missing")
        if not os.path.exists("/dev/fuse"):
            self.skipTest("no /dev/fuse")
        self.home = tempfile.mkdtemp(prefix="run-halvard-mounts.")
        self.addCleanup(shutil.rmtree, self.home, True)
        # a build folder whose program is the stand-in and whose service is the real one
        self.build = os.path.join(self.home, "build")
        program = os.path.join(self.build, "gui/src/app/program/halvard")
        os.makedirs(os.path.dirname(program))
        with open(program, "w", encoding="utf-8") as f:
            f.write('#!/bin/sh\nexec "%s" "$@"\n' % self.tool)
        os.chmod(program, 0o755)
        os.makedirs(os.path.join(self.build, "gui/src/mountd"))
        os.symlink(self.mountd, os.path.join(self.build, "gui/src/mountd/halvard-mountd"))
        self.runtime = os.path.join(self.home, "home/runtime")
        self.addCleanup(self.stop_left)

    def stop_left(self):
        for pid, _ in processes_of(os.path.join(self.home, "home")):
            os.kill(pid, signal.SIGTERM)
        wait_for(lambda: not processes_of(os.path.join(self.home, "home")), 20)

    def run_script(self, *arguments):
        environment = dict(os.environ, HALVARD_NO_BUILD="1", HALVARD_BUILD_DIR=self.build,
                           HALVARD_HOME=os.path.join(self.home, "home"), DISPLAY=":99")
        done = subprocess.run(["bash", os.path.join(ROOT, "scripts/run-halvard.sh")] + list(arguments),
                              env=environment, capture_output=True, text=True, timeout=240)
        return done.returncode, done.stdout + done.stderr

    def disks(self):
        folder = os.path.join(self.runtime, "vdisk")
        return sorted(n for n in os.listdir(folder) if n.startswith("disk")) if os.path.isdir(folder) else []

    def test_a_mount_lasts_until_it_is_unmounted(self):
        home = os.path.join(self.home, "home")
        image = os.path.join(self.home, "fat.kzi")
        # the fixture disks, and an image of d0's FAT volume made by the stand-in
        status, output = self.run_script("--fixtures", "create", "--disk", os.path.join(home, "fixtures/d0.img"),
                                         "--volume", "1", "--kind", "1", "--compression", "0",
                                         "--encryption", "0", "--out", image)
        self.assertEqual(status, 0, output)
        self.assertFalse(processes_of(home), "a run without a mount leaves nothing running")

        status, output = self.run_script("mount", image, "--volume", "1", "--letter", "M")
        self.assertEqual(status, 0, output)
        self.assertIn("images are still mounted", output)
        with open(os.path.join(self.runtime, "mountd.pid"), encoding="utf-8") as f:
            kept = int(f.read().strip())
        self.assertIn((kept, "halvard-mountd"), processes_of(home), output)
        self.assertEqual(self.disks(), ["disk1"], "the image is still there after the program ended")

        # a run without mount or unmount keeps the service and its mount
        status, output = self.run_script("info", image)
        self.assertEqual(status, 0, output)
        self.assertEqual(self.disks(), ["disk1"], output)

        status, output = self.run_script("unmount", "M")
        self.assertEqual(status, 0, output)
        self.assertTrue(wait_for(lambda: not processes_of(home), 20), "left running: %s" % processes_of(home))
        self.assertFalse(os.path.exists(os.path.join(self.runtime, "mountd.pid")), output)


if __name__ == "__main__":
    unittest.main()
