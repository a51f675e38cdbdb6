"""Runs a program's main() several times (the count is the first
command-line argument, 5 by default) and prints: name checksum median_ms
best_ms."""
import sys
import time


def run(name, main):
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    times, last = [], None
    for _ in range(runs):
        t0 = time.perf_counter()
        r = main()
        t1 = time.perf_counter()
        times.append((t1 - t0) * 1000)
        if last is not None and r != last:
            print(f"{name} - ERROR checksum changed between runs")
            sys.exit(1)
        last = r
    times.sort()
    print(f"{name} {last} {times[len(times) // 2]:.2f} {times[0]:.2f}")
