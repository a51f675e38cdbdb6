"""The demo world (mudlib/) played through as a new player would: log in,
look around, walk, pick things up, use them, talk to a second player, and
quit."""
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from netlib import DEMO_LIB, Driver  # noqa: E402

PROMPT = b"\r\n> "  # every answer ends with a line end


class DemoWorld(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.driver = Driver(lib=DEMO_LIB, fail="What?")

    @classmethod
    def tearDownClass(cls):
        cls.driver.stop()

    def tearDown(self):
        self.assertTrue(self.driver.alive(), self.driver.output())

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
        lines = c.until(PROMPT).decode().split("\r\n")
        return "\n".join(l for l in lines if not l.startswith(self.CAT))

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


if __name__ == "__main__":
    unittest.main()
