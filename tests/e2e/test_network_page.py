"""The network page of the real program under Wine: opened from the sidebar in English and in
French, with the latency card, the provider selector on the provider Windows has (Automatic in
the prefix) and the connection card. The end-to-end tests' program probes 127.0.0.1, which
answers within a millisecond or two, so the latency graph runs along its bottom. Then one of the optimisation switches at the bottom of the
page is switched on and its registry value read back. Screenshots are saved under
$VARNHOLD_BUILD_DIR/screenshots."""
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import varnhold_e2e as e2e  # noqa: E402
import cli_support as cli  # noqa: E402

# Window pixels at 100 % scale. The page area starts at (240, 96); the network page is taller
# than the area, so the thin scrollbar takes 6 of its width.
PAGE_X, PAGE_Y = 240, 96
PAGE_W = 726 - 6 - 14
NETWORK_ITEM = (12 + 94, 108 + 44 * 3 + 20)
# The provider card follows the 210-high latency card and 14 of spacing; its selector stands at
# (18, 78) in it, four segments over min(440, W - 36 - 160 - 14).
PROVIDER_Y = PAGE_Y + 210 + 14
SEGMENTS_W = min(440, PAGE_W - 36 - 160 - 14)
SEGMENT = (SEGMENTS_W - 8) / 4
# Scrolled to the end, the last pair of optimisation rows ends 8 above the page area's bottom
# (640 - 14); rows are 64 high, 14 apart, in two columns.
COLUMN = (PAGE_W - 14) // 2
LAST_PAIR_BOTTOM = 640 - 14 - 18

THROTTLING_KEY = r"HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion\Multimedia\SystemProfile"
THROTTLING_VALUE = "NetworkThrottlingIndex"


def segment_point(i):
    return (int(PAGE_X + 18 + 4 + SEGMENT * (i + 0.5)), PROVIDER_Y + 78 + 19)


region_difference = e2e.region_difference


class NetworkPageTest(e2e.WindowPoints, unittest.TestCase):
    def start(self, **settings):
        e2e.wait_no_window()
        self.old = e2e.write_settings(firstrun=0, **settings)
        self.app = e2e.Varnhold()
        facts = self.app.wait_window()
        self.left, self.top, _, _ = e2e.rect(facts["rect"])
        time.sleep(1.5)  # faded in
        self.click(NETWORK_ITEM)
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

    def scroll_to_end(self):
        x, y = self.at((PAGE_X + 300, 400))
        e2e.xdotool("mousemove", str(x), str(y))
        time.sleep(0.3)
        for _ in range(20):
            e2e.xdotool("click", "5")
            time.sleep(0.05)
        self.park_mouse()
        time.sleep(0.5)

    def test_1_english_and_french_pages(self):
        self.start(language=0)
        english = self.shoot("network_en.png")
        # Automatic, the provider the prefix has, is the lit segment; Google is not.
        lit = e2e.brightness(english, *self.at(segment_point(0)))
        unlit = e2e.brightness(english, *self.at(segment_point(2)))
        self.assertGreater(lit, unlit + 60, (lit, unlit))
        # The sparkline's line runs across the latency card. The first answered probe replaced
        # the start value (20 ms, a third of the way up a 0..60 graph) in the whole history, so
        # the line runs along the graph's bottom (a round trip of a few milliseconds at most)
        # and nothing is drawn at the 20 ms height any more.
        graph_top, graph_bottom = PAGE_Y + 70, PAGE_Y + 210 - 18
        start_y = int(graph_bottom - (graph_bottom - graph_top) * 20 / 60)
        at_start = [e2e.brightness(english, *self.at((PAGE_X + 300, y)))
                    for y in range(start_y - 6, start_y + 7)]
        at_bottom = [e2e.brightness(english, *self.at((PAGE_X + 300, y)))
                     for y in range(graph_bottom - 12, graph_bottom + 3)]
        self.assertGreater(max(at_bottom), max(at_start) + 60, (at_bottom, at_start))
        self.app.kill()
        self.app = None
        e2e.restore_settings(self.old)

        self.start(language=2)
        french = self.shoot("network_fr.png")
        # The card titles and the latency subtitle change with the language ...
        words = region_difference(english, french, *self.window_region(PAGE_X + 16, PAGE_Y + 12,
                                                                       PAGE_X + 420, PAGE_Y + 52))
        self.assertGreater(words, 1.0, words)
        # ... the resolver names in the selector (all but Automatic) do not.
        names = region_difference(english, french, *self.window_region(
            int(segment_point(1)[0] - SEGMENT / 2 + 4), PROVIDER_Y + 86,
            int(segment_point(3)[0] + SEGMENT / 2 - 4), PROVIDER_Y + 108))
        self.assertLess(names, words, (names, words))

    def test_2_switch_writes_the_registry(self):
        # A clean start: every remembered original back, and the value absent, which reads as
        # the switch off (its default is 10). The write records "did not exist" as the original,
        # so the restore at the end removes the value again.
        code, _, _ = cli.run_exe("--restore")
        self.assertEqual(code, 0)
        cli.reg_delete(THROTTLING_KEY, THROTTLING_VALUE)
        self.addCleanup(cli.run_exe, "--restore")
        self.start(language=0)
        self.scroll_to_end()
        before = self.shoot("network_optimizations.png")
        # "Network throttling index" is the first row of the second pair, left column; its switch
        # sits near the row's right end.
        row_top = LAST_PAIR_BOTTOM - 64 - 14 - 64
        switch = (PAGE_X + COLUMN - 36, row_top + 32)
        self.click(switch)
        self.park_mouse()
        written = e2e.wait_for(lambda: cli.reg_value(THROTTLING_KEY, THROTTLING_VALUE)
                               == ("REG_DWORD", "0xffffffff"), timeout=15)
        self.assertTrue(written, cli.reg_value(THROTTLING_KEY, THROTTLING_VALUE))
        after = self.shoot("network_switch_on.png")
        # The switch moved and lit up; the page around it stayed where it was.
        moved = region_difference(before, after, *self.window_region(switch[0] - 20, switch[1] - 12,
                                                                      switch[0] + 20, switch[1] + 12))
        self.assertGreater(moved, 5, moved)


if __name__ == "__main__":
    unittest.main()
