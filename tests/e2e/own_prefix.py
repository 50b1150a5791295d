"""Runs one end-to-end test in a Wine prefix and on a virtual display of its own, so that ctest can
run several of them side by side.

  own_prefix.py template --template DIR
      makes the template prefix DIR (once; kept while Wine stays the same): booted, with the
      stand-in fonts, its server stopped so that the registry is on disk.
  own_prefix.py run --template DIR --work DIR [--screen WxHxD] -- COMMAND...
      clones the template into WORK/prefix, starts an Xvfb display and the prefix's Wine session
      (server, helper processes and a desktop keeper, all with their standard streams on
      /dev/null), runs COMMAND with WINEPREFIX and DISPLAY pointing at them (and
      VARNHOLD_E2E_TEMPLATE at the template), then stops all of it.
      The clone is removed when COMMAND passes and kept for a look when it fails.

A test ended from outside (ctest at its timeout) still stops its Wine session and X server.

The clone copies every file except the program modules under drive_c/windows (.dll, .exe, ...),
which are hard links to the template's: they are most of the prefix's 700 MB, and nothing writes
into them (Wine rewrites them only when it updates a prefix made by another Wine version, and the
template is made again then). A test that deletes or replaces one removes only its own link.
"""
import argparse
import os
import resource
import shutil
import signal
import subprocess
import sys
import time

WINE = "/usr/lib/wine/wine64"
WINESERVER = "/usr/lib/wine/wineserver"
FONTS = "/usr/share/fonts/truetype/open-sans"
STAND_IN_FONTS = {"OpenSans-Regular.ttf": "segoeui.ttf", "OpenSans-Semibold.ttf": "seguisb.ttf",
                  "OpenSans-Bold.ttf": "segoeuib.ttf"}
# Segoe UI Symbol's stand-in: the arrows and marks the main font lacks.
SYMBOL_FONT = ("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "seguisym.ttf")
SHARED_SUFFIXES = (".dll", ".exe", ".sys", ".drv", ".ocx", ".cpl", ".acm", ".ax", ".tlb", ".nls")
STAMP = "template-ready"


def wine_env(prefix, display=None):
    env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all",
               WINEDLLOVERRIDES="mscoree,mshtml=")
    if display:
        env["DISPLAY"] = display
    return env


def quiet(args, env, timeout=120):
    """Runs a Wine tool with all standard streams on /dev/null (a Wine helper process that
    inherited a pipe of ctest's would hold the test open)."""
    return subprocess.run(args, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL, timeout=timeout).returncode


def stop_wine(env):
    quiet([WINESERVER, "-k"], env, timeout=60)
    quiet([WINESERVER, "-w"], env, timeout=60)


def wine_identity():
    """What the template was made with: a prefix made by another Wine is made again."""
    facts = [" ".join(sorted(STAND_IN_FONTS.values()) + [SYMBOL_FONT[1]])]
    for path in (WINE, WINESERVER):
        st = os.stat(path)
        facts.append(f"{path} {st.st_size} {st.st_mtime_ns}")
    return "\n".join(facts) + "\n"


def make_template(template):
    stamp = os.path.join(template, STAMP)
    identity = wine_identity()
    try:
        with open(stamp) as f:
            if f.read() == identity:
                return 0
    except OSError:
        pass
    env = wine_env(template)
    if os.path.exists(template):
        stop_wine(env)
        shutil.rmtree(template)
    os.makedirs(template)
    started = time.monotonic()
    quiet([WINESERVER, "-p"], env)
    quiet([WINE, "wineboot"], env, timeout=300)
    fonts = os.path.join(template, "drive_c", "windows", "Fonts")
    if os.path.isdir(fonts) and os.path.isfile(os.path.join(FONTS, "OpenSans-Regular.ttf")):
        for source, name in STAND_IN_FONTS.items():
            shutil.copyfile(os.path.join(FONTS, source), os.path.join(fonts, name))
        if os.path.isfile(SYMBOL_FONT[0]):
            shutil.copyfile(SYMBOL_FONT[0], os.path.join(fonts, SYMBOL_FONT[1]))
    stop_wine(env)
    if not os.path.isfile(os.path.join(template, "system.reg")):
        print(f"wineboot made no prefix in {template}", file=sys.stderr)
        return 1
    with open(stamp, "w") as f:
        f.write(identity)
    print(f"template prefix made in {time.monotonic() - started:.1f} s")
    return 0


def clone(template, prefix):
    """Copies the template prefix to `prefix` (see the module's note on hard links)."""
    shared_root = os.path.join(template, "drive_c", "windows")
    for folder, dirs, files in os.walk(template):
        target = os.path.join(prefix, os.path.relpath(folder, template))
        os.makedirs(target, exist_ok=True)
        shutil.copystat(folder, target)
        shared = folder == shared_root or folder.startswith(shared_root + os.sep)
        for name in dirs[:]:
            source = os.path.join(folder, name)
            if os.path.islink(source):  # the user folders' links, dosdevices
                os.symlink(os.readlink(source), os.path.join(target, name))
                dirs.remove(name)
        for name in files:
            source, copy = os.path.join(folder, name), os.path.join(target, name)
            if folder == template and name == STAMP:
                continue
            if os.path.islink(source):
                os.symlink(os.readlink(source), copy)
            elif shared and name.lower().endswith(SHARED_SUFFIXES):
                os.link(source, copy)
            else:
                shutil.copy2(source, copy)


def _die_with_parent():
    """In a child before exec: SIGTERM when this script ends, however it ends (a test killed at
    its timeout leaves no X server behind)."""
    import ctypes
    ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG


def start_display(screen):
    """An Xvfb of its own on a free display number from :200 up (above the numbers the scripts'
    displays take), returns (process, ":N"). Xvfb takes the number's lock file itself and gives
    up when another server holds it, so two tests starting at once never share one; it writes
    the number to the pipe once it accepts clients."""
    for number in range(200, 1000):
        if os.path.exists(f"/tmp/.X{number}-lock") or os.path.exists(f"/tmp/.X11-unix/X{number}"):
            continue
        read, write = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", f":{number}", "-displayfd", str(write), "-screen", "0", screen,
                                 "-nolisten", "tcp"], pass_fds=(write,), stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                preexec_fn=_die_with_parent)
        os.close(write)
        answer = b""
        with os.fdopen(read, "rb") as pipe:
            while not answer.endswith(b"\n"):
                chunk = pipe.read(1)
                if not chunk:
                    break
                answer += chunk
        if answer.strip() == str(number).encode():
            return xvfb, f":{number}"
        xvfb.kill()
        xvfb.wait()
    raise RuntimeError("no free display number for Xvfb")


def session_cpu_seconds(prefix):
    """CPU time used so far by the processes still running in the prefix (its server and helper
    processes, which nothing here waits for), from /proc."""
    total = 0.0
    wanted = ("WINEPREFIX=" + prefix).encode()
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/environ", "rb") as f:
                if wanted not in f.read().split(b"\0"):
                    continue
            with open(f"/proc/{pid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        total += (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
    return total


def _stop(signum, frame):
    raise SystemExit(128 + signum)  # runs the clean-up below, which also ends the test


def run(template, work, screen, command):
    for signum in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(signum, _stop)
    if not os.path.isfile(os.path.join(template, STAMP)):
        print(f"no template prefix in {template} (the e2e.prefix_template test makes it)",
              file=sys.stderr)
        return 1
    prefix = os.path.join(work, "prefix")
    if os.path.exists(work):
        stop_wine(wine_env(prefix))
        shutil.rmtree(work)
    os.makedirs(work)
    started = time.monotonic()
    clone(template, prefix)
    cloned = time.monotonic()
    xvfb, display = start_display(screen)
    env = wine_env(prefix, display)
    env["VARNHOLD_E2E_TEMPLATE"] = template
    keeper = None
    status = 1
    try:
        # The server outlives every program of the test (the desktop keeper below holds it), and
        # ends on its own shortly after a test that was killed with everything it started.
        quiet([WINESERVER, "-p30"], env)
        quiet([WINE, "wineboot"], env, timeout=300)
        booted = time.monotonic()
        print(f"[own prefix] {prefix} on display {display}: cloned in {cloned - started:.2f} s, "
              f"Wine session started in {booted - cloned:.2f} s", flush=True)
        test_bin = os.environ.get("VARNHOLD_TEST_BIN", "")
        keeper_exe = os.path.join(test_bin, "desktop_keeper.exe")
        if os.path.isfile(keeper_exe):
            # Keeps the prefix's desktop open between two programs (see scripts/test).
            keeper = subprocess.Popen([WINE, keeper_exe], env=env, stdin=subprocess.DEVNULL,
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        status = subprocess.run(command, env=env, stdin=subprocess.DEVNULL).returncode
    finally:
        session = session_cpu_seconds(prefix)
        if keeper is not None and keeper.poll() is None:
            keeper.send_signal(signal.SIGKILL)
            keeper.wait(timeout=30)
        stop_wine(env)
        children = resource.getrusage(resource.RUSAGE_CHILDREN)
        cpu = children.ru_utime + children.ru_stime
        print(f"[own prefix] {time.monotonic() - started:.1f} s, CPU {cpu:.1f} s in the test's "
              f"processes and {session:.1f} s in the Wine session's", flush=True)
        xvfb.terminate()
        try:
            xvfb.wait(timeout=30)
        except subprocess.TimeoutExpired:
            xvfb.kill()
            xvfb.wait()
    if status == 0:
        shutil.rmtree(work, ignore_errors=True)
    else:
        print(f"[own prefix] kept {prefix} for a look", flush=True)
    return status


def main():
    argv = sys.argv[1:]
    command = argv[argv.index("--") + 1:] if "--" in argv else []
    argv = argv[:argv.index("--")] if "--" in argv else argv
    parser = argparse.ArgumentParser()
    parser.add_argument("action", choices=("template", "run"))
    parser.add_argument("--template", required=True)
    parser.add_argument("--work")
    parser.add_argument("--screen", default="1920x1080x24")
    args = parser.parse_args(argv)
    if args.action == "template":
        return make_template(os.path.abspath(args.template))
    if not args.work or not command:
        parser.error("run needs --work and, after --, a command")
    return run(os.path.abspath(args.template), os.path.abspath(args.work), args.screen, command)


if __name__ == "__main__":
    sys.exit(main())
