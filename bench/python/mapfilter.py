import itertools

import common


def main():
    a = list(range(1000))
    chk = 0
    for r in range(300):
        b = list(map(lambda x, k: x * 3 + k, a, itertools.repeat(r)))
        c = list(filter(lambda x: x & 1, b))
        chk = (chk * 31 + len(c) + c[r % len(c)]) & 0xffffff
    return chk


common.run("mapfilter", main)
