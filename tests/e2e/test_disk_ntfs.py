"""The disk report of the real Varnhold.exe under Wine on an NTFS drive: an image made with
mkntfs and filled through an ntfs-3g mount becomes drive D: of the prefix (dosdevices/d: -> the
mount, dosdevices/d:: -> the image file, so \\\\.\\D: reads the raw volume and D:\\ reports NTFS).
`--disk D:\\` must read the file table and give, for every folder down to depth 2, what a walk of
the mount gives; `--disk` of a folder below the root must walk it and agree as well.

Needs root, FUSE and ntfs-3g (scripts/setup installs it); skipped with the reason otherwise."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cli_support as cli  # noqa: E402
import varnhold_e2e as e2e  # noqa: E402


def usable():
    if os.geteuid() != 0:
        return "the ntfs-3g mount needs root"
    if not os.access("/dev/fuse", os.R_OK | os.W_OK):
        return "FUSE (/dev/fuse) is not usable"
    if not (shutil.which("mkntfs") or os.path.exists("/usr/sbin/mkntfs") or os.path.exists("/sbin/mkntfs")):
        return "mkntfs (ntfs-3g) is not installed"
    if not shutil.which("ntfs-3g"):
        return "ntfs-3g is not installed"
    return None


def mkntfs():
    for path in (shutil.which("mkntfs"), "/usr/sbin/mkntfs", "/sbin/mkntfs"):
        if path and os.path.exists(path):
            return path
    raise unittest.SkipTest("mkntfs not found")


def fill(mount):
    """Nested folders of files of many sizes, names beyond ASCII, deleted files and folders."""
    def write(rel, size):
        path = os.path.join(mount, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(b"v" * size)
    sizes = [0, 1, 600, 4096, 70000, 1 << 20]
    n = 0
    for top in ("Users", "Games", "Programme \u00e9t\u00e9", "Empty"):
        for sub in ("", "a", "a/b", "c"):
            for size in sizes:
                n += 1
                write(os.path.join(top, sub, "file%d.bin" % n), size + n)
    os.makedirs(os.path.join(mount, "Empty", "nothing"), exist_ok=True)
    write("\u65e5\u672c/\u00fcber.txt", 12345)
    write("root.bin", 4242)
    for i in range(30):
        write("gone/deep/x%d" % i, 5000)
    shutil.rmtree(os.path.join(mount, "gone"))
    for i in range(1, n, 3):
        for path in [os.path.join(root, name) for root, _, files in os.walk(mount) for name in files
                     if name == "file%d.bin" % i]:
            os.remove(path)


def walk_sizes(mount, depth):
    """Every folder down to `depth` below the mount: its Windows path -> (bytes, files)."""
    out = {}
    for root, dirs, files in os.walk(mount):
        rel = os.path.relpath(root, mount)
        parts = [] if rel == "." else rel.split(os.sep)
        total = sum(os.lstat(os.path.join(root, f)).st_size for f in files)
        for k in range(1, min(len(parts), depth) + 1):
            key = "D:\\" + "\\".join(parts[:k])
            bytes_, count = out.get(key, (0, 0))
            out[key] = (bytes_ + total, count + len(files))
        if 0 < len(parts) <= depth:
            key = "D:\\" + "\\".join(parts)
            out.setdefault(key, (0, 0))
    return out


class DiskNtfsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        reason = usable()
        if reason:
            raise unittest.SkipTest(reason)
        cls.scratch = tempfile.mkdtemp(prefix="ntfs-e2e-", dir=os.environ.get("VARNHOLD_BUILD_DIR") or None)
        cls.image = os.path.join(cls.scratch, "d.img")
        cls.mount = os.path.join(cls.scratch, "mnt")
        os.makedirs(cls.mount)
        with open(cls.image, "wb") as f:
            f.truncate(128 << 20)
        subprocess.run([mkntfs(), "-F", "-q", "-f", cls.image], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run(["ntfs-3g", cls.image, cls.mount], check=True)
        try:
            fill(cls.mount)
        finally:
            subprocess.run(["umount", cls.mount], check=True)
        # Mounted again, with nothing left to write back, before the raw image is read.
        subprocess.run(["ntfs-3g", cls.image, cls.mount], check=True)
        dosdevices = os.path.join(e2e.PREFIX, "dosdevices")
        cls.saved = {}
        for name, target in (("d:", cls.mount), ("d::", cls.image)):
            link = os.path.join(dosdevices, name)
            cls.saved[name] = os.readlink(link) if os.path.islink(link) else None
            if os.path.lexists(link):
                os.remove(link)
            os.symlink(target, link)

    @classmethod
    def tearDownClass(cls):
        dosdevices = os.path.join(e2e.PREFIX, "dosdevices")
        for name, old in cls.saved.items():
            link = os.path.join(dosdevices, name)
            if os.path.lexists(link):
                os.remove(link)
            if old:
                os.symlink(old, link)
        subprocess.run(["umount", cls.mount], check=False)
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def report(self, *args):
        folder = cli.profile_folder()
        path = os.path.join(folder, "disk-report.json")
        if os.path.exists(path):
            os.remove(path)
        code, out, err = cli.run_exe("--disk", *args, "--report", cli.PROFILE_FOLDER_WIN + "\\disk-report.json")
        self.assertEqual((out, err), (b"", b""))
        self.assertEqual(code, 0)
        with open(path, "rb") as f:
            return json.loads(f.read().decode("utf-8"))

    def test_the_root_is_read_from_the_file_table_and_matches_a_walk(self):
        doc = self.report("D:\\")
        self.assertEqual(doc["method"], "file table", doc.get("why"))
        self.assertEqual(doc["reason"], "table_read")
        walked = walk_sizes(self.mount, 2)
        got = {f["path"]: (f["bytes"], f["files"]) for f in doc["folders"]}
        self.assertEqual(got, walked)
        sizes = [f["bytes"] for f in doc["folders"]]
        self.assertEqual(sizes, sorted(sizes, reverse=True))
        every = sum(os.lstat(os.path.join(r, f)).st_size for r, _, fs in os.walk(self.mount) for f in fs)
        self.assertEqual(doc["totalBytes"], every)
        self.assertIsInstance(doc["totalAllocated"], int)

    def test_a_folder_below_the_root_is_walked_and_agrees(self):
        doc = self.report("D:\\Users", "--depth", "1")
        self.assertEqual(doc["method"], "folder walk")
        self.assertEqual(doc["reason"], "not_a_root")
        walked = {k: v for k, v in walk_sizes(self.mount, 2).items() if k.startswith("D:\\Users\\")}
        got = {f["path"]: (f["bytes"], f["files"]) for f in doc["folders"]}
        self.assertEqual(got, walked)
        self.assertIsNone(doc["totalAllocated"])

    def test_not_a_folder_exits_one(self):
        code, _, _ = cli.run_exe("--disk", "D:\\root.bin", "--report", cli.PROFILE_FOLDER_WIN + "\\x.json")
        self.assertEqual(code, 1)
        self.assertFalse(os.path.exists(os.path.join(cli.profile_folder(), "x.json")))


if __name__ == "__main__":
    unittest.main()
