"""The real program and what Windows changes under it: "Show animations in Windows" switched off
(at start and while it runs) and a move to a monitor of another scale (WM_DPICHANGED)."""
import os
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import varnhold_e2e as e2e  # noqa: E402

DESKTOP_KEY = r"HKCU\Control Panel\Desktop"


def system_change(*args):
    """Runs system_change.exe; returns its first line of output."""
    with tempfile.TemporaryFile(mode="w+") as out:
        done = subprocess.run([e2e.WINE, os.path.join(e2e.TEST_BIN, "system_change.exe"), *args],
                              env=e2e.wine_env(), stdin=subprocess.DEVNULL, stdout=out,
                              stderr=subprocess.DEVNULL, timeout=60)
        out.seek(0)
        text = out.read().strip()
    if done.returncode != 0:
        raise AssertionError(f"system_change {' '.join(args)} failed: {text}")
    return text.splitlines()[0] if text else ""


def set_animations(on):
    word = "on" if on else "off"
    line = system_change("animation", word)
    assert line == f"animation={1 if on else 0}", line


def reg(*args):
    subprocess.run([e2e.WINE, "reg", *args], env=e2e.wine_env(), stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)


def set_dpi(dpi):
    """The prefix's display scale for programs started from now on (96: the default)."""
    if dpi == 96:
        reg("delete", DESKTOP_KEY, "/v", "LogPixels", "/f")
    else:
        reg("add", DESKTOP_KEY, "/v", "LogPixels", "/t", "REG_DWORD", "/d", str(dpi), "/f")


def window_rect():
    facts = e2e.probe("find")
    return e2e.rect(facts["rect"]) if "rect" in facts else None


class SystemSettingsTest(unittest.TestCase, e2e.WindowPoints):
    def setUp(self):
        e2e.wait_no_window()
        self.app = None
        self.old = None

    def tearDown(self):
        if self.app:
            self.app.kill()
        e2e.wait_no_window()
        e2e.restore_settings(self.old)
        set_animations(True)
        set_dpi(96)

    def start(self, **settings):
        self.old = e2e.write_settings(firstrun=0, **settings)
        self.app = e2e.Varnhold()
        facts = self.app.wait_window()
        self.left, self.top, self.right, self.bottom = e2e.rect(facts["rect"])
        return facts

    def stop(self):
        self.assertEqual(self.app.close(), 0)
        self.app = None
        self.assertTrue(e2e.wait_no_window())

    def window_difference(self, a, b):
        return e2e.region_difference(a, b, self.left + 2, self.top + 2, self.right - 2, self.bottom - 2)

    def two_shots(self, name, apart=0.8):
        first = self.shoot(f"{name}-1.png")
        time.sleep(apart)
        return first, self.shoot(f"{name}-2.png")

    def test_animations_off_keep_the_window_still(self):
        # On: the particles drift and the light sweeps, so two shots of the settings page differ.
        # (A change while the program runs reaches it as WM_SETTINGCHANGE, but Wine 8 keeps each
        # process's first reading of the value, so only a start shows the new one here.)
        for on in (True, False):
            with self.subTest(animations=on):
                set_animations(on)
                self.start(particles=1, lines=1, glow=1, sweep=1)
                time.sleep(1.5)
                self.click((106, 436))  # Settings in the sidebar: a page without live figures
                self.park_mouse()
                name = "animations-on" if on else "animations-off"
                difference = self.window_difference(*self.two_shots(name))
                if on:
                    self.assertGreater(difference, 0.5, "the scene moves with the animations on")
                else:
                    self.assertLess(difference, 0.05, "nothing moves with the animations off")
                self.stop()

    def test_a_change_to_144_dpi_draws_like_a_start_at_144_dpi(self):
        # A still picture without particles, so that two runs draw the same pixels.
        set_animations(False)
        scene = dict(particles=0, lines=0, glow=1, sweep=0)

        set_dpi(144)
        self.start(**scene)
        self.assertEqual((self.right - self.left, self.bottom - self.top), (1470, 960))
        started = (self.left, self.top, self.right, self.bottom)
        e2e.xdotool("mousemove", "0", "0")
        time.sleep(1.5)
        at_start = self.shoot("dpi-144-at-start.png")
        self.stop()

        set_dpi(96)
        self.start(**scene)
        self.assertEqual((self.right - self.left, self.bottom - self.top), (980, 640))
        e2e.xdotool("mousemove", "0", "0")
        time.sleep(1.0)
        before = self.shoot("dpi-96-before-the-change.png")
        line = system_change("dpi", "144", *(str(v) for v in started))
        self.assertTrue(line.startswith("result="), line)
        self.assertTrue(e2e.wait_for(lambda: window_rect() == started),
                        f"the window takes the suggested rectangle (is {window_rect()})")
        self.left, self.top, self.right, self.bottom = started
        time.sleep(1.5)
        changed = self.shoot("dpi-96-changed-to-144.png")

        # The static parts of the dashboard, text and lengths at the new scale, match the start at
        # 144 dpi pixel for pixel; the live figures between them may differ. The sidebar and the
        # header are drawn at sizes given in the scale itself, the quick-optimize heading and the
        # system card through the library's style, which must have been scaled again. Before the
        # change the small window over the same place matches none of them.
        regions = {"sidebar": (0, 0, 300, 960), "header": (330, 20, 1250, 140),
                   "quick optimize heading": (1065, 375, 1250, 440), "system card": (360, 770, 880, 945)}
        for name, (l, t, r, b) in regions.items():
            box = (self.left + l, self.top + t, self.left + r, self.top + b)
            same = e2e.region_difference(at_start, changed, *box, step=1)
            differs = e2e.region_difference(at_start, before, *box, step=1)
            self.assertGreater(differs, 5, f"{name}: the window before the change looks different")
            self.assertLess(same, 0.5, f"{name}: {same} off the start at 144 dpi (before: {differs})")
        self.stop()


if __name__ == "__main__":
    unittest.main()
