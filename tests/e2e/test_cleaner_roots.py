"""The real Varnhold.exe started with a user environment (HKCU\\Environment) that points the
cleaner's folders at places that are no junk: TEMP inside the user's Documents, TEMP in another
user's profile, WINDIR at the user's Documents. Scan and Clean now, clicked as on the cleaner page,
leave every file there in place, while the category folders that are junk are still emptied.

Under Wine the prefix's Desktop, Documents, Downloads, Music, Pictures and Videos are links to the
machine's home folder: each test first puts scratch folders in their place and puts the links back
at the end, so nothing outside the prefix is ever touched."""
import os
import shutil
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cli_support as cli  # noqa: E402
import varnhold_e2e as e2e  # noqa: E402
from test_cleaner_page import COLUMN, LIST_Y, PAGE_X, box_point, clean_now_body, row_point, scan_button  # noqa: E402

USER_FOLDERS = ("Desktop", "Documents", "Downloads", "Music", "Pictures", "Videos")
ENVIRONMENT = "HKCU\\Environment"
ASIDE = ".varnhold-e2e-aside"
MB = 1024 * 1024

# Categories under %WINDIR% and %TEMP%; the others (browser caches, thumbnails) are unticked so
# the run touches only the prefix's folders named here. Recycle Bin and Shader cache start unticked.
WINDIR_CATEGORIES = (0, 2, 4, 5, 7, 9)
# What the table names under %WINDIR%: the folders and the file set.
WINDIR_JUNK = (
    "Temp\\old.tmp",
    "SoftwareDistribution\\Download\\pkg.cab",
    "Prefetch\\APP.EXE-1234.pf",
    "Logs\\CBS\\CBS.log",
    "System32\\LogFiles\\setup.log",
    "Minidump\\010125-01.dmp",
    "MEMORY.DMP",
    "SoftwareDistribution\\DeliveryOptimization\\Cache\\d",
)


def profile_folder():
    """The prefix's user profile on this machine (drive_c/users/<name>)."""
    return os.path.dirname(os.path.dirname(e2e.appdata_folder()))


def windows_path(unix):
    """A path below the prefix's drive_c as Windows names it."""
    rest = os.path.relpath(unix, os.path.join(e2e.PREFIX, "drive_c"))
    return "C:\\" + rest.replace("/", "\\")


def unix_path(windows, *parts):
    return os.path.join(e2e.PREFIX, "drive_c", *windows[3:].split("\\"), *parts)


def size_text_area(i):
    """The right end of category row i, where its size or "Skipped" is drawn (window pixels)."""
    x = PAGE_X + (COLUMN + 14 if i % 2 else 0) + COLUMN
    y = LIST_Y + 78 * (i // 2)
    return (x - 80, y + 22, x - 8, y + 44)


def text_mismatch(shot, left, top, a, b):
    """How differently rows a and b show their size texts: the share of bright (text) pixels that
    only one of the two has. The same text in two rows of one column gives about 0.1 at most
    (the moving background), two different texts more than 0.8."""
    (ax, ay, right, bottom), (bx, by, _, _) = size_text_area(a), size_text_area(b)
    differ = lit = 0
    for dy in range(bottom - ay):
        for dx in range(right - ax):
            on_a = sum(shot.pixel(left + ax + dx, top + ay + dy)) > 250
            on_b = sum(shot.pixel(left + bx + dx, top + by + dy)) > 250
            differ += on_a != on_b
            lit += on_a or on_b
    return differ / max(lit, 1)


def plant(folder, relative, size):
    path = os.path.join(folder, *relative.split("\\"))
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(os.urandom(size))
    return path


class CleanerRootsTest(e2e.WindowPoints, unittest.TestCase):
    def setUp(self):
        e2e.wait_no_window()
        self.old_settings = e2e.write_settings(firstrun=0)
        self.app = None
        self.scratch = []  # folders made for the test, removed at the end
        self.junk = []  # files the cleaning must delete
        self.keep = {}  # path -> content of files it must leave alone
        self.asides = []  # (user folder, where it was put aside)
        self.old_environment = {}
        profile = profile_folder()
        for name in USER_FOLDERS:
            folder = os.path.join(profile, name)
            if os.path.lexists(folder + ASIDE) and not os.path.islink(folder):
                # A run that ended before its clean-up left its scratch folder here.
                if os.path.isdir(folder):
                    shutil.rmtree(folder)
                os.rename(folder + ASIDE, folder)
            if os.path.lexists(folder):
                aside = folder + ASIDE
                os.rename(folder, aside)  # a link is renamed as a link, its target untouched
                self.asides.append((folder, aside))
            os.mkdir(folder)
            self.scratch.append(folder)

    def tearDown(self):
        if self.app is not None:
            self.app.kill()
        e2e.restore_settings(self.old_settings)
        for name, value in self.old_environment.items():
            if value is None:
                cli.reg_delete(ENVIRONMENT, name)
            else:
                cli.reg_set(ENVIRONMENT, name, value[0], value[1])
        for path in self.junk:
            if os.path.exists(path):
                os.remove(path)
        for folder in self.scratch:
            if os.path.isdir(folder) and not os.path.islink(folder):
                shutil.rmtree(folder)
        for folder, aside in self.asides:
            os.rename(aside, folder)

    def set_user_environment(self, name, value):
        if name not in self.old_environment:
            self.old_environment[name] = cli.reg_value(ENVIRONMENT, name)
        cli.reg_set(ENVIRONMENT, name, "REG_SZ", value)

    def keep_file(self, folder, relative, size=MB):
        path = plant(folder, relative, size)
        with open(path, "rb") as f:
            self.keep[path] = f.read()

    def junk_file(self, folder, relative):
        self.junk.append(plant(folder, relative, 6 * MB))

    def scratch_folder(self, path):
        os.makedirs(path)
        self.scratch.append(path)
        return path

    def level(self, shot, point):
        return e2e.brightness(shot, *self.at(point))

    def scan_and_clean(self, ticked):
        """Starts the program, keeps only `ticked` categories, clicks Scan, then Clean now, and
        waits until the junk files are gone and the run has ended."""
        self.app = e2e.Varnhold()
        facts = self.app.wait_window()
        self.left, self.top, _, _ = e2e.rect(facts["rect"])
        time.sleep(1.5)  # faded in
        self.click((12 + 94, 108 + 44 * 1 + 20))  # the sidebar's Cleaner entry
        self.park_mouse()
        time.sleep(1.0)

        ready = e2e.screenshot()
        on = min(self.level(ready, box_point(i)) for i in range(10) if i not in (3, 8))
        off = max(self.level(ready, box_point(i)) for i in (3, 8))
        self.assertGreater(on, off + 60, "the default ticks are shown")
        clean_disabled = self.level(ready, clean_now_body())
        for i in range(10):
            if i not in (3, 8) and i not in ticked:
                self.click(row_point(i))
        self.park_mouse()
        shot = e2e.screenshot()
        for i in range(10):
            level = self.level(shot, box_point(i))
            if i in ticked:
                self.assertGreater(level, off + 60, f"row {i} ticked")
            else:
                self.assertLess(level, on - 60, f"row {i} unticked")

        self.click(scan_button())
        self.park_mouse()
        lit = e2e.wait_for(lambda: self.level(e2e.screenshot(), clean_now_body()) > clean_disabled + 60,
                           timeout=30, step=0.5)
        self.assertTrue(lit, "Clean now is offered after the scan (the junk is more than half a megabyte)")
        time.sleep(0.5)  # the sizes and the bar have settled
        self.scanned = self.shoot(f"cleaner_roots_{self._testMethodName[5:]}.png")
        clean_enabled = self.level(self.scanned, clean_now_body())
        self.assertTrue(all(os.path.exists(p) for p in self.junk), "a scan deletes nothing")
        self.assert_kept()

        self.click(clean_now_body())
        self.park_mouse()
        deleted = e2e.wait_for(lambda: not any(os.path.exists(p) for p in self.junk), timeout=30)
        self.assertTrue(deleted, f"the cleaning emptied the junk folders: {self.junk}")
        dimmed = e2e.wait_for(lambda: self.level(e2e.screenshot(), clean_now_body()) < clean_enabled - 60,
                              timeout=30, step=0.5)
        self.assertTrue(dimmed, "the cleaning ended")
        self.assertIsNone(self.app.proc.poll(), "the program is still running")

    def assert_kept(self):
        for path, content in self.keep.items():
            self.assertTrue(os.path.exists(path), f"{path} was deleted")
            with open(path, "rb") as f:
                self.assertEqual(f.read(), content, path)

    def test_temp_inside_documents(self):
        documents = os.path.join(profile_folder(), "Documents")
        work = os.path.join(documents, "Work")
        self.keep_file(work, "report.docx")
        self.keep_file(work, "drafts\\draft.txt")
        self.keep_file(documents, "letter.txt")
        self.set_user_environment("TEMP", windows_path(work))
        self.set_user_environment("TMP", windows_path(work))
        # The other folder of Temporary files, %WINDIR%\Temp, is junk and is emptied.
        self.junk_file(unix_path("C:\\windows\\temp"), "varnhold_e2e_roots_junk.bin")
        self.scan_and_clean(ticked=(0,))
        self.assert_kept()

    def test_temp_in_another_profile(self):
        other = self.scratch_folder(os.path.join(e2e.PREFIX, "drive_c", "users", "varnhold-e2e-other"))
        temp = os.path.join(other, "AppData", "Local", "Temp")
        self.keep_file(temp, "setup.log")
        self.keep_file(temp, "session\\state.bin")
        self.keep_file(other, "Documents\\thesis.odt")
        self.set_user_environment("TEMP", windows_path(temp))
        self.set_user_environment("TMP", windows_path(temp))
        self.junk_file(unix_path("C:\\windows\\temp"), "varnhold_e2e_roots_junk.bin")
        self.scan_and_clean(ticked=(0,))
        self.assert_kept()

    def test_windir_set_to_documents(self):
        documents = os.path.join(profile_folder(), "Documents")
        for relative in WINDIR_JUNK:
            self.keep_file(documents, relative)
        self.set_user_environment("WINDIR", windows_path(documents))
        # The user's own temp folder stays junk (Wine's is the profile's Temp).
        self.junk_file(os.path.join(profile_folder(), "Temp"), "varnhold_e2e_roots_junk.bin")
        self.scan_and_clean(ticked=WINDIR_CATEGORIES)
        # After the scan the ticked categories whose folders were all refused read "Skipped",
        # like the unticked rows of the same column (6 and 8 on the left, 1 and 3 on the right);
        # Temporary files shows its size. Delivery Optimization lies under the toast.
        mismatch = {(a, b): text_mismatch(self.scanned, self.left, self.top, a, b)
                    for a, b in ((2, 6), (4, 8), (5, 1), (7, 3), (0, 6))}
        for (a, b), value in mismatch.items():
            if a == 0:
                self.assertGreater(value, 0.4, f"row 0 shows a size, not Skipped: {mismatch}")
            else:
                self.assertLess(value, 0.4, f"row {a} shows Skipped like row {b}: {mismatch}")
        self.assert_kept()


if __name__ == "__main__":
    unittest.main(verbosity=2)
