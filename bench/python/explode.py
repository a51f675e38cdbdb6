import common


def main():
    line = "w0"
    for i in range(1, 200):
        line += ",w" + str(i)
    chk = 0
    for r in range(2000):
        parts = line.split(",")
        joined = "-".join(parts)
        chk = (chk * 31 + len(parts) + len(joined) + ord(joined[r % 100])) & 0xffffff
    return chk


common.run("explode", main)
