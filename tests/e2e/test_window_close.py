"""Closing the window, again and again: every close ends the process with 0 and leaves nothing in
the crash folder.

A crash at the close hides well: the exit code stays 0 when the faulting thread is not the main
one and the process's exit ends it, and all that is left is a crash file (0 bytes when the exit
cut off its writing). One fault of this kind was a race between the GUI back end's unload of the
XInput library and Wine's XInput device thread still returning through that library's code, one
close in five on a busy machine. Each run here is held to one processor, so that the threads of
the closing process take turns as they do on a loaded machine, which makes such a race show far
more often than with every processor free. A race still shows only now and then, so each run also
keeps Wine's list of the libraries it unloads: no XInput library may be among them (the program
keeps the one the back end uses loaded to the end), which fails on every run where it would."""
import os
import re
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cli_support as cli  # noqa: E402
import varnhold_e2e as e2e  # noqa: E402

CLOSES = 10
CALM = dict(firstrun=0, particles=0, lines=0, glow=0, sweep=0, accent=0, language=0)


def crash_files(folder):
    """Every file in the crash folder, with its size (a dump, a part of one, anything)."""
    if not os.path.isdir(folder):
        return {}
    return {name: os.path.getsize(os.path.join(folder, name)) for name in os.listdir(folder)}


UNLOADED = re.compile(r'Unloaded module L"([^"]*)"')


class OneProcessorRun(e2e.Varnhold):
    """Varnhold.exe on one processor (Wine's loader becomes the process, so its threads inherit it),
    with Wine's trace of loaded and unloaded libraries in a file."""

    def __init__(self, processor):
        self.trace = tempfile.TemporaryFile(mode="w+", errors="replace")
        env = e2e.wine_env()
        env["WINEDEBUG"] = "-all,+loaddll"
        self.proc = subprocess.Popen(["taskset", "-c", str(processor), e2e.WINE, e2e.EXE], env=env,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=self.trace)

    def unloaded(self):
        """The base names of the libraries the process unloaded, lower case, once it has ended."""
        self.trace.seek(0)
        names = [m.group(1).replace("\\\\", "\\") for m in UNLOADED.finditer(self.trace.read())]
        self.trace.close()
        return [name.rsplit("\\", 1)[-1].lower() for name in names]


class WindowCloseTest(unittest.TestCase):
    def setUp(self):
        e2e.wait_no_window()
        self.app = None
        self.old = e2e.write_settings(**CALM)
        self.crash = os.path.join(cli.data_folder(), "crash")
        self.before = crash_files(self.crash)
        # The last processor this test may use (any one does; the same one for every run).
        self.processor = max(os.sched_getaffinity(0))

    def tearDown(self):
        if self.app:
            self.app.kill()
        e2e.restore_settings(self.old)

    def test_every_close_exits_0_without_a_crash_file(self):
        for n in range(1, CLOSES + 1):
            with self.subTest(close=n):
                self.app = OneProcessorRun(self.processor)
                self.app.wait_window(timeout=60)
                time.sleep(2)  # the first frames, the start-up jobs and the first samples have run
                code = self.app.close(timeout=60)
                unloaded = self.app.unloaded()
                self.app = None
                new = {name: size for name, size in crash_files(self.crash).items()
                       if self.before.get(name) != size}
                self.assertEqual((code, new), (0, {}), f"close {n}: exit code and new crash files")
                self.assertEqual([name for name in unloaded if name.startswith("xinput")], [],
                                 f"close {n}: XInput unloaded while its device thread may still run")
                self.assertTrue(e2e.wait_no_window())


if __name__ == "__main__":
    unittest.main(verbosity=2)
