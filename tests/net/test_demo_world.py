"""The demo world (mudlib/) played through as a new player would: log in,
look around, walk, pick things up, use them, talk to a second player, and
quit."""
import os
import re
import socket
import struct
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from netlib import DEMO_LIB, Driver  # noqa: E402

PROMPT = b"\r\n> "  # every answer ends with a line end


class Playing:
    """Logging in and playing as a player of the demo world (self.driver)."""

    def login(self, name):
        c = self.driver.connect()
        self.addCleanup(c.close)
        self.assertIn(b"Welcome to Velmor", c.until(b"know you? "))
        c.line(name)
        text = c.until(PROMPT).decode()
        self.assertIn("Welcome, %s." % name.capitalize(), text)
        self.assertIn("The town square", text)
        return c

    # What the cat says on its own, at any time.
    CAT = ("The cat stretches", "The cat watches", "The cat washes", "The cat purrs to")

    def do(self, c, command):
        """The text of a command's answer, without the cat's remarks."""
        c.line(command)
        return self.answer(c)

    def answer(self, c):
        """The text up to the next prompt, without the cat's remarks."""
        lines = c.until(PROMPT).decode("utf-8", "replace").split("\r\n")
        return "\n".join(l for l in lines if not l.startswith(self.CAT))

    def login_taken(self, name):
        c = self.driver.connect()
        self.addCleanup(c.close)
        c.until(b"know you? ")
        c.line(name)
        text = c.until(b"Another name: ").decode()
        c.close()
        return text

    def wait_for_count(self, c, n):
        deadline = time.time() + 10
        while True:
            text = self.do(c, "who")
            if "%d traveller" % n in text or time.time() > deadline:
                return text
            time.sleep(0.1)


class DemoWorld(Playing, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.driver = Driver(lib=DEMO_LIB, fail="What?")

    @classmethod
    def tearDownClass(cls):
        cls.driver.stop()

    def tearDown(self):
        self.assertTrue(self.driver.alive(), self.driver.output())

    def test_a_walk_through_the_world(self):
        c = self.login("ada")
        self.assertIn("Exits: east, north, west.", self.do(c, "look"))
        self.assertIn("You see a stone fountain.", self.do(c, "look"))
        self.assertIn("Water spills", self.do(c, "look at fountain"))
        self.assertIn("You can't take a stone fountain.", self.do(c, "get fountain"))
        self.assertIn("cold and tastes of stone", self.do(c, "drink"))
        garden = self.do(c, "north")
        self.assertIn("A walled garden", garden)
        self.assertIn("a grey cat", garden)
        self.assertIn("purrs", self.do(c, "pet cat"))
        self.assertIn("You take a red apple.", self.do(c, "get apple"))
        self.assertIn("You carry a red apple.", self.do(c, "i"))
        self.assertIn("Crisp and sweet", self.do(c, "eat apple"))
        self.assertIn("You carry nothing.", self.do(c, "inventory"))
        self.assertIn("The town square", self.do(c, "go south"))
        self.assertIn("You can't go up from here.", self.do(c, "go up"))
        self.assertIn("Inside the crooked tower", self.do(c, "w"))
        self.assertIn("A Short History of Velmor", self.do(c, "look at book"))
        self.assertIn("the world is made of words", self.do(c, "read book"))
        self.assertIn("The top of the tower", self.do(c, "up"))
        self.assertIn("Inside the crooked tower", self.do(c, "d"))
        self.assertIn("You can't go north from here.", self.do(c, "north"))
        self.assertIn("You can't go south from here.", self.do(c, "s"))
        self.assertIn("What?", self.do(c, "dance wildly"))
        self.assertIn("Say what?", self.do(c, "say"))
        self.assertIn("tell <name> <text>", self.do(c, "help"))
        c.line("quit")
        self.assertTrue(c.closed())
        self.assertIn(b"Farewell, Ada.", c.buf)

    def test_what_a_new_player_tries(self):
        c = self.login("eve")
        self.assertIn("Look at what?", self.do(c, "look at"))
        self.assertIn("You look yourself over", self.do(c, "look at me"))
        self.assertIn("Water spills", self.do(c, "examine fountain"))
        self.assertIn("There is nothing here you can take.", self.do(c, "get all"))
        self.do(c, "west")
        got = self.do(c, "get all")
        self.assertIn("You take a leather-bound book.", got)
        self.assertIn("You already have it.", self.do(c, "get book"))
        self.assertIn("You carry a leather-bound book.", self.do(c, "i"))
        self.assertIn("You drop a leather-bound book.", self.do(c, "drop all"))
        self.assertIn("You carry nothing.", self.do(c, "drop all"))
        self.assertIn("You see a leather-bound book.", self.do(c, "look"))
        self.assertIn("Tell whom what?", self.do(c, "tell eve   "))
        self.assertIn("You tell yourself: two  spaces", self.do(c, "tell eve   two  spaces"))
        c.line("quit")
        self.assertTrue(c.closed())

    def test_two_players(self):
        a = self.login("bea")
        b = self.login("cyd")
        self.assertIn("Cyd appears in a shimmer of light.", a.until(b"light.\r\n").decode())
        who = self.do(a, "who")
        self.assertIn("2 travellers in Velmor:", who)
        self.assertIn("Bea", who)
        self.assertIn("Cyd", who)
        self.assertIn("You say: good morning", self.do(a, "say good morning"))
        self.assertIn(b"Bea says: good morning\r\n", b.until(b"morning\r\n"))
        self.assertIn("You tell Bea: psst", self.do(b, "tell bea psst"))
        self.assertIn(b"Cyd tells you: psst\r\n", a.until(b"psst\r\n"))
        self.assertIn("You emote: Bea waves", self.do(a, "emote waves"))
        self.assertIn(b"Bea waves\r\n", b.until(b"waves\r\n"))
        self.assertIn("Nobody called Zed is here.", self.do(a, "tell zed hello"))
        self.assertIn("Someone of that name is already here", self.login_taken("bea"))
        self.do(b, "east")
        self.assertIn(b"Cyd leaves east.\r\n", a.until(b"east.\r\n"))
        b.close()
        self.assertIn("1 traveller in Velmor:", self.wait_for_count(a, 1))


class ManyPlayers(Playing, unittest.TestCase):
    """Several players at once, the way they really play: racing for the same
    thing, leaving with their pockets full, hanging up, talking across rooms
    and typing rubbish.  Every test has a world of its own."""

    def setUp(self):
        self.driver = Driver(lib=DEMO_LIB, fail="What?")
        self.addCleanup(self.driver.stop)

    def tearDown(self):
        self.assertTrue(self.driver.alive(), self.driver.output())

    def walk(self, c, *dirs):
        for d in dirs:
            self.do(c, d)

    def sees(self, c):
        """The things (and people) `c` sees in its room."""
        text = self.do(c, "look")
        line = [l for l in text.split("\n") if l.startswith("You see ")]
        if not line:
            return []
        items = line[0][len("You see "):-1].replace(" and ", ", ").split(", ")
        return sorted(items)

    def carries(self, c):
        text = self.do(c, "i")
        self.assertRegex(text, r"You carry (nothing|.+)\.")
        if "You carry nothing." in text:
            return []
        line = [l for l in text.split("\n") if l.startswith("You carry ")][0]
        return sorted(line[len("You carry "):-1].replace(" and ", ", ").split(", "))

    def hang_up(self, c):
        """A connection lost without a goodbye: a reset, not a close."""
        c.s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        c.close()

    def test_two_players_grab_the_same_thing(self):
        # (where it lies, how the two ask for it, what it is)
        cases = [
            (("north",), "get apple", "a red apple"),
            (("east",), "take lantern", "a brass lantern"),
            (("west",), "get all", "a leather-bound book"),
        ]
        for n, (path, command, thing) in enumerate(cases):
            with self.subTest(command=command):
                a = self.login("ann" + "abc"[n])
                b = self.login("ben" + "abc"[n])
                self.walk(a, *path)
                self.walk(b, *path)
                a.quiet(0.2)
                # Both lines are on their way before either is answered.
                a.line(command)
                b.line(command)
                answers = [self.answer(a), self.answer(b)]
                winners = [i for i, t in enumerate(answers) if "You take %s." % thing in t]
                self.assertEqual(len(winners), 1, answers)
                winner, loser = (a, b) if winners == [0] else (b, a)
                lost = answers[1 - winners[0]]
                self.assertRegex(lost, r"There is no \w+ here\.|There is nothing here you can take\.")
                self.assertNotIn("You take", lost)
                self.assertEqual(self.carries(winner), [thing])
                self.assertEqual(self.carries(loser), [])
                self.assertNotIn(thing, self.sees(loser))
                # What the thing lets its holder do is not left with the loser.
                verb = {"a red apple": "eat apple", "a leather-bound book": "read book"}.get(thing)
                if verb:
                    self.assertIn("What?", self.do(loser, verb))
                    self.assertEqual(self.carries(winner), [thing])
                winner.line("quit")
                self.assertTrue(winner.closed())
                self.assertEqual(self.sees(loser).count(thing), 1)
                loser.line("quit")
                self.assertTrue(loser.closed())

    def test_quitting_with_full_pockets_leaves_the_things_behind(self):
        a = self.login("ada")
        b = self.login("bob")
        self.walk(a, "west")
        self.do(a, "get book")
        self.walk(a, "east", "east")
        self.do(a, "get lantern")
        self.walk(a, "west")
        self.assertEqual(self.carries(a), ["a brass lantern", "a leather-bound book"])
        b.quiet(0.2)
        a.line("quit")
        self.assertTrue(a.closed())
        self.assertIn(b"Farewell, Ada.", a.buf)
        self.assertIn(b"Ada leaves the world.\r\n", b.until(b"world.\r\n"))
        # Each is in the square once, nowhere else, and can be taken again.
        self.assertEqual(self.sees(b), ["a brass lantern", "a leather-bound book", "a stone fountain"])
        self.walk(b, "east")
        self.assertEqual(self.sees(b), [])
        self.walk(b, "west", "west")
        self.assertEqual(self.sees(b), [])
        self.walk(b, "east")
        self.assertIn("You take a leather-bound book.", self.do(b, "get book"))
        self.assertIn("the world is made of words", self.do(b, "read book"))
        self.assertEqual(self.sees(b), ["a brass lantern", "a stone fountain"])
        # Quitting with nothing is no different.
        self.do(b, "drop all")
        b.line("quit")
        self.assertTrue(b.closed())
        c = self.login("cyd")
        self.assertEqual(self.sees(c), ["a brass lantern", "a leather-bound book", "a stone fountain"])

    def test_hanging_up_while_holding_things(self):
        a = self.login("ada")
        b = self.login("bob")
        self.walk(a, "north")
        self.do(a, "get apple")
        self.walk(a, "south", "west")
        self.do(a, "get book")
        self.walk(a, "east")
        self.walk(b, "north", "south")
        b.quiet(0.2)
        self.hang_up(a)
        self.assertIn(b"Ada fades away.\r\n", b.until(b"away.\r\n"))
        self.assertEqual(self.sees(b), ["a leather-bound book", "a red apple", "a stone fountain"])
        self.assertIn("1 traveller in Velmor:", self.do(b, "who"))
        # The things work for whoever finds them.
        self.assertIn("You eat the apple.", self.do(b, "eat apple"))
        self.assertIn("Nobody called Ada is here.", self.do(b, "tell ada are you there?"))
        # The name is free again, and the new Ada owns nothing.
        a = self.login("ada")
        self.assertEqual(self.carries(a), [])
        self.assertEqual(self.sees(a), ["Bob", "a leather-bound book", "a stone fountain"])
        # Hanging up at the name prompt leaves nothing behind either.
        for hang in (self.hang_up, lambda c: c.close()):
            c = self.driver.connect()
            c.until(b"know you? ")
            c.send(b"zo")  # half a name
            hang(c)
        self.assertIn("2 travellers in Velmor:", self.wait_for_count(b, 2))

    def test_talk_between_rooms(self):
        a = self.login("ada")
        b = self.login("bob")
        c = self.login("cyd")
        self.walk(b, "east")
        self.walk(c, "north")
        for x in (a, b, c):
            x.quiet(0.3)
        self.assertIn("You say: hello square", self.do(a, "say hello square"))
        self.assertIn("You emote: Ada juggles", self.do(a, "emote juggles"))
        self.assertIn("You tell Bob: over here", self.do(a, "tell Bob over here"))
        self.assertEqual(b.until(b"here\r\n"), b"Ada tells you: over here\r\n")
        self.assertIn("You tell Ada: coming", self.do(b, "tell ADA coming"))
        self.assertEqual(a.until(b"coming\r\n"), b"Bob tells you: coming\r\n")
        self.assertIn("You tell Ada: from the garden", self.do(c, "tell ada from the garden"))
        self.assertEqual(a.until(b"garden\r\n"), b"Cyd tells you: from the garden\r\n")
        # Nothing said in one room reaches another.
        for x in (b, c):
            heard = self.do(x, "look")
            self.assertNotIn("hello square", heard)
            self.assertNotIn("juggles", heard)
            if x is b:
                self.assertNotIn("from the garden", heard)
        # Once together, they hear each other, and the third does not.
        self.walk(b, "west")
        self.assertIn(b"Bob arrives.\r\n", a.until(b"arrives.\r\n"))
        self.do(b, "emote bows")
        self.assertIn(b"Bob bows\r\n", a.until(b"bows\r\n"))
        self.do(a, "say welcome back")
        self.assertIn(b"Ada says: welcome back\r\n", b.until(b"back\r\n"))
        self.assertNotIn("welcome back", self.do(c, "look"))
        self.assertNotIn("bows", self.do(c, "look"))

    def test_who_after_quits_and_hang_ups(self):
        names = ["ada", "bob", "cyd", "dee"]
        cs = {n: self.login(n) for n in names}
        waiting = self.driver.connect()  # still at the name prompt
        self.addCleanup(waiting.close)
        waiting.until(b"know you? ")
        self.walk(cs["bob"], "east")
        self.walk(cs["cyd"], "north")

        def listed(c):
            text = self.do(c, "who")
            return re.findall(r"^  (\S+) +(.+)$", text, re.M)

        self.assertEqual(sorted(listed(cs["ada"])), [("Ada", "The town square"), ("Bob", "The Crooked Kettle"),
                                                     ("Cyd", "A walled garden"),
                                                     ("Dee", "The town square")])
        cs["bob"].line("quit")
        self.assertTrue(cs["bob"].closed())
        self.hang_up(cs["cyd"])
        self.wait_for_count(cs["ada"], 2)
        self.assertEqual(sorted(listed(cs["dee"])), [("Ada", "The town square"), ("Dee", "The town square")])
        self.assertIn("2 travellers in Velmor:", self.do(cs["dee"], "who"))
        waiting.line("cyd")
        self.assertIn(b"Welcome, Cyd.", waiting.until(PROMPT))
        self.assertIn("3 travellers in Velmor:", self.do(waiting, "who"))

    def test_the_same_name_twice(self):
        a = self.login("ada")
        # Two newcomers give the same name at the same moment: one gets it.
        x, y = self.driver.connect(), self.driver.connect()
        for c in (x, y):
            self.addCleanup(c.close)
            c.until(b"know you? ")
        x.line("bob")
        y.line("BOB")
        got = [self.answer_to_name(c) for c in (x, y)]
        self.assertEqual(sorted(b"Welcome, Bob." in g for g in got), [False, True], got)
        loser = x if b"Welcome" not in got[0] else y
        self.assertIn(b"Someone of that name is already here", got[[x, y].index(loser)])
        # The name of an existing player, in any case.
        self.assertIn("already here", self.login_taken("Ada"))
        self.assertIn("2 travellers in Velmor:", self.do(a, "who"))
        loser.line("cyd")
        self.assertIn(b"Welcome, Cyd.", loser.until(PROMPT))
        self.assertIn("3 travellers in Velmor:", self.do(a, "who"))
        # Once a player has gone the name can be used again.
        a.line("quit")
        self.assertTrue(a.closed())
        again = self.login("ada")
        self.assertIn("3 travellers in Velmor:", self.do(again, "who"))

    def answer_to_name(self, c):
        """What the login says to a name: a welcome or a refusal."""
        deadline = time.time() + 10
        while b"Another name: " not in c.buf and PROMPT not in c.buf and time.time() < deadline:
            c._fill(deadline)
        return c.quiet(0.1)

    def test_odd_input_in_the_middle_of_play(self):
        a = self.login("ada")
        b = self.login("bob")
        a.quiet(0.3)
        # (what ada sends, what she must see in the answer, what bob hears);
        # the bytes of the text pass through as they are, a byte 255 doubled
        # on the wire
        cases = [
            (b"", b"> ", None),
            (b"    ", b"> ", None),
            (b"\t", b"What?", None),
            (b"wibble", b"What?", None),
            (b"LOOK", b"What?", None),
            (b"x" * 5000, b"What?", None),
            (b"say " + b"y" * 5000, None, None),  # too long: given up
            (b"say " + b"y" * 1000, b"You say: " + b"y" * 1000, b"Ada says: " + b"y" * 1000 + b"\r\n"),
            (bytes(range(128, 255)), b"What?", None),
            (b"say caf\xc3\xa9 \xe9t\xe9", b"You say: caf\xc3\xa9 \xe9t\xe9\r\n",
             b"Ada says: caf\xc3\xa9 \xe9t\xe9\r\n"),
            (b"say two \xff\xff", b"You say: two \xff\xff\r\n", b"Ada says: two \xff\xff\r\n"),
            (b"emote \x80\x81", b"You emote: Ada \x80\x81\r\n", b"Ada \x80\x81\r\n"),
            (b"tell bob \xfe\xfd", b"You tell Bob: \xfe\xfd\r\n", b"Ada tells you: \xfe\xfd\r\n"),
            (b"tell \xe9\xe9 hi", b"Nobody called", None),
            (b"go \x80\xfe", b"You can't go", None),
            (b"get \xfe", b"There is no", None),
            (b"\xff\xf1\xff\xf6look", b"The town square", None),              # NOP, AYT
            (b"\xff\xfd\x63\xff\xfb\xc8look", b"The town square", None),      # unknown options
            (b"\xff\xfa\x18\x00vt100\xff\xf0look", b"The town square", None),  # a subnegotiation
            (b"\x08\x7f\x1b[A", None, None),
            (b"\rlook", b"The town square", None),  # a stray carriage return
        ]
        for data, answer, heard in cases:
            with self.subTest(data=data[:30]):
                a.send(data + b"\r\n")
                # After the first negotiation a prompt ends in IAC GA.
                text = a.until(b"> ").replace(b"\xff\xf9", b"")
                if answer == b"> ":
                    self.assertEqual(text, answer)
                elif answer:
                    self.assertIn(answer, text)
                if heard:
                    self.assertEqual(b.until(heard[-6:]), heard)
                a.quiet(0.2)
                # Still playing, and heard.
                self.assertIn("Exits: east, north, west.", self.do(a, "look"))
                self.do(a, "say still here")
                self.assertEqual(b.until(b"still here\r\n"), b"Ada says: still here\r\n")
        self.assertIn("2 travellers in Velmor:", self.do(b, "who"))

    def test_sloppy_typing_and_names_like_things(self):
        a = self.login("ada")
        b = self.login("bob")
        # A player may take any name that is not taken, "apple" too.
        apple = self.login("apple")
        self.walk(apple, "north")
        for x in (a, b):
            x.quiet(0.3)
        # (command with stray spaces, what ada must see); run in this order
        cases = [
            ("look  at   fountain", "Water spills"),
            ("look at  fountain", "Water spills"),
            ("drink  from  fountain", "cold and tastes of stone"),
            ("tell  bob  hello there", "You tell Bob: hello there"),
            ("say   two  words", "You say: two  words"),
            ("emote  waves", "You emote: Ada waves"),
            ("go  north", "A walled garden"),
            ("pet  cat", "purrs"),
            ("look at apple", "Apple is a traveller"),
            ("get  apple", "You take a red apple."),
            ("get apple", "You already have it."),
            ("eat   apple", "Crisp and sweet"),
            ("get apple", "You can't take Apple."),
            ("get bob", "There is no bob here."),
            ("get  ada", "There is no ada here."),
            ("go   south", "The town square"),
            ("west", "Inside the crooked tower"),
            ("get   book", "You take a leather-bound book."),
            ("read  book", "the world is made of words"),
            ("drop  book", "You drop a leather-bound book."),
            ("drop  all", "You carry nothing."),
            ("get  all", "You take a leather-bound book."),
        ]
        for command, answer in cases:
            with self.subTest(command=command):
                self.assertIn(answer, self.do(a, command))
        self.assertIn(b"Ada tells you: hello there\r\n", b.until(b"there\r\n"))
        self.assertIn(b"Ada says: two  words\r\n", b.until(b"words\r\n"))
        self.assertIn(b"Ada waves\r\n", b.until(b"waves\r\n"))
        self.assertIn(b"Ada takes a red apple.\r\n", apple.until(b"apple.\r\n"))

    def test_the_cat_while_players_come_and_go(self):
        # The cat speaks at every heart beat here, not once in fifteen.
        cat = os.path.join(self.driver.lib, "obj", "cat.c")
        with open(cat) as f:
            text = f.read()
        self.assertIn("random(15) == 0", text)
        with open(cat, "w") as f:
            f.write(text.replace("random(15) == 0", "1"))
        a = self.login("ada")
        self.walk(a, "north")
        self.assertIn(b"The cat ", a.until(b"The cat ", timeout=10))
        deadline = time.time() + 8
        n = 0
        while time.time() < deadline:
            name = "p" + "abcdefgh"[n % 8] * 2
            n += 1
            c = self.login(name)
            self.walk(c, "north")
            self.assertIn("purrs", self.do(c, "pet cat"))
            if n % 3 == 0:
                self.hang_up(c)
                self.assertIn(b"fades away", a.until(b"fades away.\r\n"))
            elif n % 3 == 1:
                c.line("quit")
                self.assertTrue(c.closed())
            else:
                self.walk(c, "south")
                c.line("quit")
                self.assertTrue(c.closed())
        # The cat kept purring for the one who stayed, and only there.
        a.quiet(0.1)
        self.assertIn(b"The cat ", a.until(b"The cat ", timeout=10))
        self.walk(a, "south")
        a.quiet(0.1)
        self.assertNotIn(b"The cat ", a.quiet(4.5))
        self.assertIn("1 traveller in Velmor:", self.wait_for_count(a, 1))
        self.assertIn("What?", self.do(a, "pet cat"))
        self.assertIn("a grey cat", self.do(a, "north"))
        self.assertIn(b"The cat ", a.until(b"The cat ", timeout=10))


if __name__ == "__main__":
    unittest.main()
