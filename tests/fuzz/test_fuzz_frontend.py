#!/usr/bin/env python3
"""A bounded libFuzzer run of the lexer and parser: arbitrary bytes must
never crash, hang or leak.  Skipped (passing) where clang is missing."""
import os
import shutil
import subprocess
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))


def main():
    if not shutil.which("clang++") or not shutil.which("bison"):
        print("clang++ or bison missing: fuzz run skipped")
        return 0
    env = dict(os.environ)
    env["ASAN_OPTIONS"] = "detect_leaks=1:abort_on_error=0"
    seconds = os.environ.get("VELMOR_FUZZ_SECONDS", "20")
    r = subprocess.run([os.path.join(ROOT, "tools", "fuzz-frontend"), seconds], cwd=ROOT, env=env,
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, errors="replace")
    if r.returncode != 0:
        print(r.stdout[-20000:])
        print("fuzz run failed with status", r.returncode)
        return 1
    print(r.stdout.strip().splitlines()[-1] if r.stdout.strip() else "done")
    return 0


if __name__ == "__main__":
    sys.exit(main())
