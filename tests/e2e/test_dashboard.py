"""The dashboard and the system info page of the real program under Wine: the dashboard opens
first with the memory and storage tiles filled from the machine's real figures and the processor
graph drawn; the system info page shows its cards and "Copy for support" puts the support text on
the clipboard. Screenshots in English and French under $VARNHOLD_BUILD_DIR/screenshots."""
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import varnhold_e2e as e2e  # noqa: E402

SYSTEM_INFO_ITEM = (12 + 94, 108 + 44 * 6 + 20)
# Window pixels at 100 % scale. The four tiles stand in a row at the top of the page area, each
# with its bar along the bottom (the bar starts 16 in from the tile's left edge).
TILE_X = [240, 420, 600, 780]
BAR_Y = 210
# The processor graph's card and the "Copy for support" button of the system info page.
GRAPH = (258, 300, 660, 455)
COPY_BUTTON = (840, 113)


region_difference = e2e.region_difference


def clipboard_text():
    code, text = e2e.run_probe("clipboard")
    return text if code == 0 else ""


class DashboardTest(e2e.WindowPoints, unittest.TestCase):
    def start(self, **settings):
        e2e.wait_no_window()
        self.old = e2e.write_settings(firstrun=0, **settings)
        self.app = e2e.Varnhold()
        facts = self.app.wait_window()
        self.left, self.top, _, _ = e2e.rect(facts["rect"])
        self.park_mouse()
        time.sleep(3.0)  # faded in, a few samples taken, the inventory back

    def setUp(self):
        self.app = None
        self.old = None

    def tearDown(self):
        if self.app:
            self.app.kill()
        e2e.restore_settings(self.old)

    def stop(self):
        self.app.kill()
        self.app = None
        e2e.restore_settings(self.old)
        self.old = None

    def window_region(self, left, top, right, bottom):
        return (self.left + left, self.top + top, self.left + right, self.top + bottom)

    def lit(self, shot, point):
        r, g, b = shot.pixel(*self.at(point))
        return b > g + 30

    def test_dashboard_and_system_info(self):
        shots = {}
        for language, suffix in ((0, "en"), (2, "fr")):
            self.start(language=language)
            dashboard = self.shoot(f"dashboard_{suffix}.png")
            # Memory in use and storage used are above zero on any machine: the start of both
            # bars is filled in the accent, and the far end of the memory bar is not (nobody
            # runs the tests with all memory in use).
            for tile in (1, 2):
                self.assertTrue(self.lit(dashboard, (TILE_X[tile] + 16 + 3, BAR_Y)), (suffix, tile))
            self.assertFalse(self.lit(dashboard, (TILE_X[1] + 16 + 130, BAR_Y)), suffix)
            # The processor graph: its curve and the fill below it make the graph's lower part
            # brighter than the empty card above the curve's maximum would be somewhere.
            rows = [sum(e2e.brightness(dashboard, *self.at((x, y))) for x in range(GRAPH[0] + 10, GRAPH[2] - 10, 40))
                    for y in range(GRAPH[1], GRAPH[3], 6)]
            self.assertGreater(max(rows) - min(rows), 50, rows)

            self.click(SYSTEM_INFO_ITEM)
            self.park_mouse()
            time.sleep(1.0)
            info = self.shoot(f"system_info_{suffix}.png")
            shots[suffix] = (dashboard, info)
            if suffix == "en":
                self.click(COPY_BUTTON)
                self.park_mouse()
                text = e2e.wait_for(lambda: clipboard_text().startswith("Varnhold 2.6.8") and clipboard_text(),
                                    timeout=15)
                self.assertTrue(text, clipboard_text()[:200])
                # Wine's clipboard passes the text through the X selection, which changes its line
                # ends (the exact CR LF text is checked in the UI tests); the lines are the same.
                lines = [line for line in text.replace("\r", "\n").split("\n") if line]
                self.assertEqual(lines[0], "Varnhold 2.6.8")
                self.assertTrue(lines[1].startswith("Windows 1"), lines[1])
                self.assertIn("--- last changes ---", lines)
            self.stop()

        # The page titles and card labels follow the language; the tiles' figures do not.
        for page in (0, 1):
            words = region_difference(shots["en"][page], shots["fr"][page],
                                      *self.window_region(240, 18, 540, 66))
            self.assertGreater(words, 1.0, (page, words))


if __name__ == "__main__":
    unittest.main()
