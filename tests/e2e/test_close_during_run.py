"""Closing the real program while an apply run writes the registry: the run finishes or stops
between two writes, backup.dat stays whole, the process exits with 0, and a following
`Varnhold.exe --restore` puts everything back.

The run is the tweaks page's "Maximum" preset applied over all seven categories. Wine has no
powercfg.exe; the test puts slow_command.exe (four seconds a call, noting its start and end in a
log) in the prefix's system folder under that name, so the power steps keep the run busy as a
real powercfg can. The close is sent while such a step runs and after the run has recorded
originals in backup.dat: the run is really in progress, with the other categories still to come."""
import filecmp
import os
import re
import shutil
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cli_support as cli  # noqa: E402
import varnhold_e2e as e2e  # noqa: E402

# Window pixels at 100 % scale (see test_tweaks_page.py): the page area starts at (240, 96) and
# is 706 wide; the category row (38 high) holds the Apply pill at its right end; below it the
# count line and the preset row (34 high) whose third pill is "Maximum".
PAGE_X, PAGE_Y = 240, 96
PAGE_W = 726 - 6 - 14
APPLY = (PAGE_X + PAGE_W - 56, PAGE_Y + 19)
PRESET_Y = PAGE_Y + 38 + 14 + 13 + 14 + 17
MAXIMUM_PRESET = (PAGE_X + 2 * (104 + 8) + 52, PRESET_Y)

HEX = re.compile(r"^(?:[0-9a-f]{2})*$")

# Values the preset writes in the categories after the first one (so after the slow power
# steps, when the close has already arrived), one per category. The test removes them first, so
# that the run must change each of them.
LATER_VALUES = [
    ("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\AdvertisingInfo", "Enabled"),
    ("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced", "HideFileExt"),
    ("HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Multimedia\\SystemProfile\\Tasks\\Games",
     "Clock Rate"),
    ("HKCU\\Control Panel\\Desktop", "MenuShowDelay"),
    ("HKLM\\SYSTEM\\CurrentControlSet\\Control\\PriorityControl", "Win32PrioritySeparation"),
]


def file_size(path):
    return os.path.getsize(path) if os.path.exists(path) else 0


def malformed_lines(content):
    """The lines of backup.dat text that break its format: five '|'-separated fields (root M or U,
    subkey, value name, decimal type, lower-case hexadecimal data), or six for a created key's line
    (its sixth field "key"), and each line ending with a line feed."""
    faults = []
    if content and not content.endswith(b"\n"):
        faults.append(("no line feed at the end", content[-80:]))
    for raw in content.split(b"\n")[:-1] if content else []:
        try:
            line = raw.decode("utf-8")
        except UnicodeDecodeError:
            faults.append(("not UTF-8", raw))
            continue
        fields = line.split("|")
        if len(fields) == 6 and fields[5] == "key":
            fields = fields[:5]
        if (len(fields) != 5 or fields[0] not in ("M", "U") or not fields[1]
                or not re.fullmatch(r"-?\d+", fields[3]) or not HEX.match(fields[4])):
            faults.append(("bad record", line))
    return faults


class CloseDuringRunTest(e2e.WindowPoints, unittest.TestCase):
    def setUp(self):
        e2e.wait_no_window()
        self.app = None
        # Start from the originals: whatever earlier tests left in backup.dat is put back.
        self.assertEqual(cli.run_exe("--restore")[0], 0)
        self.old = e2e.write_settings(firstrun=0, language=0)
        saved = {v: cli.reg_value(*v) for v in LATER_VALUES}
        self.addCleanup(self.put_back, saved)
        for key, name in LATER_VALUES:
            cli.reg_delete(key, name)
        folder = cli.data_folder()
        self.backup = os.path.join(folder, "backup.dat")
        self.history = os.path.join(folder, "history.log")
        system32 = os.path.join(e2e.PREFIX, "drive_c", "windows", "system32")
        self.slow_powercfg = os.path.join(system32, "powercfg.exe")
        slow = os.path.join(e2e.TEST_BIN, "slow_command.exe")
        if os.path.exists(self.slow_powercfg) and not filecmp.cmp(self.slow_powercfg, slow, shallow=False):
            self.fail("the prefix has a powercfg.exe of its own")
        shutil.copyfile(slow, self.slow_powercfg)
        self.addCleanup(os.remove, self.slow_powercfg)
        self.slow_log = os.path.join(cli.profile_folder(), "slow_command.log")
        if os.path.exists(self.slow_log):
            os.remove(self.slow_log)

    def tearDown(self):
        if self.app:
            self.app.kill()
        e2e.restore_settings(self.old)
        cli.run_exe("--restore")

    @staticmethod
    def put_back(saved):
        for (key, name), value in saved.items():
            if value is None:
                cli.reg_delete(key, name)
            else:
                cli.reg_set(key, name, value[0], value[1])

    def slow_steps_running(self):
        """How many slow_command.exe calls have started and not yet ended."""
        if not os.path.exists(self.slow_log):
            return 0
        with open(self.slow_log) as f:
            words = [line.split()[0] for line in f if line.strip()]
        return words.count("start") - words.count("end")

    def start_run(self):
        """Opens the tweaks page, loads the Maximum preset and presses Apply; returns while a slow
        step of the run is in progress, after it has written a backup record."""
        self.app = e2e.Varnhold()
        facts = self.app.wait_window()
        self.left, self.top, _, _ = e2e.rect(facts["rect"])
        time.sleep(1.5)  # faded in
        self.click((12 + 94, 108 + 44 * 2 + 20))  # sidebar: Tweaks
        self.park_mouse()
        time.sleep(1.0)  # the page slides in
        self.backup_before = file_size(self.backup)
        self.history_before = file_size(self.history)
        self.click(MAXIMUM_PRESET)
        time.sleep(0.5)
        self.click(APPLY)
        busy = e2e.wait_for(lambda: file_size(self.backup) > self.backup_before and self.slow_steps_running(),
                            timeout=30, step=0.02)
        self.assertTrue(busy, "no slow step of the run after its first backup record")

    def test_close_mid_run_exits_0_with_a_whole_backup(self):
        self.assertEqual({cli.reg_value(*v) for v in LATER_VALUES}, {None})
        self.start_run()
        self.app.close(timeout=60)
        code = self.app.proc.returncode
        self.assertEqual(code, 0)
        self.assertTrue(e2e.wait_no_window())

        with open(self.backup, "rb") as f:
            content = f.read()
        self.assertGreater(len(content), self.backup_before)
        self.assertEqual(malformed_lines(content), [])
        # history.log holds whole lines only, whether the run finished or stopped between writes.
        with open(self.history, "rb") as f:
            history = f.read()[self.history_before:]
        self.assertTrue(history == b"" or history.endswith(b"\n"), history[-200:])

        # Whatever the run wrote, its original was recorded first: a restore puts every value back.
        code, out, err = cli.run_exe("--restore")
        self.assertEqual(code, 0, (out, err))
        self.assertEqual({v: cli.reg_value(*v) for v in LATER_VALUES}, {v: None for v in LATER_VALUES})


if __name__ == "__main__":
    unittest.main(verbosity=2)
