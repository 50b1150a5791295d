#!/usr/bin/env python3
"""Makes the file-table benchmark's inputs: an NTFS image (mkntfs) holding FILES files in folders
of 100, written through an ntfs-3g mount, and the same files copied out of the mount into TREE.
Kept between runs: when both exist with the same file count they are used as they are.

    make_ntfs_image.py IMAGE TREE [FILES]

Needs root, FUSE and ntfs-3g. Exit status 2 (and a line saying why) when they are missing."""
import os
import shutil
import subprocess
import sys
import tempfile


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    image, tree = sys.argv[1], sys.argv[2]
    files = int(sys.argv[3]) if len(sys.argv) > 3 else 200000
    mkntfs = shutil.which("mkntfs") or next((p for p in ("/usr/sbin/mkntfs", "/sbin/mkntfs") if os.path.exists(p)), None)
    if os.geteuid() != 0 or not os.access("/dev/fuse", os.W_OK) or not mkntfs or not shutil.which("ntfs-3g"):
        print("make_ntfs_image: needs root, FUSE and ntfs-3g (scripts/setup installs ntfs-3g)", file=sys.stderr)
        return 2
    stamp = image + ".files"
    if os.path.exists(image) and os.path.isdir(tree) and os.path.exists(stamp):
        with open(stamp) as f:
            if f.read().strip() == str(files):
                return 0
    for path in (image, stamp):
        if os.path.exists(path):
            os.remove(path)
    shutil.rmtree(tree, ignore_errors=True)
    with open(image, "wb") as f:
        f.truncate(max(512 << 20, files * 8192))
    subprocess.run([mkntfs, "-F", "-q", "-f", image], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    mount = tempfile.mkdtemp(prefix="ntfs-bench-")
    subprocess.run(["ntfs-3g", image, mount], check=True)
    try:
        per_folder = 100
        for folder in range((files + per_folder - 1) // per_folder):
            top = os.path.join(mount, "top%02d" % (folder % 20), "folder%05d" % folder)
            os.makedirs(top)
            for i in range(min(per_folder, files - folder * per_folder)):
                with open(os.path.join(top, "file%03d.dat" % i), "wb") as f:
                    f.write(b"d" * ((folder * 7919 + i * 104729) % 2000))
        shutil.copytree(mount, tree, symlinks=True)
    finally:
        subprocess.run(["umount", mount], check=True)
        os.rmdir(mount)
    with open(stamp, "w") as f:
        f.write(str(files))
    return 0


if __name__ == "__main__":
    sys.exit(main())
