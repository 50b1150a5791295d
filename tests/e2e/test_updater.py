"""The updater's interface in the real program under Wine, against a local HTTPS update server.

The program under test is Varnhold_update_e2e.exe, the same program built with its manifest
address at https://localhost:PORT/api/update.json (top-level CMakeLists.txt; the port and the
program's path are in <build>/update_e2e/update_e2e.json). A server on that port (the update
server of update_server.py, with /api/NAME serving its files/NAME) answers the manifest each test
writes; its test authority is added to the prefix's LocalMachine\\Root store first.

- An available update shows the header's update pill on the first frames, asked for with the
  channel and the running version; its label is read back with tesseract in English and French;
  screenshots update_pill_en/fr.png.
- A minimum version above the running one brings up the forced-update dialog, which Escape does
  not close and whose Quit ends the program; screenshots update_forced_en/fr.png.
- The settings page's "Updates & links" card with the notes and the announcement, read back with
  tesseract in English and French, and its "Check for updates" button asking the server again;
  screenshots settings_updates_en/fr.png.
- The old program started again by update.cmd after a swap that did not happen (the switch
  --update-not-installed): an error toast says so and the download beside it is removed, where a
  plain start leaves both alone; screenshot update_not_installed_en.png.
- A machine whose policy (HKLM\\Software\\Policies\\Varnhold, DisableSelfUpdate = 1) keeps the
  program from replacing itself: a served newer version gives the pill's managed label and the
  card's administrator line (tesseract), and a click on the pill sends no download request to the
  server; screenshots update_managed_en.png, settings_updates_managed_en.png.
- The whole update from a program folder whose name cmd would read as its own syntax (spaces,
  parentheses, &, ^, ! and %PATH%), with chcp and ping planted beside the program and a repair tool
  still running (long_command.exe as the prefix's sfc.exe): the pill downloads, "Restart to update"
  ends the program (the repair's child with it) and the served program takes the old one's place.
"""
import hashlib
import http.server
import json
import functools
import glob
import os
import shutil
import ssl
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cli_support as cli  # noqa: E402
import update_server  # noqa: E402
import varnhold_e2e as e2e  # noqa: E402

BUILD_DIR = os.environ.get("VARNHOLD_BUILD_DIR", "")
CONFIG = os.path.join(BUILD_DIR, "update_e2e", "update_e2e.json")
ROOT_STORE = r"HKLM\Software\Microsoft\SystemCertificates\Root\Certificates"

# Window pixels at 100 % scale (980 x 640). The pill: 190 x 30, 288 left of the right edge, 13 down.
PILL = (980 - 288, 13, 980 - 288 + 190, 43)
# The forced-update dialog centred in the window: 412 wide; its "Update now" button starts 26 in,
# "Quit" (110 wide) 10 right of it. The row's height is found on the screen.
DIALOG_LEFT = (980 - 412) // 2
UPDATE_BUTTON_X = DIALOG_LEFT + 26 + 120
QUIT_BUTTON_X = DIALOG_LEFT + 26 + 240 + 10 + 55
SETTINGS_ITEM = (12 + 94, 108 + 44 * 7 + 20)
# The sidebar's tools item, the tools page's repair tab and the right end of its tool cards, whose
# Run buttons (120 x 32) sit 18 in from the page's right edge.
TOOLS_ITEM = (12 + 94, 108 + 44 * 5 + 20)
REPAIR_TAB = (int(240 + 4 + (726 - 14 - 8) / 7 * 5.5), 96 + 19)
RUN_X = 240 + (726 - 6 - 14) - 18 - 60
PLANTED_NAMES = ("chcp.exe", "chcp.com", "ping.exe", "chcp.bat", "ping.bat")
# The toast stack's bottom card: 310 x 64, 18 from the right and bottom edges.
TOAST = (980 - 18 - 310, 640 - 18 - 64, 980 - 18, 640 - 18)
# The settings page's right column and its update card ("Check for updates" near its bottom).
CHECK_BUTTON = (777, 578)
# Window rectangles (left, top, width, height) read back: the pill's label, and the update card
# from its title down to its button.
PILL_LABEL = (PILL[0], PILL[1], PILL[2] - PILL[0], PILL[3] - PILL[1])
CARD_TEXT = (606, 466, 340, 130)
# The card's dim notes line (grey 0.45) next to the bright title: a fixed stretch keeps both.
CARD_LEVEL = "10%,50%"
# What each language draws: the pill's label and the card's lines. The notes and the announcement
# come from the manifest and read the same in both languages.
NOTES = "Faster scans and a new disk view."
ANNOUNCEMENT = "Server maintenance on Sunday"
PILL_TEXT = {"en": "Update to 2.7.0", "fr": "Mettre à jour 2.7.0"}
CARD_LINES = {
    "en": ("Updates & links", "2.7.0 is available.", "Check for updates"),
    "fr": ("Mises à jour et liens", "2.7.0 est disponible.", "Rechercher les mises à jour"),
}
# A line counts as read when its best match is this close; the other language's must stay below
# the second figure (the closest pair, the two status lines, scores 0.63).
READ_MATCH = 0.9
OTHER_MATCH = 0.75


class _ApiHandler(update_server._Handler):
    """The update server's paths, plus /api/NAME answered as files/NAME (the manifest address)."""

    def do_GET(self):
        path, sep, query = self.path.partition("?")
        if path.startswith("/api/"):
            self.path = "/files/" + path[len("/api/"):] + sep + query
        super().do_GET()


class _FixedPortServer(http.server.ThreadingHTTPServer):
    """The update server's TLS listener on the port the program was built with."""

    daemon_threads = True
    allow_reuse_address = True
    get_request = update_server._TlsServer.get_request
    handle_error = update_server._TlsServer.handle_error

    def __init__(self, owner, context, port):
        self.owner = owner
        self.context = context
        super().__init__(("127.0.0.1", port), _ApiHandler)


class ManifestServer:
    """The "valid" certificate of the update server, on a fixed port, serving `state_dir`/files."""

    def __init__(self, state_dir, port):
        self.owner = update_server.UpdateServer(state_dir)
        update_server.make_certificates(self.owner.certs)
        os.makedirs(self.owner.files, exist_ok=True)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(os.path.join(self.owner.certs, "valid.pem"),
                                os.path.join(self.owner.certs, "valid.key"))
        self.server = _FixedPortServer(self.owner, context, port)
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def stop(self):
        self.owner.stop_event.set()
        self.server.shutdown()
        self.server.server_close()

    def put_manifest(self, **members):
        with open(os.path.join(self.owner.files, "update.json"), "w") as f:
            json.dump(members, f)

    def manifest_requests(self):
        with self.owner.lock:
            return [r for r in self.owner.requests if r.startswith("/files/update.json")]

    def authority(self):
        with open(self.owner.ca, "rb") as f:
            return f.read()


def trust_authority(der):
    """Adds the DER certificate to the prefix's LocalMachine\\Root store, as crypt32 keeps it: a
    key named by the SHA-1 thumbprint whose Blob holds the hash and the certificate properties."""
    sha1 = hashlib.sha1(der).digest()
    blob = (b"\x03\x00\x00\x00\x01\x00\x00\x00" + len(sha1).to_bytes(4, "little") + sha1 +
            b"\x20\x00\x00\x00\x01\x00\x00\x00" + len(der).to_bytes(4, "little") + der)
    cli.reg_set(ROOT_STORE + "\\" + sha1.hex().upper(), "Blob", "REG_BINARY", blob.hex())


def accent_pixels(shot, left, top, right, bottom, step=2):
    """Share of the pixels in the rectangle lit in the accent violet (blue well above green)."""
    lit, count = 0, 0
    for y in range(top, bottom, step):
        for x in range(left, right, step):
            r, g, b = shot.pixel(x, y)
            lit += b > g + 40 and b > 110
            count += 1
    return lit / max(count, 1)


region_difference = functools.partial(e2e.region_difference, step=2)


def running_with(part):
    """Whether a process of this machine has `part` in its command line (Wine's processes show
    their Windows command line there)."""
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/cmdline", "rb") as f:
                if part.encode() in f.read():
                    return True
        except OSError:
            pass
    return False


def sha256_of(data):
    return hashlib.sha256(data).hexdigest()


@unittest.skipUnless(os.path.isfile(CONFIG), "no Varnhold_update_e2e build (update_e2e.json is missing)")
class UpdaterTest(e2e.WindowPoints, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(CONFIG) as f:
            config = json.load(f)
        cls.exe = config["exe"]
        cls.server = ManifestServer(os.path.join(BUILD_DIR, "update_e2e", "server"), int(config["port"]))
        trust_authority(cls.server.authority())

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()

    def setUp(self):
        self.app = None
        self.old = None
        self.saved_exe = e2e.EXE
        e2e.EXE = self.exe

    def tearDown(self):
        if self.app:
            self.app.kill()
        e2e.restore_settings(self.old)
        e2e.EXE = self.saved_exe

    def start(self, *args, **settings):
        e2e.wait_no_window()
        self.old = e2e.write_settings(firstrun=0, **settings)
        with self.server.owner.lock:
            self.server.owner.requests.clear()
        self.app = e2e.Varnhold(*args)
        facts = self.app.wait_window()
        self.left, self.top, _, _ = e2e.rect(facts["rect"])
        self.park_mouse()
        # The first frame asks for the manifest; the answer is back within the check's timeout.
        self.assertTrue(e2e.wait_for(lambda: self.server.manifest_requests(), timeout=20),
                        "the program did not ask for the manifest")
        time.sleep(2.5)  # faded in, the answer folded in, its toasts posted

    def stop(self):
        self.app.kill()
        self.app = None
        e2e.restore_settings(self.old)
        self.old = None

    def window_rect(self, rect):
        left, top, right, bottom = rect
        return (self.left + left, self.top + top, self.left + right, self.top + bottom)

    def offer(self, version="2.7.0", **more):
        body = b"new program bytes"
        self.server.put_manifest(version=version, url="https://localhost:1/files/Varnhold.exe",
                                 sha256=sha256_of(body), **more)

    def assert_reads(self, text, wanted, other, where):
        """Every line of `wanted` is read in `text`, no line of `other` is."""
        for line in wanted:
            self.assertGreaterEqual(e2e.line_match(text, line), READ_MATCH, (where, line, text))
        for line in other:
            self.assertLess(e2e.line_match(text, line), OTHER_MATCH, (where, line, text))

    def assert_pill_reads(self, name, suffix):
        """The screenshot `name` shows the pill labelled in the language `suffix`."""
        other = "fr" if suffix == "en" else "en"
        label = self.read(name, PILL_LABEL)
        self.assert_reads(label, [PILL_TEXT[suffix]], [PILL_TEXT[other]], name)

    def assert_card_reads(self, name, suffix):
        """The screenshot `name` shows the update card in the language `suffix`: its title, the
        status line with the offered version, the notes, the announcement and the button."""
        other = "fr" if suffix == "en" else "en"
        card = self.read(name, CARD_TEXT, level=CARD_LEVEL)
        self.assert_reads(card, [*CARD_LINES[suffix], NOTES, ANNOUNCEMENT], CARD_LINES[other], name)

    def test_1_pill_for_an_available_update(self):
        self.server.put_manifest(version="2.6.8")
        self.start(language=0)
        requests = self.server.manifest_requests()
        self.assertIn("channel=stable&v=2.6.8", requests[0])
        up_to_date = self.shoot("update_none_en.png")
        self.assertLess(accent_pixels(up_to_date, *self.window_rect(PILL)), 0.05)
        label = self.read("update_none_en.png", PILL_LABEL)
        self.assertLess(e2e.line_match(label, "Update to 2.6.8"), OTHER_MATCH, label)
        self.stop()

        for language, suffix in ((0, "en"), (2, "fr")):
            self.offer("2.7.0")
            self.start(language=language, channel=1)
            self.assertIn("channel=beta&v=2.6.8", self.server.manifest_requests()[0])
            shot = self.shoot(f"update_pill_{suffix}.png")
            lit = accent_pixels(shot, *self.window_rect(PILL))
            self.assertGreater(lit, 0.4, f"no update pill in {suffix}: {lit}")
            # The label follows the language ("Update to 2.7.0", "Mettre à jour 2.7.0").
            self.assert_pill_reads(f"update_pill_{suffix}.png", suffix)
            self.stop()

    def test_2_forced_update_dialog_cannot_be_dismissed_and_quit_quits(self):
        for language, suffix in ((0, "en"), (2, "fr")):
            self.offer("3.0.0", minVersion="3.0.0")
            self.start(language=language)
            shot = self.shoot(f"update_forced_{suffix}.png")
            # The primary "Update now" button of the dialog: its rows on the screen.
            x = self.left + UPDATE_BUTTON_X
            rows = [y for y in range(self.top + 240, self.top + 460)
                    if accent_pixels(shot, x - 4, y, x + 4, y + 1, step=1) > 0.5]
            self.assertTrue(rows, "no forced-update dialog with its update button")
            button_y = (rows[0] + rows[-1]) // 2 - self.top
            self.assertGreater(rows[-1] - rows[0], 25, rows)  # a 40-high button
            # Escape does not close it.
            e2e.xdotool("key", "Escape")
            time.sleep(0.8)
            again = self.shoot(f"update_forced_after_escape_{suffix}.png")
            self.assertGreater(accent_pixels(again, x - 4, self.top + button_y, x + 4, self.top + button_y + 1,
                                             step=1), 0.5)
            # Quit: the window fades out and the program ends.
            self.click((QUIT_BUTTON_X, button_y))
            self.assertEqual(self.app.wait_exit(timeout=30), 0)
            self.assertTrue(e2e.wait_no_window())
            self.app = None
            e2e.restore_settings(self.old)
            self.old = None

    def test_3_settings_update_card(self):
        for language, suffix in ((0, "en"), (2, "fr")):
            self.offer("2.7.0", notes=NOTES, announcement=ANNOUNCEMENT)
            self.start(language=language)
            self.click(SETTINGS_ITEM)
            self.park_mouse()
            time.sleep(1.0)
            self.shoot(f"settings_updates_{suffix}.png")
            self.assert_card_reads(f"settings_updates_{suffix}.png", suffix)
            # "Check for updates" asks the server again; the periodic timer is not involved.
            before = len(self.server.manifest_requests())
            self.click(CHECK_BUTTON)
            self.park_mouse()
            self.assertTrue(e2e.wait_for(lambda: len(self.server.manifest_requests()) > before, timeout=20),
                            "Check for updates asked nothing")
            self.stop()

    def test_4_restart_to_update_from_an_odd_folder_with_a_repair_running(self):
        folder = os.path.join(e2e.PREFIX, "drive_c", "varnhold-e2e", "Ann (Home) A&B x^y!z%PATH%")
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        self.addCleanup(shutil.rmtree, folder, True)
        exe = os.path.join(folder, "Varnhold.exe")
        shutil.copyfile(self.exe, exe)
        planted = []
        for name in PLANTED_NAMES:
            planted.append(os.path.join(folder, name))
            if name.endswith(".bat"):
                with open(planted[-1], "wb") as f:
                    f.write(b'@echo ran>"%~f0.ran"\r\n')
            else:
                shutil.copyfile(os.path.join(e2e.TEST_BIN, "planted_program.exe"), planted[-1])
        # A repair that takes its time: Wine has no sfc.exe, so long_command.exe (a minute) stands in.
        sfc = os.path.join(e2e.PREFIX, "drive_c", "windows", "system32", "sfc.exe")
        self.assertFalse(os.path.exists(sfc), "the prefix has an sfc.exe of its own")
        shutil.copyfile(os.path.join(e2e.TEST_BIN, "long_command.exe"), sfc)
        self.addCleanup(os.remove, sfc)
        slow_log = os.path.join(cli.profile_folder(), "long_command.log")
        if os.path.exists(slow_log):
            os.remove(slow_log)
        data = cli.data_folder()
        for old in glob.glob(os.path.join(data, "update*.cmd")):
            os.remove(old)

        with open(os.path.join(e2e.TEST_BIN, "update_target.exe"), "rb") as f:
            target = f.read()
        with open(os.path.join(self.server.owner.files, "target.exe"), "wb") as f:
            f.write(target)
        self.server.put_manifest(version="2.7.0", url=f"https://localhost:{self.server.server.server_address[1]}"
                                 "/files/target.exe", sha256=sha256_of(target))
        e2e.EXE = exe
        self.start(language=0)
        pill = ((PILL[0] + PILL[2]) // 2, (PILL[1] + PILL[3]) // 2)
        self.click(pill)
        self.park_mouse()
        self.assertTrue(e2e.wait_for(lambda: os.path.exists(exe + ".new"), timeout=30), "nothing was downloaded")
        self.assertEqual(glob.glob(os.path.join(data, "update*.cmd")), [], "a script before the restart")

        # Start the repair: the first card's Run button, found by trying down the right column.
        self.click(TOOLS_ITEM)
        self.park_mouse()
        time.sleep(1.0)
        self.click(REPAIR_TAB)
        self.park_mouse()
        time.sleep(1.0)

        def repair_started():
            if not os.path.exists(slow_log):
                return False
            with open(slow_log) as f:
                return "start" in f.read()
        for y in range(96 + 50, 96 + 260, 8):
            self.click((RUN_X, y))
            if e2e.wait_for(repair_started, timeout=0.6):
                break
        self.park_mouse()
        self.assertTrue(repair_started(), "the repair did not start")
        self.assertTrue(running_with("sfc.exe"))

        time.sleep(1.0)  # the pill is back on top of the page
        self.click(pill)  # "Restart to update"
        self.assertEqual(self.app.wait_exit(timeout=25), 0)
        self.app = None
        # The repair's program was ended with the old program, not left to run its minute.
        self.assertTrue(e2e.wait_for(lambda: not running_with("sfc.exe"), timeout=5),
                        "the repair's program outlived the program")
        ran = exe + ".ran"
        self.assertTrue(e2e.wait_for(lambda: os.path.exists(ran), timeout=40),
                        "the served program was not started in the old one's place")
        with open(exe, "rb") as f:
            self.assertEqual(f.read(), target)
        self.assertFalse(os.path.exists(exe + ".new"))
        self.assertTrue(e2e.wait_for(lambda: not glob.glob(os.path.join(data, "update*.cmd")), timeout=10))
        self.assertEqual([p for p in planted if os.path.exists(p + ".ran")], [])
        with open(slow_log) as f:
            log = f.read()
        self.assertNotIn("end", log)

    def test_5_old_program_started_again_says_the_update_did_not_install(self):
        folder = os.path.join(e2e.PREFIX, "drive_c", "varnhold-e2e", "old program (A&B)")
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        self.addCleanup(shutil.rmtree, folder, True)
        exe = os.path.join(folder, "Varnhold.exe")
        shutil.copyfile(self.exe, exe)
        e2e.EXE = exe
        self.server.put_manifest(version="2.6.8")
        shots = {}
        for name, args in (("plain", ()), ("after_failed_swap", ("--update-not-installed",))):
            with open(exe + ".new", "wb") as f:
                f.write(b"a download that never took the program's place")
            self.start(*args, language=0)
            shots[name] = self.shoot("update_not_installed_en.png" if args else "update_plain_start_en.png")
            if args:
                self.assertTrue(e2e.wait_for(lambda: not os.path.exists(exe + ".new"), timeout=10),
                                "the download was left beside the program")
            else:
                self.assertTrue(os.path.exists(exe + ".new"), "a plain start removed the download")
            self.stop()
        # The error toast in the corner (a plain start with an up-to-date manifest shows none).
        toast = region_difference(shots["plain"], shots["after_failed_swap"], *self.window_rect(TOAST))
        self.assertGreater(toast, 3.0, toast)

    def test_6_policy_key_shows_the_managed_texts_and_downloads_nothing(self):
        key = "HKLM\\Software\\Policies\\Varnhold"
        self.addCleanup(cli.reg_delete, key, "DisableSelfUpdate")
        cli.reg_set(key, "DisableSelfUpdate", "REG_DWORD", "1")
        with open(os.path.join(e2e.TEST_BIN, "update_target.exe"), "rb") as f:
            target = f.read()
        with open(os.path.join(self.server.owner.files, "target.exe"), "wb") as f:
            f.write(target)
        self.server.put_manifest(version="2.7.0", url=f"https://localhost:{self.server.server.server_address[1]}"
                                 "/files/target.exe", sha256=sha256_of(target))
        new_file = self.exe + ".new"
        if os.path.exists(new_file):
            os.remove(new_file)
        self.start(language=0)
        shot = self.shoot("update_managed_en.png")
        self.assertGreater(accent_pixels(shot, *self.window_rect(PILL)), 0.4, "the pill still announces the version")
        label = self.read("update_managed_en.png", PILL_LABEL)
        self.assertGreaterEqual(e2e.line_match(label, "Admin installs 2.7.0"), READ_MATCH, label)
        self.assertLess(e2e.line_match(label, "Update to 2.7.0"), OTHER_MATCH, label)

        pill = ((PILL[0] + PILL[2]) // 2, (PILL[1] + PILL[3]) // 2)
        self.click(pill)
        self.park_mouse()
        self.click(SETTINGS_ITEM)
        self.park_mouse()
        time.sleep(3.0)  # a download would have asked the server by now (test_4 sees it within a second)
        self.shoot("settings_updates_managed_en.png")
        card = self.read("settings_updates_managed_en.png", CARD_TEXT, level=CARD_LEVEL)
        self.assertGreaterEqual(e2e.share_read(card, "2.7.0 is available. Your administrator installs updates."),
                                READ_MATCH, card)
        with self.server.owner.lock:
            downloads = [r for r in self.server.owner.requests if r.startswith("/files/target.exe")]
        self.assertEqual(downloads, [], "no download request reaches the server")
        self.assertFalse(os.path.exists(new_file), "nothing was written beside the program")
        self.stop()


if __name__ == "__main__":
    unittest.main(verbosity=2)
