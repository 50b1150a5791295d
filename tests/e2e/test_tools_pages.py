"""The startup page and the tools page of the real program under Wine: a Run entry planted in
the prefix's HKCU is listed and switched off from the page (its StartupApproved value read back
from the registry, the Run value itself untouched); the tools page opens on its Services tab and
shows the Processes tab; screenshots in English and French under $VARNHOLD_BUILD_DIR/screenshots."""
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import varnhold_e2e as e2e  # noqa: E402
import cli_support as cli  # noqa: E402

RUN_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Run"
APPROVED_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\StartupApproved\Run"
ENTRY = "VarnholdE2E"
COMMAND = r"C:\windows\notepad.exe /e2e"

# Window pixels at 100 % scale: the page area starts at (240, 96).
PAGE_X, PAGE_Y = 240, 96
STARTUP_ITEM = (12 + 94, 108 + 44 * 4 + 20)
TOOLS_ITEM = (12 + 94, 108 + 44 * 5 + 20)
# The first entry's card stands below the count line and the Rescan button, in the left column;
# its switch sits near the card's right end.
FIRST_SWITCH = (553, 180)
# The tools page's tab bar: seven segments over the page width.
TAB_Y = PAGE_Y + 19
TAB_W = (726 - 14 - 8) / 7


TAB_KEYS = ["services", "debloat", "disk", "processes", "bench", "repair", "hosts"]
# The hosts tab: the switch of the "Block Windows telemetry hosts" card.
HOSTS_SWITCH = (916, 207)


def hosts_path():
    return os.path.join(e2e.PREFIX, "drive_c", "windows", "system32", "drivers", "etc", "hosts")


def tab_point(i):
    return (int(PAGE_X + 4 + TAB_W * (i + 0.5)), TAB_Y)


region_difference = e2e.region_difference


class ToolsPagesTest(e2e.WindowPoints, unittest.TestCase):
    def start(self, **settings):
        e2e.wait_no_window()
        self.old = e2e.write_settings(firstrun=0, **settings)
        self.app = e2e.Varnhold()
        facts = self.app.wait_window()
        self.left, self.top, _, _ = e2e.rect(facts["rect"])
        time.sleep(1.5)  # faded in

    def open(self, item):
        self.click(item)
        self.park_mouse()
        time.sleep(1.0)  # the page slides in over 0.3 s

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

    def test_1_startup_entry_switched_off_from_the_page(self):
        for key in (RUN_KEY, APPROVED_KEY):
            cli.reg_delete(key, ENTRY)
        cli.reg_set(RUN_KEY, ENTRY, "REG_SZ", COMMAND)
        self.addCleanup(cli.reg_delete, APPROVED_KEY, ENTRY)
        self.addCleanup(cli.reg_delete, RUN_KEY, ENTRY)

        self.start(language=0)
        self.open(STARTUP_ITEM)
        before = self.shoot("startup_en.png")
        # Without an approved value the entry is enabled: its switch is lit in the accent.
        r, g, b = before.pixel(*self.at((FIRST_SWITCH[0] - 8, FIRST_SWITCH[1])))
        self.assertGreater(b, g + 30, (r, g, b))

        self.click(FIRST_SWITCH)
        self.park_mouse()
        approved = e2e.wait_for(lambda: cli.reg_value(APPROVED_KEY, ENTRY), timeout=15)
        self.assertIsNotNone(approved)
        kind, data = approved
        self.assertEqual(kind, "REG_BINARY")
        # Twelve bytes: 03 (disabled) and eleven zero bytes.
        self.assertEqual(data.replace(" ", "").upper(), "03" + "00" * 11)
        self.assertEqual(cli.reg_value(RUN_KEY, ENTRY), ("REG_SZ", COMMAND))
        after = self.shoot("startup_switched_off.png")
        moved = region_difference(before, after, *self.window_region(FIRST_SWITCH[0] - 20, FIRST_SWITCH[1] - 10,
                                                                      FIRST_SWITCH[0] + 20, FIRST_SWITCH[1] + 10))
        self.assertGreater(moved, 5, moved)
        self.stop()

        self.start(language=2)
        self.open(STARTUP_ITEM)
        french = self.shoot("startup_fr.png")
        # The page header changes with the language; the entry's name and command do not.
        header = region_difference(after, french, *self.window_region(PAGE_X, 18, PAGE_X + 300, 66))
        self.assertGreater(header, 1.0, header)
        entry = region_difference(after, french, *self.window_region(256, 160, 500, 196))
        self.assertLess(entry, header, (entry, header))

    def test_2_tools_tabs(self):
        shots = {}
        for language, suffix in ((0, "en"), (2, "fr")):
            self.start(language=language)
            self.open(TOOLS_ITEM)
            shots[suffix] = self.shoot(f"tools_services_{suffix}.png")
            # The Services tab is the lit one when the page opens.
            lit = e2e.brightness(shots[suffix], *self.at((tab_point(0)[0], TAB_Y + 10)))
            unlit = e2e.brightness(shots[suffix], *self.at((tab_point(3)[0], TAB_Y + 10)))
            self.assertGreater(lit, unlit + 60, (lit, unlit))
            self.click(tab_point(3))
            self.park_mouse()
            time.sleep(0.5)
            processes = self.shoot(f"tools_processes_{suffix}.png")
            lit = e2e.brightness(processes, *self.at((tab_point(3)[0], TAB_Y + 10)))
            self.assertGreater(lit, unlit + 60, (lit, unlit))
            self.stop()
        words = region_difference(shots["en"], shots["fr"], *self.window_region(PAGE_X, 140, PAGE_X + 600, 170))
        self.assertGreater(words, 1.0, words)

    def test_3_every_tab_and_the_hosts_switch(self):
        path = hosts_path()
        with open(path, "rb") as f:
            original = f.read()
        backup = os.path.join(os.path.dirname(path), "hosts.varnhold.bak")
        had_backup = os.path.exists(backup)

        def put_back():
            with open(path, "wb") as f:
                f.write(original)
            if not had_backup and os.path.exists(backup):
                os.remove(backup)
        self.addCleanup(put_back)

        tabs = {}
        for language, suffix in ((0, "en"), (2, "fr")):
            self.start(language=language)
            self.open(TOOLS_ITEM)
            for i, key in enumerate(TAB_KEYS):
                self.click(tab_point(i))
                self.park_mouse()
                time.sleep(1.5)  # the tab's first listing or reading is back
                shot = self.shoot(f"tools_tab_{key}_{suffix}.png")
                lit = e2e.brightness(shot, *self.at((tab_point(i)[0], TAB_Y + 10)))
                other = e2e.brightness(shot, *self.at((tab_point((i + 1) % 7)[0], TAB_Y + 10)))
                self.assertGreater(lit, other + 60, (key, lit, other))
                tabs[(key, suffix)] = shot
            if suffix == "fr":
                self.stop()
                break
            # Still on the hosts tab: switch the block on, then off again.
            self.click(HOSTS_SWITCH)
            self.park_mouse()

            def block_written():
                with open(path, "rb") as f:
                    text = f.read()
                return b"vortex.data.microsoft.com" in text and text.count(b"Varnhold") >= 2
            with open(path, "rb") as f:
                now = f.read()[:400]
            self.assertTrue(e2e.wait_for(block_written, timeout=15), now)
            self.assertTrue(os.path.exists(backup))
            with open(backup, "rb") as f:
                self.assertEqual(f.read(), original)
            self.shoot("tools_hosts_on.png")
            time.sleep(0.5)
            self.click(HOSTS_SWITCH)
            self.park_mouse()

            def block_removed():
                with open(path, "rb") as f:
                    text = f.read()
                return b"microsoft.com" not in text
            self.assertTrue(e2e.wait_for(block_removed, timeout=15))
            with open(path, "rb") as f:
                lines = [line for line in f.read().split(b"\r\n") if line]
            self.assertEqual(lines, [line for line in original.split(b"\r\n") if line])
            self.stop()
        # Every tab's words follow the language: the intro line under the tab bar differs (the
        # disk tab's hint stands below its path row).
        for key in ("debloat", "disk", "bench", "repair", "hosts"):
            top = 195 if key == "disk" else 140
            words = region_difference(tabs[(key, "en")], tabs[(key, "fr")],
                                      *self.window_region(PAGE_X, top, PAGE_X + 500, top + 30))
            self.assertGreater(words, 0.5, (key, words))


if __name__ == "__main__":
    unittest.main()
