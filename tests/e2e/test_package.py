"""The Windows Installer package and its package-manager manifests, built by scripts/package from
the shipped program and installed with Wine's msiexec into a prefix of their own (a fresh one per
run, so the machine's test prefix keeps no product registration):

- msiexec /i ... /qn DISABLESELFUPDATE=1 installs the program to Program Files\\Varnhold, a
  Start-menu shortcut, one uninstall entry with version, publisher and icon, and the policy value;
  the installed program runs --check on a profile;
- a package with a higher version (and another program file) upgrades in place: one uninstall
  entry, the new file, and the policy value kept when the property is not given again;
- an older package refuses to install over the newer one;
- msiexec /x ... /qn removes the files, the shortcut, the entry and the policy value; the data
  folder stays;
- without the property a fresh install writes no policy value;
- the manifest set is yamllint clean and its fields are the built package's (msiinfo);
- a version Windows Installer cannot hold is refused before anything is written."""
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import yaml

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import varnhold_e2e as e2e  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BUILD_DIR = os.environ.get("VARNHOLD_BUILD_DIR", "")
SHIPPED = os.path.join(BUILD_DIR, "Varnhold.exe")
WINESERVER = "/usr/lib/wine/wineserver"
UNINSTALL = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"
POLICY = "HKLM\\Software\\Policies\\Varnhold"
MANIFEST_ID = "Varnhold.Varnhold"


def run(args, env=None, timeout=300):
    with tempfile.TemporaryFile() as out:
        done = subprocess.run(args, env=env, stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT,
                              timeout=timeout)
        out.seek(0)
        return done.returncode, out.read().decode("utf-8", "replace")


def package(exe, version, out):
    return run([os.path.join(ROOT, "scripts", "package"), "--exe", exe, "--version", version, "--out", out])


def msi_table(msi, table):
    """Rows of an MSI table as dicts (msiinfo export: names, types, key line, then the rows)."""
    code, text = run(["msiinfo", "export", msi, table])
    assert code == 0, text
    lines = text.replace("\r", "").split("\n")
    names = lines[0].split("\t")
    return [dict(zip(names, line.split("\t"))) for line in lines[3:] if line]


def msi_property(msi, name):
    return {row["Property"]: row["Value"] for row in msi_table(msi, "Property")}.get(name)


def sha256_file(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


@unittest.skipUnless(os.path.isfile(SHIPPED), "no Windows build (Varnhold.exe is missing)")
class PackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = os.path.join(BUILD_DIR, "package-test")
        shutil.rmtree(cls.work, ignore_errors=True)
        os.makedirs(cls.work)
        cls.prefix = os.path.join(cls.work, "prefix")
        cls.env = dict(e2e.wine_env(), WINEPREFIX=cls.prefix)
        # The higher version carries a different program file: the shipped one with bytes after its
        # end (a PE file runs the same with them), so the upgrade's file can be told from the first.
        cls.exe_v2 = os.path.join(cls.work, "Varnhold-v2.exe")
        shutil.copyfile(SHIPPED, cls.exe_v2)
        with open(cls.exe_v2, "ab") as f:
            f.write(b"\0varnhold package test: the second version\0")
        cls.v1 = os.path.join(cls.work, "v1")
        cls.v2 = os.path.join(cls.work, "v2")
        for exe, version, out in ((SHIPPED, "2.6.8", cls.v1), (cls.exe_v2, "2.7.0", cls.v2)):
            code, text = package(exe, version, out)
            assert code == 0, text
        cls.msi_v1 = os.path.join(cls.v1, "Varnhold-2.6.8-x64.msi")
        cls.msi_v2 = os.path.join(cls.v2, "Varnhold-2.7.0-x64.msi")
        os.makedirs(cls.prefix)
        subprocess.run([WINESERVER, "-p"], env=cls.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        subprocess.run([e2e.WINE, "wineboot", "-i"], env=cls.env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)

    @classmethod
    def tearDownClass(cls):
        subprocess.run([WINESERVER, "-k"], env=cls.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        shutil.rmtree(cls.work, ignore_errors=True)

    # ---- the prefix ----
    def wine(self, *args):
        return run([e2e.WINE, *args], env=self.env)

    def drive_c(self, *parts):
        return os.path.join(self.prefix, "drive_c", *parts)

    def user_folder(self):
        users = self.drive_c("users")
        names = [n for n in os.listdir(users) if n != "Public" and os.path.isdir(os.path.join(users, n))]
        self.assertEqual(len(names), 1, names)
        return os.path.join(users, names[0])

    def shortcuts(self):
        """The Varnhold shortcuts in the machine's and the user's Start menu."""
        places = (self.drive_c("ProgramData", "Microsoft", "Windows", "Start Menu", "Programs"),
                  os.path.join(self.user_folder(), "AppData", "Roaming", "Microsoft", "Windows", "Start Menu",
                               "Programs"))
        return [os.path.join(p, "Varnhold.lnk") for p in places if os.path.exists(os.path.join(p, "Varnhold.lnk"))]

    def reg_values(self, key):
        """{subkey: {name: (type, data)}} of a key and everything below it (reg query /s), the keys
        spelt with HKLM and HKCR."""
        code, text = self.wine("reg", "query", key, "/s")
        out, current = {}, None
        if code != 0:
            return out
        for line in text.replace("\r", "").split("\n"):
            if line.startswith("HKEY_"):
                name = line.strip().replace("HKEY_LOCAL_MACHINE", "HKLM", 1).replace("HKEY_CLASSES_ROOT", "HKCR", 1)
                current = out.setdefault(name, {})
            elif current is not None and line.startswith("    "):
                parts = line.strip().split("    ")
                if len(parts) >= 2:
                    current[parts[0]] = (parts[1], parts[2] if len(parts) > 2 else "")
        return out

    def varnhold_entries(self):
        return {k: v for k, v in self.reg_values(UNINSTALL).items() if v.get("DisplayName", ("", ""))[1] == "Varnhold"}

    def msiexec(self, *args):
        code, text = self.wine("msiexec", *args)
        self.assertEqual(code, 0, f"msiexec {args}: {text}")

    @staticmethod
    def windows_path(unix):
        return "Z:" + unix.replace("/", "\\")

    def test_install_upgrade_and_uninstall(self):
        program = self.drive_c("Program Files", "Varnhold", "Varnhold.exe")
        # ---- install, with the administrator's property ----
        self.msiexec("/i", self.windows_path(self.msi_v1), "/qn", "DISABLESELFUPDATE=1")
        self.assertEqual(sha256_file(program), sha256_file(SHIPPED), "the shipped program is installed")
        self.assertEqual(len(self.shortcuts()), 1, "one Start-menu shortcut")
        entries = self.varnhold_entries()
        self.assertEqual(len(entries), 1, entries)
        (key, entry), = entries.items()
        code_v1 = msi_property(self.msi_v1, "ProductCode")
        self.assertTrue(key.endswith("\\" + code_v1), key)
        self.assertEqual(entry["DisplayVersion"][1], "2.6.8")
        self.assertEqual(entry["Publisher"][1], "Varnhold")
        self.assertIn(code_v1, entry["UninstallString"][1])
        # The icon: the product's registration names the package's icon, which the install keeps.
        packed = [v for v in self.reg_values("HKCR\\Installer\\Products").values()
                  if v.get("ProductName", ("", ""))[1] == "Varnhold"]
        self.assertEqual(len(packed), 1)
        icon = packed[0]["ProductIcon"][1]
        self.assertTrue(icon.lower().endswith("varnhold.ico"), icon)
        self.assertTrue(os.path.isfile(self.drive_c(*icon[3:].split("\\"))), icon)
        self.assertEqual(self.reg_values(POLICY).get(POLICY, {}).get("DisableSelfUpdate"), ("REG_DWORD", "0x1"))

        # ---- the installed program runs --check ----
        profile = self.drive_c("varnhold-package", "profile.json")
        os.makedirs(os.path.dirname(profile), exist_ok=True)
        with open(profile, "w") as f:
            f.write('{"app": "Varnhold", "tweaks": {}}')
        code, text = self.wine(program.replace(self.drive_c(), "C:").replace("/", "\\"), "--check",
                               "C:\\varnhold-package\\profile.json")
        self.assertEqual(code, 0, text)
        data = os.path.join(self.user_folder(), "AppData", "Roaming", "Varnhold")
        with open(os.path.join(data, "history.log"), "rb") as f:
            self.assertIn(b"CLI check, 0 differ", f.read())

        # ---- a higher version, without the property ----
        self.msiexec("/i", self.windows_path(self.msi_v2), "/qn")
        entries = self.varnhold_entries()
        self.assertEqual(len(entries), 1, f"upgraded in place: {entries}")
        (key, entry), = entries.items()
        self.assertTrue(key.endswith("\\" + msi_property(self.msi_v2, "ProductCode")), key)
        self.assertEqual(entry["DisplayVersion"][1], "2.7.0")
        self.assertEqual(sha256_file(program), sha256_file(self.exe_v2), "the new program file")
        self.assertEqual(len(self.shortcuts()), 1)
        self.assertEqual(self.reg_values(POLICY).get(POLICY, {}).get("DisableSelfUpdate"), ("REG_DWORD", "0x1"),
                         "an upgrade without the property keeps the administrator's value")

        # ---- an older package does not go over the newer one ----
        code, text = self.wine("msiexec", "/i", self.windows_path(self.msi_v1), "/qn")
        self.assertNotEqual(code, 0, text)
        (entry,) = self.varnhold_entries().values()
        self.assertEqual(entry["DisplayVersion"][1], "2.7.0")
        self.assertEqual(sha256_file(program), sha256_file(self.exe_v2))

        # ---- uninstall ----
        self.msiexec("/x", self.windows_path(self.msi_v2), "/qn")
        self.assertFalse(os.path.exists(program))
        self.assertFalse(os.path.exists(os.path.dirname(program)), "the program folder is removed")
        self.assertEqual(self.shortcuts(), [])
        self.assertEqual(self.varnhold_entries(), {})
        self.assertNotIn("DisableSelfUpdate", self.reg_values(POLICY).get(POLICY, {}),
                         "the policy value goes with the package that wrote it")
        self.assertTrue(os.path.isfile(os.path.join(data, "history.log")), "the user's data folder stays")

    def test_no_property_no_policy_value(self):
        # Its own prefix state: install and remove again.
        self.msiexec("/i", self.windows_path(self.msi_v1), "/qn")
        try:
            self.assertEqual(len(self.varnhold_entries()), 1)
            self.assertNotIn("DisableSelfUpdate", self.reg_values(POLICY).get(POLICY, {}))
        finally:
            self.msiexec("/x", self.windows_path(self.msi_v1), "/qn")
        self.assertEqual(self.varnhold_entries(), {})

    def test_manifests_are_the_built_packages(self):
        folder = os.path.join(self.v2, "manifests", "v", "Varnhold", "Varnhold", "2.7.0")
        names = sorted(os.listdir(folder))
        self.assertEqual(names, [f"{MANIFEST_ID}.installer.yaml", f"{MANIFEST_ID}.locale.en-US.yaml",
                                 f"{MANIFEST_ID}.yaml"])
        code, text = run(["yamllint", "-s", "-c", os.path.join(ROOT, "packaging", "yamllint.yaml"), folder])
        self.assertEqual(code, 0, text)
        docs = {}
        for name in names:
            with open(os.path.join(folder, name)) as f:
                docs[name] = yaml.safe_load(f)
        version = docs[f"{MANIFEST_ID}.yaml"]
        installer = docs[f"{MANIFEST_ID}.installer.yaml"]
        locale = docs[f"{MANIFEST_ID}.locale.en-US.yaml"]
        self.assertEqual([d["ManifestType"] for d in (version, installer, locale)],
                         ["version", "installer", "defaultLocale"])
        for d in (version, installer, locale):
            self.assertEqual((d["PackageIdentifier"], d["PackageVersion"], d["ManifestVersion"]),
                             (MANIFEST_ID, msi_property(self.msi_v2, "ProductVersion"), "1.6.0"))
        self.assertEqual(version["DefaultLocale"], locale["PackageLocale"])
        self.assertEqual((installer["InstallerType"], installer["Scope"]), ("msi", "machine"))
        self.assertEqual(installer["ProductCode"], msi_property(self.msi_v2, "ProductCode"))
        (only,) = installer["Installers"]
        self.assertEqual(only["Architecture"], "x64")
        self.assertEqual(only["InstallerSha256"], sha256_file(self.msi_v2).upper())
        self.assertTrue(only["InstallerUrl"].endswith("/Varnhold-2.7.0-x64.msi"), only["InstallerUrl"])
        (arp,) = installer["AppsAndFeaturesEntries"]
        self.assertEqual((arp["ProductCode"], arp["UpgradeCode"], arp["DisplayVersion"], arp["Publisher"]),
                         (msi_property(self.msi_v2, "ProductCode"), msi_property(self.msi_v2, "UpgradeCode"),
                          "2.7.0", msi_property(self.msi_v2, "Manufacturer")))
        # The package removes older versions of its upgrade code while it installs: "install".
        upgrade = [r for r in msi_table(self.msi_v2, "Upgrade") if r["ActionProperty"] == "WIX_UPGRADE_DETECTED"]
        self.assertEqual(len(upgrade), 1)
        self.assertEqual(installer["UpgradeBehavior"], "install")
        self.assertEqual(locale["Publisher"], msi_property(self.msi_v2, "Manufacturer"))
        # Both builds share the upgrade code and differ in product code.
        self.assertEqual(msi_property(self.msi_v1, "UpgradeCode"), msi_property(self.msi_v2, "UpgradeCode"))
        self.assertNotEqual(msi_property(self.msi_v1, "ProductCode"), msi_property(self.msi_v2, "ProductCode"))

    def test_policy_component_is_conditional(self):
        components = {r["Component"]: r for r in msi_table(self.msi_v1, "Component")}
        self.assertEqual(components["SelfUpdatePolicy"]["Condition"],
                         'DISABLESELFUPDATE = "1" OR (NOT DISABLESELFUPDATE AND SELFUPDATEPOLICYFOUND = "#1")')
        secure = msi_property(self.msi_v1, "SecureCustomProperties").split(";")
        self.assertIn("DISABLESELFUPDATE", secure)

    def test_bad_versions_are_refused(self):
        for version in ("256.0.0", "2.6", "2.6.8.1", "2.x.0", "1.2.65536"):
            with self.subTest(version=version):
                out = os.path.join(self.work, "bad")
                shutil.rmtree(out, ignore_errors=True)
                code, text = package(SHIPPED, version, out)
                self.assertNotEqual(code, 0, text)
                self.assertFalse(os.path.exists(out) and os.listdir(out), "nothing is written")


if __name__ == "__main__":
    unittest.main(verbosity=2)
