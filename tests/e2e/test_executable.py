"""The shipped executable: only Windows system DLLs, and its resources embedded."""
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import varnhold_e2e as e2e  # noqa: E402

# DLLs every Windows 10 and 11 installation has.
SYSTEM_DLLS = {
    "advapi32.dll", "comdlg32.dll", "crypt32.dll", "d3d11.dll", "d3dcompiler_47.dll", "dbghelp.dll",
    "dwmapi.dll", "dxgi.dll", "gdi32.dll", "iphlpapi.dll", "kernel32.dll", "msvcrt.dll", "ole32.dll",
    "oleaut32.dll", "psapi.dll", "shell32.dll", "user32.dll", "uxtheme.dll", "version.dll",
    "windowscodecs.dll", "winhttp.dll", "ws2_32.dll", "bcrypt.dll", "ntdll.dll", "shlwapi.dll",
}


class ExecutableTest(unittest.TestCase):
    def test_imports_only_system_dlls(self):
        out = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", e2e.EXE], check=True,
                             capture_output=True, text=True).stdout
        dlls = {line.split("DLL Name:")[1].strip().lower() for line in out.splitlines() if "DLL Name:" in line}
        self.assertIn("kernel32.dll", dlls)
        self.assertLessEqual(dlls, SYSTEM_DLLS, sorted(dlls - SYSTEM_DLLS))
        for runtime in ("libstdc++-6.dll", "libgcc_s_seh-1.dll", "libwinpthread-1.dll"):
            self.assertNotIn(runtime, dlls)

    def test_icon_logo_and_manifest_are_embedded(self):
        facts = e2e.probe("resources", e2e.EXE)
        self.assertEqual(facts["returncode"], 0)
        self.assertGreater(int(facts["icon"]), 0)
        self.assertGreater(int(facts["logo"]), 1000)
        self.assertEqual(facts["logopng"], "1")
        self.assertGreater(int(facts["manifest"]), 0)
        manifest = e2e.probe_text("resources", e2e.EXE)
        for needed in ('level="asInvoker"', "PerMonitorV2", "<longPathAware", "8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a"):
            self.assertIn(f"has[{needed}]=1", manifest)

if __name__ == "__main__":
    unittest.main(verbosity=2)
