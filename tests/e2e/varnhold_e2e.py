"""Drives the real Varnhold.exe under Wine on an X display, for the end-to-end tests.

The environment comes from ctest: VARNHOLD_EXE, VARNHOLD_TEST_BIN (window_probe.exe lives
there), WINEPREFIX and DISPLAY (scripts/test starts a virtual display when there is none).
"""
import difflib
import os
import re
import subprocess
import tempfile
import time
import unicodedata

WINE = "/usr/lib/wine/wine64"
EXE = os.environ.get("VARNHOLD_EXE", "")
TEST_BIN = os.environ.get("VARNHOLD_TEST_BIN", "")
PREFIX = os.environ.get("WINEPREFIX", "")

# tesseract starts an OpenMP thread per core and those threads spin while they wait: on a busy
# machine one page-sized crop took 6 s and 12 CPU seconds instead of 0.4 s. One thread for it and
# for ImageMagick (set here, so every program a test starts inherits it).
os.environ.setdefault("OMP_THREAD_LIMIT", "1")


def wine_env():
    env = dict(os.environ)
    env.setdefault("WINEDEBUG", "-all")
    env.setdefault("WINEDLLOVERRIDES", "mscoree,mshtml=")
    # The software rasteriser would otherwise take every core of the machine.
    env.setdefault("LP_NUM_THREADS", "2")
    return env


def run_probe(*args):
    """Runs window_probe.exe; returns (exit code, everything it printed).

    Output goes through a file, not a pipe: a Wine helper process started on the way (the
    desktop process) would inherit a pipe and keep it open long after the probe exits."""
    with tempfile.TemporaryFile(mode="w+") as out:
        done = subprocess.run([WINE, os.path.join(TEST_BIN, "window_probe.exe"), *args],
                              env=wine_env(), stdin=subprocess.DEVNULL, stdout=out,
                              stderr=subprocess.DEVNULL, timeout=60)
        out.seek(0)
        return done.returncode, out.read()


def probe_text(*args):
    return run_probe(*args)[1]


def probe(*args):
    """Runs window_probe.exe and returns the key=value facts of its first line as a dict."""
    code, text = run_probe(*args)
    lines = text.strip().splitlines()
    line = lines[0] if lines else ""
    facts = {"returncode": code}
    title = re.search(r" title=(.*)$", line)
    if title:
        facts["title"] = title.group(1)
        line = line[: title.start()]
    for part in line.split():
        if "=" in part:
            key, value = part.split("=", 1)
            facts[key] = value
    return facts


def rect(text):
    return tuple(int(v) for v in text.split(","))


class Screenshot:
    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, rgb

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.rgb[i:i + 3])


def screenshot(save_as=None):
    """Captures the whole display; returns a Screenshot with 8-bit RGB pixels."""
    with tempfile.TemporaryDirectory() as tmp:
        png = save_as or os.path.join(tmp, "shot.png")
        subprocess.run(["import", "-window", "root", png], check=True, timeout=60,
                       stdin=subprocess.DEVNULL)
        size = subprocess.run(["identify", "-format", "%w %h", png], check=True, timeout=60,
                              capture_output=True, text=True).stdout.split()
        raw = subprocess.run(["convert", png, "-depth", "8", "rgb:-"], check=True, timeout=60,
                             capture_output=True).stdout
    return Screenshot(int(size[0]), int(size[1]), raw)


def xdotool(*args):
    subprocess.run(["xdotool", *args], check=True, timeout=30, stdin=subprocess.DEVNULL)


def process_cpu_seconds(pid):
    """User + system CPU time of a Linux process (a Wine process is one), all threads."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    ticks = os.sysconf("SC_CLK_TCK")
    return (int(fields[11]) + int(fields[12])) / ticks


class Varnhold:
    """One run of Varnhold.exe."""

    def __init__(self, *args):
        self.proc = subprocess.Popen([WINE, EXE, *args], env=wine_env(), stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def wait_window(self, timeout=30):
        """Waits until the main window is visible; returns the probe's facts."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.proc.poll() is not None:
                raise AssertionError(f"Varnhold.exe exited early with {self.proc.returncode}")
            facts = probe("find")
            if int(facts.get("count", 0)) > 0 and facts.get("visible") == "1":
                return facts
            time.sleep(0.2)
        raise AssertionError("the Varnhold window did not appear")

    def wait_exit(self, timeout=30):
        return self.proc.wait(timeout=timeout)

    def close(self, timeout=30):
        """Asks the window to close and returns the exit code."""
        probe("close")
        return self.wait_exit(timeout)

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait(timeout=30)


def wait_no_window(timeout=30):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if int(probe("find").get("count", 0)) == 0:
            return True
        time.sleep(0.2)
    return False


def appdata_folder():
    """The prefix's roaming application-data folder (where %APPDATA%\\Varnhold lives)."""
    users = os.path.join(PREFIX, "drive_c", "users")
    for user in sorted(os.listdir(users)):
        roaming = os.path.join(users, user, "AppData", "Roaming")
        if user != "Public" and os.path.isdir(roaming):
            return roaming
    raise AssertionError("no roaming application-data folder in the prefix")


def write_settings(**values):
    """Writes settings.ini for the next start; returns the old content (None when absent)."""
    folder = os.path.join(appdata_folder(), "Varnhold")
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, "settings.ini")
    old = None
    if os.path.exists(path):
        with open(path, "rb") as f:
            old = f.read()
    with open(path, "w", newline="\r\n") as f:
        f.write("[Varnhold]\n")
        for key, value in values.items():
            f.write(f"{key}={value}\n")
    return old


def restore_settings(old):
    path = os.path.join(appdata_folder(), "Varnhold", "settings.ini")
    if old is None:
        if os.path.exists(path):
            os.remove(path)
    else:
        with open(path, "wb") as f:
            f.write(old)


def wait_for(predicate, timeout=10, step=0.1):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(step)
    return predicate()


def screenshot_dir():
    """Where the end-to-end tests leave their screenshots: <build>/screenshots."""
    folder = os.path.join(os.environ.get("VARNHOLD_BUILD_DIR", "."), "screenshots")
    os.makedirs(folder, exist_ok=True)
    return folder


def brightness(shot, x, y):
    """Mean of the channel sums over a 3 x 3 patch."""
    total = 0
    for dy in (-1, 0, 1):
        for dx in (-1, 0, 1):
            total += sum(shot.pixel(x + dx, y + dy))
    return total / 9


def region_difference(a, b, left, top, right, bottom, step=3):
    """Mean absolute channel difference between two shots over a rectangle, sampled every `step`
    pixels."""
    total, count = 0, 0
    for y in range(top, bottom, step):
        for x in range(left, right, step):
            total += sum(abs(p - q) for p, q in zip(a.pixel(x, y), b.pixel(x, y)))
            count += 1
    return total / max(count, 1)


def read_screen(png, left, top, width, height, lit_only=False, level=None):
    """What tesseract reads in a rectangle (screen pixels) of a saved screenshot: cropped, grey,
    scaled 4x with Lanczos, then normalised and negated for the interface's small grey text, or
    thresholded at 75 % and negated to keep only near-white text (the label of the lit segment).
    `level` ("BLACK%,WHITE%") stretches that range over the whole scale instead of normalising,
    so that a dim grey line survives next to bright ones (normalising to the brightest text would
    leave it too faint to read)."""
    if lit_only:
        steps = ["-threshold", "75%", "-negate"]
    elif level:
        steps = ["-level", level, "-negate"]
    else:
        steps = ["-normalize", "-negate"]
    with tempfile.TemporaryDirectory() as tmp:
        crop = os.path.join(tmp, "crop.png")
        subprocess.run(["convert", png, "+repage", "-crop", f"{width}x{height}+{left}+{top}", "+repage",
                        "-colorspace", "Gray", "-filter", "Lanczos", "-resize", "400%", *steps, crop],
                       check=True, timeout=60, stdin=subprocess.DEVNULL)
        return subprocess.run(["tesseract", crop, "stdout", "--psm", "6"], check=True, timeout=60,
                              capture_output=True, text=True, stdin=subprocess.DEVNULL).stdout


def words(text):
    """The words of a text in lower case without accents (the English model reads "é" as "e" now
    and then) and without punctuation."""
    text = unicodedata.normalize("NFKD", text.casefold())
    return re.findall(r"[a-z0-9]+", "".join(c for c in text if not unicodedata.combining(c)))


def share_read(text, sentence):
    """The share of the sentence's letters found in order in what was read (1.0: all of it)."""
    read, wanted = " ".join(words(text)), " ".join(words(sentence))
    matcher = difflib.SequenceMatcher(None, read, wanted, autojunk=False)
    return sum(block.size for block in matcher.get_matching_blocks()) / max(len(wanted), 1)


def line_match(text, line):
    """How closely the best line of what was read matches `line`: difflib's ratio of the two
    word sequences (1.0: the same words), so a line that only shares some letters with another
    scores low."""
    wanted = " ".join(words(line))
    return max((difflib.SequenceMatcher(None, " ".join(words(read)), wanted, autojunk=False).ratio()
                for read in text.splitlines() if words(read)), default=0.0)


def click_at(x, y):
    """A left click; the library takes a press on an item only after a frame in which the mouse
    hovered it, so the mouse arrives first."""
    xdotool("mousemove", str(x), str(y))
    time.sleep(0.3)
    xdotool("click", "1")


class WindowPoints:
    """Mix-in for tests that work in window coordinates; needs self.left and self.top."""

    def at(self, point):
        return (self.left + point[0], self.top + point[1])

    def click(self, point):
        click_at(*self.at(point))
        time.sleep(0.2)

    def park_mouse(self):
        # Over the sidebar's empty lower part: nothing on the page stays hovered.
        x, y = self.at((100, 600))
        xdotool("mousemove", str(x), str(y))
        time.sleep(0.5)

    def shoot(self, name):
        return screenshot(os.path.join(screenshot_dir(), name))

    def read(self, name, rect, lit_only=False, level=None):
        """Text read from the window rectangle `rect` (left, top, width, height) of the screenshot
        saved as `name` (see read_screen)."""
        left, top, width, height = rect
        return read_screen(os.path.join(screenshot_dir(), name), self.left + left, self.top + top,
                           width, height, lit_only, level)
