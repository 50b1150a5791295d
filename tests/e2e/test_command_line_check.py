"""--check and --report of the real Varnhold.exe under Wine: the check against the prefix's
registry after an apply and after reg add changes a value, the exit codes, that a check writes
nothing but its history line, and the report of an apply with a failing registry-file batch, of a
check and of a restore, read field by field."""
import json
import os
import re
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cli_support as cli  # noqa: E402
from test_command_line import GAMING, PRIVACY  # noqa: E402

WATCHED = [v[:2] for v in PRIVACY.values()] + [v[:2] for v in GAMING.values()]
LINE = re.compile(r"^\[(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)\] (CLI .*)$")
TIME = re.compile(r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$")
# Gaming 0..2 and all of Privacy, switched on and off.
PROFILE_STATES = {1: [1, 0, 1], 2: [0, 1, 1, 1, 0, 1, 0, 1]}
PROFILE = '{"app": "Varnhold", "tweaks": {' + ", ".join(
    f'"{c}": [{", ".join(map(str, s))}]' for c, s in PROFILE_STATES.items()) + "}}"
NAMES = {(2, 0): "Disable telemetry", (2, 1): "Disable activity history", (2, 2): "Disable advertising ID"}
REPORTS_WIN = cli.PROFILE_FOLDER_WIN + "\\reports"
ENTRY_KEYS = {"category", "categoryName", "index", "name", "wanted", "before", "after", "result"}
TOP_KEYS = {"app", "version", "time", "mode", "profile", "exitCode", "error", "written", "failed", "unchanged",
            "differ", "tweaks"}


def registry_snapshot():
    return {(key, name): cli.reg_value(key, name) for key, name in WATCHED}


def reports_folder():
    path = os.path.join(cli.profile_folder(), "reports")
    os.makedirs(path, exist_ok=True)
    return path


class CheckAndReportTest(unittest.TestCase):
    def setUp(self):
        # A clean start: every remembered original back, then the watched values absent.
        code, _, _ = cli.run_exe("--restore")
        self.assertEqual(code, 0)
        for key, name in WATCHED:
            cli.reg_delete(key, name)
        self.assertIsNone(cli.read_data_file("backup.dat"))
        for name in os.listdir(reports_folder()):
            os.remove(os.path.join(reports_folder(), name))

    def tearDown(self):
        cli.run_exe("--restore")
        for key, name in WATCHED:
            cli.reg_delete(key, name)

    def run_logged(self, *args):
        """Runs the program; returns (exit code, the history lines it appended, as texts after the
        time stamp). Nothing is printed and the log is only appended to."""
        before = cli.read_data_file("history.log") or b""
        code, out, err = cli.run_exe(*args)
        self.assertEqual((out, err), (b"", b""), "the command-line mode prints nothing")
        after = cli.read_data_file("history.log") or b""
        self.assertTrue(after.startswith(before), "history.log is only appended to")
        texts = []
        for line in after[len(before):].decode("utf-8").splitlines():
            match = LINE.match(line)
            self.assertIsNotNone(match, line)
            texts.append(match.group(2))
        return code, texts

    def read_report(self, name):
        with open(os.path.join(reports_folder(), name), "rb") as f:
            data = f.read()
        self.assertNotIn(b"\r", data)
        report = json.loads(data.decode("utf-8"))
        self.assertEqual(report["app"], "Varnhold")
        self.assertEqual(report["version"], "2.6.8")
        self.assertRegex(report["time"], TIME)
        self.assertTrue(TOP_KEYS <= set(report), set(report))
        for entry in report["tweaks"]:
            self.assertEqual(set(entry), ENTRY_KEYS)
        # Nothing of the temporary file is left beside it.
        self.assertEqual([n for n in os.listdir(reports_folder()) if n.endswith(".tmp")], [])
        return report

    def assert_counts(self, report):
        results = [e["result"] for e in report["tweaks"]]
        for kind in ("written", "failed", "unchanged"):
            self.assertEqual(report[kind], results.count(kind), kind)
        differ = [e for e in report["tweaks"] if e["wanted"] is not None and e["wanted"] != e["after"]]
        self.assertEqual(report["differ"], len(differ))

    def plant_old_report(self, name):
        """Puts an old report in place, which the next run must replace as a whole."""
        with open(os.path.join(reports_folder(), name), "w") as f:
            f.write('{"old": true}\n')
        return {"old": True}

    def test_check_after_apply_then_after_reg_add(self):
        profile = cli.write_profile("check.json", PROFILE)
        code, lines = self.run_logged("--apply", profile)
        self.assertEqual((code, lines[-1:]), (0, ["CLI done, 0 failed"]))

        # Everything reads as the profile wants: 0, one line, nothing else written.
        registry, backup = registry_snapshot(), cli.read_data_file("backup.dat")
        self.assertIsNotNone(backup)
        code, lines = self.run_logged("--check", profile, "--report", REPORTS_WIN + "\\match.json")
        self.assertEqual((code, lines), (0, ["CLI check, 0 differ"]))
        self.assertEqual(registry_snapshot(), registry)
        self.assertEqual(cli.read_data_file("backup.dat"), backup)
        report = self.read_report("match.json")
        self.assertEqual((report["mode"], report["exitCode"], report["differ"]), ("check", 0, 0))
        self.assertEqual(report["profile"], profile)
        self.assertIsNone(report["error"])
        expected = [(c, i, bool(on)) for c, states in PROFILE_STATES.items() for i, on in enumerate(states)]
        self.assertEqual([(e["category"], e["index"], e["wanted"]) for e in report["tweaks"]], expected)
        for e in report["tweaks"]:
            self.assertEqual((e["before"], e["after"], e["result"]), (e["wanted"], e["wanted"], "unchanged"))
        self.assert_counts(report)

        # Another program turns the advertising ID back on: Privacy 2 no longer reads as wanted.
        cli.reg_set(PRIVACY[2][0], PRIVACY[2][1], "REG_DWORD", "1")
        registry = registry_snapshot()
        code, lines = self.run_logged("--report", REPORTS_WIN + "\\differ.json", "--check", profile)
        self.assertEqual((code, lines), (3, ["CLI check, 1 differ"]))
        self.assertEqual(registry_snapshot(), registry)
        self.assertEqual(cli.read_data_file("backup.dat"), backup)
        report = self.read_report("differ.json")
        self.assertEqual((report["mode"], report["exitCode"], report["differ"]), ("check", 3, 1))
        differing = [e for e in report["tweaks"] if e["after"] != e["wanted"]]
        self.assertEqual(len(differing), 1)
        self.assertEqual((differing[0]["category"], differing[0]["index"], differing[0]["name"],
                          differing[0]["categoryName"]), (2, 2, NAMES[(2, 2)], "Privacy"))
        self.assertEqual((differing[0]["wanted"], differing[0]["before"], differing[0]["after"]),
                         (True, False, False))
        self.assert_counts(report)

        # The apply puts it right again, and the check agrees.
        self.assertEqual(self.run_logged("--apply", profile)[0], 0)
        self.assertEqual(self.run_logged("--check", profile), (0, ["CLI check, 0 differ"]))

    def test_check_of_bad_input_exits_1_and_writes_nothing(self):
        registry, history = registry_snapshot(), cli.read_data_file("history.log")
        for name, text in {"invalid.json": '{"tweaks": {"2": [1, 1],}}', "array.json": '[{"tweaks": {}}]',
                           "no_tweaks.json": '{"2": [1]}', "empty.json": ""}.items():
            code, lines = self.run_logged("--check", cli.write_profile(name, text))
            self.assertEqual((code, lines), (1, []), name)
        self.assertEqual(self.run_logged("--check", cli.PROFILE_FOLDER_WIN + "\\missing.json"), (1, []))
        # With a report: the report says why, and still nothing else is written.
        code, lines = self.run_logged("--check", cli.write_profile("bad.json", "{"), "--report",
                                      REPORTS_WIN + "\\bad.json")
        self.assertEqual((code, lines), (1, []))
        report = self.read_report("bad.json")
        self.assertEqual((report["mode"], report["exitCode"], report["error"], report["tweaks"]),
                         ("check", 1, "the profile is not valid JSON", []))
        self.assertEqual(registry_snapshot(), registry)
        self.assertEqual(cli.read_data_file("history.log"), history)
        self.assertIsNone(cli.read_data_file("backup.dat"))

    def test_apply_report_with_a_failing_registry_file_batch(self):
        # The FiveM batch's keys refuse changes: its three tweaks fail; Privacy 2 is written,
        # Privacy 0 and 1 were already off as wanted.
        old = self.plant_old_report("apply.json")
        with cli.locked_keys(*cli.FIVEM_KEYS):
            profile = cli.write_profile("fivem.json", '{"tweaks": {"5": [1, 0, 1], "2": [0, 0, 1]}}')
            code, lines = self.run_logged("--apply", profile, "--report", REPORTS_WIN + "\\apply.json")
        self.assertEqual(code, 2)
        self.assertEqual(lines, ["CLI category 2 applied", "CLI category 5 applied", "CLI done, 3 failed"])
        report = self.read_report("apply.json")
        self.assertNotEqual(report, old)
        self.assertEqual((report["mode"], report["exitCode"], report["error"]), ("apply", 2, None))
        self.assertEqual(report["profile"], cli.PROFILE_FOLDER_WIN + "\\fivem.json")
        entries = report["tweaks"]
        self.assertEqual([(e["category"], e["index"]) for e in entries],
                         [(2, 0), (2, 1), (2, 2), (5, 0), (5, 1), (5, 2)])
        self.assertEqual([e["wanted"] for e in entries], [False, False, True, True, False, True])
        self.assertEqual([(e["before"], e["after"], e["result"]) for e in entries[:3]],
                         [(False, False, "unchanged"), (False, False, "unchanged"), (False, True, "written")])
        for e in entries[3:]:
            self.assertEqual(e["result"], "failed")
            self.assertEqual(e["categoryName"], "FiveM")
            self.assertEqual(e["before"], e["after"], "a failed import changes nothing")
        for e in entries[:3]:
            self.assertEqual((e["name"], e["categoryName"]), (NAMES[(2, e["index"])], "Privacy"))
        self.assertEqual((report["written"], report["failed"], report["unchanged"]), (1, 3, 2))
        self.assert_counts(report)
        self.assertEqual(cli.reg_value(*PRIVACY[2][:2])[1], PRIVACY[2][2])

    def test_restore_report_lists_what_moved_back(self):
        profile = cli.write_profile("all.json", '{"tweaks": {"2": [1, 1, 1, 1, 1, 1, 1, 1]}}')
        self.assertEqual(self.run_logged("--apply", profile)[0], 0)
        code, lines = self.run_logged("--restore", "--report", REPORTS_WIN + "\\restore.json")
        self.assertEqual((code, lines), (0, []))
        report = self.read_report("restore.json")
        self.assertEqual((report["mode"], report["exitCode"], report["profile"], report["error"]),
                         ("restore", 0, None, None))
        self.assertGreaterEqual(report["restored"], 8)
        self.assertEqual([(e["category"], e["index"]) for e in report["tweaks"]], [(2, i) for i in range(8)])
        for e in report["tweaks"]:
            self.assertEqual((e["wanted"], e["before"], e["after"], e["result"]), (None, True, False, "written"))
        self.assert_counts(report)
        self.assertIsNone(cli.read_data_file("backup.dat"))
        for key, name in WATCHED:
            self.assertIsNone(cli.reg_value(key, name), name)

    def test_report_that_cannot_be_written_exits_1_before_anything(self):
        profile = cli.write_profile("blocked.json", '{"tweaks": {"2": [1, 1, 1, 1, 1, 1, 1, 1]}}')
        registry, history = registry_snapshot(), cli.read_data_file("history.log")
        for target in (cli.PROFILE_FOLDER_WIN + "\\no-such-folder\\r.json",  # the folder does not exist
                       profile + "\\r.json",                                   # the "folder" is a file
                       REPORTS_WIN):                                           # the path is a folder
            for args in (("--apply", profile), ("--check", profile), ("--restore",)):
                code, lines = self.run_logged(*args, "--report", target)
                self.assertEqual((code, lines), (1, []), (target, args))
        self.assertEqual(registry_snapshot(), registry)
        self.assertEqual(cli.read_data_file("history.log"), history)
        self.assertIsNone(cli.read_data_file("backup.dat"))
        self.assertEqual(os.listdir(reports_folder()), [])


if __name__ == "__main__":
    unittest.main(verbosity=2)
