"""Helpers for the network tests: a real driver on free ports of 127.0.0.1,
started from a copy of a mudlib, and a byte-level client.

Everything is bounded: every wait has a deadline, and the driver is killed
when the test ends.
"""
import os
import resource
import shutil
import socket
import subprocess
import tempfile
import time

BINARY = os.environ.get("VELMOR_BINARY", "velmor")
TEST_DIR = os.environ.get("VELMOR_TEST_DIR", os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
TEST_LIB = os.path.join(TEST_DIR, "net", "lib")
DEMO_LIB = os.path.join(os.path.dirname(TEST_DIR), "mudlib")
TIMEOUT = 20

IAC, DONT, DO, WONT, WILL, SB, GA, SE = 255, 254, 253, 252, 251, 250, 249, 240
TTYPE, NAWS, ECHO, SGA, TM = 24, 31, 1, 3, 6


def free_ports(n):
    socks = []
    for _ in range(n):
        s = socket.socket()
        s.bind(("127.0.0.1", 0))
        socks.append(s)
    ports = [s.getsockname()[1] for s in socks]
    for s in socks:
        s.close()
    return ports


CONFIG = """name : Net Test
mudlib directory : lib
master file : /secure/master
simulated efun file : /secure/simul_efun
log directory : /log
debug log file : debug.log
include directories : /include
binary directory : /binaries
save binaries directory : /binaries
swap file : /swapfile
default fail message : {fail}
default error message : Something went wrong.
time to clean up : 3600
time to reset : 1800
time to swap : 900
inherit chain size : 30
maximum evaluation cost : 1000000
maximum array size : 15000
maximum buffer size : 400000
maximum mapping size : 15000
maximum string length : 200000
maximum bits in a bitfield : 1200
maximum byte transfer : 10000
maximum read file size : 200000
reserved size : 0
hash table size : 7001
object table size : 1501
"""


class Driver:
    """A driver on its own copy of `lib`.  `ports` is a list of (kind, role):
    the first is the "port number" slot (always telnet), the others become
    external_port_2 .. 5.  The roles are written into /roles.c, so that the
    master can tell the ports apart.  `nofile`, when given, is the descriptor
    limit (soft and hard) the driver starts with."""

    def __init__(self, lib=TEST_LIB, ports=(("telnet", "user"),), fail="Huh?", args=(), nofile=None):
        self.tmp = tempfile.mkdtemp(prefix="velmor_net_")
        self.lib = os.path.join(self.tmp, "lib")
        shutil.copytree(lib, self.lib, ignore=shutil.ignore_patterns("*.log", "debug.log"))
        os.makedirs(os.path.join(self.lib, "log"), exist_ok=True)
        numbers = free_ports(len(ports))
        self.ports = {}
        roles = []
        lines = [CONFIG.format(fail=fail)]
        for i, ((kind, role), number) in enumerate(zip(ports, numbers)):
            self.ports[role] = number
            roles.append('%d : "%s"' % (number, role))
            if i == 0:
                lines.append("port number : %d\n" % number)
            else:
                lines.append("external_port_%d : %s %d\n" % (i + 1, kind, number))
        with open(os.path.join(self.lib, "roles.c"), "w") as f:
            f.write("mapping roles = ([ %s ]);\nstring role(int port) { return roles[port]; }\n"
                    % ", ".join(roles))
        config = os.path.join(self.tmp, "config.test")
        with open(config, "w") as f:
            f.write("".join(lines))
        self.stderr = open(os.path.join(self.tmp, "stderr.txt"), "wb")
        limit = None
        if nofile is not None:
            def limit():
                resource.setrlimit(resource.RLIMIT_NOFILE, (nofile, nofile))
        self.proc = subprocess.Popen([BINARY] + list(args) + [config], cwd=self.tmp,
                                     stdin=subprocess.DEVNULL, stdout=self.stderr, stderr=self.stderr,
                                     preexec_fn=limit)
        self.wait_listening(numbers[0])

    def wait_listening(self, port):
        deadline = time.time() + TIMEOUT
        while time.time() < deadline:
            if self.proc.poll() is not None:
                raise RuntimeError("driver exited with %s:\n%s" % (self.proc.returncode, self.output()))
            if "Accepting connections" in self.log():
                # The ports open right after the log line.
                # A probe connection would become a user: only check that
                # the port is taken.
                s = socket.socket()
                try:
                    s.bind(("127.0.0.1", port))
                except OSError:
                    return
                finally:
                    s.close()
            time.sleep(0.05)
        raise RuntimeError("driver did not start listening:\n" + self.output())

    def log(self):
        try:
            with open(os.path.join(self.lib, "log", "debug.log"), errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def output(self):
        self.stderr.flush()
        with open(os.path.join(self.tmp, "stderr.txt"), errors="replace") as f:
            return f.read()

    def wait_log(self, text, timeout=TIMEOUT):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if text in self.log():
                return
            time.sleep(0.05)
        raise AssertionError("%r not in the debug log:\n%s" % (text, self.log()))

    def alive(self):
        return self.proc.poll() is None

    def cpu_seconds(self):
        """User plus system CPU time the driver has used so far."""
        with open("/proc/%d/stat" % self.proc.pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def descriptors(self):
        """The driver's open descriptors: {number: what it refers to}."""
        where = "/proc/%d/fd" % self.proc.pid
        out = {}
        for name in os.listdir(where):
            try:
                out[int(name)] = os.readlink(os.path.join(where, name))
            except OSError:
                pass  # closed meanwhile
        return out

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait()
        self.stderr.close()
        shutil.rmtree(self.tmp, ignore_errors=True)

    def connect(self, role="user"):
        return Client(self.ports[role])


class Client:
    def __init__(self, port, rcvbuf=None):
        self.s = socket.socket()
        if rcvbuf:
            self.s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, rcvbuf)
        self.s.settimeout(TIMEOUT)
        self.s.connect(("127.0.0.1", port))
        self.buf = b""

    def close(self):
        self.s.close()

    def send(self, data):
        self.s.sendall(data)

    def line(self, text):
        if isinstance(text, str):
            text = text.encode()
        self.s.sendall(text + b"\r\n")

    def _fill(self, deadline):
        self.s.settimeout(max(0.01, deadline - time.time()))
        try:
            chunk = self.s.recv(65536)
        except socket.timeout:
            return False
        if not chunk:
            raise ConnectionError("closed by the driver; had %r" % self.buf[-300:])
        self.buf += chunk
        return True

    def until(self, pattern, timeout=TIMEOUT):
        """The bytes up to and including `pattern`, consumed."""
        if isinstance(pattern, str):
            pattern = pattern.encode()
        deadline = time.time() + timeout
        while pattern not in self.buf:
            if time.time() >= deadline:
                raise AssertionError("%r not received; got %r" % (pattern, self.buf[-300:]))
            self._fill(deadline)
        i = self.buf.index(pattern) + len(pattern)
        out, self.buf = self.buf[:i], self.buf[i:]
        return out

    def exactly(self, n, timeout=TIMEOUT):
        deadline = time.time() + timeout
        while len(self.buf) < n:
            if time.time() >= deadline:
                raise AssertionError("wanted %d bytes; got %r" % (n, self.buf[-300:]))
            self._fill(deadline)
        out, self.buf = self.buf[:n], self.buf[n:]
        return out

    def quiet(self, seconds=0.3):
        """Everything that arrives within `seconds`, consumed."""
        deadline = time.time() + seconds
        while time.time() < deadline:
            try:
                self._fill(deadline)
            except ConnectionError:
                break
        out, self.buf = self.buf, b""
        return out

    def closed(self, timeout=TIMEOUT):
        """True once the driver has closed the connection (the rest of what it
        sent is kept in buf)."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            try:
                self._fill(deadline)
            except (ConnectionError, OSError):
                return True
        return False
