"""Helpers for the command-line and profile end-to-end tests: running Varnhold.exe without a
window, reading and writing the prefix's registry with reg.exe, the data-folder files, and
profile files placed where the Windows side sees them."""
import contextlib
import os
import subprocess
import tempfile

import varnhold_e2e as e2e

# The Windows folder (C:\varnhold-e2e) the tests put their profile files in.
PROFILE_FOLDER_WIN = "C:\\varnhold-e2e"


def profile_folder():
    path = os.path.join(e2e.PREFIX, "drive_c", "varnhold-e2e")
    os.makedirs(path, exist_ok=True)
    return path


def write_profile(name, text):
    """Writes a profile file (bytes as given, UTF-8) and returns its Windows path."""
    with open(os.path.join(profile_folder(), name), "wb") as f:
        f.write(text.encode("utf-8"))
    return PROFILE_FOLDER_WIN + "\\" + name


def run_exe(*args, timeout=120):
    """Runs Varnhold.exe to its end; returns (exit code, stdout bytes, stderr bytes).

    Output goes through files: a Wine helper process started on the way would keep a pipe open."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        done = subprocess.run([e2e.WINE, e2e.EXE, *args], env=e2e.wine_env(), stdin=subprocess.DEVNULL,
                              stdout=out, stderr=err, timeout=timeout)
        out.seek(0)
        err.seek(0)
        return done.returncode, out.read(), err.read()


def _reg(*args):
    with tempfile.TemporaryFile() as out:
        done = subprocess.run([e2e.WINE, "reg", *args], env=e2e.wine_env(), stdin=subprocess.DEVNULL,
                              stdout=out, stderr=subprocess.DEVNULL, timeout=60)
        out.seek(0)
        return done.returncode, out.read().decode("utf-8", "replace").replace("\r", "")


def reg_value(key, name):
    """(type, data text) of a registry value as reg query shows it, or None when it is absent."""
    code, text = _reg("query", key, "/v", name)
    if code != 0:
        return None
    for line in text.splitlines():
        parts = line.strip().split(None, 2)
        if len(parts) >= 2 and parts[0] == name and parts[1].startswith("REG_"):
            return parts[1], parts[2] if len(parts) > 2 else ""
    return None


def reg_delete(key, name):
    _reg("delete", key, "/v", name, "/f")


def reg_set(key, name, kind, data):
    code, _ = _reg("add", key, "/v", name, "/t", kind, "/d", data, "/f")
    if code != 0:
        raise AssertionError(f"reg add {key} {name} failed")


def data_folder():
    path = os.path.join(e2e.appdata_folder(), "Varnhold")
    os.makedirs(path, exist_ok=True)
    return path


def read_data_file(name):
    """The bytes of a data-folder file, or None when it does not exist."""
    path = os.path.join(data_folder(), name)
    if not os.path.exists(path):
        return None
    with open(path, "rb") as f:
        return f.read()


# The two keys the first three FiveM tweaks write.
FIVEM_KEYS = ("HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Multimedia\\SystemProfile",
              "HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Multimedia\\SystemProfile\\Tasks\\Games")


@contextlib.contextmanager
def locked_keys(*keys):
    """Makes the keys refuse every change (tests/programs/key_guard.exe) for the processes run
    inside the block, so each write to them fails as without administrator rights; gives them
    their old security back afterwards. A key the prefix does not have yet (a new prefix has
    none of the tweaks' own keys) is made for the block and removed after it."""
    saved = PROFILE_FOLDER_WIN + "\\locked_keys.txt"
    guard = os.path.join(e2e.TEST_BIN, "key_guard.exe")

    def run(mode):
        return subprocess.run([e2e.WINE, guard, mode, saved, *keys], env=e2e.wine_env(), stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60).returncode

    profile_folder()
    made = []
    for key in keys:
        if _reg("query", key)[0] != 0:
            if _reg("add", key, "/f")[0] != 0:
                raise AssertionError(f"reg add {key} failed")
            made.append(key)
    try:
        if run("lock") != 0:
            raise AssertionError(f"key_guard.exe could not lock {keys}")
        try:
            yield
        finally:
            if run("unlock") != 0:
                raise AssertionError(f"key_guard.exe could not unlock {keys}")
    finally:
        for key in sorted(made, key=len, reverse=True):  # subkeys first
            _reg("delete", key, "/f")


@contextlib.contextmanager
def missing_temp_folder():
    """Points the user's TEMP and TMP at a folder that does not exist for the processes started
    inside the block, so no temporary registry file can be written; puts the old values back."""
    key = "HKCU\\Environment"
    old = {name: reg_value(key, name) for name in ("TEMP", "TMP")}
    try:
        for name in old:
            reg_set(key, name, "REG_SZ", "C:\\varnhold-e2e-no-such-folder")
        yield
    finally:
        for name, value in old.items():
            if value is None:
                reg_delete(key, name)
            else:
                reg_set(key, name, value[0], value[1])
