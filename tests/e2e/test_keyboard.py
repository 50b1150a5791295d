"""One whole flow of the real program under Wine driven from the keyboard only (xdotool keys into
the focused window, no pointer): Ctrl+2 opens the cleaner, Tab walks to the category rows and
Space unticks the ones this test leaves alone, Tab goes on round to Scan and Enter scans, Tab
and Enter press Clean now and the planted files go; Ctrl+3 opens the tweaks page, Right moves the
category row to Gaming, Enter on the Safe preset picks it and Enter on Apply writes its values
(Game Mode's among them).

Where the keyboard focus stands is read from the screen: the ring in the accent colour just
outside the focused control. Screenshots go to $VARNHOLD_BUILD_DIR/screenshots."""
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cli_support as cli  # noqa: E402
import test_cleaner_page as cleaner  # noqa: E402
import test_tweaks_page as tweaks  # noqa: E402
import varnhold_e2e as e2e  # noqa: E402

ACCENT = (148, 97, 255)  # the first accent colour, the default
MAX_TABS = 40
RING_WAIT = 1.5  # seconds a Tab is given to show the ring on the control looked for
SCROLL_SLACK = 60


def sidebar_background(i):
    return (182, 108 + 44 * i + 22)
# The rows unticked from the keyboard: those the cleaner page test unticks, less the last one,
# which lies below the fold (its folder is in this test's own prefix copy).
UNTICK = tuple(i for i in cleaner.UNTICK if i < 8)

GAME_BAR = "HKCU\\Software\\Microsoft\\GameBar"


def cleaner_row_box(i):
    """(left, top, right, bottom) of category row i of the cleaner page (64 high)."""
    left = cleaner.PAGE_X + (cleaner.COLUMN + 14 if i % 2 else 0)
    top = cleaner.LIST_Y + 78 * (i // 2)
    return (left, top, left + cleaner.COLUMN, top + 64)


def scan_box():
    left = cleaner.PAGE_X + cleaner.PAGE_W - 276
    return (left, cleaner.PAGE_Y + 24, left + 112, cleaner.PAGE_Y + 64)


def clean_now_box():
    left = cleaner.PAGE_X + cleaner.PAGE_W - 154
    return (left, cleaner.PAGE_Y + 24, left + 132, cleaner.PAGE_Y + 64)


def clean_now_point():
    """Inside Clean now whether the page stands at its top or has scrolled up by 22."""
    x, _ = cleaner.clean_now_body()
    return (x, cleaner.PAGE_Y + 32)


def segment_box(i):
    left = tweaks.PAGE_X + 4 + tweaks.SEGMENT * i
    return (int(left), tweaks.PAGE_Y, int(left + tweaks.SEGMENT), tweaks.PAGE_Y + 38)


def preset_box(p):
    left = tweaks.PAGE_X + 112 * p
    top = tweaks.PAGE_Y + 38 + 14 + 13 + 14
    return (left, top, left + 104, top + 34)


def apply_box():
    right = tweaks.PAGE_X + tweaks.PAGE_W
    return (right - 112, tweaks.PAGE_Y, right, tweaks.PAGE_Y + 38)


def near_accent(rgb, tolerance=45):
    return all(abs(a - b) <= tolerance for a, b in zip(rgb, ACCENT))


class KeyboardFlowTest(e2e.WindowPoints, unittest.TestCase):
    def setUp(self):
        e2e.wait_no_window()
        self.old = e2e.write_settings(firstrun=0, language=0)
        self.junk = []
        for folder in cleaner.temp_folders():
            os.makedirs(folder, exist_ok=True)
            path = os.path.join(folder, cleaner.JUNK_NAME)
            with open(path, "wb") as f:
                f.write(os.urandom(cleaner.JUNK_BYTES))
            self.junk.append(path)
        # The value of Game Mode (in the Safe preset), set the other way first.
        cli.reg_set(GAME_BAR, "AutoGameModeEnabled", "REG_DWORD", "0")
        self.app = e2e.Varnhold()
        facts = self.app.wait_window()
        self.left, self.top, _, _ = e2e.rect(facts["rect"])
        time.sleep(1.5)  # faded in
        # The pointer rests outside the window for the whole test.
        e2e.xdotool("mousemove", str(max(self.left - 20, 0)), str(max(self.top - 20, 0)))
        e2e.xdotool("search", "--name", "^Varnhold$", "windowfocus", "--sync")
        time.sleep(0.3)

    def tearDown(self):
        self.app.kill()
        e2e.restore_settings(self.old)
        for path in self.junk:
            if os.path.exists(path):
                os.remove(path)

    def key(self, name, pause=0.25):
        e2e.xdotool("key", name)
        time.sleep(pause)

    def ring_around(self, shot, box, reference, slack=0):
        """Whether the focus ring runs along the top of `box` (window coordinates) in `shot`: a row
        of accent pixels a few pixels above the control's top, over most of its straight part,
        that were not accent in `reference` (a shot with the focus elsewhere). `slack` allows for
        the page having scrolled up by as much."""
        left, top, right, _ = box
        xs = range(left + 14, right - 14, 2)
        for y in range(top - 7 - slack, top + 3):
            points = [self.at((x, y)) for x in xs]
            hits = sum(1 for p in points if near_accent(shot.pixel(*p)) and not near_accent(reference.pixel(*p)))
            if hits >= 0.6 * len(points):
                return True
        return False

    def tab_to(self, box, name, reference, backwards=False, slack=0):
        """Presses Tab (Shift+Tab) until the ring stands on `box`; fails after MAX_TABS."""
        for _ in range(MAX_TABS):
            self.key("shift+Tab" if backwards else "Tab")
            # A loaded machine can take several frames to show the ring's new place: look again
            # for a while before the next Tab, so that a slow frame is not taken for "elsewhere".
            until = time.monotonic() + RING_WAIT
            while True:
                if self.ring_around(e2e.screenshot(), box, reference, slack):
                    return
                if time.monotonic() >= until:
                    break
                time.sleep(0.2)
        self.fail(f"Tab never reached {name}")

    def page_shown(self, shot, index):
        """Whether sidebar entry `index` is the selected one: its lit background, right of its
        label, against the last entry's (or the first's, for the last)."""
        other = 0 if index == 7 else 7
        return (e2e.brightness(shot, *self.at(sidebar_background(index))) >
                e2e.brightness(shot, *self.at(sidebar_background(other))) + 40)

    def open_page(self, number):
        """Ctrl+<number>, again while its sidebar entry is not selected: without a window manager
        the X server can drop a key that comes with the keyboard focus being handed over."""
        for _ in range(5):
            self.key(f"ctrl+{number}", pause=1.0)  # the page slides in over 0.3 s
            shot = e2e.screenshot()
            if self.page_shown(shot, number - 1):
                return shot
        self.fail(f"Ctrl+{number} did not open its page")

    def test_clean_and_apply_a_preset_from_the_keyboard_only(self):
        ready = self.open_page(2)
        clean_disabled = e2e.brightness(ready, *self.at(clean_now_point()))

        for i in UNTICK:
            self.tab_to(cleaner_row_box(i), f"cleaner row {i}", ready)
            self.key("space")
        time.sleep(0.4)
        shot = e2e.screenshot()
        for i in UNTICK:
            self.assertLess(e2e.brightness(shot, *self.at(cleaner.box_point(i))),
                            e2e.brightness(shot, *self.at(cleaner.box_point(0))) - 60, f"row {i} still ticked")

        # On round past the window's buttons and the sidebar; the lowest rows scrolled the page up
        # a little.
        self.tab_to(scan_box(), "Scan", ready, slack=SCROLL_SLACK)
        self.shoot("keyboard_scan_focused.png")
        self.key("Return")
        lit = e2e.wait_for(
            lambda: e2e.brightness(e2e.screenshot(), *self.at(clean_now_point())) > clean_disabled + 60,
            timeout=30, step=0.5)
        self.assertTrue(lit, "Clean now is offered after the scan")
        self.assertTrue(all(os.path.exists(p) for p in self.junk), "a scan deletes nothing")
        time.sleep(0.5)  # the sizes and the button have settled
        complete = e2e.screenshot()
        self.key("Tab", pause=0.4)
        self.assertTrue(self.ring_around(e2e.screenshot(), clean_now_box(), complete, SCROLL_SLACK),
                        "Tab goes from Scan to Clean now")
        self.key("Return")
        deleted = e2e.wait_for(lambda: not any(os.path.exists(p) for p in self.junk), timeout=30)
        self.assertTrue(deleted, f"the cleaning removed the planted files {self.junk}")
        self.shoot("keyboard_cleaned.png")

        self.open_page(3)
        unfocused = e2e.screenshot()
        self.tab_to(segment_box(0), "the first category segment", unfocused)
        self.key("Right", pause=0.6)  # the list fades in over 0.25 s
        shot = e2e.screenshot()
        gaming = e2e.brightness(shot, *self.at(tweaks.segment_point(1, dy=12)))
        performance = e2e.brightness(shot, *self.at(tweaks.segment_point(0, dy=12)))
        self.assertGreater(gaming, performance + 60, "Right selected the Gaming category")
        self.assertTrue(self.ring_around(shot, segment_box(1), unfocused),
                        "the focus went along with the selection")

        self.tab_to(preset_box(0), "the Safe preset", unfocused)
        self.key("Return")
        self.tab_to(apply_box(), "Apply", unfocused, backwards=True)
        self.shoot("keyboard_apply_focused.png")
        self.key("Return")
        written = e2e.wait_for(lambda: cli.reg_value(GAME_BAR, "AutoGameModeEnabled") == ("REG_DWORD", "0x1"),
                               timeout=120, step=1)
        self.assertTrue(written, cli.reg_value(GAME_BAR, "AutoGameModeEnabled"))
        self.shoot("keyboard_applied.png")


if __name__ == "__main__":
    unittest.main(verbosity=2)
