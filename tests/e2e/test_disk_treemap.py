"""The Disk tab of the real program under Wine with its treemap: after a scan of the prefix's C:\\
the map's line and the file types card are read back from the screen with tesseract in English
and French; screenshots disk_treemap_en.png and disk_treemap_fr.png (the drive picker, the method
line, the map and the card) under $VARNHOLD_BUILD_DIR/screenshots."""
import os
import shutil
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import varnhold_e2e as e2e  # noqa: E402

PAGE_X, PAGE_Y = 240, 96
TOOLS_ITEM = (12 + 94, 108 + 44 * 5 + 20)
TAB_Y = PAGE_Y + 19
TAB_W = (726 - 14 - 8) / 7
DISK_TAB = (int(PAGE_X + 4 + TAB_W * 2.5), TAB_Y)
# The disk tab's top row: Scan ends at the page's right edge.
SCAN = (PAGE_X + 726 - 14 - 60, PAGE_Y + 56 + 19)
# Below the top row: the method line, the map and its line, the file types card.
PAGE = (PAGE_X, PAGE_Y + 96, 726, 420)

WORDS = {
    "en": ("Hover a rectangle to see its name and size; click a folder to go into it.", "File types"),
    "fr": ("Survolez un rectangle pour voir son nom et sa taille ; cliquez sur un dossier pour y entrer.",
           "Types de fichiers"),
}


class DiskTreemapTest(e2e.WindowPoints, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not shutil.which("tesseract"):
            raise AssertionError("tesseract is not installed (package tesseract-ocr, scripts/setup)")

    def setUp(self):
        self.app = None
        self.old = None

    def tearDown(self):
        if self.app:
            self.app.kill()
        e2e.restore_settings(self.old)

    def test_the_map_and_the_file_types_in_english_and_french(self):
        for language, suffix in ((0, "en"), (2, "fr")):
            e2e.wait_no_window()
            self.old = e2e.write_settings(firstrun=0, language=language)
            self.app = e2e.Varnhold()
            facts = self.app.wait_window()
            self.left, self.top, _, _ = e2e.rect(facts["rect"])
            time.sleep(1.5)
            self.click(TOOLS_ITEM)
            self.park_mouse()
            time.sleep(1.0)
            self.click(DISK_TAB)
            self.park_mouse()
            time.sleep(0.5)
            self.click(SCAN)
            self.park_mouse()
            name = f"disk_treemap_{suffix}.png"
            hint, title = WORDS[suffix]
            text = ""
            for _ in range(60):  # the scan of the prefix's C: and the map's layout
                time.sleep(1.0)
                self.shoot(name)
                text = self.read(name, PAGE)
                if e2e.share_read(text, hint) >= 0.8:
                    break
            self.assertGreaterEqual(e2e.share_read(text, hint), 0.8, (suffix, text))
            self.assertGreaterEqual(e2e.share_read(text, title), 0.9, (suffix, text))
            self.app.kill()
            self.app = None
            e2e.restore_settings(self.old)
            self.old = None


if __name__ == "__main__":
    unittest.main()
