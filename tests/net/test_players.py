"""Several connections at once: say between players, fail messages, exec,
snooping and the password rule, remove_interactive and net_dead, abrupt
disconnects, connections the master refuses, errors in commands, and the
ascii and binary ports."""
import os
import socket
import struct
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from netlib import ECHO, IAC, TIMEOUT, WILL, WONT, Driver  # noqa: E402

PROMPT = b"> "


class Players(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.driver = Driver(ports=[("telnet", "user"), ("ascii", "ascii"), ("binary", "binary"),
                                   ("telnet", "master"), ("telnet", "taken")])

    @classmethod
    def tearDownClass(cls):
        cls.driver.stop()

    def tearDown(self):
        self.assertTrue(self.driver.alive(), self.driver.output())

    def user(self, name=None):
        c = self.driver.connect()
        self.addCleanup(c.close)
        c.until(b"Hello\r\n")
        if name:
            c.line("name " + name)
            self.assertEqual(c.until(PROMPT), b"named %s\r\n> " % name.encode())
        return c

    def command(self, c, text):
        c.line(text)
        return c.until(PROMPT)

    def test_players_see_each_other_say(self):
        a = self.user("ann")
        b = self.user("bob")
        self.assertEqual(self.command(a, "say hello there"), b"said\r\n> ")
        self.assertEqual(b.until(b"\r\n"), b"ann says: hello there\r\n")
        self.assertEqual(self.command(b, "say hi ann"), b"said\r\n> ")
        self.assertEqual(a.until(b"\r\n"), b"bob says: hi ann\r\n")

    def test_fail_messages(self):
        c = self.user()
        self.assertEqual(self.command(c, "nosuchverb"), b"Huh?\r\n> ")
        self.assertEqual(self.command(c, "fail custom"), b"Custom failure.\r\n> ")
        # The message lasts for one command only.
        self.assertEqual(self.command(c, "fail"), b"Huh?\r\n> ")

    def test_error_in_a_command_leaves_the_connection_working(self):
        c = self.user()
        c.line("error")
        self.assertEqual(c.until(b"\r\n"), b"ERROR: *deliberate\r\n")
        self.assertEqual(self.command(c, "echo on"), b"[on]\r\n> ")

    def test_exec_moves_the_connection(self):
        c = self.user("carl")
        c.line("exec")
        # The action parser gives back the old command giver, which has no
        # connection now, so this command ends without a prompt; the next
        # one's prompt comes from the new object.
        self.assertEqual(c.until(b"now user2\r\n"), b"exec 1\r\nnow user2\r\n")
        c.line("where")
        self.assertEqual(c.until(b"user2> "), b"in user2\r\nuser2> ")
        c.line("echo gone")
        self.assertEqual(c.until(b"user2> "), b"Huh?\r\nuser2> ")

    def test_snoop_and_the_password_rule(self):
        spy = self.user("spy")
        victim = self.user("vic")
        self.assertEqual(self.command(spy, "snoop vic"), b"snoop vic\r\n> ")
        # Loops are refused: vic may not snoop spy now.
        self.assertEqual(self.command(victim, "snoop spy"), b"snoop 0\r\n> ")
        self.assertEqual(spy.until(b"%> "), b"%snoop spy\r\n%snoop 0\r\n%> ")
        self.assertEqual(self.command(victim, "echo visible"), b"[visible]\r\n> ")
        # The snooper sees the command as taken and the output, marked.
        self.assertEqual(spy.until(b"%> "), b"%echo visible\r\n%[visible]\r\n%> ")
        victim.line("secret")
        victim.until(b"Password: " + bytes([IAC, WILL, ECHO]))
        victim.line("hunter2")
        self.assertEqual(victim.until(PROMPT), bytes([IAC, WONT, ECHO]) + b"got [hunter2] carried\r\n> ")
        seen = spy.until(b"%got [hunter2] carried\r\n%> ")
        self.assertNotIn(b"%hunter2", seen)
        # Typed ahead in one packet: the command is taken before the password
        # is asked for, and the password line after, with echo off.
        victim.send(b"secret\r\nhunter3\r\n")
        victim.until(b"got [hunter3] carried\r\n> ")
        seen = spy.until(b"%got [hunter3] carried\r\n%> ")
        self.assertEqual(seen, b"%secret\r\n%Password: %got [hunter3] carried\r\n%> ")
        self.assertEqual(self.command(spy, "snoop"), b"snoop spy\r\n> ")
        self.command(victim, "echo private")
        self.assertEqual(spy.quiet(0.3), b"")
        # The master refuses this snooper.
        other = self.user("nosnoop")
        self.assertEqual(self.command(other, "snoop vic"), b"snoop 0\r\n> ")

    def test_remove_interactive_and_net_dead(self):
        a = self.user("kim")
        b = self.user("lee")
        # net_dead runs before remove_interactive returns.
        self.assertEqual(self.command(a, "kick lee"), b"lee is net-dead\r\nkick 1\r\n> ")
        self.assertTrue(b.closed())
        self.assertEqual(self.command(a, "kick lee"), b"kick 0\r\n> ")
        # Kicking oneself: the output so far still arrives.
        a.line("kick kim")
        self.assertTrue(a.closed())

    def test_abrupt_disconnects(self):
        watcher = self.user("wat")
        for i in range(5):
            c = self.driver.connect()
            c.until(b"Hello\r\n")
            c.line("name gone%d" % i)
            c.until(PROMPT)
            if i % 2:
                # A reset instead of a close, with input still unread.
                c.line("big 9000")
                c.s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            c.close()
            self.assertEqual(watcher.until(b"\r\n"), b"gone%d is net-dead\r\n" % i)
        self.assertEqual(self.command(watcher, "echo still here"), b"[still here]\r\n> ")

    def test_info_efuns(self):
        c = self.user()
        self.assertRegex(self.command(c, "info").decode(), r"^info 1 1 127\.0\.0\.1 0 \d+ 0\r\n> $")

    def test_connect_refused_or_already_connected(self):
        for role in ("master", "taken"):
            keep = self.user("keep" + role)
            c = self.driver.connect(role)
            self.assertTrue(c.closed(), role)
            c.close()
            self.assertEqual(self.command(keep, "echo fine"), b"[fine]\r\n> ")
        self.driver.wait_log("Connection from 127.0.0.1 aborted.\n")
        self.assertEqual(self.driver.log().count("Connection from 127.0.0.1 aborted.\n"), 2)

    def test_ascii_port(self):
        c = self.driver.connect("ascii")
        self.addCleanup(c.close)
        self.assertEqual(c.until(b"ready\r\n"), b"ascii ready\r\n")
        # No telnet and no prompt: lines go to process_input.
        c.send(b"one\ntw")
        self.assertEqual(c.until(b">\r\n"), b"<3:one>\r\n")
        c.send(b"o\n" + bytes([IAC, 246]) + b"x\n")
        self.assertEqual(c.until(b">\r\n"), b"<3:two>\r\n")
        self.assertEqual(c.until(b">\r\n"), b"<3:" + bytes([IAC, 246]) + b"x>\r\n")
        # A line longer than the buffer is passed on cut.
        c.send(b"y" * 5000 + b"\n")
        self.assertEqual(c.until(b">\r\n"), b"<2047:yyyyyyyyyy>\r\n")
        c.send(b"end\n")
        got = c.until(b"<3:end>\r\n")
        self.assertTrue(got.startswith(b"<"), got)

    def test_binary_port(self):
        c = self.driver.connect("binary")
        self.addCleanup(c.close)
        self.assertEqual(c.until(b"ready\r\n"), b"binary ready\r\n")
        c.send(bytes([IAC, 0, 1, 2]))
        self.assertEqual(c.until(b"\r\n"), b"got 4 bytes, first 255\r\n")



class Shutdown(unittest.TestCase):
    def test_shutdown_flushes_and_shouts_to_everyone(self):
        driver = Driver()
        self.addCleanup(driver.stop)
        a, b = driver.connect(), driver.connect()
        for c in (a, b):
            self.addCleanup(c.close)
            c.until(b"Hello\r\n")
        a.line("shutdown")
        shout = b"Velmor driver shouts: shutting down immediately.\r\n"
        self.assertEqual(a.until(shout), b"going down\r\n" + shout)
        self.assertEqual(b.until(shout), shout)
        a.closed()
        b.closed()
        driver.proc.wait(TIMEOUT)
        self.assertEqual(driver.proc.returncode, 7)


if __name__ == "__main__":
    unittest.main()
