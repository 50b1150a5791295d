"""Window chrome of the real program: minimise to the tray and back, minimise to the taskbar,
dragging by the header strip, the close button's fade-out, and the frame in three languages."""
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import varnhold_e2e as e2e  # noqa: E402

WM_LBUTTONUP = 0x0202


def button_centres(facts):
    left, top, right, _ = e2e.rect(facts["rect"])
    width = right - left
    minimise = (left + width - 12 - 34 * 2 - 4 + 17, top + 12 + 14)
    close = (left + width - 12 - 34 + 17, top + 12 + 14)
    return minimise, close


def tray_icons():
    """Visible icons in Wine's notification area (its standalone tray window under Xvfb)."""
    text = e2e.probe_text("tray")
    for line in text.splitlines():
        if line.startswith("icons="):
            return int(line.split("=", 1)[1])
    return -1


class ChromeTest(unittest.TestCase):
    def setUp(self):
        e2e.wait_no_window()
        self.old = None

    def tearDown(self):
        if getattr(self, "app", None):
            self.app.kill()
        e2e.restore_settings(self.old)

    def start(self, **settings):
        self.old = e2e.write_settings(firstrun=0, **settings)
        self.app = e2e.Varnhold()
        facts = self.app.wait_window()
        time.sleep(1.5)  # faded in
        return facts

    def test_minimise_to_tray_and_back_twice(self):
        facts = self.start(tray=1)
        minimise, _ = button_centres(facts)
        for _ in range(2):
            e2e.click_at(*minimise)
            hidden = e2e.wait_for(lambda: e2e.probe("find").get("visible") == "0")
            self.assertTrue(hidden, "minimise with tray on hides the window")
            self.assertEqual(e2e.probe("find")["iconic"], "0")
            self.assertTrue(e2e.wait_for(lambda: tray_icons() == 1), "one tray icon while hidden")
            e2e.probe("traymsg", str(WM_LBUTTONUP))  # what the shell sends on a click of the icon
            shown = e2e.wait_for(lambda: e2e.probe("find").get("visible") == "1")
            self.assertTrue(shown, "a tray click restores the window")
            self.assertTrue(e2e.wait_for(lambda: tray_icons() == 0), "the icon goes with the restore")
            time.sleep(0.5)

    def test_minimise_without_tray_goes_to_the_taskbar(self):
        facts = self.start(tray=0)
        minimise, _ = button_centres(facts)
        e2e.click_at(*minimise)
        self.assertTrue(e2e.wait_for(lambda: e2e.probe("find").get("iconic") == "1"))
        self.assertEqual(e2e.probe("find")["visible"], "1")
        self.assertEqual(tray_icons(), 0)

    def test_header_strip_drags_the_window(self):
        facts = self.start()
        left, top, _, _ = e2e.rect(facts["rect"])
        x, y = left + 600, top + 40  # the page header, no item there
        e2e.xdotool("mousemove", str(x), str(y))
        time.sleep(0.3)
        e2e.xdotool("mousedown", "1")
        time.sleep(0.3)
        for step in range(1, 6):
            e2e.xdotool("mousemove", str(x + 10 * step), str(y + 8 * step))
            time.sleep(0.15)
        time.sleep(0.3)
        e2e.xdotool("mouseup", "1")
        moved = e2e.rect(e2e.probe("find")["rect"])
        self.assertEqual((moved[0] - left, moved[1] - top), (50, 40))

    def test_close_button_fades_out_then_exits_0(self):
        facts = self.start()
        _, close = button_centres(facts)
        e2e.xdotool("mousemove", str(close[0]), str(close[1]))
        time.sleep(0.3)
        clicked = time.monotonic()
        e2e.xdotool("click", "1")
        self.assertEqual(self.app.wait_exit(10), 0)
        self.assertLess(time.monotonic() - clicked, 3.0)
        self.app = None

    def test_frame_in_three_languages_with_a_toast(self):
        out_dir = e2e.screenshot_dir()
        titles = {}
        for language, name in ((0, "english"), (1, "turkish"), (2, "french")):
            facts = self.start(language=language)
            left, top, right, bottom = e2e.rect(facts["rect"])
            # The tweaks page (third sidebar item); its "Safe" preset button posts a toast.
            e2e.click_at(left + 106, top + 108 + 44 * 2 + 20)
            time.sleep(0.8)
            e2e.xdotool("mousemove", str(left + 240 + 52), str(top + 175 + 17))
            time.sleep(0.3)
            before = e2e.screenshot()
            e2e.xdotool("click", "1")
            e2e.xdotool("mousemove", str(left + 600), str(top + 60))
            time.sleep(1.0)  # slid in
            shot = e2e.screenshot(os.path.join(out_dir, f"frame_{name}.png"))
            changed = sum(1 for y in range(bottom - 110, bottom - 14, 3) for x in range(right - 360, right - 14, 3)
                          if sum(abs(a - b) for a, b in zip(shot.pixel(x, y), before.pixel(x, y))) > 60)
            self.assertGreater(changed, 200, f"a toast at the bottom right ({name})")
            # The sidebar labels and page title region, as raw pixels.
            titles[name] = bytes(shot.pixel(left + x, top + y)[c] for y in range(110, 460, 2)
                                 for x in range(40, 200, 2) for c in range(3))
            self.assertEqual(self.app.close(10), 0)
            self.app = None
            e2e.wait_no_window()
        self.assertNotEqual(titles["english"], titles["turkish"])
        self.assertNotEqual(titles["english"], titles["french"])
        self.assertNotEqual(titles["turkish"], titles["french"])

if __name__ == "__main__":
    unittest.main(verbosity=2)
