"""The startup page and the tools page of the real program under Wine: a Run entry planted in
the prefix's HKCU is listed and switched off from the page (its StartupApproved value read back
from the registry, the Run value itself untouched); the tools page opens on its Services tab and
shows the Processes tab; every tab's label and words are read back from the screen with tesseract
in English and French; screenshots under $VARNHOLD_BUILD_DIR/screenshots."""
import os
import shutil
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
TAB_LABELS = {
    "en": ["Services", "Debloat", "Disk", "Processes", "Benchmark", "Repair", "Hosts"],
    "fr": ["Services", "Debloat", "Disque", "Processus", "Benchmark", "Réparation", "Hosts"],
}
# The first line of words each tab draws under the tab bar (the disk tab's below its path row, the
# benchmark's below its buttons).
TAB_WORDS = {
    "services": ("Switch off services you do not use. The original start type is remembered and restored "
                 "when you turn the switch back off.",
                 "Désactivez les services inutiles. Le type de démarrage d'origine est mémorisé et restauré "
                 "quand vous remettez l'interrupteur."),
    "debloat": ("Removes preinstalled Store apps for your account. You can reinstall any of them from the "
                "Microsoft Store.",
                "Supprime des applications Store préinstallées pour votre compte. Vous pouvez les réinstaller "
                "depuis le Microsoft Store."),
    "disk": ("Press Scan to see what takes the most space. Click a folder to look inside it.",
             "Cliquez sur Analyser pour voir ce qui prend le plus de place. Cliquez sur un dossier pour y "
             "entrer."),
    "processes": ("Top processes by memory. Click the priority to cycle Normal / High / Low. Critical system "
                  "processes are protected.",
                  "Processus les plus gourmands en mémoire. Cliquez sur la priorité pour alterner Normale / "
                  "Haute / Basse. Les processus système critiques sont protégés."),
    "bench": ("About 10 seconds. Close heavy programs first for a fair result.",
              "Environ 10 secondes. Fermez les programmes lourds pour un résultat fiable."),
    "repair": ("Windows integrity tools. They can take 10+ minutes and need administrator rights.",
               "Outils d'intégrité de Windows. Ils peuvent prendre plus de 10 minutes et exigent les droits "
               "administrateur."),
    "hosts": ("Adds a clearly marked block of Microsoft telemetry hosts to the hosts file (0.0.0.0). The "
              "original file is backed up once as hosts.varnhold.bak.",
              "Ajoute au fichier hosts un bloc balisé de domaines de télémétrie Microsoft (0.0.0.0). Le "
              "fichier d'origine est sauvegardé une fois (hosts.varnhold.bak)."),
}
# Window rectangles (left, top, width, height) read back: the tab bar, and the page below it.
TAB_BAR = (PAGE_X, PAGE_Y, 726, 36)
TAB_PAGE = (PAGE_X, PAGE_Y + 40, 726, 330)
# The hosts tab: the switch of the "Block Windows telemetry hosts" card.
HOSTS_SWITCH = (916, 207)


def hosts_path():
    return os.path.join(e2e.PREFIX, "drive_c", "windows", "system32", "drivers", "etc", "hosts")


def tab_point(i):
    return (int(PAGE_X + 4 + TAB_W * (i + 0.5)), TAB_Y)


region_difference = e2e.region_difference


class ToolsPagesTest(e2e.WindowPoints, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not shutil.which("tesseract"):
            raise AssertionError("tesseract is not installed (package tesseract-ocr, scripts/setup)")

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

    def assert_tab_shown(self, name, key, suffix):
        """The screenshot shows the tab `key` in the language `suffix`: the tab bar's seven labels,
        the lit one the tab's own, and the tab's words (not the other language's) below it."""
        labels = TAB_LABELS[suffix]
        bar = self.read(name, TAB_BAR)
        self.assertGreaterEqual(e2e.share_read(bar, " ".join(labels)), 0.9, (key, suffix, bar))
        lit = self.read(name, TAB_BAR, lit_only=True)
        self.assertEqual(e2e.words(lit), e2e.words(labels[TAB_KEYS.index(key)]), (key, suffix, lit))
        page = self.read(name, TAB_PAGE)
        english, french = TAB_WORDS[key]
        wanted, other = (english, french) if suffix == "en" else (french, english)
        self.assertGreaterEqual(e2e.share_read(page, wanted), 0.9, (key, suffix, page))
        self.assertLess(e2e.share_read(page, other), 0.8, (key, suffix, page))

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
        for language, suffix in ((0, "en"), (2, "fr")):
            self.start(language=language)
            self.open(TOOLS_ITEM)
            # The page opens on the Services tab.
            self.shoot(f"tools_services_{suffix}.png")
            self.assert_tab_shown(f"tools_services_{suffix}.png", "services", suffix)
            self.click(tab_point(3))
            self.park_mouse()
            time.sleep(0.5)
            self.shoot(f"tools_processes_{suffix}.png")
            self.assert_tab_shown(f"tools_processes_{suffix}.png", "processes", suffix)
            self.stop()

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

        for language, suffix in ((0, "en"), (2, "fr")):
            self.start(language=language)
            self.open(TOOLS_ITEM)
            for i, key in enumerate(TAB_KEYS):
                self.click(tab_point(i))
                self.park_mouse()
                time.sleep(1.5)  # the tab's first listing or reading is back
                self.shoot(f"tools_tab_{key}_{suffix}.png")
                self.assert_tab_shown(f"tools_tab_{key}_{suffix}.png", key, suffix)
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


if __name__ == "__main__":
    unittest.main()
