"""A driver out of descriptors.  It starts with a small descriptor limit
(soft and hard), so that its connection table fills up after a few dozen
players.  A connection beyond that is accepted on the spare descriptor and
closed at once; the listener must not stay readable (the loop would spin),
the players already on go on playing, and once some of them leave a new
player can log on.  When not even the spare descriptor can be had (the
limit lowered under the running driver), the listener sits out a few
passes: the pending connection waits in the queue, the driver stays idle,
and the connection is taken once descriptors are free again.

The other failure after accept, an accepted socket that cannot be made
non-blocking, cannot be brought about from outside: the socket is accepted
non-blocking already."""
import errno
import os
import resource
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from netlib import Driver  # noqa: E402

PROMPT = b"> "
GREETING = b"Hello\r\n"
LIMIT = 64
OVERFLOW = 5
# CPU seconds per second of wall time an idle driver may use: a spinning
# loop uses about one.
IDLE_CPU = 0.5
OUT_OF_FDS = "new_user_handler: accept: %s\n" % os.strerror(errno.EMFILE)


class Descriptors(unittest.TestCase):
    def setUp(self):
        self.driver = Driver(nofile=LIMIT)
        self.addCleanup(self.driver.stop)

    def tearDown(self):
        self.assertTrue(self.driver.alive(), self.driver.output())
        self.assertNotIn("aborted", self.driver.log())

    def connect(self):
        c = self.driver.connect()
        self.addCleanup(c.close)
        return c

    def greeted(self, c, timeout=10):
        """True when the connection became a player, False when the driver
        closed it before saying anything."""
        try:
            c.until(GREETING, timeout)
            return True
        except ConnectionError:
            self.assertEqual(c.buf, b"")
            return False

    def user(self, name):
        c = self.connect()
        self.assertTrue(self.greeted(c), self.driver.log())
        self.assertEqual(self.command(c, "name " + name), b"named %s\r\n> " % name.encode())
        return c

    def command(self, c, text):
        c.line(text)
        return c.until(PROMPT)

    def say(self, speaker, name, listeners, text):
        self.assertEqual(self.command(speaker, "say " + text), b"said\r\n> ")
        for c in listeners:
            self.assertEqual(c.until(b"\r\n"), ("%s says: %s\r\n" % (name, text)).encode())

    def idle_cpu(self, seconds):
        """CPU seconds per wall second the driver uses over `seconds`."""
        start, cpu = time.time(), self.driver.cpu_seconds()
        time.sleep(seconds)
        return (self.driver.cpu_seconds() - cpu) / (time.time() - start)

    def spare(self):
        """The spare descriptor (/dev/null, besides standard input), or None."""
        fds = [fd for fd, what in self.driver.descriptors().items() if fd != 0 and what == "/dev/null"]
        self.assertLessEqual(len(fds), 1, fds)
        return fds[0] if fds else None

    def test_full_table_sheds_connections(self):
        pid = self.driver.proc.pid
        # The driver raises its soft limit to the hard one: no higher.
        self.assertEqual(resource.prlimit(pid, resource.RLIMIT_NOFILE), (LIMIT, LIMIT))
        self.assertIsNotNone(self.spare())
        start = self.driver.descriptors()
        room = LIMIT - len(start)
        ann = self.user("ann")
        bob = self.user("bob")
        # Fill the table: every descriptor left makes one player, the next
        # connection is closed without a word.
        fillers = []
        while True:
            c = self.connect()
            if not self.greeted(c):
                break
            fillers.append(c)
            self.assertLess(len(fillers), room, "more players than descriptors")
        self.assertEqual(len(fillers) + 2, room)
        self.assertEqual(len(self.driver.descriptors()), LIMIT)
        # More of them at once; while they are pending or just closed the
        # driver stays idle.
        extra = [self.connect() for _ in range(OVERFLOW)]
        self.assertLess(self.idle_cpu(1.5), IDLE_CPU)
        for c in extra:
            self.assertTrue(c.closed(5), "a connection beyond the limit was left hanging")
            self.assertEqual(c.buf, b"")
        self.assertIsNotNone(self.spare(), "the spare descriptor was not taken again")
        # Each shed connection is in the debug log, once, and nothing else
        # is reported (an accept that finds nothing pending is no shortage);
        # the log did not take standard output's descriptor for want of one.
        self.assertEqual(self.driver.output().count(OUT_OF_FDS), 1 + OVERFLOW, self.driver.output())
        self.assertEqual(self.driver.log().count(OUT_OF_FDS), 1 + OVERFLOW, self.driver.output())
        self.assertEqual(self.driver.descriptors()[1], start[1])
        # The players already on play on, the fillers too.
        self.assertEqual(self.command(ann, "echo still here"), b"[still here]\r\n> ")
        self.assertEqual(self.command(fillers[-1], "echo last"), b"[last]\r\n> ")
        self.say(bob, "bob", (ann,), "the table is full")
        # An error while every descriptor is in use: the debug log takes
        # standard output's descriptor, and the report is in it.
        ann.line("error")
        self.assertEqual(ann.until(b"\r\n"), b"ERROR: *deliberate\r\n")
        self.assertTrue(self.driver.descriptors()[1].endswith("/log/debug.log"), self.driver.descriptors())
        self.assertIn("deliberate", self.driver.log())
        self.assertEqual(len(self.driver.descriptors()), LIMIT)
        # Some leave; a new player takes a freed descriptor (once the driver
        # has seen them go) and is heard by the others.
        for c in fillers[:3]:
            c.close()
        for c in (ann, bob):
            for _ in range(3):
                self.assertEqual(c.until(b"\r\n"), b"anon is net-dead\r\n")
        deadline = time.time() + 10
        while True:
            cat = self.connect()
            if self.greeted(cat):
                break
            self.assertLess(time.time(), deadline, "no room for a new player:\n" + self.driver.log())
            time.sleep(0.1)
        self.assertEqual(self.command(cat, "name cat"), b"named cat\r\n> ")
        self.say(cat, "cat", (ann, bob), "made it")
        self.assertEqual(self.command(bob, "echo after"), b"[after]\r\n> ")
        self.assertLess(self.idle_cpu(1), IDLE_CPU)

    def test_no_descriptor_left_pauses_the_listener(self):
        pid = self.driver.proc.pid
        ann = self.user("ann")
        spare = self.spare()
        self.assertIsNotNone(spare)
        # A soft limit of 1, below every descriptor but standard input:
        # neither freeing the spare nor anything else the driver might close
        # makes room for the accept.  (The debug log cannot be opened
        # either; its messages still reach standard error.)
        resource.prlimit(pid, resource.RLIMIT_NOFILE, (1, LIMIT))
        x = self.connect()
        # The connection waits, neither taken nor closed, and the driver
        # does not spin on the readable listener.
        self.assertLess(self.idle_cpu(1.5), IDLE_CPU)
        self.assertIn(OUT_OF_FDS, self.driver.output())
        self.assertIsNone(self.spare(), "the spare descriptor was still there")
        # A player can still play; the passes its commands cause make the
        # listener try again (and fail again) now and then.
        for i in range(8):
            self.assertEqual(self.command(ann, "echo %d" % i), b"[%d]\r\n> " % i)
            time.sleep(0.05)
        self.assertFalse(x.closed(0.5), "the pending connection was closed")
        self.assertEqual(x.buf, b"")
        self.assertGreaterEqual(self.driver.output().count(OUT_OF_FDS), 2, self.driver.output())
        self.assertLess(self.idle_cpu(1), IDLE_CPU)
        # With descriptors back, the waiting connection becomes a player
        # within a few passes, and the spare is taken again.
        resource.prlimit(pid, resource.RLIMIT_NOFILE, (LIMIT, LIMIT))
        self.assertEqual(self.command(ann, "echo back"), b"[back]\r\n> ")
        self.assertTrue(self.greeted(x), self.driver.log())
        self.assertEqual(self.command(x, "name xena"), b"named xena\r\n> ")
        self.say(x, "xena", (ann,), "let in")
        self.assertIsNotNone(self.spare())
        late = self.user("late")
        self.say(late, "late", (ann, x), "and me")


if __name__ == "__main__":
    unittest.main()
