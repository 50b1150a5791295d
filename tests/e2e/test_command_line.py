"""Command-line mode of the real Varnhold.exe under Wine: --apply with a profile file and
--restore, checked through the prefix's registry (reg query), history.log, backup.dat and the
exit code."""
import os
import re
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cli_support as cli  # noqa: E402
import varnhold_e2e as e2e  # noqa: E402

CU = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion"
# What the Privacy tweaks (category 2) write: index -> (key, value name, on data, off data).
PRIVACY = {
    0: ("HKLM\\SOFTWARE\\Policies\\Microsoft\\Windows\\DataCollection", "AllowTelemetry", "0x0", "0x3"),
    1: ("HKLM\\SOFTWARE\\Policies\\Microsoft\\Windows\\System", "EnableActivityFeed", "0x0", "0x1"),
    2: (CU + "\\AdvertisingInfo", "Enabled", "0x0", "0x1"),
    3: (CU + "\\CapabilityAccessManager\\ConsentStore\\location", "Value", "Deny", "Allow"),
    4: ("HKLM\\SOFTWARE\\Policies\\Microsoft\\Windows\\Windows Search", "AllowCortana", "0x0", "0x1"),
    5: ("HKCU\\Software\\Microsoft\\Siuf\\Rules", "NumberOfSIUFInPeriod", "0x0", "0x1"),
    6: (CU + "\\Privacy", "TailoredExperiencesWithDiagnosticDataEnabled", "0x0", "0x1"),
    7: ("HKLM\\SOFTWARE\\Microsoft\\Windows\\Windows Error Reporting", "Disabled", "0x1", "0x0"),
}
# Gaming tweaks 0 to 2 (category 1).
GAMING = {
    0: ("HKCU\\Software\\Microsoft\\GameBar", "AutoGameModeEnabled", "0x1", "0x0"),
    1: ("HKCU\\System\\GameConfigStore", "GameDVR_FSEBehaviorMode", "0x2", "0x0"),
    2: ("HKLM\\SYSTEM\\CurrentControlSet\\Control\\GraphicsDrivers", "HwSchMode", "0x2", "0x1"),
}
WATCHED = [v[:2] for v in PRIVACY.values()] + [v[:2] for v in GAMING.values()]
LINE = re.compile(r"^\[(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)\] (CLI .*)$")


def registry_snapshot():
    return {(key, name): cli.reg_value(key, name) for key, name in WATCHED}


def data(entry, on):
    return entry[2] if on else entry[3]


class CommandLineTest(unittest.TestCase):
    def setUp(self):
        # A clean start: every remembered original back, then the watched values absent, so the
        # originals this test's writes record are "did not exist".
        code, _, _ = cli.run_exe("--restore")
        self.assertEqual(code, 0)
        for key, name in WATCHED:
            cli.reg_delete(key, name)
        self.assertIsNone(cli.read_data_file("backup.dat"))

    def tearDown(self):
        cli.run_exe("--restore")
        for key, name in WATCHED:
            cli.reg_delete(key, name)

    def apply(self, text, name="profile.json"):
        """Runs --apply on a profile text; returns (exit code, the history lines it appended)."""
        before = cli.read_data_file("history.log") or b""
        code, out, err = cli.run_exe("--apply", cli.write_profile(name, text))
        self.assertEqual((out, err), (b"", b""), "the command-line mode prints nothing")
        after = cli.read_data_file("history.log") or b""
        self.assertTrue(after.startswith(before), "history.log is only appended to")
        added = after[len(before):].decode("utf-8")
        self.assertTrue(added == "" or added.endswith("\n"))
        self.assertNotIn("\r", added)
        return code, added.splitlines()

    def assert_one_stamp(self, lines, expected):
        """Every line carries the same time stamp; returns the texts after it."""
        stamps, texts = set(), []
        for line in lines:
            match = LINE.match(line)
            self.assertIsNotNone(match, line)
            stamps.add(match.group(1))
            texts.append(match.group(2))
        self.assertEqual(texts, expected)
        self.assertLessEqual(len(stamps), 1)

    def test_valid_profile_applies_logs_and_exits_0(self):
        privacy = [0, 1, 1, 1, 0, 1, 0, 1]
        code, lines = self.apply('{"app": "Varnhold", "version": "2.6.8", "tweaks": {\n'
                                 '  "1": [1, 0, 1],\n'
                                 '  "2": [' + ", ".join(map(str, privacy)) + "]\n}}\n")
        self.assertEqual(code, 0)
        self.assert_one_stamp(lines, ["CLI category 1 applied", "CLI category 2 applied", "CLI done, 0 failed"])
        for i, entry in PRIVACY.items():
            self.assertEqual(cli.reg_value(*entry[:2])[1], data(entry, privacy[i]), entry[1])
        for i, on in ((0, True), (1, False), (2, True)):
            self.assertEqual(cli.reg_value(*GAMING[i][:2])[1], data(GAMING[i], on), GAMING[i][1])
        self.assertEqual(cli.reg_value(*PRIVACY[3][:2])[0], "REG_SZ")
        backup = cli.read_data_file("backup.dat")
        self.assertIsNotNone(backup)
        self.assertIn(b"AdvertisingInfo|Enabled|-1|", backup)

    def test_element_rules_and_ignored_members(self):
        # true is off, 2 on, 0.9 off, "1" on, "0" off, "7x" on; ten elements apply eight (a ninth
        # write would fail: category 2 has no tweak 8). "7" and "network" are ignored.
        elements = 'true, 2, 0.9, "1", "0", "7x", 0, 1, 1, 1'
        expected = [False, True, False, True, False, True, False, True]
        code, lines = self.apply('{"network": [1, 1, 1], "tweaks": {"2": [' + elements + "], "
                                 '"7": [1, 1, 1, 1, 1, 1], "network": [1, 1], "4": {"0": 1}, "5": "1"}}')
        self.assertEqual(code, 0)
        self.assert_one_stamp(lines, ["CLI category 2 applied", "CLI done, 0 failed"])
        for i, entry in PRIVACY.items():
            self.assertEqual(cli.reg_value(*entry[:2])[1], data(entry, expected[i]), (i, entry[1]))

    def test_empty_tweaks_logs_only_the_closing_line(self):
        registry = registry_snapshot()
        code, lines = self.apply('{"tweaks": {}}')
        self.assertEqual(code, 0)
        self.assert_one_stamp(lines, ["CLI done, 0 failed"])
        self.assertEqual(registry_snapshot(), registry)
        self.assertIsNone(cli.read_data_file("backup.dat"))

    def test_unreadable_or_malformed_profile_exits_1_and_writes_nothing(self):
        # Each would write Privacy tweaks if it were accepted.
        bad = {
            "invalid.json": '{"tweaks": {"2": [1, 1, 1],}}',
            "array.json": '[{"tweaks": {"2": [1, 1, 1]}}]',
            "tweaks_array.json": '{"tweaks": [[1, 1, 1]], "2": [1, 1, 1]}',
            "tweaks_text.json": '{"tweaks": "2"}',
            "no_tweaks.json": '{"app": "Varnhold", "2": [1, 1, 1]}',
            "empty.json": "",
        }
        history = cli.read_data_file("history.log")
        registry = registry_snapshot()
        for name, text in bad.items():
            code, lines = self.apply(text, name)
            self.assertEqual(code, 1, name)
            self.assertEqual(lines, [], name)
        code, out, err = cli.run_exe("--apply", cli.PROFILE_FOLDER_WIN + "\\does-not-exist.json")
        self.assertEqual((code, out, err), (1, b"", b""))
        code, _, _ = cli.run_exe("--apply", cli.PROFILE_FOLDER_WIN)  # a folder is not a profile
        self.assertEqual(code, 1)
        self.assertEqual(registry_snapshot(), registry)
        self.assertEqual(cli.read_data_file("history.log"), history)
        self.assertIsNone(cli.read_data_file("backup.dat"))

    def test_failed_registry_file_category_counts_every_tweak_and_exits_2(self):
        # With the FiveM tweaks' keys refusing changes, the FiveM batch fails as a whole: three
        # failures, not one. The Privacy tweak is still written.
        with cli.locked_keys(*cli.FIVEM_KEYS):
            code, lines = self.apply('{"tweaks": {"5": [1, 0, 1], "2": [0, 0, 1]}}')
        self.assertEqual(code, 2)
        self.assert_one_stamp(lines, ["CLI category 2 applied", "CLI category 5 applied", "CLI done, 3 failed"])
        self.assertEqual(cli.reg_value(*PRIVACY[2][:2])[1], PRIVACY[2][2])

    def test_restore_puts_every_recorded_value_back(self):
        cli.reg_set(PRIVACY[2][0], PRIVACY[2][1], "REG_DWORD", "7")
        cli.reg_set(PRIVACY[3][0], PRIVACY[3][1], "REG_SZ", "Prompt")
        code, _ = self.apply('{"tweaks": {"2": [1, 1, 1, 1, 1, 1, 1, 1], "1": [0, 1, 0]}}')
        self.assertEqual(code, 0)
        self.assertEqual(cli.reg_value(*PRIVACY[2][:2])[1], "0x0")
        history = cli.read_data_file("history.log")

        code, out, err = cli.run_exe("--restore")
        self.assertEqual((code, out, err), (0, b"", b""))
        self.assertEqual(cli.reg_value(*PRIVACY[2][:2]), ("REG_DWORD", "0x7"))
        self.assertEqual(cli.reg_value(*PRIVACY[3][:2]), ("REG_SZ", "Prompt"))
        for key, name in WATCHED:
            if (key, name) not in (PRIVACY[2][:2], PRIVACY[3][:2]):
                self.assertIsNone(cli.reg_value(key, name), name)
        self.assertIsNone(cli.read_data_file("backup.dat"))
        self.assertEqual(cli.read_data_file("history.log"), history, "a restore logs nothing")
        # Nothing left to restore: still 0.
        self.assertEqual(cli.run_exe("--restore")[0], 0)

    def test_restore_wins_over_apply_in_either_order(self):
        path = cli.write_profile("wins.json", '{"tweaks": {"2": [1, 1, 1, 1, 1, 1, 1, 1]}}')
        cli.reg_set(PRIVACY[5][0], PRIVACY[5][1], "REG_DWORD", "9")
        history = cli.read_data_file("history.log")
        for args in (("--restore", "--apply", path), ("--apply", path, "--restore"),
                     ("--restore", "--apply", cli.PROFILE_FOLDER_WIN + "\\does-not-exist.json")):
            code, out, err = cli.run_exe(*args)
            self.assertEqual((code, out, err), (0, b"", b""), args)
        self.assertEqual(cli.reg_value(*PRIVACY[5][:2]), ("REG_DWORD", "0x9"))
        self.assertIsNone(cli.reg_value(*PRIVACY[2][:2]))
        self.assertEqual(cli.read_data_file("history.log"), history)
        self.assertIsNone(cli.read_data_file("backup.dat"))

    def test_apply_as_last_argument_starts_the_window(self):
        history = cli.read_data_file("history.log")
        app = e2e.Varnhold("--apply")
        try:
            facts = app.wait_window(timeout=60)
            self.assertEqual(facts.get("visible"), "1")
            self.assertEqual(app.close(timeout=60), 0)
        finally:
            app.kill()
        self.assertTrue(e2e.wait_no_window())
        self.assertEqual(cli.read_data_file("history.log"), history)


if __name__ == "__main__":
    unittest.main(verbosity=2)
