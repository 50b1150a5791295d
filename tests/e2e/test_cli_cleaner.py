"""The cleaner without a window: Varnhold.exe --scan / --clean through the real program under
Wine, on junk planted in the prefix's Windows folder and on protected places planted where the
environment points the cleaner's folders. Every exit code, the report field by field and the
history.log line.

Under Wine the prefix's Desktop, Documents, ... are links to the machine's home folder: the tests
that need them put scratch folders in their place first (test_cleaner_roots.CleanerRootsTest)."""
import json
import os
import shutil
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cli_support as cli  # noqa: E402
import varnhold_e2e as e2e  # noqa: E402
import test_cleaner_roots as roots  # noqa: E402
from test_cleaner_roots import WINDIR_CATEGORIES, WINDIR_JUNK, plant, profile_folder, windows_path  # noqa: E402

MB = 1024 * 1024
REPORT_WIN = cli.PROFILE_FOLDER_WIN + "\\cleaner_report.json"


def windows_folder(*parts):
    return os.path.join(e2e.PREFIX, "drive_c", "windows", *parts)


def empty_folder(path):
    if os.path.isdir(path):
        shutil.rmtree(path)
    os.makedirs(path)
    return path


def history():
    return cli.read_data_file("history.log") or b""


class CliCleanerBase:
    def report(self):
        with open(os.path.join(cli.profile_folder(), "cleaner_report.json"), "rb") as f:
            return json.loads(f.read().decode("utf-8"))

    def remove_report(self):
        path = os.path.join(cli.profile_folder(), "cleaner_report.json")
        if os.path.exists(path):
            os.remove(path)

    def run_cleaner(self, *args):
        self.remove_report()
        before = history()
        code, _, _ = cli.run_exe(*args)
        after = history()
        self.assertTrue(after.startswith(before), "history.log is only appended to")
        return code, after[len(before):].decode("utf-8")

    def category(self, report, number):
        found = [c for c in report["categories"] if c["category"] == number]
        self.assertEqual(len(found), 1, f"category {number} listed once: {report['categories']}")
        return found[0]


class CliCleanerJunkTest(CliCleanerBase, unittest.TestCase):
    def setUp(self):
        self.download = empty_folder(windows_folder("SoftwareDistribution", "Download"))
        self.prefetch = empty_folder(windows_folder("Prefetch"))

    def tearDown(self):
        self.remove_report()

    def plant_junk(self):
        files = {
            "download": [plant(self.download, "KB500.cab", 3 * MB)],
            "prefetch": [plant(self.prefetch, "APP.EXE-1.pf", MB), plant(self.prefetch, "TOOL.EXE-2.pf", 2 * MB),
                         plant(self.prefetch, "Layout\\deep\\x.db", MB)],
        }
        os.chmod(files["download"][0], 0o444)  # read-only under Wine as well
        return files

    def test_scan_measures_and_clean_deletes(self):
        files = self.plant_junk()
        code, line = self.run_cleaner("--scan", "--categories", "4,2", "--report", REPORT_WIN)
        self.assertEqual(code, 0)
        self.assertTrue(all(os.path.exists(p) for group in files.values() for p in group), "a scan deletes nothing")
        report = self.report()
        self.assertEqual((report["app"], report["mode"], report["exitCode"], report["error"]),
                         ("Varnhold", "scan", 0, None))
        self.assertEqual([c["category"] for c in report["categories"]], [2, 4])
        for number, name, found in ((2, "Windows Update cache", 3.0), (4, "Prefetch data", 4.0)):
            entry = self.category(report, number)
            self.assertEqual(entry["name"], name)
            self.assertAlmostEqual(entry["foundMB"], found, places=3)
            self.assertEqual((entry["cleaned"], entry["freedMB"], entry["filesDeleted"], entry["filesLeft"],
                              entry["refusedFolders"]), (False, 0, 0, 0, 0))
        self.assertAlmostEqual(report["foundMB"], 7.0, places=3)
        self.assertRegex(line, r"^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\] CLI scan, 2 categories, 7\.000 MB found, "
                               r"0 refused\n$")

        code, line = self.run_cleaner("--clean", "--categories", "2,4", "--report", REPORT_WIN)
        self.assertEqual(code, 0)
        self.assertFalse(any(os.path.exists(p) for group in files.values() for p in group), "the junk is gone")
        self.assertTrue(os.path.isdir(self.prefetch), "the category folder itself stays")
        self.assertFalse(os.path.exists(os.path.join(self.prefetch, "Layout")), "emptied subfolders are removed")
        report = self.report()
        self.assertEqual((report["mode"], report["exitCode"], report["filesDeleted"], report["filesLeft"]),
                         ("clean", 0, 4, 0))
        for number, megabytes, deleted in ((2, 3.0, 1), (4, 4.0, 3)):
            entry = self.category(report, number)
            self.assertTrue(entry["cleaned"])
            self.assertAlmostEqual(entry["foundMB"], megabytes, places=3)
            self.assertAlmostEqual(entry["freedMB"], megabytes, places=3)
            self.assertEqual((entry["filesDeleted"], entry["filesLeft"], entry["refusedFolders"]), (deleted, 0, 0))
        self.assertRegex(line, r"^\[[^]]+\] CLI clean, 2 categories, 7\.000 MB found, 7\.000 MB freed, "
                               r"4 files deleted, 0 left, 0 refused\n$")

    def test_default_categories_and_half_megabyte_rule(self):
        small = plant(self.prefetch, "SMALL.pf", MB // 4)  # a quarter megabyte: found, not cleaned
        big = plant(self.download, "KB1.cab", 2 * MB)
        code, _ = self.run_cleaner("--clean", "--report", REPORT_WIN)
        self.assertIn(code, (0, 2))  # the prefix's own temp folders may hold a file in use
        report = self.report()
        self.assertEqual([c["category"] for c in report["categories"]], [0, 1, 2, 4, 5, 6, 7, 9],
                         "without --categories the page's default ticks")
        self.assertTrue(os.path.exists(small), "a category of half a megabyte or less is not cleaned")
        self.assertFalse(os.path.exists(big))
        prefetch = self.category(report, 4)
        self.assertAlmostEqual(prefetch["foundMB"], 0.25, places=3)
        self.assertEqual((prefetch["cleaned"], prefetch["filesDeleted"]), (False, 0))

    def test_file_in_use_gives_exit_code_2(self):
        held = plant(self.prefetch, "HELD.pf", MB)
        loose = plant(self.prefetch, "LOOSE.pf", 2 * MB)
        ready = os.path.join(cli.profile_folder(), "holder_ready")
        if os.path.exists(ready):
            os.remove(ready)
        holder = subprocess.Popen([e2e.WINE, os.path.join(e2e.TEST_BIN, "cleaner_holder.exe"),
                                   "C:\\windows\\Prefetch\\HELD.pf", cli.PROFILE_FOLDER_WIN + "\\holder_ready"],
                                  env=e2e.wine_env(), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
        try:
            self.assertTrue(e2e.wait_for(lambda: os.path.exists(ready), timeout=30), "the holder has the file open")
            code, line = self.run_cleaner("--clean", "--categories", "4", "--report", REPORT_WIN)
        finally:
            holder.kill()
            holder.wait(timeout=30)
        self.assertEqual(code, 2)
        self.assertTrue(os.path.exists(held), "the file in use stays")
        self.assertFalse(os.path.exists(loose), "the rest is still deleted")
        entry = self.category(self.report(), 4)
        self.assertEqual((entry["filesDeleted"], entry["filesLeft"]), (1, 1))
        self.assertAlmostEqual(entry["freedMB"], 2.0, places=3)
        self.assertEqual(self.report()["exitCode"], 2)
        self.assertIn("1 files deleted, 1 left", line)

    def test_bad_input_deletes_nothing(self):
        cases = (
            (("--clean", "--categories", "4,10", "--report", REPORT_WIN), "unknown category list \"4,10\""),
            (("--clean", "--categories", "four", "--report", REPORT_WIN), "unknown category list \"four\""),
            (("--clean", "--all-users", "--categories", "4", "--report", REPORT_WIN), "--all-users"),
            (("--clean", "--categories", "4", "--report", "C:\\varnhold-e2e-no-such-folder\\r.json"), None),
        )
        junk = plant(self.prefetch, "APP.EXE-9.pf", 2 * MB)
        for args, error in cases:
            with self.subTest(args=args):
                code, line = self.run_cleaner(*args)
                self.assertEqual(code, 1)
                self.assertTrue(os.path.exists(junk), "nothing is deleted")
                self.assertEqual(line, "", "nothing is logged")
                if error is None:
                    self.assertFalse(os.path.exists(os.path.join(cli.profile_folder(), "cleaner_report.json")))
                    continue
                report = self.report()
                self.assertEqual((report["exitCode"], report["categories"]), (1, []))
                self.assertTrue(report["error"].startswith(error), report["error"])


class CliCleanerProtectedTest(CliCleanerBase, roots.CleanerRootsTest):
    """Protected places planted where the environment points the category folders stay whole;
    the report counts them as refused."""

    def run_protected(self, categories):
        code, line = self.run_cleaner("--clean", "--categories", ",".join(map(str, categories)),
                                      "--report", REPORT_WIN)
        self.assert_kept()
        return code, self.report(), line

    def test_temp_inside_documents(self):
        work = os.path.join(profile_folder(), "Documents", "Work")
        self.keep_file(work, "report.docx", 2 * MB)
        self.keep_file(work, "drafts\\draft.txt", 2 * MB)
        self.set_user_environment("TEMP", windows_path(work))
        self.set_user_environment("TMP", windows_path(work))
        junk = plant(empty_folder(windows_folder("Prefetch")), "APP.EXE-3.pf", 2 * MB)
        code, report, _ = self.run_protected((0, 4))
        self.assertIn(code, (0, 2))
        self.assertFalse(os.path.exists(junk), "the junk folder next to it is still emptied")
        temp = self.category(report, 0)
        self.assertEqual(temp["refusedFolders"], 1, "%TEMP% refused, %WINDIR%\\Temp walked")
        self.assertEqual(self.category(report, 4)["refusedFolders"], 0)

    def test_temp_in_another_profile(self):
        other = self.scratch_folder(os.path.join(e2e.PREFIX, "drive_c", "users", "varnhold-e2e-other"))
        temp = os.path.join(other, "AppData", "Local", "Temp")
        self.keep_file(temp, "setup.log", 2 * MB)
        self.keep_file(other, "Documents\\thesis.odt")
        self.set_user_environment("TEMP", windows_path(temp))
        self.set_user_environment("TMP", windows_path(temp))
        code, report, _ = self.run_protected((0,))
        self.assertIn(code, (0, 2))
        self.assertEqual(self.category(report, 0)["refusedFolders"], 1)

    def test_windir_set_to_documents(self):
        documents = os.path.join(profile_folder(), "Documents")
        for relative in WINDIR_JUNK:
            self.keep_file(documents, relative)
        self.set_user_environment("WINDIR", windows_path(documents))
        code, report, line = self.run_protected(WINDIR_CATEGORIES)
        self.assertIn(code, (0, 2))
        # Every folder and file set under %WINDIR% is refused; %TEMP% and %LOCALAPPDATA% are not.
        refused = {c["category"]: c["refusedFolders"] for c in report["categories"]}
        self.assertEqual(refused, {0: 1, 2: 1, 4: 1, 5: 2, 7: 2, 9: 1})
        self.assertEqual(report["refusedFolders"], 8)
        self.assertRegex(line, r", 8 refused\n$")


if __name__ == "__main__":
    unittest.main(verbosity=2)
