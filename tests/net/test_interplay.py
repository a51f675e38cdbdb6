"""Features that work alone, tried together: input requests while the
player is moved, exec'd or destructed; actions changing during commands and
init; snooping across exec; typed-ahead commands of several players; and
messages reaching exactly the right objects."""
import os
import re
import socket
import struct
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from netlib import ECHO, IAC, SGA, WILL, WONT, Driver  # noqa: E402

PROMPT = b"> "
NO_ECHO_ON = bytes([IAC, WILL, ECHO])
NO_ECHO_OFF = bytes([IAC, WONT, ECHO])
CHAR_ON = bytes([IAC, WILL, SGA])
CHAR_OFF = bytes([IAC, WONT, SGA])


class World(unittest.TestCase):
    """Players of /play/player; each test names its own players."""

    @classmethod
    def setUpClass(cls):
        cls.driver = Driver(ports=[("telnet", "player")])

    @classmethod
    def tearDownClass(cls):
        cls.driver.stop()

    def tearDown(self):
        self.assertTrue(self.driver.alive(), self.driver.output())

    def player(self, name):
        c = self.driver.connect("player")
        self.addCleanup(c.close)
        c.until(b"Welcome\r\n")
        self.assertEqual(self.command(c, "name " + name), b"named %s\r\n> " % name.encode())
        return c

    def command(self, c, text, end=PROMPT):
        c.line(text)
        return c.until(end)

    def log(self, c):
        out = self.command(c, "log", b"\r\n> ")
        self.assertTrue(out.startswith(b"log ") and out.endswith(b"\r\n> "), out)
        return out[4:-4].decode()

    def assertQuiet(self, *clients):
        for c in clients:
            self.assertEqual(c.quiet(0.2), b"")


class InputRequests(World):
    def test_request_survives_a_move_by_another_player(self):
        a, b = self.player("amy"), self.player("abe")
        a.line("ask m")
        self.assertEqual(a.until(b"Q: "), b"Q: ")
        self.assertEqual(self.command(b, "send amy cell"), b"sent\r\n> ")
        self.assertEqual(a.until(b"\r\n"), b"You are whisked away.\r\n")
        self.assertEqual(self.command(a, "fine"), b"answer [fine] m\r\n> ")
        self.assertEqual(self.command(a, "where"), b"at /play/cell\r\n> ")
        self.assertEqual(self.command(a, "knock"), b"knock knock\r\n> ")

    def test_request_stays_with_the_connection_through_exec(self):
        a, b = self.player("cat"), self.player("cob")
        a.line("ask x")
        self.assertEqual(a.until(b"Q: "), b"Q: ")
        self.assertEqual(self.command(b, "swap cat"), b"swap 1\r\n> ")
        self.assertEqual(a.until(b"\r\n"), b"shell catsh\r\n")
        # The answer goes to the object that asked; the prompt is the new one's.
        self.assertEqual(self.command(a, "yes", b"$ "), b"answer [yes] x\r\n$ ")
        self.assertEqual(self.command(a, "sh now", b"$ "), b"sh [now]\r\n$ ")
        self.assertEqual(self.command(a, "echo old", b"$ "), b"Huh?\r\n$ ")

    def test_request_of_a_destructed_object_gives_the_line_back(self):
        a, b = self.player("dan"), self.player("dot")
        a.line("quiz")
        self.assertEqual(a.until(b"Quiz: "), b"Quiz: ")
        self.assertEqual(self.command(a, "42"), b"quiz got [42]\r\n> ")
        a.line("quiz")
        self.assertEqual(a.until(b"Quiz: "), b"Quiz: ")
        self.assertEqual(self.command(b, "unquiz dan"), b"unquiz done\r\n> ")
        self.assertEqual(self.command(a, "echo free"), b"[free]\r\n> ")
        self.assertEqual(self.command(a, "echo again"), b"[again]\r\n> ")

    def test_player_destructed_while_asked(self):
        a, b = self.player("eve"), self.player("eda")
        a.line("ask z")
        self.assertEqual(a.until(b"Q: "), b"Q: ")
        self.assertEqual(self.command(b, "zap eve"), b"zap done\r\n> ")
        self.assertTrue(a.closed())
        self.assertEqual(a.buf, b"zapped by eda\r\n")
        self.assertEqual(self.command(b, "echo fine"), b"[fine]\r\n> ")

    def test_request_set_inside_a_callback_hides_its_line_from_snoopers(self):
        vic, spy, watcher = self.player("vin"), self.player("spo"), self.player("wat")
        self.assertEqual(self.command(spy, "snoop vin"), b"snoop vin\r\n> ")
        self.assertEqual(self.command(watcher, "snoop spo"), b"snoop spo\r\n> ")
        vic.line("chain")
        self.assertEqual(vic.until(b"First: "), b"First: ")
        vic.line("ann")
        self.assertEqual(vic.until(b"Second 1: "), NO_ECHO_ON + b"Second 1: ")
        vic.line("hunter2")
        self.assertEqual(vic.until(PROMPT), NO_ECHO_OFF + b"chain ann 7\r\n> ")
        self.command(vic, "echo after")
        seen = b"%chain\r\n%First: %ann\r\n%Second 1: %chain ann 7\r\n%> %echo after\r\n%[after]\r\n%> "
        self.assertEqual(spy.until(b"%[after]\r\n%> "), seen)
        self.assertEqual(watcher.until(b"%%[after]\r\n%%> "), seen.replace(b"%", b"%%"))
        self.assertQuiet(spy, watcher)

    def test_get_char_then_input_to(self):
        a = self.player("gil")
        a.line("charline")
        self.assertEqual(a.until(CHAR_ON), CHAR_ON)
        a.send(b"x")
        self.assertEqual(a.until(b"Line: "), CHAR_OFF + b"char [x] Line: ")
        self.assertEqual(self.command(a, "hello"), b"answer [hello] after-char\r\n> ")

    def test_escape_from_get_char_and_back(self):
        a = self.player("gwen")
        a.line("charline")
        self.assertEqual(a.until(CHAR_ON), CHAR_ON)
        # "!" alone only leaves character mode; the request stays.
        a.send(b"!")
        self.assertEqual(a.until(CHAR_OFF), CHAR_OFF)
        self.assertQuiet(a)
        # A "!" line goes back to character mode and runs the rest.
        a.line("!echo y")
        self.assertEqual(a.until(b"[y]\r\n"), CHAR_ON + b"[y]\r\n")
        self.assertQuiet(a)
        a.send(b"z")
        self.assertEqual(a.until(b"Line: "), CHAR_OFF + b"char [z] Line: ")
        self.assertEqual(self.command(a, "hello"), b"answer [hello] after-char\r\n> ")

    def test_asking_object_destructed_after_exec(self):
        a, b = self.player("ivy"), self.player("ida")
        a.line("ask q")
        self.assertEqual(a.until(b"Q: "), b"Q: ")
        self.assertEqual(self.command(b, "swap ivy"), b"swap 1\r\n> ")
        self.assertEqual(a.until(b"\r\n"), b"shell ivysh\r\n")
        # The old object goes away: the next line is a command of the new one.
        self.assertEqual(self.command(b, "zap ivy"), b"zap done\r\n> ")
        self.assertQuiet(a)
        self.assertEqual(self.command(a, "sh hi", b"$ "), b"sh [hi]\r\n$ ")

    def test_answer_that_execs_or_destructs(self):
        a, spy, boss = self.player("jo"), self.player("jospy"), self.player("joboss")
        self.assertEqual(self.command(spy, "snoop jo"), b"snoop jo\r\n> ")
        a.line("askexec")
        self.assertEqual(a.until(b"Really? "), b"Really? ")
        self.assertEqual(self.command(a, "yes", b"$ "), b"exec 1 after yes\r\nshell josh\r\n$ ")
        self.assertEqual(spy.until(b"%$ "), b"%askexec\r\n%Really? %yes\r\n%exec 1 after yes\r\n%shell josh\r\n%$ ")
        self.assertEqual(self.command(a, "sh on", b"$ "), b"sh [on]\r\n$ ")
        spy.until(b"%$ ")
        # A snooped snooper that destructs itself while answering.
        self.assertEqual(self.command(boss, "snoop jospy"), b"snoop jospy\r\n> ")
        spy.line("askquit")
        self.assertEqual(spy.until(b"Sure? "), b"Sure? ")
        spy.line("ok")
        self.assertTrue(spy.closed())
        self.assertEqual(spy.buf, b"bye ok\r\n")
        self.assertEqual(boss.until(b"%bye ok\r\n"), b"%askquit\r\n%Sure? %ok\r\n%bye ok\r\n")
        self.assertEqual(self.command(a, "sh still", b"$ "), b"sh [still]\r\n$ ")
        self.assertEqual(self.command(boss, "echo free"), b"[free]\r\n> ")
        self.assertQuiet(boss)

    def test_typed_ahead_lines_answer_requests(self):
        a = self.player("kim")
        # The line after the command answers it, the one after that is a command.
        a.send(b"ask t\r\necho hi\r\nchain\r\nx\r\nsecret\r\necho done\r\n")
        self.assertEqual(a.until(b"[done]\r\n> "),
                         b"Q: answer [echo hi] t\r\n> First: " + NO_ECHO_ON + b"Second 1: " + NO_ECHO_OFF +
                         b"chain x 6\r\n> [done]\r\n> ")

    def test_escapes_bypass_the_request_and_pass_process_input(self):
        a = self.player("hal")
        self.assertEqual(self.command(a, "pi"), b"pi on\r\n> ")
        self.assertEqual(self.command(a, "rewrite"), b"[rewritten]\r\n> ")
        a.line("ask t")
        self.assertEqual(a.until(b"Q: "), b"Q: ")
        # While the request waits, an escaped line is a command (through
        # process_input) and no prompt follows; the request stays.
        for line, out in (("!rewrite", b"[rewritten]\r\n"), ("!swallow", b"swallowed\r\n"),
                          ("!echo x", b"[x]\r\n")):
            self.assertEqual(self.command(a, line, b"\r\n"), out)
            self.assertQuiet(a)
        # The answer itself is not offered to process_input.
        self.assertEqual(self.command(a, "rewrite"), b"answer [rewrite] t\r\n> ")
        a.line("ask noescape")
        self.assertEqual(a.until(b"Q: "), b"Q: ")
        self.assertEqual(self.command(a, "!rewrite"), b"answer [!rewrite] noescape\r\n> ")
        self.assertEqual(self.command(a, "swallow"), b"swallowed\r\n> ")


class Actions(World):
    LOOKS = (("look lamp", b"A brass lamp.\r\n"),
             ("look hall", b"A bare hall.\r\n"),
             ("look any", b"The lamp answers first.\r\n"),
             # Both fail: the hall's message was set last.
             ("look both", b"The hall has no both.\r\n"),
             ("look lamp-only", b"The lamp shows no lamp-only.\r\n"),
             ("look hall-only", b"The hall has no hall-only.\r\n"),
             # A fail function set last wins over a string, and the other way.
             ("look fn-hall", b"The hall's function for fn-hall.\r\n"),
             ("look fn-lamp", b"The hall has no fn-lamp.\r\n"),
             ("look", b"Huh?\r\n"),
             ("look nothing", b"Huh?\r\n"))

    def test_same_verb_from_the_room_and_an_object_in_it(self):
        a = self.player("ike")
        for _ in range(2):
            for line, out in self.LOOKS:
                self.assertEqual(self.command(a, line), out + PROMPT, line)
            # Entering again keeps the order: the room, then what is in it.
            self.assertEqual(self.command(a, "go cell"), b"at /play/cell\r\n> ")
            self.assertEqual(self.command(a, "look lamp"), b"Huh?\r\n> ")
            self.assertEqual(self.command(a, "go hall"), b"at /play/hall\r\n> ")

    def test_init_that_moves_the_player_on(self):
        a = self.player("jan")
        self.assertEqual(self.command(a, "go pit"), b"You fall through the pit.\r\nat /play/cell\r\n> ")
        for line, out in (("climb", b"Huh?\r\n"), ("touch", b"Huh?\r\n"), ("knock", b"knock knock\r\n")):
            self.assertEqual(self.command(a, line), out + PROMPT, line)
        self.assertEqual(self.command(a, "go hall"), b"at /play/hall\r\n> ")
        self.assertEqual(self.command(a, "knock"), b"Huh?\r\n> ")

    def test_actions_added_and_removed_by_commands(self):
        a = self.player("kay")
        for line, out in (("magic", b"Huh?\r\n"), ("learn", b"learned\r\n"), ("magic", b"magic works\r\n"),
                          ("forget", b"forget 1\r\n"), ("magic", b"Huh?\r\n"), ("forget", b"forget 0\r\n"),
                          ("learn", b"learned\r\n")):
            self.assertEqual(self.command(a, line), out + PROMPT, line)
        a.line("badforget")
        self.assertEqual(a.until(b"\r\n"),
                         b"ERROR: *Illegal to call remove_action() from a verb returning zero.\r\n")
        self.assertEqual(self.command(a, "magic"), b"Huh?\r\n> ")

    def test_room_destructed_by_its_own_action(self):
        a, b = self.player("lou"), self.player("liz")
        self.assertEqual(self.command(a, "go shed"), b"at /play/shed\r\n> ")
        self.assertEqual(self.command(b, "go shed"), b"at /play/shed\r\n> ")
        self.assertEqual(self.command(a, "raze"), b"The shed collapses.\r\nYou tumble into the void.\r\n> ")
        self.assertEqual(b.until(b"\r\n"), b"You tumble into the void.\r\n")
        for c in (a, b):
            self.assertEqual(self.command(c, "where"), b"at /play/void\r\n> ")
            self.assertEqual(self.command(c, "raze"), b"Huh?\r\n> ")


class SnoopAndExec(World):
    def test_snooper_destructed_or_kicked(self):
        for how in ("zap", "kick"):
            with self.subTest(how=how):
                spy, vic, boss = self.player(how + "spy"), self.player(how + "vic"), self.player(how + "boss")
                self.assertEqual(self.command(spy, "snoop %svic" % how), b"snoop %svic\r\n> " % how.encode())
                boss.line("%s %sspy" % (how, how))
                self.assertEqual(boss.until(b"\r\n> "), b"zap done\r\n> " if how == "zap" else b"kick 1 0\r\n> ")
                self.assertTrue(spy.closed())
                self.assertEqual(self.command(vic, "echo alone"), b"[alone]\r\n> ")
                self.assertEqual(self.command(boss, "snoop %svic" % how), b"snoop %svic\r\n> " % how.encode())
                self.assertEqual(self.command(vic, "echo seen"), b"[seen]\r\n> ")
                self.assertEqual(boss.until(b"%> "), b"%echo seen\r\n%[seen]\r\n%> ")

    def test_exec_of_the_snooped_and_of_the_snooper(self):
        spy, vic = self.player("spy"), self.player("vic")
        self.assertEqual(self.command(spy, "snoop vic"), b"snoop vic\r\n> ")
        vic.line("swapme")
        self.assertEqual(vic.until(b"shell vicsh\r\n"), b"swap 1\r\nshell vicsh\r\n")
        self.assertEqual(spy.until(b"%shell vicsh\r\n"), b"%swapme\r\n%swap 1\r\n%shell vicsh\r\n")
        self.assertEqual(self.command(vic, "sh hi", b"$ "), b"sh [hi]\r\n$ ")
        self.assertEqual(spy.until(b"%$ "), b"%sh hi\r\n%sh [hi]\r\n%$ ")
        # Now the snooper's connection moves: the new object gets the snoop.
        spy.line("swapme")
        self.assertEqual(spy.until(b"shell spysh\r\n"), b"swap 1\r\nshell spysh\r\n")
        self.assertEqual(self.command(vic, "sh again", b"$ "), b"sh [again]\r\n$ ")
        self.assertEqual(spy.until(b"#$ "), b"#sh again\r\n#sh [again]\r\n#$ ")
        # No loop through the new objects.
        self.assertEqual(self.command(vic, "snoop spysh", b"$ "), b"snoop 0 -\r\n$ ")
        self.assertEqual(spy.until(b"#$ "), b"#snoop spysh\r\n#snoop 0 -\r\n#$ ")
        self.assertEqual(self.command(spy, "snoop", b"$ "), b"snoop spysh -\r\n$ ")
        self.assertEqual(self.command(vic, "snoop spysh", b"$ "), b"snoop spysh spysh\r\n$ ")
        self.assertEqual(self.command(spy, "sh watched", b"$ "), b"sh [watched]\r\n$ ")
        self.assertEqual(vic.until(b"#$ "), b"#sh watched\r\n#sh [watched]\r\n#$ ")


class Messages(World):
    """Who hears what: connected players in a room, one in a box, one
    net-dead, one snooped by a player elsewhere, and a pet carried by a
    player."""

    def test_who_hears_what(self):
        names = ("ann", "bob", "cid", "dee", "eli", "fay", "gus")
        ann, bob, cid, dee, eli, fay, gus = (self.player(n) for n in names)
        self.assertEqual(self.command(fay, "loud"), b"loud\r\n> ")
        for c in (dee, gus):
            self.assertEqual(self.command(c, "go cell"), b"at /play/cell\r\n> ")
        self.assertEqual(self.command(dee, "snoop cid"), b"snoop cid\r\n> ")
        self.assertEqual(self.command(eli, "enter box"), b"inside box\r\n> ")
        self.assertEqual(self.command(ann, "pet"), b"pet here\r\n> ")
        # Closing a connection in the middle of a command that talks to it.
        self.assertEqual(self.command(bob, "kick fay"), b"fay is net-dead\r\nkick 1 0\r\n> ")
        self.assertTrue(fay.closed())
        self.assertEqual(fay.buf, b"kicked by bob\r\n")
        for c in (ann, cid):
            self.assertEqual(c.until(b"\r\n"), b"fay is net-dead\r\n")
        self.assertEqual(dee.until(b"\r\n"), b"%fay is net-dead\r\n")
        # Told after the connection is gone: the object's catch_tell.
        self.assertEqual(self.log(gus), "fay heard too late")
        everyone = {"ann": ann, "bob": bob, "cid": cid, "dee": dee, "eli": eli, "gus": gus}
        cases = (
            (ann, "say hi", {"ann": b"You say: hi\r\n> ", "bob": b"ann says: hi\r\n",
                             "cid": b"ann says: hi\r\n", "dee": b"%ann says: hi\r\n"},
             ["fay heard ann says: hi", "pet heard ann says: hi"]),
            (bob, "troom x", {"ann": b"room: x\r\n", "bob": b"room: x\r\n> ", "cid": b"room: x\r\n",
                              "dee": b"%room: x\r\n"},
             ["fay heard room: x"]),
            (cid, "shout y", {"ann": b"cid shouts: y\r\n", "bob": b"cid shouts: y\r\n",
                              "cid": b"shouted\r\n> ", "dee": b"%shout y\r\ncid shouts: y\r\n%shouted\r\n%> ",
                              "eli": b"cid shouts: y\r\n", "gus": b"cid shouts: y\r\n"},
             sorted(["fay heard cid shouts: y", "pet heard cid shouts: y"])),
            (ann, "msg z", {"ann": b"sent msg\r\n> ", "bob": b"<info> msg: z\r\n", "cid": b"<info> msg: z\r\n",
                            "dee": b"%<info> msg: z\r\n"},
             ["fay got <info> msg: z"]),
            (bob, "msgbox w", {"bob": b"sent boxmsg\r\n> ", "eli": b"<info> boxmsg: w\r\n"}, []),
            (gus, "tellall v", {"ann": b"all: v\r\n", "bob": b"all: v\r\n", "cid": b"all: v\r\n",
                                "dee": b"%all: v\r\nall: v\r\n", "eli": b"all: v\r\n",
                                "gus": b"all: v\r\n> "}, []),
        )
        for speaker, line, heard, logged in cases:
            speaker.line(line)
            for n, c in everyone.items():
                want = heard.get(n, b"")
                if want:
                    self.assertEqual(c.until(want), want, (line, n))
            for n, c in everyone.items():
                self.assertEqual(c.quiet(0.1), b"", (line, n))
            got = self.log(gus).split("|") if logged else [self.log(gus)]
            self.assertEqual(sorted(got) if line.startswith("shout") else got, logged or [""], line)


class TypedAhead(unittest.TestCase):
    """Commands typed ahead by several players at once, with a fresh driver
    so that the connection slots are known: a, b, c, then x."""

    def setUp(self):
        self.driver = Driver(ports=[("telnet", "player")])
        self.addCleanup(self.driver.stop)
        self.c = {}
        for n in ("a", "b", "c", "x"):
            c = self.driver.connect("player")
            self.addCleanup(c.close)
            c.until(b"Welcome\r\n")
            c.line("name " + n)
            self.assertEqual(c.until(PROMPT), b"named %s\r\n> " % n.encode())
            self.c[n] = c
        self.rounds = self.busy_rounds()

    def tearDown(self):
        self.assertTrue(self.driver.alive(), self.driver.output())

    def busy_rounds(self):
        """Rounds of x's slow command that keep the driver busy for at least
        0.3 seconds."""
        x, rounds = self.c["x"], 10
        while True:
            x.line("slow %d" % rounds)
            x.until(b"started\r\n")
            start = time.time()
            x.until(b"slow done\r\n> ")
            if time.time() - start >= 0.3:
                return rounds
            rounds *= 2

    def pile_up(self, sends, after=None):
        """While x keeps the driver busy, each client sends its packet."""
        x = self.c["x"]
        x.line("slow %d" % self.rounds)
        self.assertEqual(x.until(b"started\r\n"), b"started\r\n")
        for c, data in sends:
            c.send(data)
        if after:
            after()
        self.assertEqual(x.until(PROMPT), b"slow done\r\n> ")

    def log(self):
        self.c["x"].line("log")
        out = self.c["x"].until(b"\r\n> ")
        return out[4:-4].decode().split("|")

    def test_one_command_per_player_in_turn(self):
        self.pile_up([(self.c[n], b"".join(b"seq %s%d\r\n" % (n.encode(), i) for i in (1, 2, 3)))
                      for n in ("a", "b", "c")])
        for n in ("a", "b", "c"):
            want = b"".join(b"ok %s%d\r\n> " % (n.encode(), i) for i in (1, 2, 3))
            self.assertEqual(self.c[n].until(want[-7:]), want)
        # The turn goes down the table from the slot below the last player
        # served (x, the fourth).
        self.assertEqual(self.log(), ["c1", "b1", "a1", "c2", "b2", "a2", "c3", "b3", "a3"])

    def test_hang_up_with_commands_queued(self):
        for reset in (False, True):
            with self.subTest(reset=reset):
                d = self.driver.connect("player")
                d.until(b"Welcome\r\n")
                d.line("name dd")
                d.until(PROMPT)
                d.line("loud")
                self.assertEqual(d.until(PROMPT), b"loud\r\n> ")
                data = b"".join(b"seq d%d\r\n" % i for i in range(1, 6))

                def hang_up():
                    if reset:
                        d.s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                    d.close()
                self.pile_up([(d, data), (self.c["a"], b"seq a1\r\nseq a2\r\n")], hang_up)
                for n in ("b", "c"):
                    self.assertEqual(self.c[n].until(b"\r\n"), b"dd is net-dead\r\n")
                self.assertEqual(self.c["a"].until(b"dd is net-dead\r\n"),
                                 b"ok a1\r\n> ok a2\r\n> dd is net-dead\r\n")
                self.assertEqual(self.c["x"].until(b"\r\n"), b"dd is net-dead\r\n")
                got = self.log()
                ds = [s for s in got if re.fullmatch(r"d\d", s)]
                self.assertEqual([s for s in got if s.startswith("a")], ["a1", "a2"])
                if reset:
                    # What a reset throws away is up to the system; nothing
                    # runs twice or out of order.
                    self.assertEqual(ds, ["d%d" % i for i in range(1, len(ds) + 1)])
                else:
                    self.assertEqual(ds, ["d%d" % i for i in range(1, 6)])


if __name__ == "__main__":
    unittest.main()
