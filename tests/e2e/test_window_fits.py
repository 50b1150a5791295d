"""The window on screens too small for it: at 175 % on a 1600 x 1000 display the window and the
interface take the largest scale that fits, the whole window lies inside the work area and its close
button closes it; at 150 % on a 1920 x 1080 display the window is 1470 x 960, centred, as always.

Each case runs on a virtual display of its own size, in a Wine prefix of its own (made under the
build folder, with the display's DPI set in its registry), so the shared prefix and display of the
other tests are left as they are."""
import os
import shutil
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import varnhold_e2e as e2e  # noqa: E402

WINESERVER = "/usr/lib/wine/wineserver"


def free_display():
    for n in range(140, 200):
        if not os.path.exists(f"/tmp/.X11-unix/X{n}") and not os.path.exists(f"/tmp/.X{n}-lock"):
            return f":{n}"
    raise AssertionError("no free display number")


class OwnScreen:
    """A virtual display of a given size and a new Wine prefix whose DPI is set, made current for
    this process (the helpers of varnhold_e2e read DISPLAY and WINEPREFIX from the environment)."""

    def __init__(self, width, height, dpi):
        self.saved = {k: os.environ.get(k) for k in ("DISPLAY", "WINEPREFIX")}
        self.saved_prefix = e2e.PREFIX
        self.display = free_display()
        self.xvfb = subprocess.Popen(["Xvfb", self.display, "-screen", "0", f"{width}x{height}x24",
                                      "-nolisten", "tcp"], stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.prefix = os.path.join(os.environ.get("VARNHOLD_BUILD_DIR", "."), f"fit-prefix-{dpi}")
        shutil.rmtree(self.prefix, ignore_errors=True)
        os.makedirs(self.prefix)
        os.environ["DISPLAY"] = self.display
        os.environ["WINEPREFIX"] = self.prefix
        e2e.PREFIX = self.prefix
        deadline = time.monotonic() + 10
        while subprocess.run(["xdpyinfo"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL).returncode != 0:
            if time.monotonic() > deadline:
                raise AssertionError(f"virtual display {self.display} did not start")
            time.sleep(0.1)
        self.wine("wineboot")
        self.keep_user_folders_in_the_prefix()
        self.wine("reg", "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels", "/t", "REG_DWORD",
                  "/d", str(dpi), "/f")
        # The DPI is read when the session starts: start it again with the new value.
        subprocess.run([WINESERVER, "-k"], env=e2e.wine_env(), stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
        subprocess.run([WINESERVER, "-w"], env=e2e.wine_env(), stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
        self.wine("wineboot")
        # No first-run wizard over the window.
        e2e.write_settings(firstrun=0, particles=0, lines=0, glow=0, sweep=0)

    def wine(self, *args):
        subprocess.run([e2e.WINE, *args], env=e2e.wine_env(), stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)

    def keep_user_folders_in_the_prefix(self):
        # A new prefix links Desktop, Documents and the like to the machine's home: plain folders
        # of the prefix take their place.
        users = os.path.join(self.prefix, "drive_c", "users")
        for user in os.listdir(users):
            folder = os.path.join(users, user)
            for name in os.listdir(folder) if os.path.isdir(folder) else []:
                path = os.path.join(folder, name)
                if os.path.islink(path):
                    os.unlink(path)
                    os.makedirs(path)

    def close(self):
        subprocess.run([WINESERVER, "-k"], env=e2e.wine_env(), stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
        self.xvfb.kill()
        self.xvfb.wait(timeout=30)
        for key, value in self.saved.items():
            if value is None:
                os.environ.pop(key, None)
            else:
                os.environ[key] = value
        e2e.PREFIX = self.saved_prefix
        if getattr(self, "prefix", None):
            shutil.rmtree(self.prefix, ignore_errors=True)


class WindowFitsTest(unittest.TestCase):
    def start(self, width, height, dpi):
        screen = OwnScreen.__new__(OwnScreen)
        try:
            screen.__init__(width, height, dpi)
        except BaseException:
            if getattr(screen, "xvfb", None):
                screen.close()
            raise
        self.addCleanup(screen.close)
        app = e2e.Varnhold()
        self.addCleanup(app.kill)
        facts = app.wait_window()
        time.sleep(1.5)  # a few frames
        return app, facts

    def test_175_percent_on_1600_by_1000_fits_and_closes(self):
        app, facts = self.start(1600, 1000, 168)
        left, top, right, bottom = e2e.rect(facts["rect"])
        wl, wt, wr, wb = e2e.rect(facts["work"])
        self.assertEqual((wr - wl, wb - wt), (1600, 1000))  # Wine's work area: the whole display
        # 1715 x 1120 would not fit: the scale becomes 1000 / 640, the window 1531 x 1000.
        self.assertEqual((right - left, bottom - top), (1531, 1000))
        self.assertTrue(wl <= left and wt <= top and right <= wr and bottom <= wb, (facts["rect"], facts["work"]))
        self.assertEqual(left, wl + (wr - wl - 1531) // 2)
        # The header's close button, at the interface's scale, closes the program.
        scale = 1000 / 640
        x = left + (right - left) - round((12 + 34 - 17) * scale)
        y = top + round((12 + 14) * scale)
        e2e.xdotool("mousemove", str(x), str(y))
        time.sleep(0.3)
        e2e.xdotool("click", "1")
        self.assertEqual(app.wait_exit(10), 0)

    def test_150_percent_on_1920_by_1080_keeps_its_size(self):
        app, facts = self.start(1920, 1080, 144)
        left, top, right, bottom = e2e.rect(facts["rect"])
        wl, wt, wr, wb = e2e.rect(facts["work"])
        self.assertEqual((right - left, bottom - top), (1470, 960))
        self.assertEqual(left, wl + (wr - wl - 1470) // 2)
        self.assertEqual(top, wt + (wb - wt - 960) // 2)
        self.assertEqual(app.close(30), 0)


if __name__ == "__main__":
    unittest.main()
