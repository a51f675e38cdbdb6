"""The Marl test mudlib: the driver runs the world in this directory and its
test groups report their checks to the debug log (see README.md).

The world is copied to a temporary directory first, so that a run can change
its files (the "EDIT" requests of the groups) and several runs never share a
log.  The same copy serves the start-up tests below, which need a master.
"""

import os
import re
import shutil
import subprocess
import tempfile
import threading
import unittest

BINARY = os.environ.get("VELMOR_BINARY", "velmor")
HERE = os.path.dirname(os.path.abspath(__file__))
TIME_LIMIT = 120  # seconds for a whole run; the runner gives up after 60

# Lines that fail a run wherever they appear.
BAD_LINE = re.compile(r"^(FAIL |UNCAUGHT |TIMEOUT |No error handler for error)")


def make_world(tmp):
    """Copies the mudlib into `tmp` and writes include/test_list.h, the list
    of groups the master preloads.  Returns the world's path and the group
    names."""
    world = os.path.join(tmp, "world")
    shutil.copytree(HERE, world, ignore=shutil.ignore_patterns(
        "log", "__pycache__", "*.py", "README.md"))
    os.makedirs(os.path.join(world, "log"))
    groups = sorted(name[:-2] for name in os.listdir(os.path.join(world, "t"))
                    if name.endswith(".c"))
    with open(os.path.join(world, "include", "test_list.h"), "w") as f:
        f.write("#define TEST_GROUPS ({ %s })\n"
                % ", ".join('"/t/%s"' % g for g in groups))
    return world, groups


def run_world(world, *args, config="config.velmor"):
    """Runs the driver in `world` until it exits (or the time limit kills
    it).  Serves "EDIT <file> <variant>" requests by copying
    <file>.<variant> over <file>, and "RESTORE <file>" by putting the
    original back.  Returns (exit status, standard error
    lines, standard output)."""
    proc = subprocess.Popen([BINARY, *args, config], cwd=world, text=True,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    killer = threading.Timer(TIME_LIMIT, proc.kill)
    killer.start()
    out = []
    reader = threading.Thread(target=lambda: out.append(proc.stdout.read()))
    reader.start()
    lines = []
    try:
        for line in proc.stderr:
            lines.append(line)
            m = re.match(r"^(EDIT|RESTORE) (\S+)(?: (\S+))?$", line.rstrip("\n"))
            if m:
                path = os.path.join(world, m.group(2))
                if not os.path.exists(path + ".orig"):
                    shutil.copyfile(path, path + ".orig")
                variant = path + "." + m.group(3) if m.group(1) == "EDIT" else path + ".orig"
                shutil.copyfile(variant, path)
        proc.wait()
    finally:
        proc.stderr.close()
        killer.cancel()
        reader.join()
        proc.stdout.close()
    return proc.returncode, lines, "".join(out)


class MudlibTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.world, self.groups = make_world(self.tmp.name)

    def tearDown(self):
        self.tmp.cleanup()

    def write(self, name, text):
        path = os.path.join(self.world, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)

    def config(self, name, **replace):
        """A copy of the world's configuration with some values replaced
        (None drops the line)."""
        with open(os.path.join(self.world, "config.velmor")) as f:
            lines = f.read().splitlines()
        keys = {k.replace("_", " "): v for k, v in replace.items()}
        result = []
        for line in lines:
            key = line.split(":")[0].strip()
            if key in keys:
                if keys[key] is not None:
                    result.append("%s : %s" % (key, keys[key]))
                continue
            result.append(line)
        self.write(name, "\n".join(result) + "\n")
        return name

    def test_groups(self):
        status, lines, _ = run_world(self.world, "-e", "-fhello", "-fworld")
        text = "".join(lines)
        bad = [line for line in lines if BAD_LINE.match(line)]
        self.assertEqual(bad, [], text)
        done = {line.split()[1] for line in lines if line.startswith("done ")}
        self.assertEqual(sorted(set(self.groups) - done), [], text)
        self.assertIn("all groups done\n", lines, text)
        self.assertEqual(status, 0, text)
        checks = sum(1 for line in lines if line.startswith("ok "))
        self.assertGreater(checks, 0)

    # ---- start-up with a master ----

    def assert_exit(self, args, status, message, config="config.velmor"):
        got, lines, _ = run_world(self.world, *args, config=config)
        text = "".join(lines)
        self.assertEqual(got, status, text)
        self.assertIn(message, text)
        return text

    def test_flag_errors_and_unknown_flags(self):
        self.assert_exit(["-ferror"], 255,
                         'Error while calling master::flag("error"), aborting ...\n')
        text = self.assert_exit(["-q"], 255, "Unknown flag: -q\n")
        self.assertNotIn("Initializations complete.", text)

    def test_compile_flags(self):
        self.write("t/zz_stop.c", "void run() { shutdown(0); }\n")
        self.write("include/test_list.h", '#define TEST_GROUPS ({ "/t/zz_stop" })\n')
        # The flags take effect after the master has loaded.
        text = self.assert_exit(["-c", "-d"], 0, " compiling /t/zz_stop.c ... done\n")
        self.assertIn("Driver must be compiled with DEBUG on to use -d.\n", text)
        self.assertNotIn(" compiling /secure/master.c", text)

    def test_core_objects_that_do_not_load(self):
        self.write("secure/broken.c", "int f() { return }\n")
        self.write("secure/noroot.c", "void create() {}\n")
        self.write("secure/badroot.c", "int get_root_uid() { return 1; }\n")
        self.write("secure/nobb.c", 'string get_root_uid() { return "Root"; }\n')
        cases = [
            ({"master_file": "/secure/nothere"}, "The master file secure/nothere was not loaded.\n"),
            ({"simulated_efun_file": "/secure/nothere"},
             "The simul_efun file secure/nothere.c was not loaded.\n"),
            ({"simulated_efun_file": "/secure/broken"},
             "The simul_efun (/secure/broken) and master (/secure/master) objects must be loadable.\n"),
            # The configured master name is reported as normalised.
            ({"master_file": "/secure/broken.c"},
             "The simul_efun (/secure/simul_efun) and master (/secure/broken) objects must be loadable.\n"),
            ({"master_file": "/secure/noroot"},
             "No function get_root_uid() in master object; possibly the mudlib doesn't want "
             "PACKAGE_UIDS to be defined.\n"),
            ({"master_file": "/secure/badroot"}, "get_root_uid() in master object does not work.\n"),
            ({"master_file": "/secure/nobb"}, "get_bb_uid() in the master file does not work\n"),
        ]
        for replace, message in cases:
            with self.subTest(message):
                config = self.config("variant.velmor", **replace)
                self.assert_exit([], 255, message, config=config)

    def test_no_simul_efun_file(self):
        self.write("include/test_list.h", '#define TEST_GROUPS ({ "/t/zz_stop" })\n')
        self.write("t/zz_stop.c", "void run() { shutdown(3); }\n")
        config = self.config("variant.velmor", simulated_efun_file=None)
        text = self.assert_exit([], 3, "No simul_efun\n", config=config)
        self.assertNotIn("UNCAUGHT", text)


if __name__ == "__main__":
    unittest.main()
