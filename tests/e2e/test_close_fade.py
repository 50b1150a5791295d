"""Every way of closing the window fades it out before the program ends: the close button, Alt+F4
(the system's SC_CLOSE, then WM_CLOSE) and a WM_CLOSE posted by another program, as the taskbar's
"Close window" sends it. Ten closes each way, each ending the process with exit code 0 and leaving
nothing in the crash folder; and a minimised window, which draws nothing to fade, closes at once.

What the window did is read from Wine's trace of the run (timestamps, messages, DXGI and window
calls): the close request is the message that carried it (the button's WM_LBUTTONUP, the
WM_SYSCOMMAND SC_CLOSE of Alt+F4, the posted WM_CLOSE); after it the swap chain must still present
frames (the fade), and its last reference must go before the window is destroyed, if the program
destroys it at all (the default WM_CLOSE handling destroys the window at once, under the swap chain,
and nothing is presented after the request)."""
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

CLOSES = 10
CALM = dict(firstrun=0, particles=0, lines=0, glow=0, sweep=0, accent=0, language=0)
# The close button at 100 % scale: 34 x 28 at 12 from the top and right edges of the 980-wide window.
CLOSE_BUTTON = (980 - 12 - 17, 12 + 14)

TRACE_LINE = re.compile(r"^(\d+\.\d+):([0-9a-f]+):trace:(\w+):(.*)$")
REQUESTS = {
    "button": re.compile(r"got type \d+ msg 202 \(WM_LBUTTONUP\) hwnd (0x[0-9a-f]+)"),
    "alt+F4": re.compile(r"got type \d+ msg 112 \(WM_SYSCOMMAND\) hwnd (0x[0-9a-f]+) wp f060 "),
    "WM_CLOSE": re.compile(r"got type \d+ msg 10 \(WM_CLOSE\) hwnd (0x[0-9a-f]+)"),
}
PRESENT = re.compile(r"d3d11_swapchain_Present iface ([0-9A-Fa-f]+),")
RELEASED = re.compile(r"d3d11_swapchain_Release ([0-9A-Fa-f]+) decreasing refcount to 0\.")
DESTROYED = re.compile(r"NtUserDestroyWindow \((0x[0-9a-f]+)\)")


def crash_files(folder):
    """The names and sizes of the files in the crash folder (a crash at the exit on a thread other
    than the main one can leave a dump, or the start of one, with exit code 0)."""
    if not os.path.isdir(folder):
        return {}
    return {name: os.path.getsize(os.path.join(folder, name)) for name in os.listdir(folder)}


def read_trace(text):
    """(seconds, channel, message) of every trace line, in the order written."""
    lines = []
    for raw in text.splitlines():
        m = TRACE_LINE.match(raw)
        if m:
            lines.append((float(m.group(1)), m.group(3), m.group(4)))
    return lines


def close_facts(lines, way):
    """What the trace says about one close: the request's time and window, the frames presented
    after it, when the swap chain went and whether (and when) the window was destroyed."""
    facts = {"request": None, "window": None, "presented_after": 0, "released": None, "destroyed": None}
    for t, channel, message in lines:
        m = REQUESTS[way].search(message) if channel == "msg" else None
        if m:  # the last such message is the request (the button takes the click on release)
            facts.update(request=t, window=m.group(1), presented_after=0)
    if facts["request"] is None:
        return facts
    chain = None
    for t, channel, message in lines:
        if channel == "dxgi":
            present = PRESENT.search(message)
            if present:
                chain = present.group(1)
                if t >= facts["request"]:
                    facts["presented_after"] += 1
            released = RELEASED.search(message)
            if released and released.group(1) == chain and facts["released"] is None:
                facts["released"] = t
        elif channel == "win":
            destroyed = DESTROYED.search(message)
            if destroyed and destroyed.group(1) == facts["window"] and facts["destroyed"] is None:
                facts["destroyed"] = t
    return facts


class TracedRun(e2e.Varnhold):
    """Varnhold.exe with Wine's trace of messages, DXGI calls and window calls in a file."""

    def __init__(self):
        self.trace = tempfile.TemporaryFile(mode="w+", errors="replace")
        env = e2e.wine_env()
        env["WINEDEBUG"] = "-all,+timestamp,+msg,+dxgi,+win"
        self.proc = subprocess.Popen([e2e.WINE, e2e.EXE], env=env, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=self.trace)

    def trace_lines(self):
        self.trace.seek(0)
        lines = read_trace(self.trace.read())
        self.trace.close()
        return lines


class TraceReadingTest(unittest.TestCase):
    """The reading of the trace on two made-up runs: the default WM_CLOSE handling and a fade."""

    def test_a_window_destroyed_at_the_request_shows_no_frames_after_it(self):
        text = "\n".join([
            "10.000:0118:trace:dxgi:d3d11_swapchain_Present iface 00000000AB, sync_interval 1, flags 0.",
            "10.016:0118:trace:msg:peek_message got type 6 msg 10 (WM_CLOSE) hwnd 0x2005c wp 0 lp 0",
            "10.017:0118:trace:win:NtUserDestroyWindow (0x2005c)",
            "12.020:0118:trace:dxgi:d3d11_swapchain_Release 00000000AB decreasing refcount to 0.",
        ])
        facts = close_facts(read_trace(text), "WM_CLOSE")
        self.assertEqual((facts["presented_after"], facts["destroyed"] < facts["released"]), (0, True))

    def test_a_fade_presents_after_the_request_and_releases_the_chain_first(self):
        text = "\n".join([
            "10.000:0118:trace:msg:peek_message got type 7 msg 202 (WM_LBUTTONUP) hwnd 0x2005c wp 0 lp 0",
            "10.016:0118:trace:dxgi:d3d11_swapchain_Present iface 00000000AB, sync_interval 1, flags 0.",
            "10.033:0118:trace:dxgi:d3d11_swapchain_Present iface 00000000AB, sync_interval 1, flags 0.",
            "10.400:0118:trace:dxgi:d3d11_swapchain_Release 00000000AB decreasing refcount to 0.",
            "10.401:0118:trace:win:NtUserDestroyWindow (0x10066)",
        ])
        facts = close_facts(read_trace(text), "button")
        self.assertEqual((facts["window"], facts["presented_after"], facts["destroyed"]), ("0x2005c", 2, None))
        self.assertEqual(facts["released"], 10.4)


class CloseFadeTest(unittest.TestCase):
    def setUp(self):
        e2e.wait_no_window()
        self.app = None
        self.old = e2e.write_settings(**CALM)
        self.crash = os.path.join(cli.data_folder(), "crash")
        self.crashes_before = crash_files(self.crash)

    def tearDown(self):
        if self.app:
            self.app.kill()
        e2e.restore_settings(self.old)

    def request_close(self, way, facts):
        left, top, _, _ = e2e.rect(facts["rect"])
        if way == "button":
            e2e.click_at(left + CLOSE_BUTTON[0], top + CLOSE_BUTTON[1])
        elif way == "alt+F4":
            e2e.xdotool("search", "--name", "^Varnhold$", "windowfocus", "--sync", "key", "alt+F4")
        else:
            e2e.probe("close")

    def test_every_way_of_closing_fades_out_and_exits_0(self):
        for way in ("button", "alt+F4", "WM_CLOSE"):
            for n in range(1, CLOSES + 1):
                with self.subTest(way=way, close=n):
                    self.app = TracedRun()
                    facts = self.app.wait_window(timeout=60)
                    time.sleep(1.5)  # faded in, the start-up jobs under way
                    self.request_close(way, facts)
                    code = self.app.wait_exit(timeout=60)  # a bound that only catches a hang
                    lines = self.app.trace_lines()
                    self.app = None
                    close = close_facts(lines, way)
                    self.assertEqual(code, 0, f"{way} {n}: exit code")
                    self.assertIsNotNone(close["request"], f"{way} {n}: no close request in the trace")
                    self.assertGreaterEqual(close["presented_after"], 2,
                                            f"{way} {n}: frames presented after the request (the fade)")
                    self.assertIsNotNone(close["released"], f"{way} {n}: the swap chain was not released")
                    if close["destroyed"] is not None:
                        self.assertLess(close["released"], close["destroyed"],
                                        f"{way} {n}: the window was destroyed under its swap chain")
                    self.assertTrue(e2e.wait_no_window(), f"{way} {n}: a window is left")
                    self.assertEqual(crash_files(self.crash), self.crashes_before, f"{way} {n}: a crash file")

    def test_a_minimised_window_closes_at_once(self):
        # Nothing is drawn while the window is minimised, so there is no fade to wait for: the
        # taskbar's "Close window" on it must still end the program.
        self.app = e2e.Varnhold()
        self.app.wait_window(timeout=60)
        time.sleep(1.0)
        e2e.probe("minimize")
        self.assertTrue(e2e.wait_for(lambda: e2e.probe("find").get("iconic") == "1", timeout=30))
        e2e.probe("close")
        self.assertEqual(self.app.wait_exit(timeout=60), 0)  # a bound that only catches a hang
        self.app = None
        self.assertTrue(e2e.wait_no_window())
        self.assertEqual(crash_files(self.crash), self.crashes_before)


if __name__ == "__main__":
    unittest.main(verbosity=2)
