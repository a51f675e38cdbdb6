"""The address server program: lookups in both directions, requests split and
coalesced on the wire, messages of other types, and malformed input."""
import os
import socket
import struct
import subprocess
import sys
import time
import unittest

BUILD_DIR = os.path.dirname(os.path.abspath(os.environ["VELMOR_BINARY"]))
SERVER = os.path.join(BUILD_DIR, "tools", "addr_server", "velmor_addr_server")
TIMEOUT = 20


def request(text, kind=None, mtype=2):
    """One request as the driver writes it (host byte order)."""
    if isinstance(text, str):
        text = text.encode()
    if kind is None:
        kind = 0 if text[:1].isdigit() else 1
    body = struct.pack("=i", kind) + text + b"\0"
    return struct.pack("=ii", mtype, len(body)) + body


class AddrServer(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.proc = subprocess.Popen([SERVER, "0"], stdout=subprocess.PIPE,
                                    stderr=subprocess.DEVNULL, text=True)
        line = cls.proc.stdout.readline()
        prefix = "velmor_addr_server: listening on 127.0.0.1 port "
        if not line.startswith(prefix):
            cls.proc.kill()
            raise RuntimeError("server did not start: %r" % line)
        cls.port = int(line[len(prefix):])

    @classmethod
    def tearDownClass(cls):
        cls.proc.kill()
        cls.proc.wait()
        cls.proc.stdout.close()

    def connect(self):
        s = socket.create_connection(("127.0.0.1", self.port), timeout=TIMEOUT)
        self.addCleanup(s.close)
        return s

    def read_lines(self, s, count):
        data = b""
        deadline = time.time() + TIMEOUT
        while data.count(b"\n") < count:
            self.assertLess(time.time(), deadline, "replies missing: %r" % data)
            chunk = s.recv(4096)
            self.assertTrue(chunk, "server closed the connection: %r" % data)
            data += chunk
        lines = data.decode().split("\n")
        self.assertEqual(lines[-1], "", "more than expected: %r" % data)
        return lines[:-1]

    def assert_closed(self, s):
        deadline = time.time() + TIMEOUT
        while True:
            self.assertLess(time.time(), deadline, "connection was not closed")
            try:
                chunk = s.recv(4096)
            except ConnectionResetError:
                return
            if not chunk:
                return

    def expected_name(self, address):
        try:
            return socket.getnameinfo((address, 0), socket.NI_NAMEREQD)[0]
        except OSError:
            return "0"

    def test_lookups_both_ways_and_nothing_found(self):
        s = self.connect()
        cases = [
            (request("127.0.0.1"), "127.0.0.1 " + self.expected_name("127.0.0.1")),
            (request("localhost"), "localhost 127.0.0.1"),
            (request("no-such-host.invalid"), "no-such-host.invalid 0"),
            (request("999.1.1.1", kind=0), "999.1.1.1 0"),  # not an address
        ]
        for req, want in cases:
            s.sendall(req)
            self.assertEqual(self.read_lines(s, 1), [want])

    def test_split_and_coalesced_requests(self):
        s = self.connect()
        # One request a byte at a time.
        for b in request("localhost"):
            s.send(bytes([b]))
            time.sleep(0.002)
        self.assertEqual(self.read_lines(s, 1), ["localhost 127.0.0.1"])
        # Three in one write, the last one cut in two writes.
        burst = request("localhost") + request("127.0.0.1") + request("no-such-host.invalid")
        s.sendall(burst[:-7])
        time.sleep(0.05)
        s.sendall(burst[-7:])
        self.assertEqual(sorted(self.read_lines(s, 3)),
                         sorted(["localhost 127.0.0.1",
                                 "127.0.0.1 " + self.expected_name("127.0.0.1"),
                                 "no-such-host.invalid 0"]))

    def test_other_types_are_skipped(self):
        s = self.connect()
        other = struct.pack("=ii", 7, 10) + b"\0" * 10
        empty = struct.pack("=ii", 1, 0)
        s.sendall(other + empty + request("localhost"))
        self.assertEqual(self.read_lines(s, 1), ["localhost 127.0.0.1"])

    def test_text_that_would_forge_a_reply_is_not_answered(self):
        s = self.connect()
        s.sendall(request("x\n127.0.0.1 evil.example", kind=1) + request("a b", kind=1)
                  + request("localhost"))
        self.assertEqual(self.read_lines(s, 1), ["localhost 127.0.0.1"])

    def test_malformed_messages_close_the_connection(self):
        bad = {
            "huge length": struct.pack("=ii", 2, 1 << 30) + b"\0" * 64,
            "negative length": struct.pack("=ii", 2, -5) + b"\0" * 16,
            "too short": struct.pack("=ii", 2, 3) + b"\0" * 16,
            "huge other": struct.pack("=ii", 9, 1 << 30),
            "bad kind": struct.pack("=iii", 2, 6, 5) + b"a\0",
            "no terminator": struct.pack("=iii", 2, 6, 1) + b"ab",
            "early NUL": struct.pack("=iii", 2, 7, 1) + b"a\0b",
        }
        for name, data in bad.items():
            with self.subTest(name):
                s = self.connect()
                s.sendall(data)
                self.assert_closed(s)
        # The server goes on serving others.
        s = self.connect()
        s.sendall(request("localhost"))
        self.assertEqual(self.read_lines(s, 1), ["localhost 127.0.0.1"])

    def test_several_drivers_at_once(self):
        socks = [self.connect() for _ in range(4)]
        for i, s in enumerate(socks):
            s.sendall(request("localhost" if i % 2 else "127.0.0.1"))
        for i, s in enumerate(socks):
            want = "localhost 127.0.0.1" if i % 2 else \
                "127.0.0.1 " + self.expected_name("127.0.0.1")
            self.assertEqual(self.read_lines(s, 1), [want])

    def test_bad_command_line(self):
        for args in ([], ["-b", "not-an-address", "4000"], ["70000"], ["1", "2"], ["-x", "1"]):
            with self.subTest(args):
                r = subprocess.run([SERVER] + args, capture_output=True, text=True, timeout=TIMEOUT)
                self.assertEqual(r.returncode, 2)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
