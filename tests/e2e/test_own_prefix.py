"""Every end-to-end test runs side by side with the others: in a clone of its own of the template
prefix (own_prefix.py) and on an X server of its own. This one checks that from inside: the files
a test can change are the clone's own (a hard link to the template's would let one test change
every later test's prefix), only the program modules are shared, and the display's server was
started for this test alone."""
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import varnhold_e2e as e2e  # noqa: E402

PREFIX = e2e.PREFIX
TEMPLATE = os.environ.get("VARNHOLD_E2E_TEMPLATE", "")  # set by own_prefix.py

# (path in the prefix, shared with the template)
FILES = [
    ("system.reg", False),
    ("user.reg", False),
    ("userdef.reg", False),
    ("drive_c/windows/system32/drivers/etc/hosts", False),
    ("drive_c/windows/win.ini", False),
    ("drive_c/windows/Fonts/segoeui.ttf", False),
    ("drive_c/windows/system32/kernel32.dll", True),
    ("drive_c/windows/system32/reg.exe", True),
]


def parent_pid(pid):
    with open(f"/proc/{pid}/stat") as f:
        return int(f.read().rsplit(")", 1)[1].split()[1])


def display_server(display):
    """The process that listens on the display's socket (a Unix socket, by path or in the
    abstract namespace), found through /proc; None when no process does."""
    names = {f"/tmp/.X11-unix/X{display[1:]}", f"@/tmp/.X11-unix/X{display[1:]}"}
    with open("/proc/net/unix") as f:
        inodes = {line.split()[6] for line in f.read().splitlines()[1:]
                  if len(line.split()) >= 8 and line.split()[7] in names}
    wanted = {f"socket:[{inode}]" for inode in inodes}
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            fds = os.listdir(f"/proc/{pid}/fd")
            if any(os.readlink(f"/proc/{pid}/fd/{fd}") in wanted for fd in fds):
                return int(pid)
        except OSError:
            continue
    return None


class OwnPrefixTest(unittest.TestCase):
    def test_the_prefix_is_a_clone_of_the_template(self):
        self.assertTrue(TEMPLATE and os.path.isfile(os.path.join(TEMPLATE, "system.reg")), TEMPLATE)
        self.assertFalse(os.path.samefile(PREFIX, TEMPLATE))
        self.assertEqual(os.path.basename(PREFIX), "prefix")

    def test_only_program_modules_are_shared_with_the_template(self):
        for path, shared in FILES:
            with self.subTest(path=path):
                clone, template = os.path.join(PREFIX, path), os.path.join(TEMPLATE, path)
                self.assertTrue(os.path.isfile(clone) and not os.path.islink(clone), clone)
                self.assertEqual(os.path.samefile(clone, template), shared)

    def test_a_file_written_in_the_clone_leaves_the_template_alone(self):
        path = "drive_c/windows/system32/drivers/etc/hosts"
        clone, template = os.path.join(PREFIX, path), os.path.join(TEMPLATE, path)
        with open(template, "rb") as f:
            before = f.read()
        with open(clone, "ab") as f:
            f.write(b"127.0.0.1 own-prefix.invalid\r\n")
        with open(template, "rb") as f:
            self.assertEqual(f.read(), before)

    def test_the_display_was_started_for_this_test(self):
        display = os.environ.get("DISPLAY", "")
        self.assertRegex(display, r"^:\d+$")
        server = display_server(display)
        self.assertIsNotNone(server, display)
        # own_prefix.py started both the X server and this test.
        self.assertEqual(parent_pid(server), os.getppid())
        with open(f"/proc/{server}/cmdline", "rb") as f:
            self.assertEqual(os.path.basename(f.read().split(b"\0")[0]), b"Xvfb")
        size = subprocess.run(["xdpyinfo"], capture_output=True, text=True, timeout=30,
                              stdin=subprocess.DEVNULL).stdout
        self.assertIn("1920x1080 pixels", size)


if __name__ == "__main__":
    unittest.main()
