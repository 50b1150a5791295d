"""The first-run wizard of the real program under Wine: with "firstrun" 1 it greets the user on
start (dimming the main screen), picking Français turns the wizard French, Gaming closes it and
loads the Aggressive preset (its toast shows) without writing anything to the registry, and the
settings watch saves "firstrun" 0 with the language; with "firstrun" 0 there is no wizard. Screenshots are saved under
$VARNHOLD_BUILD_DIR/screenshots."""
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cli_support as cli  # noqa: E402
import varnhold_e2e as e2e  # noqa: E402

# The wizard at 100 % scale, centred on the 980 x 640 window: 28 of padding around a 404-wide
# content (three 128-wide usage buttons 10 apart; the language picker is 400 wide), so its
# content starts at x = 490 - 202.
CONTENT_X = 490 - 202
USAGE_W, USAGE_GAP = 128, 10
# Inside the primary "Balanced" pill, left of its label.
PRIMARY_SCAN_X = CONTENT_X + USAGE_W + USAGE_GAP + 12
# From the usage row's top up to the middle of the language picker: item spacing 10, the question
# line 13.5, spacing, 4 of space, spacing, half the 38-high picker.
PICKER_ABOVE_ROW = 10 + 13.5 + 10 + 4 + 10 + 19

# Values the Aggressive preset switches, set to the state it switches them away from (so an
# accidental write would show): Gaming 0, Privacy 2, Visual 3 and FiveM 3.
VALUES = [
    ("HKCU\\Software\\Microsoft\\GameBar", "AutoGameModeEnabled", "REG_DWORD", "0"),
    ("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\AdvertisingInfo", "Enabled", "REG_DWORD", "1"),
    ("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced", "HideFileExt", "REG_DWORD", "1"),
    ("HKCU\\Control Panel\\Desktop", "MenuShowDelay", "REG_SZ", "400"),
]

# A calm background, so screenshots differ only where the interface does.
CALM = dict(particles=0, lines=0, glow=0, sweep=0, accent=0)


def is_primary(pixel):
    """The violet primary pill's body (accent 0.58, 0.38, 1.0 darkened in red and green)."""
    r, g, b = pixel
    return b > 180 and b - g > 90 and r > g


def primary_row(shot, left, top):
    """(top, bottom) in window pixels of the primary usage pill found down its column, or None."""
    best = None
    run_start = None
    for y in range(100, 560):
        inside = is_primary(shot.pixel(left + PRIMARY_SCAN_X, top + y))
        if inside and run_start is None:
            run_start = y
        if (not inside or y == 559) and run_start is not None:
            length = y - run_start
            if 32 <= length <= 46 and (best is None or length > best[1] - best[0]):
                best = (run_start, y)
            run_start = None
    return best


def brightest(shot, left, top, right, bottom):
    """The largest channel sum over a rectangle (window pixels offset by the window's corner)."""
    return max(sum(shot.pixel(x, y)) for y in range(top, bottom) for x in range(left, right))


region_difference = e2e.region_difference


def read_settings():
    """settings.ini as key -> value text ({} when absent)."""
    path = os.path.join(e2e.appdata_folder(), "Varnhold", "settings.ini")
    if not os.path.exists(path):
        return {}
    with open(path, "rb") as f:
        raw = f.read()
    text = raw.decode("utf-16") if raw[:2] in (b"\xff\xfe", b"\xfe\xff") else raw.decode("utf-8", "replace")
    values = {}
    for line in text.splitlines():
        if "=" in line:
            key, value = line.split("=", 1)
            values[key.strip().lower()] = value.strip()
    return values


class WizardTest(e2e.WindowPoints, unittest.TestCase):
    def setUp(self):
        self.app = None
        self.old = None
        self.saved = {(key, name): cli.reg_value(key, name) for key, name, _, _ in VALUES}
        for key, name, kind, data in VALUES:
            cli.reg_set(key, name, kind, data)

    def tearDown(self):
        if self.app:
            self.app.kill()
        e2e.restore_settings(self.old)
        for (key, name), value in self.saved.items():
            if value is None:
                cli.reg_delete(key, name)
            else:
                cli.reg_set(key, name, value[0], value[1])

    def start(self, **settings):
        e2e.wait_no_window()
        self.old = e2e.write_settings(**settings)
        self.app = e2e.Varnhold()
        facts = self.app.wait_window()
        self.left, self.top, _, _ = e2e.rect(facts["rect"])
        time.sleep(2.0)  # faded in
        self.park_mouse()

    def brand_brightness(self, shot):
        # The "VARNHOLD" brand in the sidebar: near-white text, at 40 % under the modal's dim.
        return brightest(shot, self.left + 58, self.top + 24, self.left + 190, self.top + 44)

    def registry(self):
        return {(key, name): cli.reg_value(key, name) for key, name, _, _ in VALUES}

    def test_first_run_shows_the_wizard_and_gaming_writes_nothing(self):
        self.start(firstrun=1, language=0, **CALM)
        before = self.registry()
        backup_before = cli.read_data_file("backup.dat")

        english = self.shoot("wizard_en.png")
        row = primary_row(english, self.left, self.top)
        self.assertIsNotNone(row, "no usage row with the primary pill in the middle of the window")
        self.assertLess(self.brand_brightness(english), 400)  # the main screen is dimmed

        # Français, the third segment of the language picker.
        picker = (int(CONTENT_X + 400 * 5 / 6), int(row[0] - PICKER_ABOVE_ROW))
        self.click(picker)
        self.park_mouse()
        french = self.shoot("wizard_fr.png")
        # The title and the text above the picker are now French; the wizard is still up.
        words = region_difference(english, french, self.left + CONTENT_X, self.top + picker[1] - 90,
                                  self.left + CONTENT_X + 400, self.top + picker[1] - 24)
        self.assertGreater(words, 2.0, words)
        self.assertLess(self.brand_brightness(french), 400)
        row = primary_row(french, self.left, self.top)  # the French texts may change its height
        self.assertIsNotNone(row)

        # Gaming, the third usage button.
        gaming = (CONTENT_X + 2 * (USAGE_W + USAGE_GAP) + USAGE_W // 2, (row[0] + row[1]) // 2)
        self.click(gaming)
        self.park_mouse()
        time.sleep(0.5)
        closed = self.shoot("wizard_closed.png")
        self.assertIsNone(primary_row(closed, self.left, self.top))
        self.assertGreater(self.brand_brightness(closed), 500)  # no dim any more
        # The preset's toast ("Aggressive", "Preset loaded - press Apply to write it") stands at
        # the bottom right: its icon disc, in the accent, 18 + 310 - 30 from the right edge and
        # 18 + 32 from the bottom (radius 14; sampled below the icon drawn on it).
        disc = self.at((980 - 18 - 310 + 30, 640 - 18 - 32 + 10))
        self.assertTrue(is_primary(closed.pixel(*disc)), closed.pixel(*disc))

        # The preset is only pending: the registry and the backup store are as before.
        self.assertEqual(self.registry(), before)
        self.assertEqual(cli.read_data_file("backup.dat"), backup_before)
        # The settings watch writes the cleared flag (and the language) 0.6 s after the change.
        saved = e2e.wait_for(lambda: read_settings().get("firstrun") == "0", timeout=10)
        self.assertTrue(saved, read_settings())
        self.assertEqual(read_settings().get("language"), "2")
        self.assertEqual(self.app.close(30), 0)
        self.app = None
        self.assertEqual(self.registry(), before)

    def test_no_wizard_when_the_first_run_is_over(self):
        self.start(firstrun=0, language=0, **CALM)
        time.sleep(1.0)
        shot = self.shoot("wizard_none.png")
        self.assertIsNone(primary_row(shot, self.left, self.top))
        self.assertGreater(self.brand_brightness(shot), 500)
        self.assertEqual(read_settings().get("firstrun"), "0")


if __name__ == "__main__":
    unittest.main()
