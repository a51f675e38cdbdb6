"""Objects found by name on every call, as "/lib/counter"->add(i) does."""
import common
from lib.counter import Counter

objects = {"/lib/counter": Counter()}


def main():
    r = 0
    objects["/lib/counter"].reset_total()
    for i in range(1000000):
        r = objects["/lib/counter"].add(i)
    return r


common.run("calls_name", main)
