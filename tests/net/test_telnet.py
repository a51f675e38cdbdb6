"""Telnet connections byte by byte: the greeting, negotiation answers and the
applies they reach, CR LF, prompts and GA, echo and character mode for input
requests, "!" escapes, line editing, overlong lines and garbage."""
import os
import random
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from netlib import (DO, DONT, ECHO, GA, IAC, NAWS, SB, SE, SGA, TM, TTYPE, WILL, WONT,  # noqa: E402
                    Client, Driver)

GREETING = bytes([IAC, DO, TTYPE, IAC, DO, NAWS])
PROMPT = b"> "
GA_BYTES = bytes([IAC, GA])


class Telnet(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.driver = Driver()

    @classmethod
    def tearDownClass(cls):
        cls.driver.stop()

    def tearDown(self):
        self.assertTrue(self.driver.alive(), self.driver.output())

    def user(self):
        c = self.driver.connect()
        self.addCleanup(c.close)
        self.assertEqual(c.until(b"Hello\r\n"), GREETING + b"Hello\r\n")
        return c

    def test_greeting_crlf_and_prompt_without_ga(self):
        c = self.user()
        c.line("echo one\necho two")  # a bare LF ends a command too
        self.assertEqual(c.until(PROMPT), b"[one]\r\n> ")
        self.assertEqual(c.until(PROMPT), b"[two]\r\n> ")
        # The client has not spoken telnet: no GA.
        c.line("echo x")
        self.assertEqual(c.until(PROMPT) + c.quiet(0.2), b"[x]\r\n> ")

    def test_ttype_naws_and_suboptions_reach_the_applies(self):
        c = self.user()
        c.send(bytes([IAC, WILL, TTYPE]))
        self.assertEqual(c.exactly(6), bytes([IAC, SB, TTYPE, 1, IAC, SE]))
        c.send(bytes([IAC, SB, TTYPE, 0]) + b"xterm-256color" + bytes([IAC, SE]))
        self.assertEqual(c.until(b"\r\n"), b"TTYPE xterm-256color\r\n")
        cases = [
            (bytes([0, 80, 0, 24]), b"NAWS 80 24\r\n"),
            (bytes([0, 73, 0, 73]), b"NAWS 73 73\r\n"),  # 73 is the byte "I"
            (bytes([1, 0, 0, 255, 255]), b"NAWS 256 255\r\n"),  # IAC IAC inside is one 255
        ]
        for data, want in cases:
            c.send(bytes([IAC, SB, NAWS]) + data + bytes([IAC, SE]))
            self.assertEqual(c.until(b"\r\n"), want)
        # A short report says nothing; other options go to telnet_suboption
        # with their raw length, cut at 100 bytes.
        c.send(bytes([IAC, SB, NAWS, 0, 80, IAC, SE]))
        c.send(bytes([IAC, SB, 42, 1, 2, 3, IAC, SE]))
        self.assertEqual(c.until(b"\r\n"), b"SUBOPT 4\r\n")
        c.send(bytes([IAC, SB, 42]) + bytes(range(1, 201)) + bytes([IAC, SE]))
        self.assertEqual(c.until(b"\r\n"), b"SUBOPT 100\r\n")

    def test_ga_after_the_client_spoke_telnet(self):
        c = self.user()
        c.send(bytes([IAC, WONT, ECHO]))
        c.line("echo a")
        self.assertEqual(c.until(GA_BYTES), b"[a]\r\n> " + GA_BYTES)

    def test_negotiation_answers(self):
        c = self.user()
        c.send(bytes([IAC, DO, TM]))
        self.assertEqual(c.exactly(3), bytes([IAC, WILL, TM]))
        c.send(bytes([IAC, 246]))  # are you there
        c.line("echo after")
        self.assertEqual(c.until(PROMPT), b"\r\n[-Yes-] \r\n[after]\r\n> ")
        # IAC IAC in the data is a byte 255, which goes back out doubled.
        c.line(b"echo a" + bytes([IAC, IAC]) + b"b")
        self.assertEqual(c.until(PROMPT), b"[a" + bytes([IAC, IAC]) + b"b]\r\n> ")
        c.line("ff")
        self.assertEqual(c.until(PROMPT), b"a" + bytes([IAC, IAC]) + b"b\r\n> ")

    def test_line_editing_and_long_lines(self):
        c = self.user()
        c.line(b"echo abc\x08d")
        self.assertEqual(c.until(PROMPT), b"[abd]\r\n> ")
        c.line(b"echo xy\x7f\x7fz")
        self.assertEqual(c.until(PROMPT), b"[z]\r\n> ")
        # Backspaces at the start delete nothing before the line.
        c.line(b"\x08\x08\x08echo q")
        self.assertEqual(c.until(PROMPT), b"[q]\r\n> ")
        # ESC becomes a space.
        c.line(b"echo a\x1bb")
        self.assertEqual(c.until(PROMPT), b"[a b]\r\n> ")
        # A line too long for the buffer loses its start; its tail is a
        # command of its own, and the connection goes on.
        c.line(b"echo " + b"x" * 3000)
        self.assertEqual(c.until(PROMPT), b"Huh?\r\n> ")
        c.line("echo still")
        self.assertEqual(c.until(PROMPT), b"[still]\r\n> ")

    def test_empty_line_and_process_input(self):
        c = self.user()
        c.line("pi")
        self.assertEqual(c.until(PROMPT), b"pi on\r\n> ")
        c.line("")
        self.assertEqual(c.until(PROMPT), b"{empty}\r\n> ")
        c.line("swallow")
        self.assertEqual(c.until(PROMPT), b"swallowed\r\n> ")
        c.line("rewrite")
        self.assertEqual(c.until(PROMPT), b"[rewritten]\r\n> ")

    def test_input_to_without_echo(self):
        c = self.user()
        c.line("secret")
        self.assertEqual(c.until(b"Password: "), b"Password: ")
        self.assertEqual(c.exactly(3), bytes([IAC, WILL, ECHO]))
        c.line("hunter2")
        # The echo comes back as the line is taken; the request is gone, so
        # the prompt follows the function's output.
        self.assertEqual(c.until(PROMPT), bytes([IAC, WONT, ECHO]) + b"got [hunter2] carried\r\n> ")

    def test_input_to_a_function(self):
        # A function value gets the line and the carried arguments after its
        # own bound ones.
        c = self.user()
        c.line("askfp bound")
        c.line("typed")
        self.assertEqual(c.until(PROMPT), b"got [typed] bound/carried\r\n> ")

    def test_input_to_twice_and_escapes(self):
        c = self.user()
        c.line("ask")
        # The second input_to while one is pending gives 0; no prompt while a
        # request waits.
        self.assertEqual(c.until(b"1,0\r\n"), b"Question: 1,0\r\n")
        c.line("!echo escaped")
        self.assertEqual(c.until(b"\r\n"), b"[escaped]\r\n")
        c.line("answer")
        self.assertEqual(c.until(PROMPT), b"got [answer] -\r\n> ")
        c.line("ask noescape")
        c.until(b"1,0\r\n")
        c.line("!echo no")
        self.assertEqual(c.until(PROMPT), b"got [!echo no] -\r\n> ")

    def test_get_char(self):
        c = self.user()
        c.line("char")
        self.assertEqual(c.exactly(3), bytes([IAC, WILL, SGA]))
        c.send(b"k")
        self.assertEqual(c.until(PROMPT), bytes([IAC, WONT, SGA]) + b"char [k]\r\n> ")
        # "!" in character mode only leaves character mode.
        c.line("char")
        c.exactly(3)
        c.send(b"!")
        self.assertEqual(c.exactly(3), bytes([IAC, WONT, SGA]))
        c.line("!echo back")
        self.assertEqual(c.until(b"[back]\r\n"), bytes([IAC, WILL, SGA]) + b"[back]\r\n")
        c.send(b"z")
        self.assertEqual(c.until(PROMPT), bytes([IAC, WONT, SGA]) + b"char [z]\r\n> ")

    def test_garbage_and_malformed_telnet(self):
        rng = random.Random(1234)
        for _ in range(4):
            c = self.driver.connect()
            c.until(b"Hello\r\n")
            junk = bytes(rng.choice([IAC, SB, SE, WILL, DO, NAWS, TTYPE, 0, 10, 13, 8, 127, 65])
                         for _ in range(3000))
            c.send(junk + bytes(rng.randrange(256) for _ in range(3000)))
            c.quiet(0.2)
            c.close()
        c = self.user()
        # An unfinished subnegotiation swallows text until IAC SE.
        c.send(bytes([IAC, SB, 99]) + b"echo lost\r\n" + bytes([IAC, SE]))
        c.line("echo fine")
        self.assertEqual(c.until(PROMPT), b"SUBOPT 12\r\n[fine]\r\n> ")

    def test_big_output_is_cut_for_a_client_that_does_not_read(self):
        c = self.user()
        c.line("big 5000")
        out = c.until(PROMPT)
        self.assertTrue(out.endswith(b"END\r\n> "), out[-50:])
        # Six megabytes for a client that does not read: the ring holds 4096
        # bytes, the sockets some more; the rest is dropped, and the
        # connection lives on.
        slow = Client(self.driver.ports["user"], rcvbuf=4096)
        self.addCleanup(slow.close)
        slow.until(b"Hello\r\n")
        slow.send(b"big 10000\r\n" * 600)
        time.sleep(1.0)
        slow.line("echo alive")
        got = slow.until(b"[alive]\r\n", timeout=20)
        self.assertLess(len(got), 600 * 10000)
        self.assertIn(b"END\r\n", got)


if __name__ == "__main__":
    unittest.main()
