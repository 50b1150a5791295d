"""--all-users of the real Varnhold.exe under Wine. Wine's prefix has one user hive
(S-1-5-21-0-0-0-1000, the running account's own) and no default user hive; RegLoadKey loads a hive
file in Wine's own text format. So the second hive here is the default user hive: the test puts
such a file at C:\\users\\Default\\NTUSER.DAT, which the program mounts for the run and unmounts
after it. Both hives receive the per-user values (the own one read back with reg.exe; the default
one through the report's probe taken while it was mounted, because Wine does not write a loaded
hive back to its file), the machine's values are written once, and --restore --all-users puts the
own hive and the machine back byte for byte (reg export before and after) and leaves no record and
no mounted hive. Without the file the report says that the default user hive was not loaded.
Wine's user has administrator rights, so the refusal without them is covered by the app tests."""
import json
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cli_support as cli  # noqa: E402
import varnhold_e2e as e2e  # noqa: E402

# Visual 0 and 1 write current-user values; Optimization 0 is a machine registry file, 1 writes
# the current user's GameConfigStore (and one machine policy).
PROFILE = '{"tweaks": {"3": [1, 1], "4": [0, 1]}}'
PER_USER = [(3, 0), (3, 1), (4, 1)]
DEFAULT_HIVE = "Varnhold.DefaultUser"
PERSONALIZE = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"
EXPORTED = [
    "HKCU\\Control Panel\\Desktop",
    "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes",
    "HKCU\\System\\GameConfigStore",
    "HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Multimedia\\SystemProfile\\Tasks\\Games",
    "HKLM\\SOFTWARE\\Policies\\Microsoft\\Windows\\GameDVR",
]
# A default user hive in Wine's registry file format, with originals of its own.
DEFAULT_HIVE_TEXT = (
    "WINE REGISTRY Version 2\n"
    ";; All keys relative to REGISTRY\\\\User\\\\Default\n"
    "\n#arch=win64\n"
    "\n[Control Panel\\\\Desktop] 1798729190\n"
    "\"MenuShowDelay\"=\"400\"\n"
    "\n[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Themes\\\\Personalize] 1798729190\n"
    "\"EnableTransparency\"=dword:00000005\n"
)


def default_hive_path():
    return os.path.join(e2e.PREFIX, "drive_c", "users", "Default", "NTUSER.DAT")


def export(key):
    """The bytes reg export writes for a key (with its subkeys), or None when it does not exist."""
    name = "export.reg"
    path = os.path.join(cli.profile_folder(), name)
    if os.path.exists(path):
        os.remove(path)
    code, _ = cli._reg("export", key, cli.PROFILE_FOLDER_WIN + "\\" + name, "/y")
    if code != 0:
        return None
    with open(path, "rb") as f:
        return f.read()


def exports():
    return {key: export(key) for key in EXPORTED}


def loaded_hives():
    _, text = cli._reg("query", "HKU")
    return [line.strip().split("\\", 1)[1] for line in text.splitlines() if line.strip().startswith("HKEY_USERS\\")]


class AllUsersTest(unittest.TestCase):
    def setUp(self):
        code, _, _ = cli.run_exe("--restore", "--all-users")
        self.assertEqual(code, 0)
        self.assertIsNone(cli.read_data_file("backup.dat"))
        self.made_folder = False
        self.assertFalse(os.path.exists(default_hive_path()), "the prefix has a default user hive of its own")
        self.report = os.path.join(cli.profile_folder(), "all-users.json")
        if os.path.exists(self.report):
            os.remove(self.report)

    def tearDown(self):
        cli.run_exe("--restore", "--all-users")
        if os.path.exists(default_hive_path()):
            os.remove(default_hive_path())
        if self.made_folder:
            os.rmdir(os.path.dirname(default_hive_path()))

    def plant_default_hive(self):
        folder = os.path.dirname(default_hive_path())
        if not os.path.isdir(folder):
            os.makedirs(folder)
            self.made_folder = True
        with open(default_hive_path(), "w", newline="\n") as f:
            f.write(DEFAULT_HIVE_TEXT)

    def run_report(self, *args):
        history = cli.read_data_file("history.log") or b""
        code, out, err = cli.run_exe(*args, "--report", cli.PROFILE_FOLDER_WIN + "\\all-users.json")
        self.assertEqual((out, err), (b"", b""))
        with open(self.report, "rb") as f:
            report = json.loads(f.read().decode("utf-8"))
        lines = (cli.read_data_file("history.log") or b"")[len(history):].decode("utf-8").splitlines()
        return code, report, [line.split("] ", 1)[1] for line in lines]

    def test_apply_reaches_both_hives_and_restore_puts_them_back(self):
        self.plant_default_hive()
        cli.reg_set(PERSONALIZE, "EnableTransparency", "REG_BINARY", "010203")
        before = exports()
        profile = cli.write_profile("all-users.json.profile", PROFILE)

        code, report, lines = self.run_report("--apply", profile, "--all-users")
        self.assertEqual(code, 0, report)
        self.assertTrue(report["allUsers"])
        self.assertEqual(report["hives"], [{"hive": DEFAULT_HIVE, "loaded": True}])
        self.assertIn(f"CLI hive {DEFAULT_HIVE} done, 0 failed", lines)
        self.assertEqual(lines.count("CLI done, 0 failed"), 1)
        # The running account's hive, read back.
        self.assertEqual(cli.reg_value(PERSONALIZE, "EnableTransparency"), ("REG_DWORD", "0x0"))
        self.assertEqual(cli.reg_value("HKCU\\System\\GameConfigStore", "GameDVR_Enabled"), ("REG_DWORD", "0x0"))
        # The default user hive, probed while it was mounted: every per-user tweak reads as wanted.
        own = [(e["category"], e["index"]) for e in report["tweaks"] if "hive" not in e]
        self.assertEqual(own, [(3, 0), (3, 1), (4, 0), (4, 1)])
        other = [(e["category"], e["index"], e["wanted"], e["before"], e["after"], e["result"])
                 for e in report["tweaks"] if e.get("hive") == DEFAULT_HIVE]
        self.assertEqual(other, [(c, i, True, False, True, "written") for c, i in PER_USER])
        self.assertNotIn(DEFAULT_HIVE, loaded_hives())
        backup = cli.read_data_file("backup.dat").decode("utf-8")
        self.assertIn("H|" + DEFAULT_HIVE + "\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize|"
                      "EnableTransparency|4|05000000\n", backup)
        # The machine's values are recorded (and written) once, by the own pass.
        games = "M|SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Multimedia\\SystemProfile\\Tasks\\Games|Priority|"
        self.assertEqual(backup.count(games), 1)

        code, report, _ = self.run_report("--restore", "--all-users")
        self.assertEqual(code, 0, report)
        self.assertEqual(report["hives"], [{"hive": DEFAULT_HIVE, "loaded": True}])
        self.assertEqual(exports(), before)
        self.assertEqual(cli.reg_value(PERSONALIZE, "EnableTransparency"), ("REG_BINARY", "010203"))
        self.assertIsNone(cli.read_data_file("backup.dat"), "a record was left behind")
        self.assertNotIn(DEFAULT_HIVE, loaded_hives())

    def test_without_a_default_user_hive_the_report_says_so(self):
        profile = cli.write_profile("all-users.json.profile", PROFILE)
        code, report, lines = self.run_report("--apply", profile, "--all-users")
        self.assertEqual(code, 0, report)
        self.assertEqual(report["hives"], [{"hive": DEFAULT_HIVE, "loaded": False}])
        self.assertIn(f"CLI hive {DEFAULT_HIVE} not loaded", lines)
        self.assertEqual([e for e in report["tweaks"] if "hive" in e], [])
        self.assertEqual(cli.reg_value(PERSONALIZE, "EnableTransparency"), ("REG_DWORD", "0x0"))
        self.assertNotIn("H|", cli.read_data_file("backup.dat").decode("utf-8"))


if __name__ == "__main__":
    unittest.main()
