#!/usr/bin/env python3
"""A local HTTPS update server for the updater's tests.

It listens on 127.0.0.1 with four certificates, one port each, all made at test time with openssl:
  valid      signed by a test certificate authority, DNS name "localhost"
  expired    signed by the same authority, valid only in January 2020
  wronghost  signed by the same authority, DNS name "wrong-host.invalid"
  untrusted  self-signed, DNS name "localhost"
The authority's certificate (ca.der) is what a test adds to the Wine prefix's LocalMachine\\Root
store; the platform tests do that themselves (tests/platform/update_server_support.h). Use
https://localhost:PORT/ addresses: Wine matches only DNS names of a certificate.

Every port answers the same paths (the query is ignored unless said otherwise):
  /files/NAME      the file NAME of the files folder (404 when it is missing); tests write
                   manifests, signatures and executables there
  /status/CODE     status CODE with the body "status CODE"
  /stall           nothing at all for 30 s (a server that stopped answering)
  /short/N         a Content-Length of N + 1000, then N bytes, then the connection closes
  /sign/NAME/KEY   signs the file NAME the way the maker does (openssl dgst -sha256 -sign with the
                   test key KEY, "a" or "b"), writes the base64 of the DER signature to NAME.sig
                   and answers it; the keys' public halves are in server.json ("keys")
  /requests        the paths with queries asked so far, as a JSON list, oldest first
  /ping            "pong"

Command line (ctest's fixture uses the first two):
  update_server.py start --state DIR   starts a server in the background, writes DIR/server.json
                                       ({"pid", "ports", "ca", "files", "keys"}) and returns
                                       once it answers
  update_server.py stop --state DIR    ends that server
  update_server.py serve --state DIR   runs in the foreground until interrupted
From Python: `with UpdateServer(state_dir) as server: server.ports["valid"] ...`.
"""

import argparse
import base64
import http.server
import json
import os
import signal
import socket
import ssl
import subprocess
import sys
import threading
import time

CERT_KINDS = ("valid", "expired", "wronghost", "untrusted")


def _openssl(*args, cwd):
    subprocess.run(("openssl",) + args, cwd=cwd, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def make_certificates(folder):
    """The authority and the four server certificates in `folder` (kept when already there)."""
    os.makedirs(folder, exist_ok=True)
    done = os.path.join(folder, "complete")
    if os.path.exists(done):
        return
    for name in os.listdir(folder):
        os.remove(os.path.join(folder, name)) if os.path.isfile(os.path.join(folder, name)) else None
    os.makedirs(os.path.join(folder, "newcerts"), exist_ok=True)
    open(os.path.join(folder, "index.txt"), "w").close()
    with open(os.path.join(folder, "serial"), "w") as f:
        f.write("1000\n")
    with open(os.path.join(folder, "ca.cnf"), "w") as f:
        f.write(
            "[ca]\ndefault_ca = testca\n"
            "[testca]\ndatabase = index.txt\nnew_certs_dir = newcerts\nserial = serial\n"
            "default_md = sha256\npolicy = anything\nunique_subject = no\n"
            "[anything]\ncommonName = supplied\n"
            "[req]\ndistinguished_name = dn\n[dn]\n"
        )
    for host, name in (("localhost", "valid"), ("wrong-host.invalid", "wronghost"),
                       ("localhost", "expired")):
        with open(os.path.join(folder, name + ".ext"), "w") as f:
            f.write("[srv]\nsubjectAltName = DNS:%s\nbasicConstraints = CA:FALSE\n"
                    "extendedKeyUsage = serverAuth\n" % host)

    ec = ("-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes")
    _openssl("req", "-x509", *ec, "-keyout", "ca.key", "-out", "ca.pem", "-days", "3650",
             "-subj", "/CN=Varnhold Test Update CA", "-config", "ca.cnf",
             "-addext", "basicConstraints=critical,CA:TRUE",
             "-addext", "keyUsage=critical,keyCertSign,cRLSign", cwd=folder)
    _openssl("x509", "-in", "ca.pem", "-outform", "DER", "-out", "ca.der", cwd=folder)
    dates = {"valid": ("20240101000000Z", "20450101000000Z"),
             "wronghost": ("20240101000000Z", "20450101000000Z"),
             "expired": ("20200101000000Z", "20200201000000Z")}
    for name, (start, end) in dates.items():
        _openssl("req", "-new", *ec, "-keyout", name + ".key", "-out", name + ".csr",
                 "-subj", "/CN=" + name, "-config", "ca.cnf", cwd=folder)
        _openssl("ca", "-batch", "-config", "ca.cnf", "-cert", "ca.pem", "-keyfile", "ca.key",
                 "-in", name + ".csr", "-out", name + ".pem", "-startdate", start, "-enddate", end,
                 "-extfile", name + ".ext", "-extensions", "srv", "-notext", cwd=folder)
    _openssl("req", "-x509", *ec, "-keyout", "untrusted.key", "-out", "untrusted.pem",
             "-days", "3650", "-subj", "/CN=localhost", "-config", "ca.cnf",
             "-addext", "subjectAltName=DNS:localhost", cwd=folder)
    for key in ("a", "b"):
        _openssl("ecparam", "-name", "prime256v1", "-genkey", "-noout", "-out", "sign_%s.pem" % key,
                 cwd=folder)
        _openssl("ec", "-in", "sign_%s.pem" % key, "-pubout", "-outform", "DER",
                 "-out", "sign_%s.pub.der" % key, cwd=folder)
    open(done, "w").close()


def sign_file(certs, files, name, key):
    """The maker's signing step for files/NAME with test key KEY; returns the signature text."""
    der = subprocess.run(("openssl", "dgst", "-sha256", "-sign", os.path.join(certs, "sign_%s.pem" % key),
                          os.path.join(files, name)), check=True, capture_output=True).stdout
    text = base64.b64encode(der) + b"\n"
    with open(os.path.join(files, name + ".sig"), "wb") as f:
        f.write(text)
    return text


def public_keys(certs):
    keys = {}
    for key in ("a", "b"):
        with open(os.path.join(certs, "sign_%s.pub.der" % key), "rb") as f:
            keys[key] = base64.b64encode(f.read()).decode()
    return keys


class _Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def _send(self, code, body, length=None):
        self.send_response(code)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(len(body) if length is None else length))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        server = self.server.owner
        with server.lock:
            server.requests.append(self.path)
        path = self.path.split("?", 1)[0]
        parts = path.strip("/").split("/", 1)
        try:
            if parts[0] == "files" and len(parts) == 2 and "/" not in parts[1] and parts[1] not in ("", ".", ".."):
                file = os.path.join(server.files, parts[1])
                if not os.path.isfile(file):
                    self._send(404, b"not found")
                    return
                with open(file, "rb") as f:
                    self._send(200, f.read())
            elif parts[0] == "status" and len(parts) == 2:
                code = int(parts[1])
                self._send(code, ("status %d" % code).encode())
            elif parts[0] == "stall":
                server.stop_event.wait(30)
                self.close_connection = True
            elif parts[0] == "short" and len(parts) == 2:
                n = int(parts[1])
                self._send(200, b"s" * n, length=n + 1000)
                self.close_connection = True
            elif parts[0] == "sign" and len(parts) == 2 and parts[1].count("/") == 1:
                name, key = parts[1].split("/")
                if key not in ("a", "b") or not os.path.isfile(os.path.join(server.files, name)) or "/" in name:
                    self._send(404, b"nothing to sign")
                    return
                self._send(200, sign_file(server.certs, server.files, name, key))
            elif parts[0] == "requests":
                with server.lock:
                    body = json.dumps(server.requests).encode()
                self._send(200, body)
            elif parts[0] == "ping":
                self._send(200, b"pong")
            else:
                self._send(404, b"unknown path")
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            self.close_connection = True


class _TlsServer(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, owner, context):
        self.owner = owner
        self.context = context
        super().__init__(("127.0.0.1", 0), _Handler)

    def get_request(self):
        sock, address = self.socket.accept()
        sock.settimeout(40)
        try:
            return self.context.wrap_socket(sock, server_side=True), address
        except (ssl.SSLError, OSError):
            # A client that refuses the certificate ends the handshake; nothing to answer.
            sock.close()
            raise OSError("handshake refused")

    def handle_error(self, request, client_address):
        pass


class UpdateServer:
    """The four ports serving `state_dir`/files, with the certificates in `state_dir`/certs."""

    def __init__(self, state_dir):
        self.state_dir = os.path.abspath(state_dir)
        self.certs = os.path.join(self.state_dir, "certs")
        self.files = os.path.join(self.state_dir, "files")
        self.lock = threading.Lock()
        self.requests = []
        self.stop_event = threading.Event()
        self.servers = {}
        self.threads = []

    @property
    def ports(self):
        return {kind: server.server_address[1] for kind, server in self.servers.items()}

    @property
    def ca(self):
        return os.path.join(self.certs, "ca.der")

    def start(self):
        make_certificates(self.certs)
        os.makedirs(self.files, exist_ok=True)
        for kind in CERT_KINDS:
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(os.path.join(self.certs, kind + ".pem"),
                                    os.path.join(self.certs, kind + ".key"))
            server = _TlsServer(self, context)
            self.servers[kind] = server
            thread = threading.Thread(target=server.serve_forever, daemon=True)
            thread.start()
            self.threads.append(thread)
        return self

    def stop(self):
        self.stop_event.set()
        for server in self.servers.values():
            server.shutdown()
            server.server_close()

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()

    def describe(self):
        return {"pid": os.getpid(), "ports": self.ports, "ca": self.ca, "files": self.files,
                "keys": public_keys(self.certs)}


def _state_file(state_dir):
    return os.path.join(state_dir, "server.json")


def _serve(state_dir):
    server = UpdateServer(state_dir).start()
    stopping = threading.Event()
    signal.signal(signal.SIGTERM, lambda *a: stopping.set())
    signal.signal(signal.SIGINT, lambda *a: stopping.set())
    state = _state_file(state_dir)
    with open(state + ".tmp", "w") as f:
        json.dump(server.describe(), f)
    os.replace(state + ".tmp", state)
    while not stopping.wait(0.5):
        pass
    server.stop()
    try:
        os.remove(state)
    except FileNotFoundError:
        pass


def _stop(state_dir):
    state = _state_file(state_dir)
    try:
        with open(state) as f:
            pid = json.load(f)["pid"]
    except (FileNotFoundError, ValueError, KeyError):
        return 0
    try:
        os.kill(pid, signal.SIGTERM)
    except ProcessLookupError:
        pass
    for _ in range(200):
        try:
            os.kill(pid, 0)
        except ProcessLookupError:
            break
        time.sleep(0.05)
    try:
        os.remove(state)
    except FileNotFoundError:
        pass
    return 0


def _answers(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=2):
            return True
    except OSError:
        return False


def _start(state_dir):
    _stop(state_dir)
    os.makedirs(state_dir, exist_ok=True)
    make_certificates(os.path.join(state_dir, "certs"))  # errors show here, in the foreground
    pid = os.fork()
    if pid == 0:
        # The server: a session of its own with every standard stream on /dev/null, so that
        # ctest does not wait for it.
        os.setsid()
        null = os.open(os.devnull, os.O_RDWR)
        for fd in (0, 1, 2):
            os.dup2(null, fd)
        try:
            _serve(state_dir)
        finally:
            os._exit(0)
    state = _state_file(state_dir)
    for _ in range(400):
        try:
            with open(state) as f:
                info = json.load(f)
            if info["pid"] == pid and all(_answers(p) for p in info["ports"].values()):
                print(json.dumps(info))
                return 0
        except (FileNotFoundError, ValueError):
            pass
        time.sleep(0.05)
    print("the update server did not start", file=sys.stderr)
    os.kill(pid, signal.SIGTERM)
    return 1


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("command", choices=("start", "stop", "serve"))
    parser.add_argument("--state", required=True, help="folder for certificates, files and server.json")
    args = parser.parse_args()
    state_dir = os.path.abspath(args.state)
    if args.command == "start":
        return _start(state_dir)
    if args.command == "stop":
        return _stop(state_dir)
    _serve(state_dir)
    return 0


if __name__ == "__main__":
    sys.exit(main())
