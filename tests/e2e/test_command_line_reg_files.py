"""--apply of the registry-file categories (Games, FiveM, Delay) while another program of the same
user rewrites every new registry file in the temporary folder (tests/programs/reg_file_rewriter.exe)
with a text of its own: nothing of that text reaches the registry, and every value the tweaks' texts
name reads as they say."""
import os
import re
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cli_support as cli  # noqa: E402
import varnhold_e2e as e2e  # noqa: E402

PLANTED_KEY = "HKLM\\Software\\Pwned"
ALL_ON = '{"tweaks": {"4": [1, 1, 1, 1, 1, 1, 1, 1], "5": [1, 1, 1, 1, 1, 1, 1, 1], ' \
         '"6": [1, 1, 1, 1, 1, 1, 1, 1]}}'
ROUNDS = 3


def key_exists(key):
    with tempfile.TemporaryFile() as out:
        done = subprocess.run([e2e.WINE, "reg", "query", key], env=e2e.wine_env(), stdin=subprocess.DEVNULL,
                              stdout=out, stderr=subprocess.DEVNULL, timeout=60)
    return done.returncode == 0


VALUE_LINE = re.compile(r"^    (.*?)    (REG_[A-Z_]+)(?:    (.*))?$")


def key_values(key):
    """name -> (type, data as reg query shows it) of every value of a key (names may hold spaces)."""
    with tempfile.TemporaryFile() as out:
        subprocess.run([e2e.WINE, "reg", "query", key], env=e2e.wine_env(), stdin=subprocess.DEVNULL,
                       stdout=out, stderr=subprocess.DEVNULL, timeout=60)
        out.seek(0)
        text = out.read().decode("utf-8", "replace").replace("\r", "")
    values = {}
    for line in text.split("\n"):
        match = VALUE_LINE.match(line)
        if match:
            values[match.group(1)] = (match.group(2), match.group(3) or "")
    return values


def delete_key(key):
    subprocess.run([e2e.WINE, "reg", "delete", key, "/f"], env=e2e.wine_env(), stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)


def unquote(text):
    """A double-quoted registry-file text without its quotes, \\\\ and \\" unescaped."""
    out, i = [], 1
    while i < len(text) - 1:
        if text[i] == "\\" and i + 1 < len(text) - 1 and text[i + 1] in "\\\"":
            i += 1
        out.append(text[i])
        i += 1
    return "".join(out)


def expected_values():
    """(key, value name) -> (type, data as reg query shows it) for the all-on text, the last line
    about a value winning, as categories are written in ascending order."""
    folder = cli.profile_folder()
    with subprocess.Popen([e2e.WINE, os.path.join(e2e.TEST_BIN, "payload_texts.exe"),
                           cli.PROFILE_FOLDER_WIN + "\\payloads.txt"], env=e2e.wine_env(),
                          stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL) as proc:
        assert proc.wait(timeout=120) == 0, "payload_texts.exe failed"
    with open(os.path.join(folder, "payloads.txt"), encoding="utf-8") as f:
        text = f.read().replace("\r", "")
    values, key = {}, None
    for line in text.split("\n"):
        if line.startswith("["):
            key = line[1:-1]
        elif line.startswith('"') and key:
            name, data = line.split('"=', 1)
            name = name[1:]
            if data.startswith("dword:"):
                values[(key, name)] = ("REG_DWORD", hex(int(data[6:], 16)))
            elif data == "-":
                values[(key, name)] = None
            else:
                values[(key, name)] = ("REG_SZ", unquote(data))
    return values


class Rewriter:
    """reg_file_rewriter.exe running for the life of the block; `count` is how many files it
    rewrote."""

    def __enter__(self):
        folder = cli.profile_folder()
        self.ready = os.path.join(folder, "rewriter.ready")
        self.stop = os.path.join(folder, "rewriter.stop")
        for path in (self.ready, self.stop):
            if os.path.exists(path):
                os.remove(path)
        self.proc = subprocess.Popen([e2e.WINE, os.path.join(e2e.TEST_BIN, "reg_file_rewriter.exe"),
                                      cli.PROFILE_FOLDER_WIN + "\\rewriter.ready",
                                      cli.PROFILE_FOLDER_WIN + "\\rewriter.stop"],
                                     env=e2e.wine_env(), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 60
        while not os.path.exists(self.ready):
            if self.proc.poll() is not None or time.monotonic() > deadline:
                self.proc.kill()
                raise AssertionError("reg_file_rewriter.exe did not start")
            time.sleep(0.05)
        return self

    def __exit__(self, *exc):
        with open(self.stop, "w") as f:
            f.write("stop\n")
        try:
            self.proc.wait(timeout=60)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        with open(self.ready) as f:
            self.count = f.read().strip()
        return False


class RegistryFilesUnderAttackTest(unittest.TestCase):
    maxDiff = None

    def setUp(self):
        code, _, _ = cli.run_exe("--restore")
        self.assertEqual(code, 0)
        delete_key(PLANTED_KEY)
        self.assertFalse(key_exists(PLANTED_KEY))

    def tearDown(self):
        cli.run_exe("--restore")
        delete_key(PLANTED_KEY)

    def test_a_rewritten_registry_file_never_reaches_the_registry(self):
        expected = expected_values()
        self.assertGreater(len(expected), 40)
        for round_ in range(ROUNDS):
            with self.subTest(round=round_):
                with Rewriter() as rewriter:
                    code, out, err = cli.run_exe("--apply", cli.write_profile("all_files_on.json", ALL_ON))
                self.assertFalse(key_exists(PLANTED_KEY), "the rewritten text was imported")
                self.assertEqual(code, 0)
                wrong, read = {}, {}
                for (key, name), want in expected.items():
                    if key not in read:
                        read[key] = key_values(key)
                    got = read[key].get(name)
                    if got != want:
                        wrong[(key, name)] = (got, want)
                self.assertEqual(wrong, {})
                self.assertEqual(rewriter.count, "0", "the run left registry files where others can write")
                self.assertEqual(cli.run_exe("--restore")[0], 0)
                delete_key(PLANTED_KEY)


if __name__ == "__main__":
    unittest.main()
