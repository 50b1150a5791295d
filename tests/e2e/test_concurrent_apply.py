"""Several Varnhold.exe --apply runs of different profiles at the same time in one prefix, as a
management system or a user with the window open and a scheduled task may start them: afterwards
one --restore must bring back every value exactly as it was before any of them ran, and
backup.dat must hold one record per value."""
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cli_support as cli  # noqa: E402
import varnhold_e2e as e2e  # noqa: E402

# Registry-value categories only (Gaming, Privacy, Visual): no system programs, no reboots.
CATEGORIES = (1, 2, 3)
RUNS = 6


def profile_text(k):
    """Profile k switches a different mix of the eight tweaks of each category on and off."""
    parts = []
    for c in CATEGORIES:
        states = [1 if (i * 7 + c * 3 + k) % 3 else 0 for i in range(8)]
        parts.append(f'"{c}": [{", ".join(map(str, states))}]')
    return '{"tweaks": {' + ", ".join(parts) + "}}"


def backup_lines():
    content = cli.read_data_file("backup.dat") or b""
    return [line for line in content.decode("utf-8").split("\n") if line]


def is_key_record(fields):
    """A created key's line carries the marker "key" in a sixth field."""
    return len(fields) > 5 and fields[5] == "key"


def touched_values(lines):
    """(reg.exe key path, value name) of every value record; key-only records are left out."""
    values = set()
    for line in lines:
        fields = line.split("|")
        if len(fields) < 4 or is_key_record(fields):
            continue
        root = "HKLM" if fields[0] == "M" else "HKCU"
        values.add((root + "\\" + fields[1], fields[2]))
    return values


def query(key, name):
    """What reg query shows of a value (None when absent); the default value through /ve."""
    if name:
        return cli.reg_value(key, name)
    with tempfile.TemporaryFile() as out:
        done = subprocess.run([e2e.WINE, "reg", "query", key, "/ve"], env=e2e.wine_env(),
                              stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.DEVNULL, timeout=60)
        out.seek(0)
        text = out.read().decode("utf-8", "replace").replace("\r", "")
    if done.returncode != 0:
        return None
    for line in text.splitlines():
        parts = line.strip().split(None, 2)
        if len(parts) >= 2 and parts[1].startswith("REG_"):
            return parts[1], parts[2] if len(parts) > 2 else ""
    return None


def snapshot(values):
    return {v: query(*v) for v in sorted(values)}


def record_keys(lines):
    keys = []
    for line in lines:
        fields = line.split("|")
        kind = "key" if is_key_record(fields) else "value"
        keys.append((fields[0], fields[1].lower(), fields[2].lower(), kind))
    return keys


class ConcurrentApplyTest(unittest.TestCase):
    def setUp(self):
        code, _, _ = cli.run_exe("--restore")
        self.assertEqual(code, 0)
        self.assertIsNone(cli.read_data_file("backup.dat"))
        self.paths = [cli.write_profile(f"concurrent_{k}.json", profile_text(k)) for k in range(RUNS)]

    def tearDown(self):
        cli.run_exe("--restore")

    def test_simultaneous_applies_then_restore_put_every_value_back(self):
        # One run after the other first, to learn every value the profiles touch; the sequential
        # case restores correctly, so the prefix is back to its own state afterwards.
        for path in self.paths:
            code, _, _ = cli.run_exe("--apply", path)
            self.assertIn(code, (0, 2))
        values = touched_values(backup_lines())
        self.assertGreater(len(values), 20)
        self.assertEqual(cli.run_exe("--restore")[0], 0)
        before = snapshot(values)

        with tempfile.TemporaryDirectory() as scratch:
            procs = []
            for k, path in enumerate(self.paths):
                out = open(os.path.join(scratch, f"out{k}"), "wb")
                procs.append((subprocess.Popen([e2e.WINE, e2e.EXE, "--apply", path], env=e2e.wine_env(),
                                               stdin=subprocess.DEVNULL, stdout=out, stderr=out), out))
            for proc, out in procs:
                self.assertIn(proc.wait(timeout=240), (0, 2))
                out.close()

        lines = backup_lines()
        keys = record_keys(lines)
        duplicates = sorted({k for k in keys if keys.count(k) > 1})
        self.assertEqual(duplicates, [], "one record per value")
        self.assertEqual(touched_values(lines), values)

        self.assertEqual(cli.run_exe("--restore")[0], 0)
        after = snapshot(values)
        changed = {v: (before[v], after[v]) for v in values if before[v] != after[v]}
        self.assertEqual(changed, {}, "values not restored to what they were before the runs")
        self.assertIsNone(cli.read_data_file("backup.dat"))


if __name__ == "__main__":
    unittest.main()
