import common


def main():
    n, total = 2000, 0
    for i in range(n):
        for j in range(n):
            total += (i ^ j) & 255
    return total


common.run("loop", main)
