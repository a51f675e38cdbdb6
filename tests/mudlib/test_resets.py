"""Resets, clean-ups and heart beats in a running world: the test mudlib
with one group of alone/ each, a configuration of its own and, where the
group needs it, a driver held back at start-up or a client that visits.

The scan for resets and clean-ups runs at the first heart-beat cycle and
then every 900 seconds, whatever "time to reset" and "time to clean up"
say, so a run of a few seconds sees exactly one scan: the one at start-up.
For that scan to find idle objects, alone/scan.c runs in a driver whose
standard output is full when it starts: the driver reads the clock, then
waits on its first output line until the test reads the pipe, and so
starts its backend loop that many seconds after the time its objects were
made at (the clock moves only at heart-beat cycles).
"""

import os
import re
import socket
import subprocess
import tempfile
import threading
import time
import unittest

from test_mudlib import BAD_LINE, BINARY, make_world

TIME_LIMIT = 40  # seconds for one run; a run that hangs is killed
HOLD = 4         # seconds the driver is held at its first output line
VISIT_AFTER = 5  # seconds after the port opens until the client connects


def full_pipe():
    """A pipe whose write end cannot take one more byte."""
    r, w = os.pipe()
    os.set_blocking(w, False)
    for size in (65536, 1):
        try:
            while True:
                os.write(w, b"." * size)
        except BlockingIOError:
            pass
    # The flag belongs to the open file, which the driver shares.
    os.set_blocking(w, True)
    return r, w


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def visit(port, received):
    """Connects to the world and reads until it closes the connection."""
    with socket.create_connection(("127.0.0.1", port), timeout=TIME_LIMIT) as s:
        while True:
            chunk = s.recv(4096)
            if not chunk:
                break
            received.append(chunk)


def run(world, args, config, hold=0, port=None):
    """Runs the driver in `world` until it exits (or the time limit kills
    it).  `hold`: seconds the driver waits on a full standard output at
    start-up.  `port`: connect a client VISIT_AFTER seconds after the port
    opens.  Returns (exit status, standard error lines, what the client
    received)."""
    if hold:
        out_r, out_w = full_pipe()
    else:
        out_r, out_w = os.pipe()
    proc = subprocess.Popen([BINARY, *args, config], cwd=world, text=True,
                            stdout=out_w, stderr=subprocess.PIPE)
    os.close(out_w)
    killer = threading.Timer(TIME_LIMIT, proc.kill)
    killer.start()

    def drain():
        time.sleep(hold)
        while os.read(out_r, 65536):
            pass

    threads = [threading.Thread(target=drain)]
    threads[0].start()
    received = []
    lines = []
    try:
        for line in proc.stderr:
            lines.append(line)
            if port and line == "Accepting connections on port %d.\n" % port:
                timer = threading.Timer(VISIT_AFTER, visit, (port, received))
                timer.start()
                threads.append(timer)
        proc.wait()
    finally:
        proc.stderr.close()
        killer.cancel()
        for t in threads:
            t.join()
        os.close(out_r)
    return proc.returncode, lines, b"".join(received)


class RunningWorldTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.world, _ = make_world(self.tmp.name)

    def tearDown(self):
        self.tmp.cleanup()

    def prepare(self, group, **settings):
        """Makes `group` (a file of alone/) the world's only group and
        writes a configuration with `settings` replaced; returns its
        name."""
        with open(os.path.join(self.world, "include", "test_list.h"), "w") as f:
            f.write('#define TEST_GROUPS ({ "/alone/%s" })\n' % group)
        with open(os.path.join(self.world, "config.velmor")) as f:
            text = f.read()
        for key, value in settings.items():
            text, n = re.subn(r"(?m)^%s : .*$" % key.replace("_", " "),
                              "%s : %s" % (key.replace("_", " "), value), text)
            self.assertEqual(n, 1, key)
        with open(os.path.join(self.world, "variant.velmor"), "w") as f:
            f.write(text)
        return "variant.velmor"

    def assert_group_passed(self, group, status, lines):
        text = "".join(lines)
        self.assertEqual([line for line in lines if BAD_LINE.match(line)], [], text)
        self.assertIn("done %s\n" % group, lines, text)
        self.assertIn("all groups done\n", lines, text)
        self.assertEqual(status, 0, text)
        self.assertTrue(any(line.startswith("ok %s " % group) for line in lines), text)

    def test_the_scan_at_start_up(self):
        cases = [
            # time to reset, time to clean up, flags: the group's
            # expectations ("due": the resets and clean-ups are due)
            (2, 1, ["-fdue"]),
            (3600, 3600, []),
        ]
        for reset, clean_up, flags in cases:
            with self.subTest(reset=reset, clean_up=clean_up):
                config = self.prepare("scan", time_to_reset=reset, time_to_clean_up=clean_up)
                status, lines, _ = run(self.world, flags, config, hold=HOLD)
                self.assert_group_passed("scan", status, lines)

    def test_t_flag_turns_the_heart_beat_timer_off(self):
        for args in (["-t", "-fheart_beats_off"], []):
            with self.subTest(args=args):
                port = free_port()
                config = self.prepare("time_driven", port_number=port)
                status, lines, received = run(self.world, args, config, port=port)
                self.assert_group_passed("time_driven", status, lines)
                # The greeting was written in the same logon that shut the
                # world down: the shutdown sent it before the exit.
                self.assertIn(b"Welcome to the test world.\r\n", received)


if __name__ == "__main__":
    unittest.main()
