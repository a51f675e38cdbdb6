#!/usr/bin/env python3
"""Loading, cloning and destruction in a real world.

Builds a throw-away mudlib, runs the driver on it and times, from the
driver's own log lines: loading 1,000 distinct files, cloning 100,000
objects of a two-variable program, an idle world holding those clones (CPU
time and resident memory), and destructing them all.

    cmake --build build/release --target velmor
    bench/world_bench.py [build/release/velmor]
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

FILES = 1000
CLONES = 100000
IDLE_SECONDS = 4

MASTER = r"""
string get_root_uid() { return "Root"; }
string get_bb_uid() { return "Backbone"; }
string creator_file(string file) { return "Bench"; }
string *epilog(int flag) { return ({ "/bench" }); }
void preload(string file) { load_object(file)->run(); }
"""

BENCH = r"""
object *clones;

void run() {
    int i;
    debug_message("start");
    for (i = 0; i < %(files)d; i++)
        load_object("/files/f" + i);
    debug_message("loaded");
    clones = allocate(%(clones)d);
    for (i = 0; i < %(clones)d; i++)
        clones[i] = clone_object("/obj/two");
    debug_message("cloned");
    call_out("destroy", %(idle)d);
}

void destroy() {
    int i;
    debug_message("destructing");
    for (i = 0; i < %(clones)d; i++)
        destruct(clones[i]);
    clones = 0;
    debug_message("destructed");
    call_out("stop", 0);
}

void stop() {
    shutdown(0);
}
"""

CONFIG = """name : Bench
mudlib directory : .
master file : /secure/master
simulated efun file : /secure/simul_efun
log directory : /log
include directories : /include
binary directory : /binaries
save binaries directory : /binaries
swap file : /swapfile
port number : 0
time to clean up : 100000
time to reset : 100000
time to swap : 100000
inherit chain size : 30
maximum evaluation cost : 2000000000
maximum array size : 200000
maximum buffer size : 400000
maximum mapping size : 15000
maximum string length : 200000
maximum bits in a bitfield : 1200
maximum byte transfer : 10000
maximum read file size : 200000
reserved size : 0
hash table size : 65536
object table size : 262144
"""


def write(root, name, text):
    path = os.path.join(root, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


def status_kb(pid, field):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        parts = f.read().rsplit(")", 1)[1].split()
    ticks = os.sysconf("SC_CLK_TCK")
    return (int(parts[11]) + int(parts[12])) / ticks


def main():
    binary = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/release/velmor")
    with tempfile.TemporaryDirectory() as root:
        write(root, "config.velmor", CONFIG)
        write(root, "secure/master.c", MASTER)
        write(root, "secure/simul_efun.c", "void create() {}\n")
        write(root, "obj/two.c", "int a, b;\n")
        write(root, "bench.c", BENCH % {"files": FILES, "clones": CLONES, "idle": IDLE_SECONDS})
        os.makedirs(os.path.join(root, "log"))
        for i in range(FILES):
            write(root, "files/f%d.c" % i, "int a%d;\nint f() { return %d; }\n" % (i, i))

        proc = subprocess.Popen([binary, "config.velmor"], cwd=root, text=True,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        seen = {}
        rss = {}
        for line in proc.stderr:
            word = line.strip()
            if word in ("start", "loaded", "cloned", "destructing", "destructed"):
                seen[word] = time.monotonic()
                rss[word] = status_kb(proc.pid, "VmRSS")
                if word == "cloned":
                    # Let the world settle into its idle loop, then measure it.
                    time.sleep(1)
                    cpu0, t0 = cpu_seconds(proc.pid), time.monotonic()
                    time.sleep(IDLE_SECONDS - 2)
                    idle_cpu = (cpu_seconds(proc.pid) - cpu0) / (time.monotonic() - t0)
                    idle_rss = status_kb(proc.pid, "VmRSS")
        proc.wait()
        if proc.returncode != 0 or len(seen) < 5:
            print("the bench world failed (status %d)" % proc.returncode)
            return 1

    per_clone = (rss["cloned"] - rss["loaded"]) * 1024 / CLONES
    print("load %d files:          %8.1f ms" % (FILES, (seen["loaded"] - seen["start"]) * 1000))
    print("clone %d objects:     %8.1f ms" % (CLONES, (seen["cloned"] - seen["loaded"]) * 1000))
    print("destruct them:            %8.1f ms" % ((seen["destructed"] - seen["destructing"]) * 1000))
    print("idle world CPU:           %8.2f %%" % (idle_cpu * 100))
    print("idle world resident:      %8.1f MB" % (idle_rss / 1024))
    print("resident bytes per clone: %8.1f (16 of them the array slot holding it)" % per_clone)
    return 0


if __name__ == "__main__":
    sys.exit(main())
