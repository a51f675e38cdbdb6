import common


def main():
    total = 0
    for r in range(4000):
        s = ""
        for _ in range(300):
            s += "abc"
        s += str(r)
        total = (total * 31 + len(s) + ord(s[r % 900])) & 0xffffff
    return total


common.run("strings", main)
