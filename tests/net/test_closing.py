"""Closing a connection while Marl code runs: from net_dead (after the client
went away, or from remove_interactive) and from the rest of a command that
closed its own connection, the closing user tries exec, snoop, input_to,
interactive, the address queries and write (lib/closer.c), and tells a
watcher what each gave.  A closing connection is no connection for exec,
snoop and input_to; text for it goes to the driver's standard error while
it closes and to catch_tell once it is gone; and the record is freed only
in a later backend pass, so the other players' connections go on as before
(under the sanitizer build a freed record that is used again aborts)."""
import os
import socket
import struct
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from netlib import Driver  # noqa: E402

PROMPT = b"> "

NOT_FIRST = "*First argument of snoop() is not interactive!"
NOT_SECOND = "*Second argument of snoop() is not interactive!"

# What the closing user's efuns give while its net_dead runs: the
# connection is still its own (interactive, its address and port, a pending
# request), but it cannot be moved, snooped, snoop, take a request or be
# closed again.
DEAD = {
    "interactive": "1",
    "ip": "127.0.0.1",
    "name": "127.0.0.1",  # no address server
    "port": None,  # the closer port, filled in by the test
    "idle": "1",  # query_idle() >= 0
    "in_input": "0",
    "input_to": "0",
    "snooper": "0",
    "snooping": "0",
    "snoop_victim": NOT_FIRST,
    "victim_snoop": NOT_SECOND,
    "unsnoop": NOT_FIRST,
    "exec_out": "*Bad argument 2 to exec()",
    "remove": "0",
    "told": "",  # what reached catch_tell: write went to the connection
    "exec_in": "*Bad argument 1 to exec()",
}

# After remove_interactive has returned: no connection at all, so another
# one may be moved to the object.
AFTER = dict(DEAD, interactive="0", ip="0", name="0", port="0",
             idle="*query_idle() of non-interactive object.", told="after write", exec_in="1")


def parse(line, stage):
    text = line.decode()
    prefix = stage + ": "
    assert text.startswith(prefix) and text.endswith("\r\n"), text
    return dict(item.split("=", 1) for item in text[len(prefix):-2].split("; "))


class Closing(unittest.TestCase):
    def start(self):
        """A driver of its own for every case, so that no case sees the
        players of another."""
        self.driver = Driver(ports=[("telnet", "user"), ("telnet", "closer")])
        self.addCleanup(self.driver.stop)

    def tearDown(self):
        self.assertTrue(self.driver.alive(), self.driver.output())

    def user(self, name, role="user", greeting=b"Hello\r\n"):
        c = self.driver.connect(role)
        self.addCleanup(c.close)
        c.until(greeting)
        self.assertEqual(self.command(c, "name " + name), b"named %s\r\n> " % name.encode())
        return c

    def command(self, c, text):
        c.line(text)
        return c.until(PROMPT)

    def expected(self, table, **changes):
        want = dict(table, **changes)
        if want["port"] is None:
            want["port"] = str(self.driver.ports["closer"])
        return want

    def players(self):
        """The watcher snoops the closer, the closer snoops the victim."""
        wat = self.user("wat")
        vic = self.user("vic")
        spare = self.user("spare")
        clo = self.user("clo", "closer", b"Closer\r\n")
        self.assertEqual(self.command(clo, "pals wat vic spare"), b"pals 111\r\n> ")
        self.assertEqual(self.command(wat, "snoop clo"), b"snoop clo\r\n> ")
        self.assertEqual(self.command(clo, "snoopon vic"), b"snooping vic\r\n> ")
        wat.until(b"%snooping vic\r\n%> ")
        return wat, vic, spare, clo

    def check_others(self, wat, vic, listeners, destructed):
        """The closer's output went to standard error, never to a client; the
        others' connections work, and nobody snoops anybody now."""
        self.assertEqual(self.command(wat, "echo fine"), b"[fine]\r\n> ")
        self.assertEqual(self.command(vic, "echo seen"), b"[seen]\r\n> ")
        self.assertEqual(wat.quiet(0.3), b"")
        # A live user cannot snoop the closer either: it is gone, or it has
        # no connection.
        wat.line("snoop clo")
        if destructed:
            self.assertEqual(wat.until(PROMPT), b"snoop 0\r\n> ")
        else:
            self.assertEqual(wat.until(b"\r\n"), b"ERROR: " + NOT_SECOND.encode() + b"\r\n")
        # A connection made after the close (perhaps in the freed slot).
        late = self.user("late")
        self.assertEqual(self.command(late, "say after the close"), b"said\r\n> ")
        for c in listeners:
            self.assertEqual(c.until(b"\r\n"), b"late says: after the close\r\n")
        log = self.driver.log()
        self.assertNotIn("Double call", log)
        self.assertNotIn("flush_message: invalid target", log)

    def test_net_dead_after_the_client_went_away(self):
        # (how the client goes, a request pending, net_dead destructs)
        for how, ask, doom in (("close", True, False), ("reset", False, True)):
            with self.subTest(how=how):
                self.start()
                self.assertTrue(self.driver.alive())
                wat, vic, spare, clo = self.players()
                if ask:
                    clo.line("ask")
                    self.assertEqual(clo.until(b"ask 1\r\n"), b"ask 1\r\n")
                    wat.until(b"%ask 1\r\n")
                if doom:
                    self.assertEqual(self.command(clo, "doom"), b"doomed\r\n> ")
                    wat.until(b"%> ")
                if how == "reset":
                    # Input still unread, then a reset instead of a close.
                    clo.line("where")
                    clo.s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                clo.close()
                # The unread line may have been taken (and snooped) or not.
                seen = wat.until(b"dead: ")[:-len(b"dead: ")]
                self.assertIn(seen, (b"", b"%where\r\n", b"%where\r\n%in closer\r\n%> "))
                got = parse(b"dead: " + wat.until(b"\r\n"), "dead")
                self.assertEqual(got, self.expected(DEAD, in_input="1" if ask else "0"))
                self.assertEqual(vic.until(b"\r\n"), b"dead to victim\r\n")
                out = self.driver.output()
                self.assertIn("]dead write\n", out)
                self.assertIn("]%dead to victim\n", out)
                self.assertEqual(self.command(spare, "echo spare"), b"[spare]\r\n> ")
                self.check_others(wat, vic, (wat, vic, spare), destructed=doom)
                self.assertTrue(self.driver.alive(), self.driver.output())

    def test_remove_interactive_of_oneself_in_a_command(self):
        self.start()
        wat, vic, spare, clo = self.players()
        clo.line("kick")
        # The output so far still reaches the client, and nothing after it.
        self.assertEqual(clo.until(b"kicking\r\n"), b"kicking\r\n")
        self.assertTrue(clo.closed())
        self.assertEqual(clo.buf, b"")
        wat.until(b"%kicking\r\n")
        self.assertEqual(parse(wat.until(b"\r\n"), "dead"), self.expected(DEAD))
        self.assertEqual(parse(wat.until(b"\r\n"), "after"), self.expected(AFTER))
        # The victim was still snooped while net_dead ran, not afterwards.
        self.assertEqual(vic.until(b"\r\n"), b"dead to victim\r\n")
        self.assertEqual(vic.until(b"\r\n"), b"after to victim\r\n")
        out = self.driver.output()
        for text in ("]dead write\n", "]%dead to victim\n"):
            self.assertIn(text, out)
        self.assertNotIn("]%after to victim", out)
        # exec moved the spare's connection to the closer: its commands are
        # the closer's now, with the usual prompt.
        self.assertEqual(self.command(spare, "where"), b"in closer\r\n> ")
        self.assertEqual(self.command(spare, "echo gone"), b"Huh?\r\n> ")
        spare.line("quit")
        self.assertEqual(spare.until(b"bye\r\n"), b"bye\r\n")
        self.assertTrue(spare.closed())
        self.check_others(wat, vic, (wat, vic), destructed=True)


if __name__ == "__main__":
    unittest.main()
