import common


def main():
    chk = 0
    for i in range(50000):
        s = "%d:%5d|%-8s|%x|%s" % (i, i % 1000, "n" + str(i % 37), i * 3, "end")
        chk = (chk * 31 + len(s) + ord(s[len(s) // 2])) & 0xffffff
    return chk


common.run("sprintf", main)
