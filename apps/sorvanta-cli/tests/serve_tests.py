#!/usr/bin/env python3
"""`sorvanta-cli serve` driven by clients written with Python's standard library only: framing
and limits on standard input, then the loopback port with its token, connection limit, slow and
vanishing clients, and the automation roots refusing every escaping path.

Usage: serve_tests.py <path to sorvanta-cli>
"""

import json
import os
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import warnings
import zlib

CLI = None
LIMIT = 1048576
TOKEN = "0123456789abcdef" * 4


def tiny_png(path):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
    raw = b"\0" + bytes([255, 0, 0, 0, 0, 255])
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 2, 1, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def serve_stdin(data, *args):
    r = subprocess.run([CLI, "serve", *args], input=data, capture_output=True, timeout=300)
    return r.returncode, [json.loads(line) for line in r.stdout.decode().splitlines()], r.stderr


class Stdio(unittest.TestCase):
    def test_framing(self):
        lines = b"\n".join([
            b'{"id":1,"method":"methods"}', b"   \t", b"{}", b"[1,2]", b'"x"', b'{"method":3}',
            b'{"id":{"a":[1,2]},"method":"methods"}', b'{"id":1.5,"method":"nope"}',
            b'{"method":"methods"} {"method":"methods"}', b"[" * 128 + b"]" * 128,
            b'{"method":"Methods"}', b'{"method":"methods "}',
            b'{"id":9,"method":"doc.select","params":{"index":1.0}}',
            b'{"id":9,"method":"doc.select","params":{}}',
            b'{"id":"last","method":"methods"}'])  # no LF at the end: still a request
        code, replies, err = serve_stdin(lines)
        self.assertEqual((code, err), (0, b""))
        errors = [r.get("error") for r in replies]
        self.assertEqual(len(replies), 14)
        self.assertEqual(replies[0]["result"][0], "engine.execute")
        self.assertEqual(len(replies[0]["result"]), 18)
        self.assertEqual(errors[1:5], ["missing `method`"] * 4)
        self.assertEqual(replies[5]["id"], {"a": [1, 2]})
        self.assertEqual(replies[6], {"error": "unknown method `nope` (try `methods`)", "id": 1.5,
                                      "ok": False})
        self.assertTrue(errors[7].startswith("bad JSON: "))
        self.assertTrue(errors[8].startswith("bad JSON: "))
        self.assertTrue(errors[9].startswith("unknown method"))
        self.assertTrue(errors[10].startswith("unknown method"))
        self.assertEqual(errors[11], "`index` must be a non-negative integer")
        self.assertEqual(errors[12], "doc.select needs `index`")
        self.assertEqual(replies[13]["id"], "last")

    def test_keys_are_sorted_and_compact(self):
        r = subprocess.run([CLI, "serve"], input=b'{"id":7,"method":"nope"}\n',
                           capture_output=True, timeout=60)
        self.assertEqual(r.stdout, b'{"error":"unknown method `nope` (try `methods`)","id":7,'
                                   b'"ok":false}\n')

    def test_line_limit(self):
        request = b'{"id":1,"method":"methods","pad":"'
        exact = request + b"x" * (LIMIT - len(request) - 3) + b'"}\n'
        self.assertEqual(len(exact), LIMIT)
        over = exact[:-3] + b'x"}\n'
        unended = b"y" * (LIMIT + 5000) + b"\n"
        code, replies, _ = serve_stdin(exact + over + unended + b'{"id":2,"method":"methods"}\n')
        self.assertEqual(code, 0)
        self.assertEqual([r.get("id") for r in replies], [1, None, None, 2])
        self.assertEqual(replies[1]["error"], "request exceeds 1048576 bytes")
        self.assertEqual(replies[2]["error"], "request exceeds 1048576 bytes")

    def test_ten_thousand_malformed_lines(self):
        import random
        rng = random.Random(15)
        alphabet = b'{}[]":,\\ \t0123456789abcdefnultrue-.eE\xff\xc3\x28'
        lines = []
        for i in range(10000):
            n = rng.randrange(1, 60)
            line = bytes(rng.choice(alphabet) for _ in range(n)).replace(b"\n", b"")
            lines.append(line)
        data = b"\n".join(lines) + b'\n{"id":"alive","method":"methods"}\n'
        code, replies, _ = serve_stdin(data)
        self.assertEqual(code, 0)
        self.assertEqual(replies[-1]["id"], "alive")
        for reply in replies:
            self.assertIn("ok", reply)

    def test_invalid_utf8_line(self):
        code, replies, _ = serve_stdin(b'{"method":"\xff"}\n{"id":1,"method":"methods"}\n')
        self.assertEqual(replies[0], {"error": "request is not valid UTF-8", "id": None,
                                      "ok": False})
        self.assertEqual(replies[1]["id"], 1)


class Roots(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="sorvanta-serve-")
        self.read = os.path.join(self.dir, "read")
        self.write = os.path.join(self.dir, "write")
        os.makedirs(self.read)
        os.makedirs(self.write)
        tiny_png(os.path.join(self.read, "in.png"))
        tiny_png(os.path.join(self.dir, "secret.png"))
        os.symlink(os.path.join(self.dir, "secret.png"), os.path.join(self.read, "out-link.png"))
        os.symlink("../secret.png", os.path.join(self.read, "rel-link.png"))
        os.symlink(self.dir, os.path.join(self.write, "out-dir"))

    def tearDown(self):
        shutil.rmtree(self.dir)

    def run_requests(self, requests):
        data = b"".join(json.dumps(r).encode() + b"\n" for r in requests)
        code, replies, _ = serve_stdin(data, "--automation-read-root", self.read,
                                       "--automation-write-root", self.write)
        self.assertEqual(code, 0)
        return replies

    def test_escaping_paths_are_refused(self):
        escapes = ["../secret.png", "a/../../secret.png", os.path.join(self.dir, "secret.png"),
                   "out-link.png", "rel-link.png", "in.png\u0000x", "a\\b.png", "C:x.png",
                   "./in.png", "", "con.png", "x" * 5000 + ".png", "/etc/passwd", "a//in.png"]
        replies = self.run_requests(
            [{"id": i, "method": "doc.open", "params": {"path": p}} for i, p in enumerate(escapes)]
            + [{"id": "ok", "method": "doc.open", "params": {"path": "in.png"}},
               {"id": "abs", "method": "doc.open",
                "params": {"path": os.path.join(self.read, "in.png")}}])
        for path, reply in zip(escapes, replies):
            with self.subTest(path=path[:40]):
                self.assertFalse(reply["ok"])
                self.assertNotIn("result", reply)
        self.assertTrue(replies[-2]["ok"], replies[-2])
        self.assertTrue(replies[-1]["ok"], replies[-1])
        self.assertIn("parent traversal is not allowed", replies[0]["error"])
        self.assertIn("absolute paths must be inside the automation root", replies[2]["error"])
        self.assertIn("a path led outside of the filesystem", replies[3]["error"])
        self.assertIn("a path led outside of the filesystem", replies[4]["error"])

    def test_writes_stay_beneath_the_write_root(self):
        replies = self.run_requests([
            {"method": "doc.open", "params": {"path": "in.png"}},
            {"id": "up", "method": "doc.save", "params": {"path": "../up.png"}},
            {"id": "link", "method": "doc.save", "params": {"path": "out-dir/escaped.png"}},
            {"id": "render", "method": "doc.render", "params": {"path": "../r.png"}},
            {"id": "cmd", "method": "engine.execute", "params": {"command": "file.open",
                                                                 "params": {"path": "/x"}}},
            {"id": "ok", "method": "doc.save", "params": {"path": "copy.tif"}},
            {"id": "big", "method": "doc.render", "params": {"maxSide": 5000}},
        ])
        self.assertFalse(os.path.exists(os.path.join(self.dir, "up.png")))
        self.assertFalse(os.path.exists(os.path.join(self.dir, "escaped.png")))
        self.assertFalse(os.path.exists(os.path.join(self.dir, "r.png")))
        by_id = {r.get("id"): r for r in replies}
        for key in ("up", "link", "render", "cmd", "big"):
            self.assertFalse(by_id[key]["ok"], key)
        self.assertIn("uses ambient filesystem paths", by_id["cmd"]["error"])
        self.assertEqual(by_id["big"]["error"], "automation preview side exceeds 2048 pixels")
        self.assertTrue(by_id["ok"]["ok"], by_id["ok"])
        self.assertTrue(os.path.getsize(os.path.join(self.write, "copy.tif")) > 0)
        self.assertEqual([n for n in os.listdir(self.write) if n.endswith(".tmp")], [])

    def test_bundle_saves_and_is_written_back_without_a_path(self):
        replies = self.run_requests([
            {"method": "doc.open", "params": {"path": "in.png"}},
            {"id": "png", "method": "doc.save", "params": {}},
            {"id": "bundle", "method": "doc.save", "params": {"path": "doc.velmar"}},
        ])
        by_id = {r.get("id"): r for r in replies}
        self.assertIn("pass `path`", by_id["png"]["error"])
        self.assertTrue(by_id["bundle"]["ok"], by_id["bundle"])
        bundle = os.path.join(self.write, "doc.velmar")
        before = os.path.getmtime(bundle)
        os.utime(bundle, (before - 100, before - 100))
        requests = [{"id": "open", "method": "doc.open", "params": {"path": "doc.velmar"}},
                    {"id": "back", "method": "doc.save", "params": {}}]
        data = b"".join(json.dumps(r).encode() + b"\n" for r in requests)
        code, replies, _ = serve_stdin(data, "--automation-read-root", self.write,
                                       "--automation-write-root", self.write)
        self.assertEqual(code, 0)
        by_id = {r.get("id"): r for r in replies}
        self.assertEqual(by_id["open"]["result"]["width"], 2, by_id["open"])
        self.assertEqual(by_id["back"]["result"]["path"], "doc.velmar", by_id["back"])
        self.assertGreater(os.path.getmtime(bundle), before - 100)

    def test_no_read_root_refuses_reads(self):
        data = b'{"method":"doc.open","params":{"path":"in.png"}}\n'
        _, replies, _ = serve_stdin(data)
        self.assertEqual(replies[0]["error"],
                         "automation filesystem access is not granted: read authority is absent")


class Server:
    def __init__(self, *args):
        self.process = subprocess.Popen([CLI, "serve", "--port", "0", *args],
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.PIPE)
        self.notices = []
        while True:
            line = self.process.stderr.readline().decode()
            if not line:
                raise RuntimeError("server ended: " + "".join(self.notices))
            self.notices.append(line)
            if line.startswith("sorvanta-cli serving on "):
                self.port = int(line.rsplit(":", 1)[1])
                break

    def connect(self):
        s = socket.create_connection(("127.0.0.1", self.port), timeout=60)
        return s, s.makefile("rb")

    def close(self):
        self.process.kill()
        self.process.wait()


def ask(sock, reader, request):
    sock.sendall((request if isinstance(request, bytes) else json.dumps(request).encode()) + b"\n")
    line = reader.readline()
    return json.loads(line) if line else None


def auth(token=TOKEN, id=0):
    return {"id": id, "method": "auth", "params": {"token": token}}


class Tcp(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = Server("--control-token", TOKEN.upper())

    @classmethod
    def tearDownClass(cls):
        cls.server.close()

    def test_given_token_is_not_printed_and_address_is_loopback(self):
        self.assertEqual(len(self.server.notices), 1)
        self.assertIn("127.0.0.1:", self.server.notices[0])

    def test_requests_before_auth_are_refused_and_close(self):
        s, r = self.server.connect()
        with s:
            self.assertEqual(ask(s, r, {"id": 1, "method": "methods"}),
                             {"error": "authentication required", "id": 1, "ok": False})
            self.assertEqual(r.readline(), b"")

    def test_tokens(self):
        cases = [(TOKEN, True), (TOKEN.upper(), True), (TOKEN[:63], False),
                 (TOKEN[:63] + "0", False), (TOKEN + "0", False), (None, False)]
        for token, ok in cases:
            with self.subTest(token=token):
                s, r = self.server.connect()
                with s:
                    request = auth(token) if token else {"method": "auth", "params": {}}
                    reply = ask(s, r, request)
                    self.assertEqual(reply["ok"], ok, reply)
                    if ok:
                        self.assertEqual(reply["result"], "authenticated")
                        self.assertEqual(ask(s, r, auth())["error"], "already authenticated")
                        self.assertEqual(len(ask(s, r, {"method": "methods"})["result"]), 18)
                    else:
                        self.assertEqual(r.readline(), b"")

    def test_blank_lines_before_auth_are_skipped(self):
        s, r = self.server.connect()
        with s:
            s.sendall(b"\n   \r\n")
            self.assertTrue(ask(s, r, auth())["ok"])

    def test_over_long_first_line_closes(self):
        s, r = self.server.connect()
        with s:
            try:
                s.sendall(b"x" * (LIMIT + 10))
            except OSError:
                pass
            line = r.readline()
            self.assertEqual(json.loads(line)["error"], "request exceeds 1048576 bytes")
            self.assertEqual(r.readline(), b"")

    def test_client_vanishing_mid_reply_leaves_the_server_serving(self):
        for _ in range(5):
            s, r = self.server.connect()
            ask(s, r, auth())
            s.sendall(b'{"method":"engine.commands"}\n')
            s.close()
        s, r = self.server.connect()
        with s:
            self.assertTrue(ask(s, r, auth())["ok"])
            self.assertGreater(len(ask(s, r, {"method": "engine.commands"})["result"]), 100)

    def test_two_hundred_concurrent_connections(self):
        results = []
        lock = threading.Lock()
        start = threading.Barrier(200)

        def client(i):
            try:
                s, r = self.server.connect()
                start.wait()
                with s:
                    reply = ask(s, r, auth(id=i))
                    if reply and reply["ok"]:
                        reply = ask(s, r, {"id": i, "method": "session.list"})
                    outcome = reply
            except (OSError, ValueError, threading.BrokenBarrierError) as e:
                outcome = e
            with lock:
                results.append(outcome)

        threads = [threading.Thread(target=client, args=(i,)) for i in range(200)]
        for t in threads:
            t.start()
        for t in threads:
            t.join(120)
        self.assertEqual(len(results), 200)
        for outcome in results:
            self.assertIsInstance(outcome, dict, outcome)
            if not outcome["ok"]:
                self.assertEqual(outcome["error"], "connection limit reached")
        served = [o for o in results if o["ok"]]
        self.assertGreaterEqual(len(served), 16)
        s, r = self.server.connect()
        with s:
            self.assertTrue(ask(s, r, auth())["ok"])


class SlowClients(unittest.TestCase):
    def test_silent_and_trickling_clients_are_cut_at_the_deadline(self):
        server = Server("--control-token", TOKEN)
        try:
            silent, silent_reader = server.connect()
            trickle, trickle_reader = server.connect()
            began = time.monotonic()
            for byte in b'{"method":"au':
                trickle.send(bytes([byte]))
                time.sleep(0.5)
            self.assertEqual(silent_reader.readline(), b"")
            self.assertEqual(trickle_reader.readline(), b"")
            self.assertLess(abs(time.monotonic() - began - 10), 5)
            for handle in (silent_reader, silent, trickle_reader, trickle):
                handle.close()
            s, r = server.connect()
            with s:
                self.assertTrue(ask(s, r, auth())["ok"])
        finally:
            server.close()

    def test_generated_token_and_token_file(self):
        folder = tempfile.mkdtemp(prefix="sorvanta-token-")
        try:
            path = os.path.join(folder, "nested", "token.txt")
            server = Server("--control-token-file", path)
            try:
                self.assertEqual(server.notices[0],
                                 f"sorvanta-cli control token file: {path}\n")
                with open(path) as f:
                    token = f.read()
                self.assertEqual(len(token), 65)
                self.assertEqual(os.stat(path).st_mode & 0o077, 0)
                s, r = server.connect()
                with s:
                    self.assertTrue(ask(s, r, auth(token.strip()))["ok"])
            finally:
                server.close()
            made = Server()
            try:
                self.assertTrue(made.notices[0].startswith("sorvanta-cli control token: "))
                token = made.notices[0].split(": ")[1].strip()
                s, r = made.connect()
                with s:
                    self.assertTrue(ask(s, r, auth(token))["ok"])
            finally:
                made.close()
        finally:
            shutil.rmtree(folder)


if __name__ == "__main__":
    # Readers made by makefile() outlive their sockets in a few cases; that is not a fault.
    warnings.simplefilter("ignore", ResourceWarning)
    CLI = os.path.abspath(sys.argv.pop(1))
    unittest.main()
