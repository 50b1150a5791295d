"""--restore of the real Varnhold.exe under Wine with a backup.dat that another program of the same
user has added lines to: only records of places Varnhold itself writes are put back; the others
stay in backup.dat byte for byte, one history.log line names them and the report counts them. And
the files the restore and an apply write under fixed names are never written through a hard link
planted there."""
import json
import os
import re
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cli_support as cli  # noqa: E402

RUN = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run"
SERVICE = "SYSTEM\\CurrentControlSet\\Services\\VarnholdE2EEvil"
KEEP = "SOFTWARE\\VarnholdE2E\\Keep"
EMPTY = "SOFTWARE\\VarnholdE2E\\Empty"
SIUF = "Software\\Microsoft\\Siuf\\Rules"
SKIPPED = re.compile(r"^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\] Restore skipped (\d+) records not written by "
                     r"Varnhold: (.*)$")


def text_hex(text):
    """REG_SZ data as backup.dat holds it: UTF-16 LE with the terminator, lower-case hex."""
    return (text.encode("utf-16-le") + b"\0\0").hex()


def user_hive():
    """The running account's hive under HKEY_USERS (the prefix has one real user)."""
    code, text = cli._reg("query", "HKU")
    for line in text.splitlines():
        name = line.strip().split("\\")[-1]
        if re.fullmatch(r"S-1-5-21-[0-9-]+", name):
            return name
    raise AssertionError("no user hive under HKEY_USERS: " + text)


def key_exists(key):
    return cli._reg("query", key)[0] == 0


class RestorePlacesTest(unittest.TestCase):
    def clean(self):
        cli.reg_delete("HKLM\\" + RUN, "VarnholdE2EEvil")
        cli.reg_delete("HKU\\" + self.hive + "\\Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                       "VarnholdE2EEvil")
        for key in ("HKLM\\" + SERVICE, "HKLM\\SOFTWARE\\VarnholdE2E"):
            cli._reg("delete", key, "/f")
        for name in ("backup.dat", "backup.dat.tmp"):
            path = os.path.join(cli.data_folder(), name)
            if os.path.lexists(path):
                os.remove(path)

    def setUp(self):
        self.hive = user_hive()
        self.assertEqual(cli.run_exe("--restore")[0], 0)
        self.clean()
        self.siuf = cli.reg_value("HKCU\\" + SIUF, "NumberOfSIUFInPeriod")
        # history.log may be planted by a test: the real one waits beside it.
        self.history = os.path.join(cli.data_folder(), "history.log")
        self.saved_history = self.history + ".e2e-saved"
        if os.path.exists(self.history):
            os.replace(self.history, self.saved_history)
        self.victim = os.path.join(os.path.dirname(cli.data_folder()), "varnhold-e2e-victim.txt")
        with open(self.victim, "wb") as f:
            f.write(b"an unrelated file of the user\n")

    def tearDown(self):
        self.clean()
        if self.siuf is None:
            cli.reg_delete("HKCU\\" + SIUF, "NumberOfSIUFInPeriod")
        else:
            cli.reg_set("HKCU\\" + SIUF, "NumberOfSIUFInPeriod", *self.siuf)
        if os.path.lexists(self.history):
            os.remove(self.history)
        if os.path.exists(self.saved_history):
            os.replace(self.saved_history, self.history)
        os.remove(self.victim)

    def assert_victim_untouched(self):
        with open(self.victim, "rb") as f:
            self.assertEqual(f.read(), b"an unrelated file of the user\n")

    def write_backup(self, lines):
        with open(os.path.join(cli.data_folder(), "backup.dat"), "wb") as f:
            f.write(b"".join(lines))

    def legit_line(self):
        """A record of a value a tweak writes (Privacy: the feedback frequency): DWORD 5."""
        return ("U|" + SIUF + "|NumberOfSIUFInPeriod|4|05000000\n").encode()

    def test_restore_puts_back_only_places_varnhold_writes(self):
        cli.reg_set("HKLM\\" + KEEP, "Precious", "REG_SZ", "kept")
        self.assertEqual(cli._reg("add", "HKLM\\" + EMPTY, "/f")[0], 0)
        hostile = [
            # A machine-wide Run value, a service key and a value in a user's hive that no tweak
            # writes; the deletion of an unrelated machine value; an unrelated key to remove.
            ("M|" + RUN + "|VarnholdE2EEvil|1|" + text_hex("C:\\evil.exe") + "\n").encode(),
            ("M|" + SERVICE + "|ImagePath|2|" + text_hex("C:\\evil.exe") + "\n").encode(),
            ("H|" + self.hive + "\\Software\\Microsoft\\Windows\\CurrentVersion\\Run|VarnholdE2EEvil|1|" +
             text_hex("C:\\evil.exe") + "\n").encode(),
            ("M|" + KEEP + "|Precious|-1|\n").encode(),
            ("M|" + EMPTY + "||-1||key\n").encode(),
        ]
        self.write_backup([self.legit_line()] + hostile)
        report = cli.write_profile("restore-report.json", "")
        code, out, err = cli.run_exe("--restore", "--report", report)
        self.assertEqual((code, out, err), (0, b"", b""))

        with open(os.path.join(cli.profile_folder(), "restore-report.json"), "rb") as f:
            document = json.loads(f.read().decode("utf-8"))
        self.assertEqual(document["restored"], 1)
        self.assertEqual(document["skipped"], 5)
        self.assertEqual(cli.reg_value("HKCU\\" + SIUF, "NumberOfSIUFInPeriod"), ("REG_DWORD", "0x5"))

        self.assertIsNone(cli.reg_value("HKLM\\" + RUN, "VarnholdE2EEvil"))
        self.assertFalse(key_exists("HKLM\\" + SERVICE))
        self.assertIsNone(cli.reg_value("HKU\\" + self.hive + "\\Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                                        "VarnholdE2EEvil"))
        self.assertEqual(cli.reg_value("HKLM\\" + KEEP, "Precious"), ("REG_SZ", "kept"))
        self.assertTrue(key_exists("HKLM\\" + EMPTY))
        # Left for nobody to put back, exactly as they were; the record that was put back is gone.
        self.assertEqual(cli.read_data_file("backup.dat"), b"".join(hostile))

        lines = (cli.read_data_file("history.log") or b"").decode("utf-8").splitlines()
        self.assertEqual(len(lines), 1, lines)
        match = SKIPPED.match(lines[0])
        self.assertIsNotNone(match, lines[0])
        self.assertEqual(match.group(1), "5")
        for name in ("HKLM\\" + RUN + " : VarnholdE2EEvil", "HKLM\\" + SERVICE + " : ImagePath",
                     "HKU\\" + self.hive + "\\Software\\Microsoft\\Windows\\CurrentVersion\\Run : VarnholdE2EEvil",
                     "HKLM\\" + KEEP + " : Precious", "HKLM\\" + EMPTY + " (key)"):
            self.assertIn(name, match.group(2))

        # A second restore leaves them again, and says so again.
        self.assertEqual(cli.run_exe("--restore")[0], 0)
        self.assertEqual(cli.read_data_file("backup.dat"), b"".join(hostile))
        self.assertEqual(len((cli.read_data_file("history.log") or b"").splitlines()), 2)

    def test_rewrite_never_opens_a_planted_temporary_name(self):
        # backup.dat keeps a line after the restore (one that no restore can put back: its key
        # starts with a backslash), so it is rewritten through a temporary file.
        kept = b"U|\\Software\\VarnholdE2E\\Lead|v|4|01000000\n"
        self.write_backup([self.legit_line(), kept])
        os.link(self.victim, os.path.join(cli.data_folder(), "backup.dat.tmp"))
        self.assertEqual(cli.run_exe("--restore")[0], 0)
        self.assert_victim_untouched()
        self.assertEqual(cli.read_data_file("backup.dat"), kept)
        self.assertEqual(cli.reg_value("HKCU\\" + SIUF, "NumberOfSIUFInPeriod"), ("REG_DWORD", "0x5"))

    def test_appends_never_go_through_a_hard_link_at_a_fixed_name(self):
        telemetry = ("HKLM\\SOFTWARE\\Policies\\Microsoft\\Windows\\DataCollection", "AllowTelemetry")
        before = cli.reg_value(*telemetry)
        for name in ("backup.dat", "history.log"):
            with self.subTest(name=name):
                planted = os.path.join(cli.data_folder(), name)
                if os.path.lexists(planted):
                    os.remove(planted)  # made by the run before: this test's own
                with open(self.victim, "wb") as f:
                    f.write(b"an unrelated file of the user\n")
                os.link(self.victim, planted)
                try:
                    # The apply records an original in backup.dat and appends its lines to history.log.
                    profile = cli.write_profile("links.json", '{"tweaks": {"2": [1]}}')
                    cli.run_exe("--apply", profile)
                    self.assert_victim_untouched()
                finally:
                    os.remove(planted)
                    cli.run_exe("--restore")
                    if before is None:
                        cli.reg_delete(*telemetry)
                    else:
                        cli.reg_set(*telemetry, *before)


if __name__ == "__main__":
    unittest.main(verbosity=2)
