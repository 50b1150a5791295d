"""The tweaks page of the real program under Wine: Ctrl+3 opens it in English and in French, a
click on "Exception chain validation" opens the risky-tweak confirmation, and the RAM profile
panel at the bottom of the page comes into view with the mouse wheel. Nothing is applied.
Screenshots are saved under $VARNHOLD_BUILD_DIR/screenshots."""
import functools
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import varnhold_e2e as e2e  # noqa: E402

# Page geometry in window pixels at 100 % scale: the page area starts at (240, 96) and is 726
# wide; the page gets that less 14 and less the thin scrollbar (6) its height brings.
PAGE_X, PAGE_Y = 240, 96
PAGE_W = 726 - 6 - 14
SEGMENTS_W = min(640, PAGE_W - 240)
SEGMENT = (SEGMENTS_W - 8) / 7
COLUMN = (PAGE_W - 14) // 2
# Category row, count line, preset row and search field, each followed by 14 of spacing; Wine
# reports administrator rights, so there is no notice above the list.
LIST_Y = PAGE_Y + 38 + 14 + 13 + 14 + 34 + 14 + 46 + 14

DELAY = 6


def segment_point(i, dy=0):
    """Inside category segment i, below its label when dy is given."""
    return (int(PAGE_X + 4 + SEGMENT * (i + 0.5)), PAGE_Y + 19 + dy)


def row_point(j):
    """Inside list cell j, left of its switch."""
    x = PAGE_X + (COLUMN + 14 if j % 2 else 0)
    return (x + 150, LIST_Y + 78 * (j // 2) + 32)


region_difference = functools.partial(e2e.region_difference, step=4)


class TweaksPageTest(e2e.WindowPoints, unittest.TestCase):
    def start(self, **settings):
        e2e.wait_no_window()
        self.old = e2e.write_settings(firstrun=0, **settings)
        self.app = e2e.Varnhold()
        facts = self.app.wait_window()
        self.left, self.top, _, _ = e2e.rect(facts["rect"])
        time.sleep(1.5)  # faded in
        # Open the tweaks page from the sidebar (without a window manager the keyboard focus, and
        # so the Ctrl+3 shortcut, is not reliable under Xvfb).
        self.click((12 + 94, 108 + 44 * 2 + 20))
        self.park_mouse()
        time.sleep(1.0)  # the page slides in over 0.3 s

    def setUp(self):
        self.app = None
        self.old = None

    def tearDown(self):
        if self.app:
            self.app.kill()
        e2e.restore_settings(self.old)

    def window_region(self, left, top, right, bottom):
        return (self.left + left, self.top + top, self.left + right, self.top + bottom)

    def test_1_english_and_french_pages(self):
        self.start(language=0)
        english = self.shoot("tweaks_en.png")
        # The Apply pill (primary) stands at the right end of the category row in the accent.
        r, g, b = english.pixel(*self.at((PAGE_X + PAGE_W - 100, PAGE_Y + 8)))
        self.assertGreater(b, g + 30, (r, g, b))
        # The selected segment (Performance) is lit; another one is not.
        first = e2e.brightness(english, *self.at(segment_point(0, dy=12)))
        other = e2e.brightness(english, *self.at(segment_point(3, dy=12)))
        self.assertGreater(first, other + 60, (first, other))
        self.app.kill()
        self.app = None
        e2e.restore_settings(self.old)

        self.start(language=2)
        french = self.shoot("tweaks_fr.png")
        # Same layout, other words: the category row and the count line differ between the two.
        words = region_difference(english, french, *self.window_region(PAGE_X, PAGE_Y, PAGE_X + 500,
                                                                       PAGE_Y + 70))
        self.assertGreater(words, 1.0, words)
        # The tweak names stay English, so the list's left column looks the same.
        names = region_difference(english, french, *self.window_region(PAGE_X + 16, LIST_Y + 8,
                                                                       PAGE_X + 200, LIST_Y + 30))
        self.assertLess(names, words, (names, words))

    def test_2_risky_tweak_asks_for_confirmation(self):
        self.start(language=0)
        self.click(segment_point(DELAY))
        self.park_mouse()
        time.sleep(0.6)  # the list fades in over 0.25 s
        before = e2e.screenshot()
        lit = e2e.brightness(before, *self.at(segment_point(DELAY, dy=12)))
        unlit = e2e.brightness(before, *self.at(segment_point(0, dy=12)))
        self.assertGreater(lit, unlit + 60, (lit, unlit))

        self.click(row_point(2))  # Delay 2, "Exception chain validation"
        self.park_mouse()
        asked = self.shoot("tweaks_risky_confirmation.png")
        # The modal dims the page behind it; a card stands in the middle of the window.
        corner = self.at((PAGE_X + 20, 600))
        self.assertLess(e2e.brightness(asked, *corner), e2e.brightness(before, *corner) - 3)
        middle = region_difference(before, asked, *self.window_region(340, 250, 640, 390))
        self.assertGreater(middle, 10, middle)

    def test_3_ram_panel(self):
        self.start(language=0)
        before = e2e.screenshot()
        x, y = self.at((PAGE_X + 300, 400))
        e2e.xdotool("mousemove", str(x), str(y))
        time.sleep(0.3)
        for _ in range(12):
            e2e.xdotool("click", "5")
            time.sleep(0.05)
        self.park_mouse()
        time.sleep(0.5)
        shot = self.shoot("tweaks_ram_panel.png")
        # The page moved up: the lower half of the page area now shows the panel and its tiles.
        moved = region_difference(before, shot, *self.window_region(PAGE_X, 300, PAGE_X + PAGE_W, 620))
        self.assertGreater(moved, 5, moved)


if __name__ == "__main__":
    unittest.main()
