"""Programs planted under system programs' names never run: a copy of the real Varnhold.exe sits in
a folder (as in Downloads) next to powercfg.exe, sc.exe, netsh.exe, reg.exe, cmd.exe,
powershell.exe and the like, and is started from another such folder. `--apply` of tweaks that run
powercfg, sc and reg.exe, and `--restore`, must start only the system's own programs.

The planted files are copies of planted_program.exe, which appends its command line to
"<its own path>.ran" whenever it runs."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cli_support as cli  # noqa: E402
import varnhold_e2e as e2e  # noqa: E402

PLANTED_NAMES = ["powercfg", "sc", "netsh", "reg", "cmd", "powershell", "ipconfig", "sfc", "dism",
                 "bcdedit", "notepad", "rstrui"]
FOLDER_WIN = "C:\\varnhold-planted"
# Performance (category 0): 0 the power plan (powercfg -duplicatescheme, powercfg /setactive),
# 3 SysMain (sc config, sc stop), 4 hibernation (powercfg /hibernate); Games (category 4) and
# FiveM (category 5) import registry files with reg.exe.
SWITCH_ON = '{"tweaks": {"0": [1, 0, 0, 1, 1], "4": [1, 1, 1], "5": [1, 1, 1]}}'
SWITCH_OFF = '{"tweaks": {"0": [0, 0, 0, 0, 0], "4": [0, 0, 0], "5": [0, 0, 0]}}'


def folder():
    return os.path.join(e2e.PREFIX, "drive_c", "varnhold-planted")


def markers(where):
    return sorted(name for name in os.listdir(where) if name.endswith(".ran"))


def run_planted_exe(*args, timeout=180):
    """Runs the copied Varnhold.exe, with the second planted folder as its current folder; returns
    (exit code, stdout bytes, stderr bytes)."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        done = subprocess.run([e2e.WINE, FOLDER_WIN + "\\Varnhold.exe", *args], env=e2e.wine_env(),
                              cwd=os.path.join(folder(), "current"), stdin=subprocess.DEVNULL,
                              stdout=out, stderr=err, timeout=timeout)
        out.seek(0)
        err.seek(0)
        return done.returncode, out.read(), err.read()


class PlantedProgramsTest(unittest.TestCase):
    def setUp(self):
        shutil.rmtree(folder(), ignore_errors=True)
        self.beside = folder()
        self.current = os.path.join(folder(), "current")
        os.makedirs(self.current)
        shutil.copy(e2e.EXE, os.path.join(self.beside, "Varnhold.exe"))
        planted = os.path.join(e2e.TEST_BIN, "planted_program.exe")
        for where in (self.beside, self.current):
            for name in PLANTED_NAMES:
                shutil.copy(planted, os.path.join(where, name + ".exe"))
        self.assertEqual(cli.run_exe("--restore")[0], 0)
        self.assertIsNone(cli.read_data_file("backup.dat"))

    def tearDown(self):
        cli.run_exe("--restore")
        shutil.rmtree(folder(), ignore_errors=True)

    def assert_no_planted_program_ran(self, when):
        self.assertEqual(markers(self.beside), [], when + ": a program beside Varnhold.exe ran")
        self.assertEqual(markers(self.current), [], when + ": a program in the current folder ran")

    def test_the_planted_copies_would_show_when_they_run(self):
        # The check below means something only if a copy that runs leaves its mark.
        with tempfile.TemporaryFile() as out:
            done = subprocess.run([e2e.WINE, FOLDER_WIN + "\\powercfg.exe", "/hibernate", "off"],
                                  env=e2e.wine_env(), stdin=subprocess.DEVNULL, stdout=out,
                                  stderr=subprocess.DEVNULL, timeout=60)
        self.assertEqual(done.returncode, 0)
        self.assertEqual(markers(self.beside), ["powercfg.exe.ran"])
        with open(os.path.join(self.beside, "powercfg.exe.ran"), "rb") as f:
            self.assertIn(b"/hibernate off", f.read())

    def test_apply_and_restore_start_only_the_system_programs(self):
        history = cli.read_data_file("history.log") or b""
        for name, text in (("planted_on.json", SWITCH_ON), ("planted_off.json", SWITCH_OFF)):
            code, out, err = run_planted_exe("--apply", cli.write_profile(name, text))
            self.assertEqual((out, err), (b"", b""))
            # 0 where powercfg and SysMain exist; under Wine powercfg is missing and sc finds no
            # SysMain, so those tweaks fail (2). A planted program that "succeeds" would give 0.
            self.assertIn(code, (0, 2), name)
            self.assert_no_planted_program_ran("--apply " + name)
        added = (cli.read_data_file("history.log") or b"")[len(history):].decode("utf-8")
        for category in (0, 4, 5):
            self.assertEqual(added.count(f"CLI category {category} applied"), 2, added)
        self.assertEqual(added.count("CLI done, "), 2, added)

        code, out, err = run_planted_exe("--restore")
        self.assertEqual((code, out, err), (0, b"", b""))
        self.assert_no_planted_program_ran("--restore")
        self.assertIsNone(cli.read_data_file("backup.dat"))


if __name__ == "__main__":
    unittest.main(verbosity=2)
