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

    def test_animations_off_keep_the_window_still_from_the_start_and_after_a_change(self):
        # On: the particles drift and the light sweeps, so two shots of the settings page differ.
        set_animations(True)
        self.start(particles=1, lines=1, glow=1, sweep=1)
        time.sleep(1.5)
        self.click((106, 436))  # Settings in the sidebar: a page without live figures
        self.park_mouse()
        moving = self.window_difference(*self.two_shots("animations-on"))
        self.assertGreater(moving, 0.5, "the scene moves with the animations on")

        # Switched off while it runs (WM_SETTINGCHANGE): the window stands still.
        set_animations(False)
        time.sleep(1.0)
        still = self.window_difference(*self.two_shots("animations-switched-off"))
        self.assertLess(still, 0.05, f"still after the change ({still}, moving {moving})")
        self.stop()

        # Off from the start: the first frames show the interface at full strength at once and
        # nothing moves afterwards.
        self.start(particles=1, lines=1, glow=1, sweep=1)
        time.sleep(0.5)
        self.click((106, 436))
        self.park_mouse()
        still = self.window_difference(*self.two_shots("animations-off"))
        self.assertLess(still, 0.05, f"still from the start ({still}, moving {moving})")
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

        # The whole window, text and lengths at the new scale, matches the start at 144 dpi; the
        # picture before the change (the small window over the same place) does not.
        same = self.window_difference(at_start, changed)
        differs = self.window_difference(at_start, before)
        self.assertGreater(differs, 5, "the window before the change looks different")
        self.assertLess(same, 1.0, f"after the change {same} off the start at 144 dpi (before: {differs})")
        # The sidebar's texts in particular (the page names), where blurred or unscaled glyphs
        # would show first.
        nav = e2e.region_difference(at_start, changed, self.left + 18, self.top + 150, self.left + 290,
                                    self.top + 700, step=1)
        self.assertLess(nav, 1.0, f"the sidebar's texts differ by {nav}")
        self.stop()


if __name__ == "__main__":
    unittest.main()
