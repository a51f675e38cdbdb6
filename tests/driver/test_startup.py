"""Start-up of the real driver: the command line, the configuration file and
the debug log.

The temporary mudlib of these tests holds a simul_efun object but no master,
so every start-up that gets through the configuration ends at the load of the
master; that message on standard error is how a test sees that the
configuration was accepted.  Start-ups with a working master are tested with
the test mudlib (tests/mudlib).
"""

import os
import re
import subprocess
import tempfile
import unittest

BINARY = os.environ.get("VELMOR_BINARY", "velmor")

LOAD_FAILURE = "The master file secure/master was not loaded.\n"

BASE = [
    ("name", "Test World"),
    ("mudlib directory", None),  # filled with the temporary mudlib
    ("binary directory", "/binaries"),
    ("log directory", "/log"),
    ("include directories", "/include"),
    ("save binaries directory", "/binaries"),
    ("master file", "/secure/master"),
    ("simulated efun file", "/secure/simul_efun"),
    ("swap file", "/swapfile"),
    ("debug log file", "debug.log"),
    ("port number", "4000"),
    ("time to clean up", "600"),
    ("time to reset", "900"),
    ("time to swap", "300"),
    ("inherit chain size", "30"),
    ("maximum evaluation cost", "500000"),
    ("maximum array size", "15000"),
    ("maximum buffer size", "400000"),
    ("maximum mapping size", "15000"),
    ("maximum string length", "200000"),
    ("maximum bits in a bitfield", "1200"),
    ("maximum byte transfer", "10000"),
    ("maximum read file size", "200000"),
    ("hash table size", "7001"),
    ("object table size", "1501"),
]


def missing(key):
    return "*Error in config file.  Missing line:\n\t%s \n" % key


class StartupTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name
        self.mudlib = os.path.join(self.dir, "lib")
        os.makedirs(os.path.join(self.mudlib, "log"))
        os.makedirs(os.path.join(self.mudlib, "secure"))
        with open(os.path.join(self.mudlib, "secure", "simul_efun.c"), "w") as f:
            f.write("void create() {}\n")
        os.makedirs(os.path.join(self.mudlib, "include"))
        with open(os.path.join(self.mudlib, "include", "globals.h"), "w") as f:
            f.write("// included before every file\n")
        self.log = os.path.join(self.mudlib, "log", "debug.log")

    def tearDown(self):
        self.tmp.cleanup()

    def config_text(self, drop=(), replace=None, extra=()):
        """The base configuration without the keys in `drop`, with the values
        in `replace`, and the raw lines of `extra` appended."""
        replace = replace or {}
        lines = []
        for key, value in BASE:
            if key in drop:
                continue
            value = replace.get(key, value)
            if value is None:
                value = self.mudlib
            lines.append("%s : %s" % (key, value))
        lines.extend(extra)
        return "\n".join(lines) + "\n"

    def write_config(self, text, name="config.velmor"):
        path = os.path.join(self.dir, name)
        with open(path, "w") as f:
            f.write(text)
        return path

    def run_driver(self, *args, cwd=None):
        return subprocess.run([BINARY, *args], cwd=cwd or self.dir,
                              capture_output=True, text=True, timeout=60)

    def assert_accepted(self, proc):
        self.assertEqual(proc.returncode, 255, proc.stderr)
        self.assertTrue(proc.stderr.endswith(LOAD_FAILURE), proc.stderr)

    def read_log(self):
        with open(self.log) as f:
            return f.read()

    # ---- command line ----

    def test_no_configuration_argument(self):
        for args in ([], ["-c", "-Dfoo", "-e"]):
            proc = self.run_driver(*args)
            self.assertEqual(proc.returncode, 255)
            self.assertRegex(
                proc.stderr,
                r"^Velmor \S+ for Linux\.\n"
                r"You must specify the configuration filename as an argument\.\n$")
            self.assertEqual(proc.stdout, "")

    def test_bare_define_flag(self):
        config = self.write_config(self.config_text())
        proc = self.run_driver("-DFOO=1", config, "-D")
        self.assertEqual(proc.returncode, 255)
        self.assertTrue(proc.stderr.endswith("Illegal flag syntax: -D\n"), proc.stderr)
        self.assertEqual(proc.stdout, "Initializing internal tables....\n")
        self.assertFalse(os.path.exists(self.log))

    def test_bad_mudlib_directory(self):
        missing_dir = os.path.join(self.dir, "nowhere")
        config = self.write_config(self.config_text())
        proc = self.run_driver("-m" + missing_dir, config)
        self.assertEqual(proc.returncode, 255)
        self.assertTrue(proc.stderr.endswith("Bad mudlib directory: %s\n" % missing_dir))
        config = self.write_config(self.config_text(replace={"mudlib directory": missing_dir}))
        proc = self.run_driver(config)
        self.assertEqual(proc.returncode, 255)
        self.assertTrue(proc.stderr.endswith("Bad mudlib directory: %s\n" % missing_dir))
        # -m replaces the configured directory.
        self.assert_accepted(self.run_driver(config, "-m" + self.mudlib))

    def test_flags_after_load_are_not_looked_at_before_it(self):
        # An unknown flag is only reported once the master is loaded.
        config = self.write_config(self.config_text())
        self.assert_accepted(self.run_driver("-x", config, "-q"))

    def test_relative_names(self):
        # The file name and the mudlib directory are both relative to the
        # directory the driver is started in.
        self.write_config(self.config_text(replace={"mudlib directory": "lib"}),
                          name="world.cfg")
        proc = self.run_driver("world.cfg")
        self.assert_accepted(proc)
        self.assertTrue(proc.stderr.startswith("using config file: world.cfg\n"))
        self.assertIn(") starting up on Linux", self.read_log())

    # ---- the debug log ----

    def test_banner_and_log_truncated_at_start(self):
        with open(self.log, "w") as f:
            f.write("left over from an earlier run\n")
        config = self.write_config(self.config_text())
        proc = self.run_driver(config)
        self.assert_accepted(proc)
        self.assertEqual(proc.stdout, "Initializing internal tables....\n")
        log = self.read_log()
        self.assertRegex(
            log,
            r"^-{76}\nTest World \(Velmor \S+\) starting up on Linux - "
            r"\w{3} \w{3} [ \d]\d \d\d:\d\d:\d\d \d{4}\n\n$")
        self.assertEqual(proc.stderr, "using config file: %s\n%s%s" % (config, log, LOAD_FAILURE))

    def test_log_names(self):
        cases = [
            # (log directory, debug log file line, path inside the mudlib)
            ("/log", "debug log file : other.log", "log/other.log"),
            ("log", "debug log file : other.log", "log/other.log"),
            ("/log", None, "log/debug.log"),
        ]
        for logdir, line, path in cases:
            with self.subTest(line=line, logdir=logdir):
                extra = [line] if line else []
                config = self.write_config(self.config_text(
                    drop=("debug log file",), replace={"log directory": logdir}, extra=extra))
                proc = self.run_driver(config)
                self.assert_accepted(proc)
                with open(os.path.join(self.mudlib, path)) as f:
                    self.assertIn(") starting up on Linux", f.read())
                warning = "*Warning: Missing line in config file:\n\tdebug log file \n"
                self.assertEqual(warning in proc.stderr, line is None)

    def test_unwritable_log_goes_on(self):
        config = self.write_config(self.config_text(replace={"log directory": "/nolog"}))
        proc = self.run_driver(config)
        self.assert_accepted(proc)
        self.assertEqual(proc.stderr.count("Cannot write the debug log nolog/debug.log: "), 1)
        self.assertIn("starting up on Linux", proc.stderr)

    # ---- the configuration file ----

    def test_config_file_not_found(self):
        proc = self.run_driver("no-such.cfg")
        self.assertEqual(proc.returncode, 255)
        self.assertEqual(proc.stderr, "*Error: couldn't find or open config file: 'no-such.cfg'\n")

    def test_configuration_errors(self):
        base = self.config_text()
        cases = [
            ("only comments", "# a comment\n\n#another\n\n", missing("name")),
            ("indented key", base.replace("name :", " name :"), missing("name")),
            ("empty integer", self.config_text(replace={"maximum array size": ""}),
             missing("maximum array size")),
            ("blank integer", self.config_text(replace={"maximum array size": "   "}),
             missing("maximum array size")),
            ("non-numeric integer", self.config_text(replace={"maximum array size": "many"}),
             missing("maximum array size")),
            ("empty string", self.config_text(replace={"swap file": ""}), missing("swap file")),
            ("wrong case", base.replace("swap file", "Swap file"), missing("swap file")),
            ("first required missing is reported",
             self.config_text(drop=("object table size", "time to reset", "binary directory")),
             missing("binary directory")),
            ("port without number", base + "external_port_2 : telnet\n",
             "Syntax error in port specification\n"),
            ("port number before kind", base + "external_port_2 : 5000 telnet\n",
             "Syntax error in port specification\n"),
            ("unknown port kind", base + "external_port_3 : http 8080\n",
             "Unknown kind of external port: http\n"),
            ("line too long", base + "# " + "x" * 118 + "\n",
             "*Error in config file: line too long:\n# " + "x" * 118 + "\n...\n"),
        ]
        for label, text, message in cases:
            with self.subTest(label):
                config = self.write_config(text)
                proc = self.run_driver(config)
                self.assertEqual(proc.returncode, 255)
                self.assertEqual(proc.stderr, "using config file: %s\n%s" % (config, message))
                self.assertEqual(proc.stdout, "")

    def test_accepted_forms(self):
        base = self.config_text(drop=("name",))
        cases = [
            ("longest line", base + "name : " + "n" * 112 + "\n", "n" * 112),
            ("no blanks", base + "name:Tight\n", "Tight"),
            ("many blanks", base + "name   :\t  Loose  \n", "Loose  "),
            ("first wins", base + "name : First\nname : Second\n", "First"),
            ("empty value skipped", base + "name :\nname : Later\n", "Later"),
            ("comments between", "# c\n\n" + base + "#name : Commented\nname : Real\n", "Real"),
            ("no final newline", base + "name : Last", "Last"),
        ]
        for label, text, name in cases:
            with self.subTest(label):
                config = self.write_config(text)
                proc = self.run_driver(config)
                self.assert_accepted(proc)
                self.assertIn(") starting up", proc.stderr)
                self.assertIn("\n%s (Velmor " % name, self.read_log())

    def test_global_include_quoting_warning(self):
        warning = "Missing '\"' or '<' around global include file name; adding quotes.\n"
        for value, warned in (("globals.h", True), ('"globals.h"', False),
                              ("<globals.h>", False)):
            with self.subTest(value):
                config = self.write_config(self.config_text(
                    extra=["global include file : " + value]))
                proc = self.run_driver(config)
                self.assert_accepted(proc)
                self.assertEqual(proc.stderr.count(warning), 1 if warned else 0)

    def test_valid_ports_accepted(self):
        config = self.write_config(self.config_text(extra=[
            "external_port_1 : binary 5000",  # not read: "port number" holds slot 0
            "external_port_2 : binary 5001",
            "external_port_3 : ascii 5002",
            "external_port_5 :   telnet   5004",
        ]))
        self.assert_accepted(self.run_driver(config))


if __name__ == "__main__":
    unittest.main()
