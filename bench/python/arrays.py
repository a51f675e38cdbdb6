import common


def main():
    n, a, x = 100000, [], 12345
    for _ in range(n):
        x = (x * 1103515245 + 12345) & 0x7fffffff
        a.append(x & 0xffff)
    chk = 0
    for _ in range(5):
        for i in range(n):
            chk = (chk * 31 + a[i]) & 0xffffff
    b = sorted(a)
    for i in range(n):
        chk = (chk * 31 + b[i]) & 0xffffff
    return chk


common.run("arrays", main)
