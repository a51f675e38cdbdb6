import common


def main():
    n, chk = 50000, 0
    m = {}
    for i in range(n):
        m[i * 7] = i
    for i in range(0, n * 7, 3):
        chk = (chk + m.get(i, 0)) & 0xffffff
    for i in range(0, n, 2):
        del m[i * 7]
    for i in range(0, n * 7, 5):
        chk = (chk + m.get(i, 0)) & 0xffffff
    s = {}
    for i in range(n):
        s["k" + str(i)] = i
    for i in range(n):
        chk = (chk + s["k" + str(i * 3 % n)]) & 0xffffff
    for i in range(0, n, 2):
        del s["k" + str(i)]
    return chk + len(m) + len(s)


common.run("mappings", main)
