import common


def twice(x):
    return x * 2


def main():
    f, g = twice, lambda x: x + 3
    chk = 0
    for i in range(300000):
        chk = (chk + f(i) + g(i)) & 0xffffff
    return chk


common.run("funptr", main)
