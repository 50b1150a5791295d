"""The cleaner page of the real program under Wine: Ctrl+2 opens it, the ticks follow clicks, a
scan measures files planted in the temporary folders and a cleaning deletes them. Screenshots of the Ready,
ScanComplete and Cleaned states are saved under $VARNHOLD_BUILD_DIR/screenshots."""
import os
import re
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import varnhold_e2e as e2e  # noqa: E402

# Page geometry in window pixels at 100 % scale: the page area starts at (240, 96) once the
# page-in animation has settled and is 726 wide; the page gets that width less 14, and less the
# thin scrollbar (6) that its full height brings. Positions below stay inside their items for
# either width.
PAGE_X, PAGE_Y = 240, 96
PAGE_W = 726 - 6 - 14
COLUMN = (PAGE_W - 14) // 2
LIST_Y = PAGE_Y + 128 + 14 + 13 + 14  # panel, spacing, section label, spacing

JUNK_NAME = "varnhold_e2e_cleaner_junk.bin"
JUNK_BYTES = 6 * 1024 * 1024

# Only Temporary files stays ticked (Recycle Bin and Shader cache start unticked), so the
# cleaning touches nothing but the prefix's temporary folders.
UNTICK = (1, 2, 4, 5, 6, 7, 9)


def scan_button():
    return (PAGE_X + PAGE_W - 276 + 56, PAGE_Y + 44)


def clean_now_body():
    # Left part of the button, clear of the centred icon and label.
    return (PAGE_X + PAGE_W - 154 + 14, PAGE_Y + 44)


def row_point(i):
    """A point inside category row i, left of its size text."""
    x = PAGE_X + (COLUMN + 14 if i % 2 else 0)
    return (x + 150, LIST_Y + 78 * (i // 2) + 32)


def box_point(i):
    """Inside row i's check box, in its upper-left quarter (clear of the tick mark)."""
    x = PAGE_X + (COLUMN + 14 if i % 2 else 0)
    return (x + 16 + 5, LIST_Y + 78 * (i // 2) + 32 - 4)


def unix_path(windows_path):
    """A C:\\ path of the prefix as a path on this machine."""
    rest = windows_path[3:].replace("\\", "/")
    return os.path.join(e2e.PREFIX, "drive_c", rest)


def temp_folders():
    """The two folders of Temporary files: the user's %TEMP% (from the prefix's user
    environment; Wine's default when it is not a plain C:\\ path) and %WINDIR%\\Temp."""
    user_temp = os.path.join(os.path.dirname(os.path.dirname(e2e.appdata_folder())), "Temp")
    in_environment = False
    with open(os.path.join(e2e.PREFIX, "user.reg"), encoding="utf-8", errors="replace") as f:
        for line in f:
            if line.startswith("["):
                in_environment = line.startswith("[Environment]")
            elif in_environment and line.startswith('"TEMP"="'):
                value = line.strip()[len('"TEMP"="'):-1].replace("\\\\", "\\")
                if re.match(r"^[Cc]:\\[^%]*$", value):
                    user_temp = unix_path(value)
    return [user_temp, os.path.join(e2e.PREFIX, "drive_c", "windows", "temp")]


class CleanerPageTest(e2e.WindowPoints, unittest.TestCase):
    def setUp(self):
        e2e.wait_no_window()
        self.old = e2e.write_settings(firstrun=0)
        self.junk = []
        for folder in temp_folders():
            os.makedirs(folder, exist_ok=True)
            path = os.path.join(folder, JUNK_NAME)
            with open(path, "wb") as f:
                f.write(os.urandom(JUNK_BYTES))
            self.junk.append(path)
        self.app = e2e.Varnhold()
        facts = self.app.wait_window()
        self.left, self.top, _, _ = e2e.rect(facts["rect"])
        time.sleep(1.5)  # faded in

    def tearDown(self):
        self.app.kill()
        e2e.restore_settings(self.old)
        for path in self.junk:
            if os.path.exists(path):
                os.remove(path)

    def clean_now_level(self, shot):
        return e2e.brightness(shot, *self.at(clean_now_body()))

    def box_level(self, shot, i):
        return e2e.brightness(shot, *self.at(box_point(i)))

    def test_scan_then_clean_removes_the_planted_files(self):
        # Open the cleaner from the sidebar (without a window manager the keyboard focus, and so
        # the Ctrl+2 shortcut, is not reliable under Xvfb).
        self.click((12 + 94, 108 + 44 * 1 + 20))
        self.park_mouse()
        time.sleep(1.0)  # the page slides in over 0.3 s

        ready = self.shoot("cleaner_ready.png")
        ticked = [self.box_level(ready, i) for i in range(10) if i not in (3, 8)]
        unticked = [self.box_level(ready, i) for i in (3, 8)]
        # Eight ticked boxes in the accent colour, Recycle Bin and Shader cache empty.
        self.assertGreater(min(ticked), max(unticked) + 60, (ticked, unticked))
        clean_disabled = self.clean_now_level(ready)

        for i in UNTICK:
            self.click(row_point(i))
        self.park_mouse()
        shot = e2e.screenshot()
        for i in UNTICK:
            self.assertLess(self.box_level(shot, i), min(ticked) - 60, f"row {i} still ticked")
        self.assertGreater(self.box_level(shot, 0), max(unticked) + 60, "Temporary files untouched")

        self.click(scan_button())
        self.park_mouse()
        # A scan lasts at least three seconds on screen; 12 MB of junk is more than the half
        # megabyte Clean now needs, so the button lights up when the scan is complete.
        lit = e2e.wait_for(lambda: self.clean_now_level(e2e.screenshot()) > clean_disabled + 60, timeout=30,
                           step=0.5)
        self.assertTrue(lit, "Clean now is offered after the scan")
        time.sleep(0.5)  # the sizes and the bar have settled
        complete = self.shoot("cleaner_scan_complete.png")
        clean_enabled = self.clean_now_level(complete)
        self.assertGreater(clean_enabled, clean_disabled + 60, (clean_enabled, clean_disabled))
        self.assertTrue(all(os.path.exists(p) for p in self.junk), "a scan deletes nothing")

        self.click(clean_now_body())
        self.park_mouse()
        deleted = e2e.wait_for(lambda: not any(os.path.exists(p) for p in self.junk), timeout=30)
        self.assertTrue(deleted, f"the cleaning removed the planted files {self.junk}")
        # Clean now spins while cleaning and is greyed out again once everything is clean.
        dimmed = e2e.wait_for(lambda: self.clean_now_level(e2e.screenshot()) < clean_enabled - 60, timeout=30,
                              step=0.5)
        self.assertTrue(dimmed, "Clean now is greyed out after the cleaning")
        time.sleep(0.5)
        cleaned = self.shoot("cleaner_cleaned.png")
        self.assertLess(self.clean_now_level(cleaned), clean_enabled - 60)
        # The ticks are kept.
        self.assertGreater(self.box_level(cleaned, 0), max(unticked) + 60)

if __name__ == "__main__":
    unittest.main(verbosity=2)
