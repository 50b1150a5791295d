"""The window shell of the real program under Wine: single instance (also against a first
instance whose mutex cannot be opened), placement, drawing, idling, closing, and the message box
when Direct3D cannot start."""
import os
import re
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import varnhold_e2e as e2e  # noqa: E402

CLEAR = (6, 3, 12)  # the clear colour (0.024, 0.012, 0.047) in 8 bits


def close_to(a, b, tolerance=2):
    return all(abs(x - y) <= tolerance for x, y in zip(a, b))


class ShellTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        e2e.wait_no_window()
        cls.app = e2e.Varnhold()
        cls.facts = cls.app.wait_window()
        time.sleep(1.5)  # a few frames

    @classmethod
    def tearDownClass(cls):
        cls.app.kill()

    def test_1_window_class_title_size_and_centre(self):
        f = self.facts
        self.assertEqual(f["count"], "1")
        self.assertEqual(f["title"], "Varnhold")
        left, top, right, bottom = e2e.rect(f["rect"])
        self.assertEqual((right - left, bottom - top), (980, 640))
        wl, wt, wr, wb = e2e.rect(f["work"])
        self.assertEqual(left, wl + (wr - wl - 980) // 2)
        self.assertEqual(top, wt + (wb - wt - 640) // 2)
        style = int(f["style"], 16)
        WS_POPUP, WS_CAPTION, WS_THICKFRAME, WS_MAXIMIZEBOX = 0x80000000, 0x00C00000, 0x00040000, 0x00010000
        self.assertTrue(style & WS_POPUP)
        self.assertFalse(style & (WS_CAPTION | WS_THICKFRAME | WS_MAXIMIZEBOX))

    def test_2_screenshot_shows_the_styled_frame(self):
        left, top, right, bottom = e2e.rect(self.facts["rect"])
        shot = e2e.screenshot()
        page = shot.pixel(left + 600, top + 400)
        sidebar = shot.pixel(left + 100, top + 400)
        # The page area shows the violet scene over the clear colour: blue above red above green.
        self.assertTrue(page[2] > page[0] > page[1], page)
        self.assertGreater(page[2], CLEAR[2] + 10, page)
        # The sidebar backdrop (0.045, 0.03, 0.08) at 0.82 darkens the scene behind it.
        self.assertLess(sum(sidebar), sum(page), (sidebar, page))
        self.assertTrue(sidebar[2] > sidebar[0] >= sidebar[1], sidebar)
        # The violet window outline on the left edge, half-way down, is lighter than the sidebar.
        edge = shot.pixel(left, top + 320)
        self.assertGreater(sum(edge), sum(shot.pixel(left + 100, top + 320)), edge)
        self.assertGreater(edge[2], edge[1], edge)

    def test_3_second_start_exits_0_and_leaves_one_window(self):
        second = e2e.Varnhold()
        self.assertEqual(second.wait_exit(30), 0)
        self.assertEqual(e2e.probe("find")["count"], "1")

    def test_4_elevated_second_start_waits_then_gives_up(self):
        started = time.monotonic()
        second = e2e.Varnhold("--elevated")
        self.assertEqual(second.wait_exit(30), 0)
        elapsed = time.monotonic() - started
        self.assertGreaterEqual(elapsed, 4.5)  # 25 tries of 200 ms while the first still runs
        self.assertEqual(e2e.probe("find")["count"], "1")

    def test_5_alt_alone_opens_no_system_menu(self):
        # What Alt and Alt+Space produce, sent straight to the window: it must answer at once
        # instead of entering the system menu's loop (Wine opens that menu for Alt+Space; for
        # Alt alone it does nothing even without the program's guard, Windows does).
        facts = e2e.probe("keymenu")
        self.assertEqual(facts.get("keymenu"), "answered", facts)
        self.assertEqual(facts.get("menus"), "0", facts)
        # And the key itself, through the X server.
        left, top, _, _ = e2e.rect(self.facts["rect"])
        e2e.xdotool("mousemove", str(left + 600), str(top + 300), "click", "1")
        e2e.xdotool("key", "alt")
        time.sleep(0.5)
        e2e.xdotool("key", "Down")
        time.sleep(0.5)
        self.assertEqual(e2e.probe("menus")["menus"], "0")
        e2e.xdotool("key", "Escape")

    def test_6_minimised_window_draws_nothing(self):
        pid = self.app.proc.pid
        busy0 = e2e.process_cpu_seconds(pid)
        time.sleep(2)
        drawing = e2e.process_cpu_seconds(pid) - busy0
        e2e.probe("minimize")
        time.sleep(0.5)
        self.assertEqual(e2e.probe("find")["iconic"], "1")
        idle0 = e2e.process_cpu_seconds(pid)
        time.sleep(2)
        parked = e2e.process_cpu_seconds(pid) - idle0
        e2e.probe("restore")
        # Drawing costs real CPU under the software renderer; parked, the loop only sleeps.
        self.assertGreater(drawing, 0.2)
        self.assertLess(parked, drawing / 5, f"parked {parked:.2f}s vs drawing {drawing:.2f}s")
        self.app.wait_window()

    def test_7_close_ends_process_with_0_and_no_library_files(self):
        self.assertEqual(self.app.close(30), 0)
        self.assertTrue(e2e.wait_no_window())
        roots = [e2e.PREFIX, os.getcwd(), os.path.dirname(e2e.EXE)]
        for root in roots:
            for dirpath, _, files in os.walk(root):
                for name in ("imgui.ini", "imgui_log.txt"):
                    self.assertNotIn(name, files, dirpath)


class InstanceHeldUnopenableTest(unittest.TestCase):
    """A first instance whose mutex the second start may not open (an elevated first instance
    seen from an unelevated start): the second start still brings that window forward."""

    def setUp(self):
        e2e.wait_no_window()
        self.out = tempfile.TemporaryFile(mode="w+")
        self.holder = subprocess.Popen(
            [e2e.WINE, os.path.join(e2e.TEST_BIN, "instance_holder.exe"), "60"], env=e2e.wine_env(),
            stdin=subprocess.DEVNULL, stdout=self.out, stderr=subprocess.DEVNULL)

    def tearDown(self):
        if self.holder.poll() is None:
            self.holder.kill()
            self.holder.wait(timeout=30)
        self.out.close()
        e2e.wait_no_window()

    def test_second_start_restores_the_first_window_and_exits_0(self):
        held = e2e.wait_for(lambda: e2e.probe("find").get("iconic") == "1", 30)
        self.assertTrue(held, "the holder's minimised window did not appear")
        self.out.seek(0)
        self.assertIn("denied=1", self.out.read())  # the mutex really refuses to be opened
        second = e2e.Varnhold()
        self.assertEqual(second.wait_exit(30), 0)
        facts = e2e.probe("find")
        self.assertEqual(facts["count"], "1")
        self.assertEqual(facts["iconic"], "0", facts)


# Wine's per-program Direct3D settings: with no 3D renderer, device creation fails for real.
NO_3D_KEY = "HKCU\\Software\\Wine\\AppDefaults\\Varnhold.exe\\Direct3D"
GPU_FAILURE_TEXT = "Failed to initialize Direct3D 11."


def wine_reg(*args):
    return subprocess.run([e2e.WINE, "reg", *args], env=e2e.wine_env(), stdin=subprocess.DEVNULL,
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60).returncode


def varnhold_dialogs():
    """(title, text) of every visible dialog box (class #32770) on the display."""
    found = []
    for line in e2e.probe_text("dialogs").splitlines():
        match = re.match(r"dialog pid=(\d+) title=(.*) text=(.*)$", line.strip())
        if match:
            found.append((match.group(2), match.group(3)))
    return found


class GpuFailureTest(unittest.TestCase):
    def setUp(self):
        e2e.wait_no_window()
        self.app = None
        self.assertEqual(wine_reg("add", NO_3D_KEY, "/v", "renderer", "/t", "REG_SZ", "/d", "no3d", "/f"), 0)
        self.addCleanup(wine_reg, "delete", NO_3D_KEY, "/f")

    def tearDown(self):
        if self.app:
            self.app.kill()
        e2e.probe("dismiss")

    def test_failed_device_shows_the_box_until_it_is_dismissed(self):
        self.app = e2e.Varnhold()
        box = ("Varnhold", GPU_FAILURE_TEXT)
        shown = e2e.wait_for(lambda: box in varnhold_dialogs() or self.app.proc.poll() is not None, 30)
        self.assertIsNone(self.app.proc.poll(), "the process ended without showing the box")
        self.assertTrue(shown)
        self.assertIn(box, varnhold_dialogs())
        # The box waits for the user: still there a while later, with the process alive.
        time.sleep(2)
        self.assertIn(box, varnhold_dialogs())
        self.assertIsNone(self.app.proc.poll())
        self.assertEqual(e2e.probe("find")["count"], "0")  # the main window is gone
        e2e.probe("dismiss")
        self.assertEqual(self.app.wait_exit(30), 1)


if __name__ == "__main__":
    unittest.main(verbosity=2)
