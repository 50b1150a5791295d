"""Profile export and import of the real Varnhold.exe under Wine, through the settings page's
buttons and the real common file dialogs: xdotool types a path into the dialog and presses Enter.

The buttons are found from the accent-colour row of the settings page (five discs 38 apart,
radius 11); the export and import buttons are the half-width pair a little below it."""
import os
import re
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cli_support as cli  # noqa: E402
import varnhold_e2e as e2e  # noqa: E402

# The five accent colours in 8 bits, in settings order.
ACCENTS = [(148, 97, 255), (92, 122, 255), (224, 92, 242), (56, 189, 255), (56, 214, 148)]
DISC_STEP = 38
PRIVACY = [1, 0, 1, 1, 0, 1, 0, 1]
LINE_RE = re.compile(r'^    "(\d)": \[([01](?:, [01]){7})\](,?)$')


def close_to(a, b, tolerance=4):
    return all(abs(x - y) <= tolerance for x, y in zip(a, b))


def find_accent_row(shot, rect):
    """Centre (x, y) of the first accent disc, or None: a run of the cyan disc's colour with the
    other four colours 38 pixels apart on the same line."""
    left, top, right, bottom = rect
    for y in range(max(top, 0), min(bottom, shot.height)):
        for x in range(max(left, 0) + 3 * DISC_STEP, min(right, shot.width) - DISC_STEP):
            if not close_to(shot.pixel(x, y), ACCENTS[3]):
                continue
            if all(close_to(shot.pixel(x + (k - 3) * DISC_STEP, y), ACCENTS[k]) for k in range(5)):
                # Walk to the disc's centre: the widest line of the cyan colour.
                width = 0
                while x + width < shot.width and close_to(shot.pixel(x + width, y), ACCENTS[3]):
                    width += 1
                return x + width // 2 - 3 * DISC_STEP, y + 10
    return None


def button_row(shot, disc_x, disc_y):
    """(top, bottom, export x, import x) of the half-width button pair below the accent row."""
    x = disc_x - 16 + 30
    background = shot.pixel(x, disc_y + 17)
    top = next(y for y in range(disc_y + 17, disc_y + 90) if not close_to(shot.pixel(x, y), background, 6))
    fill = shot.pixel(x, top + 6)
    bottom = next(y for y in range(top + 6, top + 80) if not close_to(shot.pixel(x, y), fill, 6))
    probe_y = top + 6
    end = x
    while end < shot.width and close_to(shot.pixel(end, probe_y), fill, 6):
        end += 1
    start = next(v for v in range(end + 1, end + 60) if close_to(shot.pixel(v, probe_y), fill, 6))
    return top, bottom, x + 10, start + 30


def dialog_windows(title):
    done = subprocess.run(["xdotool", "search", "--name", title], capture_output=True, text=True, timeout=30,
                          stdin=subprocess.DEVNULL)
    return done.stdout.split()


class ProfileDialogTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        e2e.wait_no_window()
        cls.exported = os.path.join(cli.profile_folder(), "exported.json")
        if os.path.exists(cls.exported):
            os.remove(cls.exported)
        # Known Privacy states for the start-up probe to find.
        cli.run_exe("--restore")
        code, _, _ = cli.run_exe("--apply", cli.write_profile(
            "privacy.json", '{"tweaks": {"2": [' + ", ".join(map(str, PRIVACY)) + "]}}"))
        assert code == 0, code
        cls.old_settings = e2e.write_settings(firstrun=0, particles=0, lines=0, glow=0, sweep=0, accent=0,
                                              language=0, notifications=1)
        cls.app = e2e.Varnhold()
        facts = cls.app.wait_window(timeout=60)
        cls.rect = e2e.rect(facts["rect"])
        time.sleep(1.5)
        left, top, right, _ = cls.rect
        # The settings page (last sidebar item), scrolled down to the accent row and the profile
        # buttons, which sit below the visible page area in a 980 x 640 window.
        e2e.click_at(left + 106, top + 108 + 44 * 7 + 20)
        time.sleep(1.0)
        e2e.xdotool("mousemove", str(left + 600), str(top + 400))
        time.sleep(0.3)
        for _ in range(6):
            e2e.xdotool("click", "5")
            time.sleep(0.1)
        e2e.xdotool("mousemove", str(left + 100), str(top + 600))
        time.sleep(1.2)
        shot = e2e.screenshot()
        cls.disc = find_accent_row(shot, cls.rect)
        cls.buttons = button_row(shot, *cls.disc) if cls.disc else None

    @classmethod
    def tearDownClass(cls):
        try:
            if cls.app.proc.poll() is None:
                cls.app.close(timeout=60)
        finally:
            cls.app.kill()
            e2e.restore_settings(cls.old_settings)
            cli.run_exe("--restore")

    def setUp(self):
        self.assertTrue(self.buttons, "the profile buttons were not found on the settings page")

    def use_dialog(self, button_x, title, windows_path):
        """Clicks a profile button, types the path into the file dialog and presses Enter."""
        top, bottom, _, _ = self.buttons
        e2e.xdotool("mousemove", str(button_x), str((top + bottom) // 2), "click", "1")
        found = e2e.wait_for(lambda: dialog_windows(title), timeout=40, step=0.25)
        self.assertTrue(found, f"the {title} dialog did not open")
        time.sleep(0.5)
        # No window manager: give the dialog the keyboard focus, then replace the file name. On a
        # loaded machine the window can be listed before the X server has it mapped (the focus
        # request then fails with BadMatch): ask again until it is.
        focused = e2e.wait_for(lambda: subprocess.run(
            ["xdotool", "windowfocus", "--sync", found[0]], stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30).returncode == 0,
            timeout=20, step=0.25)
        self.assertTrue(focused, f"the {title} dialog could not be given the keyboard focus")
        time.sleep(0.3)
        e2e.xdotool("key", "ctrl+a")
        e2e.xdotool("type", "--delay", "20", windows_path)
        e2e.xdotool("key", "Return")
        self.assertTrue(e2e.wait_for(lambda: not dialog_windows(title), timeout=20), "the dialog stayed open")
        time.sleep(0.5)

    def export_text(self):
        if os.path.exists(self.exported):
            os.remove(self.exported)
        self.use_dialog(self.buttons[2], "^Save As$", cli.PROFILE_FOLDER_WIN + "\\exported.json")
        self.assertTrue(e2e.wait_for(lambda: os.path.exists(self.exported), timeout=10))
        with open(self.exported, "rb") as f:
            return f.read().decode("utf-8")

    def states_of(self, text):
        lines = text.split("\n")
        self.assertEqual(lines[:4], ["{", '  "app": "Varnhold",', '  "version": "2.6.8",', '  "tweaks": {'])
        self.assertEqual(lines[11:], ["  }", "}", ""])
        states = []
        for c, line in enumerate(lines[4:11]):
            match = LINE_RE.match(line)
            self.assertIsNotNone(match, line)
            self.assertEqual(int(match.group(1)), c)
            self.assertEqual(match.group(3), "," if c < 6 else "")
            states.append([int(v) for v in match.group(2).split(", ")])
        return states

    def test_1_export_writes_the_toggles_as_shown(self):
        text = self.export_text()
        self.assertNotIn("\r", text)
        self.assertFalse(text.startswith("\ufeff"))
        states = self.states_of(text)
        self.assertEqual(states[2], PRIVACY, "the Privacy toggles the start-up probe read")
        self.__class__.first_export = states

    def test_2_import_sets_visual_0_only(self):
        before = getattr(self.__class__, "first_export", None) or self.states_of(self.export_text())
        cli.write_profile("visual0.json", '{"app": "x", "tweaks": {"3": [1]}}')
        self.use_dialog(self.buttons[3], "^Open$", cli.PROFILE_FOLDER_WIN + "\\visual0.json")
        after = self.states_of(self.export_text())
        expected = [row[:] for row in before]
        expected[3][0] = 1
        self.assertEqual(after, expected)

    def test_3_rejected_import_changes_nothing(self):
        before = self.states_of(self.export_text())
        flipped = [[1 - v for v in row] for row in before]
        cli.write_profile("array.json", '{"tweaks": [' + ", ".join(str(row) for row in flipped) + "]}")
        self.use_dialog(self.buttons[3], "^Open$", cli.PROFILE_FOLDER_WIN + "\\array.json")
        self.assertEqual(self.states_of(self.export_text()), before)

    def test_4_export_then_import_keeps_every_toggle(self):
        before = self.states_of(self.export_text())
        self.use_dialog(self.buttons[3], "^Open$", cli.PROFILE_FOLDER_WIN + "\\exported.json")
        self.assertEqual(self.states_of(self.export_text()), before)


if __name__ == "__main__":
    unittest.main(verbosity=2)
