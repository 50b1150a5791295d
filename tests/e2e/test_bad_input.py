"""Bad input through the real entry points of Varnhold.exe under Wine, one table of cases per entry
point: profiles of every malformed kind and paths that name no profile file (a folder, devices, a
pipe whose data never ends, a 100 MB file) for --apply and --check, and a 100 MB file for the
settings page's import; settings.ini and report.ini full of garbage, cut short, with enormous lines
or (settings.ini) made a folder, read by the window at start; backup.dat with torn and hostile
lines for --restore. Each input gets its documented answer (exit code 1 with the reason in the
report and nothing written; the defaults; what is valid put back) and nothing else is touched."""
import os
import re
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cli_support as cli  # noqa: E402
import varnhold_e2e as e2e  # noqa: E402
from test_command_line import PRIVACY, WATCHED, registry_snapshot  # noqa: E402
from test_command_line_check import REPORTS_WIN, reports_folder  # noqa: E402
from test_wizard import CONTENT_X, primary_row, read_settings  # noqa: E402
import test_profile_dialog as dialog  # noqa: E402

ALL_PRIVACY = '{"tweaks": {"2": [1, 1, 1, 1, 1, 1, 1, 1]}}'
NOT_JSON = "the profile is not valid JSON"
NO_TWEAKS = 'the profile has no "tweaks" object'
UNREADABLE = "the profile file could not be read"

# Profile texts that are no profile; each would switch Privacy tweaks on if it were taken for one.
MALFORMED = [
    ("byte_order_mark.json", b"\xef\xbb\xbf" + ALL_PRIVACY.encode(), NOT_JSON),
    ("utf16.json", ("\ufeff" + ALL_PRIVACY).encode("utf-16-le"), NOT_JSON),
    ("cut_short.json", ALL_PRIVACY.encode()[:30], NOT_JSON),
    ("nul_inside.json", b'{"tweaks": {"2": [1, 1\x00, 1]}}', NOT_JSON),
    ("binary.json", bytes(range(256)) * 8, NOT_JSON),
    ("too_deep.json", b'{"tweaks": {"2": ' + b"[" * 40 + b"1" + b"]" * 40 + b"}}", NOT_JSON),
    ("bracket_flood.json", b"[" * 200000, NOT_JSON),
    ("open_string.json", b'{"tweaks": {"2": [1, 1, 1]}, "note": "never closed', NOT_JSON),
    ("tweaks_null.json", b'{"tweaks": null, "2": [1, 1, 1]}', NO_TWEAKS),
    ("root_string.json", b'"{\\"tweaks\\": {\\"2\\": [1, 1, 1]}}"', NO_TWEAKS),
]

# Paths that name no profile file (labels for the messages).
PIPE_NAME = "varnhold-e2e-profile"
NOT_FILES = [
    ("folder", cli.PROFILE_FOLDER_WIN),
    ("folder with a trailing backslash", cli.PROFILE_FOLDER_WIN + "\\"),
    ("missing file", cli.PROFILE_FOLDER_WIN + "\\missing.json"),
    ("a file used as a folder", cli.PROFILE_FOLDER_WIN + "\\plain.json\\profile.json"),
    ("empty argument", ""),
    ("over-long path", cli.PROFILE_FOLDER_WIN + "\\" + "p" * 300 + ".json"),
    ("null device", "NUL"),
    ("console", "CON"),
    ("volume", "\\\\.\\C:"),
    ("pipe without a server", "\\\\.\\pipe\\varnhold-e2e-nobody"),
    # Wine's drive Z: is the Linux root: an endless character device.
    ("endless device", "Z:\\dev\\zero"),
]

# A profile far beyond any real one (an export is about 300 bytes), and the room that stays for one.
HUGE_BYTES = 100 << 20
ROOMY_BYTES = 512 << 10


def padded_profile(path, size, tweaks='"2": [1, 1, 1, 1, 1, 1, 1, 1]'):
    """Writes a valid profile (by default switching every Privacy tweak on), padded with a string
    member to about `size` bytes."""
    head = ('{"tweaks": {' + tweaks + '}, "pad": "').encode()
    with open(path, "wb") as f:
        f.write(head)
        left = size - len(head) - 3
        block = b"x" * (1 << 20)
        while left > 0:
            f.write(block[:left])
            left -= len(block)
        f.write(b'"}\n')


class ProfileInputTest(unittest.TestCase):
    """--apply and --check: every refusal is exit code 1 before anything is written or logged."""

    @classmethod
    def clean(cls):
        # Every remembered original back, then the watched values absent.
        cli.run_exe("--restore")
        for key, name in WATCHED:
            cli.reg_delete(key, name)

    @classmethod
    def setUpClass(cls):
        cls.clean()
        cls.registry = registry_snapshot()

    @classmethod
    def tearDownClass(cls):
        cls.clean()

    def setUp(self):
        # An earlier test that failed may have written: start again from the clean state.
        if cli.read_data_file("backup.dat") is not None:
            self.clean()
        for name in os.listdir(reports_folder()):
            os.remove(os.path.join(reports_folder(), name))
        self.history = cli.read_data_file("history.log")

    def assert_refused(self, path, error, label, modes=("--apply", "--check")):
        for mode in modes:
            report = os.path.join(reports_folder(), "refused.json")
            if os.path.exists(report):
                os.remove(report)
            code, out, err = cli.run_exe(mode, path, "--report", REPORTS_WIN + "\\refused.json")
            self.assertEqual((code, out, err), (1, b"", b""), (label, mode))
            with open(report, "rb") as f:
                text = f.read().decode("utf-8")
            # The report says why in its "error" member (its format is checked elsewhere).
            self.assertIn('"error": "' + error.replace('"', '\\"') + '"', text, (label, mode))
        self.assertEqual(cli.read_data_file("history.log"), self.history, label)
        self.assertIsNone(cli.read_data_file("backup.dat"), label)

    def assert_registry_untouched(self):
        self.assertEqual(registry_snapshot(), self.registry)

    def test_malformed_profiles_are_refused(self):
        for name, data, error in MALFORMED:
            with open(os.path.join(cli.profile_folder(), name), "wb") as f:
                f.write(data)
            self.assert_refused(cli.PROFILE_FOLDER_WIN + "\\" + name, error, name)
        self.assert_registry_untouched()

    def test_paths_that_name_no_profile_file_are_refused(self):
        cli.write_profile("plain.json", ALL_PRIVACY)
        for label, path in NOT_FILES:
            self.assert_refused(path, UNREADABLE, label)
        self.assert_registry_untouched()

    def test_pipe_whose_data_never_ends_is_refused_at_once(self):
        # The server hands out a valid profile and then holds the pipe open without an end: a
        # reader that waited for the end would hang until the server gives up.
        ready = os.path.join(cli.profile_folder(), "pipe_server.ready")
        if os.path.exists(ready):
            os.remove(ready)
        server = subprocess.Popen([e2e.WINE, os.path.join(e2e.TEST_BIN, "pipe_server.exe"), PIPE_NAME,
                                   cli.PROFILE_FOLDER_WIN + "\\pipe_server.ready", "90"],
                                  env=e2e.wine_env(), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
        try:
            self.assertTrue(e2e.wait_for(lambda: os.path.exists(ready), timeout=30), "no pipe server")
            self.assert_refused("\\\\.\\pipe\\" + PIPE_NAME, UNREADABLE, "pipe", modes=("--apply",))

            def note():
                with open(ready, "rb") as f:
                    return f.read() == b"connected\n"
            self.assertTrue(e2e.wait_for(note, timeout=10), "the program never opened the pipe")
            self.assert_registry_untouched()
        finally:
            server.kill()
            server.wait(timeout=30)

    def test_huge_profile_is_refused_and_an_ordinary_one_still_applies(self):
        # 100 MB is refused unread; half a megabyte is still an ordinary profile.
        huge = os.path.join(cli.profile_folder(), "huge.json")
        roomy = os.path.join(cli.profile_folder(), "roomy.json")
        try:
            padded_profile(huge, HUGE_BYTES)
            self.assert_refused(cli.PROFILE_FOLDER_WIN + "\\huge.json", UNREADABLE, "100 MB")
            self.assert_registry_untouched()
            padded_profile(roomy, ROOMY_BYTES)
            code, out, err = cli.run_exe("--apply", cli.PROFILE_FOLDER_WIN + "\\roomy.json")
            self.assertEqual((code, out, err), (0, b"", b""))
            for entry in PRIVACY.values():
                self.assertEqual(cli.reg_value(*entry[:2])[1], entry[2], entry[1])
        finally:
            for path in (huge, roomy):
                if os.path.exists(path):
                    os.remove(path)
            self.clean()


class ImportDialogTest(unittest.TestCase):
    """The settings page's profile import (the open dialog) refuses a huge file as it refuses any
    other non-profile: the toggles stay as they were. The window, the page and the dialog are
    driven as in the profile dialog tests."""

    @classmethod
    def setUpClass(cls):
        dialog.ProfileDialogTest.setUpClass.__func__(cls)

    @classmethod
    def tearDownClass(cls):
        dialog.ProfileDialogTest.tearDownClass.__func__(cls)

    setUp = dialog.ProfileDialogTest.setUp
    use_dialog = dialog.ProfileDialogTest.use_dialog
    export_text = dialog.ProfileDialogTest.export_text
    states_of = dialog.ProfileDialogTest.states_of

    def test_huge_profile_changes_no_toggle(self):
        before = self.states_of(self.export_text())
        flipped = [[1 - v for v in row] for row in before]
        huge = os.path.join(cli.profile_folder(), "huge_import.json")
        try:
            padded_profile(huge, HUGE_BYTES, ", ".join(f'"{c}": {row}' for c, row in enumerate(flipped)))
            self.use_dialog(self.buttons[3], "^Open$", cli.PROFILE_FOLDER_WIN + "\\huge_import.json")
        finally:
            os.remove(huge)
        self.assertEqual(self.states_of(self.export_text()), before)


# A stand-in for "this file is a folder".
FOLDER = object()

# settings.ini at start: (label, content, the first-run wizard expected, the file afterwards). Keys
# that cannot be read take their defaults (first run included); a value that is not a number reads
# as 0. A start alone writes nothing (KEPT); a change makes the settings watch write every key with
# the values read. SKIP: "Skip" ends the wizard, a change.
KEPT = object()
SETTINGS_CASES = [
    ("garbage", bytes(range(256)) * 16, True, KEPT),
    ("enormous line", b"[Varnhold]\r\nfirstrun=0\r\ncount=" + b"9" * (1 << 20) + b"\r\n", False, KEPT),
    ("UTF-16", "\ufeff[Varnhold]\r\nfirstrun=0\r\ncount=500\r\n".encode("utf-16-le"), False, KEPT),
    ("not numbers", b"[Varnhold]\r\nfirstrun=no\r\ncount=many\r\n", False, KEPT),
    ("folder", FOLDER, True, KEPT),
    # Its particles 0 and its count 5 (clamped to 20) are what was read; the rest are defaults.
    ("cut short, then skip", b"[Varnhold]\r\nparticles=0\r\ncount=5\r\nfirstr", True,
     {"particles": "0", "lines": "1", "mouse": "1", "glow": "1", "sweep": "1", "count": "20", "speed10": "10",
      "notifications": "1", "tray": "1", "language": "0", "accent": "0", "eco": "0", "dryrun": "0",
      "channel": "0", "firstrun": "0"}),
]

# report.ini at start: (label, content, measured line as with no file). The dashboard's measured line
# shows its two figures; unreadable ones are 0.
REPORT_CASES = [
    ("a real total", b"[report]\r\ndiskFreedKB=1073741824\r\nlastRamGainKB=512000\r\n", False),
    ("garbage, an enormous line and an empty value",
     bytes(range(256)) * 16 + b"\r\n[report]\r\ndiskFreedKB=" + b"x" * (1 << 20) + b"\r\nlastRamGainKB=\r\n", True),
]
# The measured line under the dashboard's cards, in window pixels at 100 % scale.
MEASURED_LINE = (240, 487, 740, 503)
OPTIMIZE_BUTTON = (820, 436)
STORED_GAIN = re.compile(rb"\r\nlastRamGainKB=\d+\r\n\Z")
CALM = dict(particles=0, lines=0, glow=0, sweep=0, accent=0, language=0)


def put(path, content):
    """Makes `path` hold `content` (bytes, FOLDER, or None for no file)."""
    if os.path.isdir(path):
        os.rmdir(path)
    elif os.path.exists(path):
        os.remove(path)
    if content is FOLDER:
        os.makedirs(path)
    elif content is not None:
        with open(path, "wb") as f:
            f.write(content)


def same(a, b):
    return a is b if FOLDER in (a, b) else a == b


def held(path):
    if os.path.isdir(path):
        return FOLDER
    if not os.path.exists(path):
        return None
    with open(path, "rb") as f:
        return f.read()


class StartupFilesTest(e2e.WindowPoints, unittest.TestCase):
    """The window's start: settings.ini and report.ini are read, never written by the start."""

    @classmethod
    def setUpClass(cls):
        cls.settings_path = os.path.join(cli.data_folder(), "settings.ini")
        cls.report_path = os.path.join(cli.data_folder(), "report.ini")
        cls.old = {path: held(path) for path in (cls.settings_path, cls.report_path)}

    @classmethod
    def tearDownClass(cls):
        for path, content in cls.old.items():
            put(path, content)

    def setUp(self):
        self.app = None

    def tearDown(self):
        if self.app:
            self.app.kill()
            self.app = None

    def start(self):
        e2e.wait_no_window()
        self.app = e2e.Varnhold()
        facts = self.app.wait_window(timeout=60)
        self.assertEqual(facts.get("visible"), "1")
        self.left, self.top, _, _ = e2e.rect(facts["rect"])
        self.park_mouse()
        time.sleep(1.0)  # faded in (with the half second of park_mouse)
        return self.shoot("bad_input_start.png")

    def close(self):
        self.assertEqual(self.app.close(timeout=60), 0)
        self.app = None

    def test_settings_that_cannot_be_read_give_the_defaults(self):
        put(self.report_path, None)
        for label, content, wizard, after in SETTINGS_CASES:
            put(self.settings_path, content)
            shot = self.start()
            row = primary_row(shot, self.left, self.top)
            self.assertEqual(row is not None, wizard, label)
            if after is KEPT:
                self.close()
                self.assertTrue(same(held(self.settings_path), content),
                                f"{label}: a start without a change leaves settings.ini as it was")
                continue
            # "Skip", under the usage row at the wizard's left edge.
            self.click((CONTENT_X + 49, row[1] + 49))
            self.park_mouse()
            saved = e2e.wait_for(lambda: read_settings().get("firstrun") == "0", timeout=10)
            self.assertTrue(saved, (label, read_settings()))
            self.close()
            values = read_settings()
            self.assertEqual({key: values.get(key) for key in after}, after, label)

    def test_report_figures_that_cannot_be_read_show_as_zero_and_stay_as_they_are(self):
        e2e.write_settings(firstrun=0, **CALM)
        put(self.report_path, None)
        baseline = self.start()
        self.close()
        region = (self.left + MEASURED_LINE[0], self.top + MEASURED_LINE[1],
                  self.left + MEASURED_LINE[2], self.top + MEASURED_LINE[3])
        for label, content, as_baseline in REPORT_CASES:
            put(self.report_path, content)
            shot = self.start()
            difference = e2e.region_difference(baseline, shot, *region, step=1)
            if as_baseline:
                self.assertLess(difference, 1.0, label)
            else:
                self.assertGreater(difference, 5.0, label)  # the figures do show in that line
            if label.startswith("garbage"):
                # Quick optimize stores its gain: only that value changes; the rest stays, the
                # unreadable total included.
                self.click(OPTIMIZE_BUTTON)
                self.park_mouse()

                def stored():
                    # The profile functions rewrite the whole file; its last line is the gain.
                    data = held(self.report_path)
                    return isinstance(data, bytes) and STORED_GAIN.search(data) and data
                data = e2e.wait_for(stored, timeout=30)
                self.assertTrue(data, "quick optimize did not store its gain")
                self.assertTrue(b"\r\n[report]\r\ndiskFreedKB=" + b"x" * (1 << 20) + b"\r\n" in data,
                                "the unreadable total stays as it was")
                self.close()
                continue
            self.close()
            self.assertTrue(same(held(self.report_path), content),
                            f"{label}: reading the figures leaves report.ini as it was")


# backup.dat lines of places Varnhold writes: what is valid is put back; a hostile line neither
# writes outside the key and value it names nor disturbs another record. The classic context
# menu's key takes any value name (its tweak remembers every value before deleting the key), so it
# holds the test's values; the machine line names a Privacy tweak's value.
CLASSIC = "Software\\Classes\\CLSID\\{86ca1aa0-34aa-4e8b-a509-50c905bae2a2}"
TEST_KEY = CLASSIC + "\\InprocServer32"
MACHINE_KEY = "SOFTWARE\\Microsoft\\Windows\\Windows Error Reporting"
ESCAPED_LINE = ("U|" + TEST_KEY + "\\..\\..\\..\\Escaped|v|4|01000000\n").encode()  # ".." is a plain key name
LEAD_LINE = b"U|\\Software\\VarnholdE2E\\Lead|v|4|01000000\n"  # a key no tweak writes
BACKUP_LINES = [
    ("U|" + TEST_KEY + "|Kept|4|07000000\n").encode(),  # valid: DWORD 7
    ("U|" + TEST_KEY + "|Gone|-1|\n").encode(),  # valid: did not exist, so it is deleted
    ("M|" + MACHINE_KEY + "|Disabled|1|4f004b000000\n").encode(),  # valid: REG_SZ "OK"
    ("U|" + TEST_KEY + "|Crlf|4|05000000\r\n").encode(),  # a carriage return ends the hex
    ("U|" + TEST_KEY + "|Odd|3|0a0B0c\n").encode(),  # the upper-case digit ends the hex
    ("X|" + TEST_KEY + "|Root|4|02000000\n").encode(),  # anything but "M" is the current user
    ("U|" + TEST_KEY + "|Na|me|4|01000000\n").encode(),  # a name with the separator: type "me" is 0
    ESCAPED_LINE,  # not a place Varnhold writes: left in the file
    LEAD_LINE,  # cannot be put back and not a place Varnhold writes: left in the file
    b"U||VarnholdE2ERoot|1|41000000\n",  # no key: would write at the root of the hive
    b"U|Software\\VarnholdE2E\\Nul\x00Tail|v|4|01000000\n",  # a NUL would cut the key name short
    ("U|" + TEST_KEY + "|Kept\x00Evil|4|09000000\n").encode(),  # ...or the value name, onto "Kept"
    ("U|" + TEST_KEY + "|Three\n").encode(),  # three fields: skipped
    ("U|" + TEST_KEY + "|Torn|4|0100").encode(),  # torn last line, no line feed: never loaded
]
# Every value of the test key after the restore, as reg query lists it.
RESTORED = {
    ("", "Kept"): ("REG_DWORD", "0x7"),
    ("", "Crlf"): ("REG_DWORD", "0x5"),
    ("", "Odd"): ("REG_BINARY", "0A"),
    ("", "Root"): ("REG_DWORD", "0x2"),
    ("", "Na"): ("REG_NONE", ""),
}


def values_below(root_key):
    """{(subkey below root_key, value name): (type, data)} of every value under root_key."""
    code, text = cli._reg("query", root_key, "/s")
    values = {}
    if code != 0:
        return values
    current = None
    for line in text.splitlines():
        if line.startswith("HKEY_"):
            current = line[len(root_key):].lstrip("\\")
        elif line.startswith("    ") and current is not None:
            parts = line.strip().split("    ")
            if len(parts) >= 2:
                values[(current, parts[0])] = (parts[1], parts[2] if len(parts) > 2 else "")
    return values


class BackupFileTest(unittest.TestCase):
    """--restore from a backup.dat with torn and hostile lines."""

    def clean(self):
        for key in ("HKCU\\" + CLASSIC, "HKCU\\Software\\VarnholdE2E", "HKLM\\SOFTWARE\\VarnholdE2E",
                    "HKCU\\Escaped", "HKCU\\Software\\Escaped"):
            cli._reg("delete", key, "/f")
        cli.reg_delete("HKCU", "VarnholdE2ERoot")
        path = os.path.join(cli.data_folder(), "backup.dat")
        if os.path.exists(path):
            os.remove(path)

    def setUp(self):
        self.assertEqual(cli.run_exe("--restore")[0], 0)
        # The classic menu's key holds the test's values: it must not be there already.
        if cli._reg("query", "HKCU\\" + CLASSIC)[0] == 0:
            self.skipTest("the classic context menu's key exists in this prefix")
        self.machine = cli.reg_value("HKLM\\" + MACHINE_KEY, "Disabled")
        self.clean()

    def tearDown(self):
        self.clean()
        if self.machine is None:
            cli.reg_delete("HKLM\\" + MACHINE_KEY, "Disabled")
        else:
            cli.reg_set("HKLM\\" + MACHINE_KEY, "Disabled", *self.machine)

    def test_restore_puts_back_what_is_valid_and_nothing_else(self):
        cli.reg_set("HKCU\\" + TEST_KEY, "Gone", "REG_SZ", "made by the program")
        with open(os.path.join(cli.data_folder(), "backup.dat"), "wb") as f:
            f.write(b"".join(BACKUP_LINES))
        code, out, err = cli.run_exe("--restore")
        self.assertEqual((code, out, err), (0, b"", b""))

        self.assertEqual(values_below("HKEY_CURRENT_USER\\" + TEST_KEY), RESTORED)
        self.assertEqual(cli.reg_value("HKLM\\" + MACHINE_KEY, "Disabled"), ("REG_SZ", "OK"))
        self.assertIsNone(cli.reg_value("HKCU", "VarnholdE2ERoot"), "a value at the root of the hive")
        for key in ("HKCU\\Escaped", "HKCU\\Software\\Escaped", "HKCU\\" + TEST_KEY + "\\..",
                    "HKCU\\Software\\VarnholdE2E"):
            self.assertEqual(cli._reg("query", key)[0], 1, key)
        # The records that were not put back stay for a later restore, as they were; nothing else does.
        self.assertEqual(cli.read_data_file("backup.dat"), ESCAPED_LINE + LEAD_LINE)

    def test_backup_file_that_is_a_folder_restores_nothing_and_stays(self):
        path = os.path.join(cli.data_folder(), "backup.dat")
        os.makedirs(path)
        try:
            self.assertEqual(cli.run_exe("--restore"), (0, b"", b""))
            self.assertTrue(os.path.isdir(path))
        finally:
            os.rmdir(path)


if __name__ == "__main__":
    unittest.main(verbosity=2)
