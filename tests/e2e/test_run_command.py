"""The run command's two steps after the build, through the same shell functions it calls
(scripts/lib/env.sh): the shipped program is a stripped copy of the build with its debug
information beside it, and the launch step, on a virtual display of its own, prints a close
command that really ends the program, so the launch step returns.

The launch step gets a prefix of its own in the build tree: it stops its prefix's Wine server on
the way out, which must never be the one the other tests use."""
import os
import shlex
import shutil
import signal
import subprocess
import sys
import time
import unittest
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import varnhold_e2e as e2e  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
ENV_SH = os.path.join(ROOT, "scripts", "lib", "env.sh")
WORK = os.path.join(os.environ.get("VARNHOLD_BUILD_DIR", "."), "run-command-test")
OBJDUMP = "x86_64-w64-mingw32-objdump"


def shell(script, *args, **kwargs):
    """Runs bash with env.sh sourced; args are $1, $2, ..."""
    return subprocess.run(["bash", "-c", f"source {shlex.quote(ENV_SH)}; {script}", "bash", *args],
                          stdin=subprocess.DEVNULL, **kwargs)


def section_names(path):
    out = subprocess.run([OBJDUMP, "-h", path], check=True, capture_output=True, text=True).stdout
    names = set()
    for line in out.splitlines():
        parts = line.split()
        if len(parts) > 1 and parts[0].isdigit():
            names.add(parts[1])
    return names


def section_bytes(path, name):
    """The contents of one section, from objdump's hex dump."""
    out = subprocess.run([OBJDUMP, "-s", "-j", name, path], check=True, capture_output=True,
                         text=True).stdout
    data = bytearray()
    for line in out.splitlines():
        parts = line.strip().split()
        if len(parts) < 2 or not all(c in "0123456789abcdef" for c in parts[0]):
            continue
        for word in parts[1:5]:
            if len(word) % 2 or not all(c in "0123456789abcdef" for c in word):
                break
            data += bytes.fromhex(word)
    return bytes(data)


def strip_into(folder, built=None):
    done = shell('strip_program "$1" "$2"', built or e2e.EXE, folder, check=True,
                 capture_output=True, text=True, timeout=120)
    return done.stdout.strip()


class StrippedProgramTest(unittest.TestCase):
    def setUp(self):
        self.folder = os.path.join(WORK, "strip")
        shutil.rmtree(self.folder, ignore_errors=True)
        self.program = strip_into(self.folder)
        self.debug = os.path.join(self.folder, "Varnhold.debug")

    def test_program_has_no_debug_sections_and_links_its_debug_file(self):
        self.assertEqual(self.program, os.path.join(self.folder, "Varnhold.exe"))
        built = section_names(e2e.EXE)
        self.assertIn(".debug_info", built, "the build under test carries debug information")
        shipped = section_names(self.program)
        self.assertEqual({s for s in shipped if s.startswith(".debug")}, set())
        self.assertIn(".text", shipped)
        self.assertIn(".rsrc", shipped)
        self.assertLess(os.path.getsize(self.program), os.path.getsize(e2e.EXE) / 4)

        # .gnu_debuglink: the file name, zero padding to four bytes, then the file's CRC-32.
        link = section_bytes(self.program, ".gnu_debuglink")
        name = link[: link.index(b"\0")]
        self.assertEqual(name, b"Varnhold.debug")
        with open(self.debug, "rb") as f:
            crc = zlib.crc32(f.read())
        self.assertEqual(int.from_bytes(link[-4:], "little"), crc)
        self.assertIn(".debug_info", section_names(self.debug))
        self.assertIn(".debug_line", section_names(self.debug))

    def test_a_newer_build_replaces_the_copy_and_an_older_one_does_not(self):
        # A copy of the build stands for it, so the build tree's own file keeps its time.
        built = os.path.join(WORK, "built", "Varnhold.exe")
        os.makedirs(os.path.dirname(built), exist_ok=True)
        shutil.copyfile(e2e.EXE, built)
        made = os.path.getmtime(self.program)
        # The build is older than the copy: nothing is rewritten.
        os.utime(built, (made - 60, made - 60))
        before = os.stat(self.program).st_mtime_ns
        strip_into(self.folder, built)
        self.assertEqual(os.stat(self.program).st_mtime_ns, before)
        # A rebuilt program (newer than the copy) is stripped again.
        for path in (self.program, self.debug):
            os.utime(path, (made - 120, made - 120))
        strip_into(self.folder, built)
        self.assertGreater(os.path.getmtime(self.program), made - 60)
        self.assertGreater(os.path.getmtime(self.debug), made - 60)
        # A lost debug file is made again, with the program that links it.
        os.remove(self.debug)
        strip_into(self.folder, built)
        self.assertTrue(os.path.exists(self.debug))
        self.assertEqual(section_bytes(self.program, ".gnu_debuglink")[:14], b"Varnhold.debug")


class LaunchStepTest(unittest.TestCase):
    def setUp(self):
        self.program = strip_into(os.path.join(WORK, "dist"))
        self.prefix = os.path.join(WORK, "prefix")
        self.out_path = os.path.join(WORK, "launch.txt")
        env = e2e.wine_env()
        env.pop("DISPLAY", None)  # the launch step then starts a virtual display of its own
        env.pop("WINEPREFIX", None)
        self.out = open(self.out_path, "w+")
        # Output goes to a file: Wine's helper processes would keep a pipe open.
        self.launch = subprocess.Popen(
            ["bash", "-c", f'source {shlex.quote(ENV_SH)}; run_program "$1" "$2"', "bash",
             self.prefix, self.program],
            env=env, stdin=subprocess.DEVNULL, stdout=self.out, stderr=subprocess.STDOUT,
            start_new_session=True)

    def tearDown(self):
        if self.launch.poll() is None:
            os.killpg(self.launch.pid, signal.SIGKILL)
            self.launch.wait(timeout=30)
            env = dict(e2e.wine_env(), WINEPREFIX=self.prefix)
            subprocess.run(["/usr/lib/wine/wineserver", "-k"], env=env, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
        self.out.close()

    def output(self):
        with open(self.out_path) as f:
            return f.read()

    def close_command(self):
        for line in self.output().splitlines():
            if line.strip().startswith("close:"):
                return line.split("close:", 1)[1].strip()
        return None

    def test_printed_close_command_ends_the_program_and_the_launch_returns(self):
        command = e2e.wait_for(self.close_command, timeout=60)
        self.assertTrue(command, "no close command printed:\n" + self.output())
        display = command.split()[0]
        self.assertTrue(display.startswith("DISPLAY=:"), command)
        display = display.split("=", 1)[1]
        self.assertNotEqual(display, os.environ.get("DISPLAY"), "a virtual display of its own")

        def window_shown():
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Varnhold$"],
                                   env=dict(os.environ, DISPLAY=display), capture_output=True,
                                   stdin=subprocess.DEVNULL, timeout=30)
            return found.returncode == 0 and found.stdout.strip()

        # A fresh prefix is created on the first run: allow for it.
        self.assertTrue(e2e.wait_for(window_shown, timeout=180, step=0.5),
                        "the window did not appear:\n" + self.output())
        time.sleep(2)  # past the fade-in
        self.assertIsNone(self.launch.poll(), "the program runs until it is closed")

        closed = subprocess.run(["sh", "-c", command], stdin=subprocess.DEVNULL,
                                capture_output=True, text=True, timeout=60)
        self.assertEqual(closed.returncode, 0, closed.stderr)
        try:
            status = self.launch.wait(timeout=60)
        except subprocess.TimeoutExpired:
            self.fail("the launch step did not return after the printed close command:\n"
                      + self.output())
        self.assertEqual(status, 0, "Varnhold.exe ended by its own close, exit code 0")
        # The virtual display it started is gone with it.
        self.assertTrue(e2e.wait_for(lambda: not os.path.exists(f"/tmp/.X11-unix/X{display[1:]}"),
                                     timeout=10))


if __name__ == "__main__":
    unittest.main(verbosity=2)
