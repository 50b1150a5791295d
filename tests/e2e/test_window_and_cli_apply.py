"""The open window and a command-line run write at the same time, round after round, in one prefix:
the tweaks page applies one category while `Varnhold.exe --apply` applies a profile of other
categories that share some values and keys with it. Both processes record originals in the one
backup.dat. After each round:

- every line of backup.dat is a whole record (a torn line is one that does not match the format),
  and the history log holds only whole lines of both runs;
- there is exactly one record per value and per created key, and the set of records is the one the
  same two runs leave when they run one after the other (a record missing from it is lost);
- every recorded original is what the registry held before the round (a created key did not exist);
- `--restore` puts every key the runs touch back byte for byte (compared as `reg export` writes
  them, subkeys included) and leaves no backup.dat.

The window keeps running across the rounds, so its backup store, loaded long before, has to notice
that another process's restore replaced the file. The command line is started first and the window's
click is let go once its run has appended a given number of lines (1, 6 or 20 by round), so that the
two runs record at the same time; each round says whether their lines ended up interleaved.

VARNHOLD_RACE_ROUNDS=N sets the number of rounds (3 by default)."""
import ctypes
import os
import re
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cli_support as cli  # noqa: E402
import test_concurrent_apply as concurrent  # noqa: E402
import test_tweaks_page as page  # noqa: E402
import varnhold_e2e as e2e  # noqa: E402

ROUNDS = int(os.environ.get("VARNHOLD_RACE_ROUNDS", "3"))

# (window category, command-line categories). Registry-value and registry-file categories only (no
# system programs): Gaming 1, Privacy 2, Visual 3, Games 4, FiveM 5. Each window category shares
# values or keys with the command line's mix (the games task, the game configuration store, the
# desktop settings) and has some of its own, so that both the first-original rule and the order of
# the lines are put to the test.
MIXES = ((4, (1, 2, 3)), (1, (2, 4, 5)), (5, (1, 3, 4)))
# The window's click is let go once the command line's run has appended this many lines.
TRIGGER_LINES = (1, 6, 20)
LOG_NAMES = {1: "Gaming", 2: "Privacy", 3: "Visual", 4: "Games", 5: "FiveM"}

APPLY = (page.PAGE_X + page.PAGE_W - 56, page.PAGE_Y + 19)
SIDEBAR_TWEAKS = (12 + 94, 108 + 44 * 2 + 20)
PARK = (100, 600)

SCRATCH_WIN = cli.PROFILE_FOLDER_WIN + "\\race"

VALUE_LINE = re.compile(r"^[MUH]\|[^|\n]+\|[^|\n]*\|-?[0-9]+\|(?:[0-9a-f]{2})*$")
KEY_LINE = re.compile(r"^[MUH]\|[^|\n]+\|\|-1\|\|key$")
STAMP = r"\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\] "
HISTORY_LINE = re.compile("^" + STAMP + r"(?:CLI category [0-9] applied|CLI done, [0-9]+ failed|"
                          r"[A-Za-z]+ / [^\n]+ -> (?:ON|OFF)(?:  FAILED)?|[^\n]+: did not take effect)$")


class Pointer:
    """Mouse events through the XTest extension. A click through xdotool starts a process (about
    0.1 s), longer than a command-line run spends recording; these events leave at once."""

    def __init__(self):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.xtst = ctypes.CDLL("libXtst.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XFlush.argtypes = [ctypes.c_void_p]
        self.x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                                   ctypes.c_ulong]
        self.display = self.x11.XOpenDisplay(None)
        if not self.display:
            raise AssertionError("cannot open the X display")

    def move(self, x, y):
        self.xtst.XTestFakeMotionEvent(self.display, -1, x, y, 0)
        self.x11.XFlush(self.display)

    def button(self, down):
        self.xtst.XTestFakeButtonEvent(self.display, 1, 1 if down else 0, 0)
        self.x11.XFlush(self.display)

    def close(self):
        self.x11.XCloseDisplay(self.display)


# ---- backup.dat ---------------------------------------------------------------------------------

def backup_text():
    content = cli.read_data_file("backup.dat")
    return None if content is None else content.decode("utf-8", "replace")


def take_backup_file():
    """backup.dat's bytes, removing the file, or None when there is none: a round that leaves one
    after its restore says so, and the next round starts without it."""
    content = cli.read_data_file("backup.dat")
    if content is not None:
        os.remove(os.path.join(cli.data_folder(), "backup.dat"))
    return content


def whole(line):
    return bool(VALUE_LINE.match(line) or KEY_LINE.match(line))


def torn_lines(text):
    """The lines that are not whole records; a last piece without its line feed counts too."""
    pieces = text.split("\n")
    return [p for p in pieces[:-1] if not whole(p)] + ([pieces[-1]] if pieces[-1] else [])


# A record's root field: "M" the machine, "H" HKEY_USERS (the subkey starts with the hive), "U" the
# current user.
ROOTS = {"M": ("HKLM", "HKEY_LOCAL_MACHINE"), "H": ("HKU", "HKEY_USERS"), "U": ("HKCU", "HKEY_CURRENT_USER")}


def reg_path(root, sub_key):
    return ROOTS.get(root, ROOTS["U"])[0] + "\\" + sub_key


def section_name(root, sub_key):
    return (ROOTS.get(root, ROOTS["U"])[1] + "\\" + sub_key).lower()


# ---- registry snapshots through reg export --------------------------------------------------

def _quoted(text, i):
    """The string that starts with the quote at text[i], and the index after its closing quote."""
    out, i = [], i + 1
    while i < len(text) and text[i] != '"':
        if text[i] == "\\" and i + 1 < len(text):
            i += 1
            out.append({"n": "\n", "r": "\r", "0": "\0"}.get(text[i], text[i]))
        else:
            out.append(text[i])
        i += 1
    return "".join(out), i + 1


def _value(data):
    """(type, bytes, written as a quoted string) of the data part of a value line."""
    if data.startswith('"'):
        text, _ = _quoted(data, 0)
        return 1, (text + "\0").encode("utf-16-le"), True
    if data.startswith("dword:"):
        return 4, int(data[6:], 16).to_bytes(4, "little"), False
    kind = re.match(r"hex(?:\(([0-9a-fA-F]+)\))?:(.*)$", data)
    if not kind:
        raise AssertionError(f"unexpected line in reg export: {data!r}")
    digits = kind.group(2).replace(",", "").strip()
    return int(kind.group(1) or "3", 16), bytes.fromhex(digits), False


def parse_export(content):
    """{lower-cased section: {lower-cased value name: (type, bytes, quoted)}} of a reg export."""
    text = content.decode("utf-16")
    lines, pending = [], ""
    for raw in text.replace("\r", "").split("\n"):
        if pending:
            raw = pending + raw.strip()
            pending = ""
        if raw.endswith("\\") and not raw.startswith("["):
            pending = raw[:-1]
            continue
        lines.append(raw)
    sections, current = {}, None
    for line in lines:
        if line.startswith("[") and line.endswith("]"):
            current = sections.setdefault(line[1:-1].lower(), {})
        elif current is not None and (line.startswith('"') or line.startswith("@=")):
            if line.startswith("@="):
                name, rest = "", line[2:]
            else:
                name, after = _quoted(line, 0)
                rest = line[after + 1:]
            current[name.lower()] = _value(rest)
    return sections


def export_roots(keys):
    """The fewest keys whose subtrees hold every (root, subkey) given: a key below another one is
    left out."""
    paths = sorted({reg_path(root, sub_key).lower() for root, sub_key in keys}, key=len)
    roots = []
    for path in paths:
        if not any(path.startswith(other + "\\") for other in roots):
            roots.append(path)
    return roots


class Snapshot:
    """What `reg export` writes of each root key (None when the key does not exist), and the values
    of every section in them."""

    def __init__(self, roots):
        folder = os.path.join(cli.profile_folder(), "race")
        os.makedirs(folder, exist_ok=True)
        for name in os.listdir(folder):
            os.remove(os.path.join(folder, name))
        script = ["@echo off"]
        for i, root in enumerate(roots):
            script.append(f'reg export "{root}" "{SCRATCH_WIN}\\{i}.reg" /y >nul 2>nul')
        with open(os.path.join(folder, "snapshot.bat"), "w", newline="\r\n") as f:
            f.write("\n".join(script) + "\n")
        with tempfile.TemporaryFile() as out:
            subprocess.run([e2e.WINE, "cmd", "/c", SCRATCH_WIN + "\\snapshot.bat"], env=e2e.wine_env(),
                           stdin=subprocess.DEVNULL, stdout=out, stderr=out, timeout=120)
        self.exports = {}
        self.sections = {}
        for i, root in enumerate(roots):
            path = os.path.join(folder, f"{i}.reg")
            content = None
            if os.path.exists(path):
                with open(path, "rb") as f:
                    content = f.read()
                self.sections.update(parse_export(content))
            self.exports[root] = content

    def key_exists(self, root, sub_key):
        return section_name(root, sub_key) in self.sections

    def value(self, root, sub_key, name):
        return self.sections.get(section_name(root, sub_key), {}).get(name.lower())

    def differences(self, other):
        """Readable differences of the values and keys of two snapshots."""
        out = []
        for section in sorted(set(self.sections) | set(other.sections)):
            if section not in other.sections or section not in self.sections:
                out.append(f"key {section}: {'present' if section in self.sections else 'absent'} -> "
                           f"{'present' if section in other.sections else 'absent'}")
                continue
            a, b = self.sections[section], other.sections[section]
            for name in sorted(set(a) | set(b)):
                if a.get(name) != b.get(name):
                    out.append(f"{section} [{name}]: {a.get(name)} -> {b.get(name)}")
        for root in self.exports:
            if self.exports[root] != other.exports.get(root) and not out:
                out.append(f"export of {root} differs")
        return out


def same_original(fields, value):
    """Whether a value record's original (type, bytes) is the value a snapshot shows."""
    kind = int(fields[3])
    if kind == -1:
        return value is None
    if value is None or value[0] != kind:
        return False
    data = bytes.fromhex(fields[4])
    if value[2]:  # a quoted string: compared as text up to its terminator
        return data.decode("utf-16-le", "replace").split("\0")[0] == \
            value[1].decode("utf-16-le").split("\0")[0]
    return data == value[1]


def wrong_originals(lines, snapshot):
    wrong = []
    for line in lines:
        fields = line.split("|")
        if concurrent.is_key_record(fields):
            if snapshot.key_exists(fields[0], fields[1]):
                wrong.append(f"{line} (the key existed)")
        elif not same_original(fields, snapshot.value(fields[0], fields[1], fields[2])):
            wrong.append(f"{line} (was {snapshot.value(fields[0], fields[1], fields[2])})")
    return wrong


# ---- profiles and history -------------------------------------------------------------------

def profile_json(states):
    """A profile that sets the given categories' eight tweaks: {category: [0/1 x 8]}."""
    parts = [f'"{c}": [{", ".join(str(s) for s in states[c])}]' for c in sorted(states)]
    return '{"tweaks": {' + ", ".join(parts) + "}}"


def command_line_states(round_number, categories):
    """A different mix of on and off for every round and category."""
    return {c: [1 if (i * 5 + c * 3 + round_number) % 3 else 0 for i in range(8)] for c in categories}


def history_bytes():
    return cli.read_data_file("history.log") or b""


def window_lines(text, category):
    prefix = f"] {LOG_NAMES[category]} / "
    return [line for line in text.split("\n") if prefix in line]


def states_of(lines):
    return [1 if re.search(r" -> ON(?:  FAILED)?$", line) else 0 for line in lines]


def owners(lines, window_only, command_line_only):
    """The runs of lines that only the window ('w') or only the command line ('c') can have written."""
    runs = []
    for key in concurrent.record_keys(lines):
        owner = "w" if key in window_only else "c" if key in command_line_only else None
        if owner and (not runs or runs[-1] != owner):
            runs.append(owner)
    return "".join(runs)


class WindowAndCommandLineTest(e2e.WindowPoints, unittest.TestCase):
    def setUp(self):
        self.app = None
        self.pointer = None
        self.old = e2e.write_settings(firstrun=0, language=0)
        code, _, _ = cli.run_exe("--restore")
        self.assertEqual(code, 0)
        self.assertIsNone(cli.read_data_file("backup.dat"))

    def tearDown(self):
        if self.pointer:
            self.pointer.close()
        if self.app:
            self.app.kill()
        cli.run_exe("--restore")
        e2e.restore_settings(self.old)

    def records_after(self, *profiles):
        """The lines that these profiles, applied one after the other, leave in backup.dat, and the
        runs' exit codes; then a restore, and what it left of backup.dat (None when nothing)."""
        codes = []
        for k, states in enumerate(profiles):
            path = cli.write_profile(f"race_sequential_{k}.json", profile_json(states))
            codes.append(cli.run_exe("--apply", path)[0])
            # 2: a tweak failed; switching the classic context menu off fails where its key is absent.
            self.assertIn(codes[-1], (0, 2), profile_json(states))
        lines = concurrent.backup_lines()
        self.assertEqual(cli.run_exe("--restore")[0], 0)
        return lines, codes, take_backup_file()

    def learn(self):
        """Per category, the records of all its tweaks on and then off: every value and key it can
        touch."""
        self.touched = {}
        for c in sorted({c for w, cs in MIXES for c in (w, *cs)}):
            lines, _, left = self.records_after({c: [1] * 8}, {c: [0] * 8})
            self.assertIsNone(left, "backup.dat left after --restore")
            self.touched[c] = set(concurrent.record_keys(lines))
            self.assertTrue(self.touched[c], c)
        self.roots = export_roots({(k[0], k[1]) for keys in self.touched.values() for k in keys})

    def start_window(self):
        e2e.wait_no_window()
        self.app = e2e.Varnhold()
        facts = self.app.wait_window()
        self.left, self.top, _, _ = e2e.rect(facts["rect"])
        time.sleep(1.5)  # faded in
        self.click(SIDEBAR_TWEAKS)
        self.park_mouse()
        time.sleep(1.0)  # the page slides in
        self.pointer = Pointer()

    def race(self, trigger, cli_path):
        """Starts the command line, lets go of the window's Apply click once the command line has
        appended `trigger` lines to backup.dat, and returns the command line's exit code."""
        self.pointer.move(*self.at(APPLY))
        time.sleep(0.4)  # a frame with the pointer over the pill
        self.pointer.button(True)
        time.sleep(0.1)
        backup = os.path.join(cli.data_folder(), "backup.dat")
        with tempfile.TemporaryFile() as out:
            proc = subprocess.Popen([e2e.WINE, e2e.EXE, "--apply", cli_path], env=e2e.wine_env(),
                                    stdin=subprocess.DEVNULL, stdout=out, stderr=out)
            try:
                size = -1
                deadline = time.monotonic() + 60
                while proc.poll() is None and time.monotonic() < deadline:
                    try:
                        now = os.path.getsize(backup)
                    except OSError:
                        now = -1
                    if now != size:
                        size = now
                        if now > 0 and (cli.read_data_file("backup.dat") or b"").count(b"\n") >= trigger:
                            break
                    time.sleep(0.0005)
            finally:
                self.pointer.button(False)
            self.pointer.move(*self.at(PARK))
            return proc.wait(timeout=120)

    def show_window(self):
        e2e.probe("restore")
        self.assertTrue(e2e.wait_for(lambda: e2e.probe("find").get("iconic") == "0"), "the window stays minimised")
        time.sleep(0.5)  # drawn again

    def test_window_and_command_line_apply_at_the_same_time(self):
        self.learn()
        before = Snapshot(self.roots)
        self.start_window()
        problems = {"torn": [], "duplicates": [], "lost": [], "extra": [], "originals": [], "history": [],
                    "restore": [], "exit": []}
        interleaved = 0
        for r in range(ROUNDS):
            window, categories = MIXES[r % len(MIXES)]
            trigger = TRIGGER_LINES[(r + r // len(MIXES)) % len(TRIGGER_LINES)]
            if r:
                self.show_window()

            # The window's category, with one of its first four (not risky) tweaks switched over.
            self.click(page.segment_point(window))
            self.park_mouse()
            time.sleep(0.6)  # the list fades in
            self.click(page.row_point(r % 4))
            self.park_mouse()

            cli_states = command_line_states(r, categories)
            cli_path = cli.write_profile("race_command_line.json", profile_json(cli_states))
            history_start = len(history_bytes())
            clicked = time.monotonic()
            cli_code = self.race(trigger, cli_path)

            # The window's run appends its eight lines when it is done.
            def logged():
                text = history_bytes()[history_start:].decode("utf-8", "replace")
                return text if len(window_lines(text, window)) >= 8 else None
            new_log = e2e.wait_for(logged, timeout=30)
            if new_log is None:
                new_log = history_bytes()[history_start:].decode("utf-8", "replace")
            mine = window_lines(new_log, window)
            if len(mine) != 8:
                # Whether the run started: records that only the window's category makes.
                others = set().union(*(self.touched[c] for c in categories))
                text = backup_text() or ""
                recorded = concurrent.record_keys([line for line in text.split("\n") if whole(line)])
                own = len([k for k in recorded if k in self.touched[window] - others])
                self.shoot(f"race_round_{r}.png")
                if own == 0 and not mine:
                    self.fail(f"round {r}: the window's run did not start (command line exited with {cli_code}, "
                              f"{len(recorded)} records; log since the click {new_log!r})")
                problems["history"].append(f"round {r}: the window's run recorded {own} values of its own but "
                                           f"logged {len(mine)} of its 8 lines: {new_log!r}")
            # The run's re-probe is due 0.6 s after its start; then the window rests minimised (it
            # draws nothing) while the checks run, so that they do not compete with it for the processor.
            time.sleep(max(0.0, clicked + 1.5 - time.monotonic()))
            e2e.probe("minimize")

            text = backup_text() or ""
            problems["torn"] += [f"round {r}: {line!r}" for line in torn_lines(text)]
            lines = [line for line in text.split("\n")[:-1] if whole(line)]
            keys = concurrent.record_keys(lines)
            problems["duplicates"] += [f"round {r}: {k}" for k in sorted({k for k in keys if keys.count(k) > 1})]
            problems["originals"] += [f"round {r}: {w}" for w in wrong_originals(lines, before)]
            problems["history"] += [f"round {r}: {line!r}" for line in new_log.split("\n")[:-1]
                                    if not HISTORY_LINE.match(line)]
            if not new_log.endswith("\n"):
                problems["history"].append(f"round {r}: the log ends inside a line")
            cli_lines = [line for line in new_log.split("\n") if "] CLI " in line]
            if len(cli_lines) != len(categories) + 1:
                problems["history"].append(f"round {r}: command-line lines {cli_lines}")

            others = set().union(*(self.touched[c] for c in categories))
            order = owners(lines, self.touched[window] - others, others - self.touched[window])
            interleaved += len(order) >= 3
            print(f"round {r}: window {LOG_NAMES[window]}, command line {categories}, click at line {trigger}: "
                  f"{len(lines)} lines, order {order}", file=sys.stderr)

            code = cli.run_exe("--restore")[0]
            if code != 0:
                problems["restore"].append(f"round {r}: --restore exited with {code}")
            after = Snapshot(self.roots)
            problems["restore"] += [f"round {r}: {d}" for d in before.differences(after)]
            left = take_backup_file()
            if left is not None:
                problems["restore"].append(f"round {r}: --restore left backup.dat: {left!r}")

            # The same two runs one after the other, from the same state: the records they leave, and
            # the command line's exit code (the window writes none of its tweaks). Their restore is
            # the sequential case, so the next round starts from what this round's restore left.
            if len(mine) != 8:
                before = after
                continue  # the window's states are not known
            replay, codes, left = self.records_after(cli_states, {window: states_of(mine)})
            if left is not None:
                problems["restore"].append(f"round {r} (one after the other): --restore left {left!r}")
            sequential = set(concurrent.record_keys(replay))
            problems["lost"] += [f"round {r}: {k}" for k in sorted(sequential - set(keys))]
            problems["extra"] += [f"round {r}: {k}" for k in sorted(set(keys) - sequential)]
            if cli_code != codes[0]:
                problems["exit"].append(f"round {r}: --apply exited with {cli_code}, {codes[0]} on its own")
            before = after

        summary = ", ".join(f"{name} {len(found)}" for name, found in problems.items())
        print(f"{ROUNDS} rounds, {interleaved} interleaved: {summary}", file=sys.stderr)
        found = {name: items for name, items in problems.items() if items}
        self.assertEqual(found, {}, summary)


if __name__ == "__main__":
    unittest.main()
