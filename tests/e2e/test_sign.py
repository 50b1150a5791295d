"""scripts/sign and scripts/package --sign with a throwaway certificate chain made here with
openssl (a test authority and a code-signing certificate it issued, in a password-protected
PKCS#12 file): the program and the package verify with osslsigncode against that authority and
not against another one, the MSI built with --sign holds a signed program, the password never
appears in what the scripts print, and a signing that cannot be done (wrong password, no
certificate, a time-stamp server that does not answer) fails and leaves the file as it was."""
import hashlib
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BUILD_DIR = os.environ.get("VARNHOLD_BUILD_DIR", "")
SHIPPED = os.path.join(BUILD_DIR, "Varnhold.exe")
PASSWORD = "pw for the test: 7f3a!"
SIGN = os.path.join(ROOT, "scripts", "sign")


def run(args, env=None, timeout=300):
    with tempfile.TemporaryFile() as out:
        done = subprocess.run(args, env=env, stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT,
                              timeout=timeout)
        out.seek(0)
        return done.returncode, out.read().decode("utf-8", "replace")


def make_chain(folder, name):
    """A test authority and a code-signing certificate it issued; returns (authority PEM, PKCS#12)."""
    def ossl(*args):
        code, text = run(["openssl", *args])
        assert code == 0, text
    ca_key, ca = os.path.join(folder, f"{name}-ca.key"), os.path.join(folder, f"{name}-ca.pem")
    key, csr, cert = (os.path.join(folder, f"{name}-signer.{ext}") for ext in ("key", "csr", "pem"))
    ext = os.path.join(folder, f"{name}-signer.ext")
    with open(ext, "w") as f:
        f.write("basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n")
    ossl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", ca_key, "-out", ca, "-days", "3650",
         "-subj", f"/CN=Varnhold test authority {name}", "-addext", "basicConstraints=critical,CA:TRUE",
         "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    ossl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", csr, "-subj", f"/CN=Varnhold test {name}")
    ossl("x509", "-req", "-in", csr, "-CA", ca, "-CAkey", ca_key, "-CAcreateserial", "-out", cert, "-days", "3650",
         "-extfile", ext)
    p12 = os.path.join(folder, f"{name}.p12")
    ossl("pkcs12", "-export", "-inkey", key, "-in", cert, "-certfile", ca, "-out", p12, "-passout",
         "pass:" + PASSWORD)
    return ca, p12


def read(path):
    with open(path, "rb") as f:
        return f.read()


@unittest.skipUnless(os.path.isfile(SHIPPED), "no Windows build (Varnhold.exe is missing)")
class SignTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = os.path.join(BUILD_DIR, "sign-test")
        shutil.rmtree(cls.work, ignore_errors=True)
        os.makedirs(cls.work)
        cls.ca, cls.p12 = make_chain(cls.work, "a")
        cls.other_ca, _ = make_chain(cls.work, "b")
        code, text = run([os.path.join(ROOT, "scripts", "package"), "--exe", SHIPPED, "--out",
                          os.path.join(cls.work, "unsigned")])
        assert code == 0, text
        (cls.msi,) = [os.path.join(cls.work, "unsigned", n) for n in os.listdir(os.path.join(cls.work, "unsigned"))
                      if n.endswith(".msi")]

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def env(self, **more):
        env = {k: v for k, v in os.environ.items() if not k.startswith("VARNHOLD_SIGN_")}
        env.update(VARNHOLD_SIGN_PKCS12=self.p12, VARNHOLD_SIGN_PASSWORD=PASSWORD)
        env.update(more)
        return {k: v for k, v in env.items() if v is not None}

    def copy(self, source, name):
        path = os.path.join(self.work, name)
        shutil.copyfile(source, path)
        return path

    def verify(self, path, ca):
        return run(["osslsigncode", "verify", "-CAfile", ca, "-in", path])

    def test_program_and_package_verify_against_the_chain(self):
        exe = self.copy(SHIPPED, "Varnhold.exe")
        msi = self.copy(self.msi, "Varnhold.msi")
        for path in (exe, msi):
            code, _ = self.verify(path, self.ca)
            self.assertNotEqual(code, 0, f"{path} is not signed before")
        code, text = run([SIGN, exe, msi], env=self.env())
        self.assertEqual(code, 0, text)
        self.assertNotIn(PASSWORD, text)
        for path in (exe, msi):
            with self.subTest(path=path):
                code, text = self.verify(path, self.ca)
                self.assertEqual(code, 0, text)
                self.assertIn("Succeeded", text)
                code, text = self.verify(path, self.other_ca)
                self.assertNotEqual(code, 0, f"verified against an authority that did not issue it: {text}")

    def test_package_with_sign_holds_a_signed_program(self):
        out = os.path.join(self.work, "signed")
        code, text = run([os.path.join(ROOT, "scripts", "package"), "--sign", "--exe", SHIPPED, "--out", out],
                         env=self.env())
        self.assertEqual(code, 0, text)
        self.assertNotIn(PASSWORD, text)
        (msi,) = [os.path.join(out, n) for n in os.listdir(out) if n.endswith(".msi")]
        code, text = self.verify(msi, self.ca)
        self.assertEqual(code, 0, text)
        extracted = os.path.join(self.work, "extracted")
        shutil.rmtree(extracted, ignore_errors=True)
        os.makedirs(extracted)
        code, text = run(["msiextract", "-C", extracted, msi])
        self.assertEqual(code, 0, text)
        (exe,) = [os.path.join(d, n) for d, _, names in os.walk(extracted) for n in names if n == "Varnhold.exe"]
        code, text = self.verify(exe, self.ca)
        self.assertEqual(code, 0, f"the packaged program is signed: {text}")
        # The manifest's digest is the signed package's.
        digest = hashlib.sha256(read(msi)).hexdigest().upper()
        manifests = [os.path.join(d, n) for d, _, names in os.walk(os.path.join(out, "manifests")) for n in names
                     if n.endswith(".installer.yaml")]
        self.assertEqual(len(manifests), 1)
        self.assertIn(digest, read(manifests[0]).decode())

    def test_failed_signing_leaves_the_file_alone(self):
        with socket.socket() as s:  # a local port nobody listens on
            s.bind(("127.0.0.1", 0))
            closed = s.getsockname()[1]
        cases = (
            ("wrong password", self.env(VARNHOLD_SIGN_PASSWORD="not the password")),
            ("no certificate", self.env(VARNHOLD_SIGN_PKCS12=None)),
            ("missing PKCS#12 file", self.env(VARNHOLD_SIGN_PKCS12=os.path.join(self.work, "none.p12"))),
            ("time stamp fails", self.env(VARNHOLD_SIGN_TIMESTAMP_URL=f"http://127.0.0.1:{closed}/")),
        )
        exe = self.copy(SHIPPED, "Varnhold-unsigned.exe")
        before = read(exe)
        for name, env in cases:
            with self.subTest(case=name):
                code, text = run([SIGN, exe], env=env)
                self.assertNotEqual(code, 0, text)
                self.assertNotIn(PASSWORD, text)
                self.assertEqual(read(exe), before, "the file is unchanged")
                self.assertEqual([n for n in os.listdir(self.work) if ".signing." in n], [], "no temporary left")


if __name__ == "__main__":
    unittest.main(verbosity=2)
