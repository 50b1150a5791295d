"""The network namespace the test command and the benchmarks run in (run_without_network,
scripts/lib/env.sh): the command runs with the loopback as its only interface, up, so that
127.0.0.1 works and nothing else is reachable; its status comes back; and where no namespace
can be made, a notice says so and the command runs all the same."""
import os
import shlex
import shutil
import subprocess
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
ENV_SH = os.path.join(ROOT, "scripts", "lib", "env.sh")

# Inside: the interfaces the kernel lists for the namespace, then one TCP round trip over
# 127.0.0.1 to a listener of the same namespace (which needs the loopback up).
INSIDE = r"""
import socket, sys
print("interfaces", " ".join(sorted(name for _, name in socket.if_nameindex())))
server = socket.socket()
server.bind(("127.0.0.1", 0))
server.listen(1)
client = socket.create_connection(server.getsockname(), timeout=5)
peer, _ = server.accept()
client.sendall(b"ping")
print("echo", peer.recv(4).decode())
sys.exit(7)
"""


def run(script, *args):
    """bash with env.sh sourced; args are $1, $2, ..."""
    return subprocess.run(["bash", "-c", f"source {shlex.quote(ENV_SH)}; {script}", "bash", *args],
                          stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=60)


def can_make_namespace():
    if not shutil.which("unshare"):
        return False
    for options in (["--net"], ["--map-root-user", "--net"]):
        if subprocess.run(["unshare", *options, "--", "true"], stdin=subprocess.DEVNULL,
                          capture_output=True).returncode == 0:
            return True
    return False


class NetworkNamespaceTest(unittest.TestCase):
    @unittest.skipUnless(can_make_namespace(), "this machine makes no network namespace")
    def test_only_the_loopback_is_there_and_up(self):
        done = run('run_without_network check python3 -c "$1"', INSIDE)
        self.assertEqual(done.returncode, 7, done.stderr)
        self.assertEqual(done.stdout.splitlines(), ["interfaces lo", "echo ping"], done.stdout)
        self.assertIn("[check] in a network namespace of its own; interfaces: lo", done.stderr)
        self.assertNotIn("notice", done.stderr)

    @unittest.skipUnless(can_make_namespace(), "this machine makes no network namespace")
    def test_the_namespace_is_a_new_one_and_the_user_the_same(self):
        outside = os.readlink("/proc/self/ns/net")
        done = run('run_without_network check sh -c "readlink /proc/self/ns/net; id -u; id -g"')
        self.assertEqual(done.returncode, 0, done.stderr)
        namespace, uid, gid = done.stdout.split()
        self.assertTrue(namespace.startswith("net:"), done.stdout)
        self.assertNotEqual(namespace, outside)
        # Wine wants its prefix and its server's folder owned by the user it runs as.
        self.assertEqual((int(uid), int(gid)), (os.getuid(), os.getgid()))

    def test_without_a_namespace_a_notice_and_the_command_runs(self):
        # unshare refusing everything, as a kernel without namespaces for this user would.
        done = run('unshare() { return 1; }; run_without_network check sh -c "echo ran; exit 3"')
        self.assertEqual(done.returncode, 3, done.stderr)
        self.assertEqual(done.stdout, "ran\n")
        self.assertIn("[check] notice: no network namespace could be made", done.stderr)


if __name__ == "__main__":
    unittest.main(verbosity=2)
