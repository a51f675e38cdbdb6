import common
from lib.counter import Counter

c = Counter()


def main():
    r = 0
    c.reset_total()
    for i in range(1000000):
        r = c.add(i)
    return r


common.run("calls", main)
