#!/usr/bin/env python3
"""Measures how fast a UCI engine answers while it searches.

    scripts/latency.py [--trials N] [--fresh] [--positions FILE] [ENGINE]

ENGINE defaults to build/release/vestral. Each trial sets up a position,
sends "go infinite", waits 50-400 ms, sends "isready" and times "readyok",
waits 0-300 ms more, sends "stop" and times "bestmove". Prints the median,
90th percentile and maximum of both delays and the slowest trials with
their positions. --fresh starts a new engine process for every trial (so
every search is the first one of its process). --positions reads one
position command argument per line ("startpos ...", "fen ...") instead of
the built-in set. A search that ends by itself before "stop" (a dead-drawn
or solved position can reach the last iteration) is reported and skipped.
"""
import argparse
import os
import random
import select
import statistics
import subprocess
import sys
import time

POSITIONS = [
    "startpos",
    "startpos moves e2e4 e7e5 g1f3 b8c6 f1b5 a7a6",
    "fen r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP2BPPP/R2QKB1R w KQ - 0 8",
    "fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "fen 8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "fen 6k1/5ppp/8/8/8/8/5PPP/3Q2K1 b - - 0 1",
    "fen 7k/7P/5K2/8/8/8/8/8 w - - 0 1",  # lone king: nearly all black moves
    "fen 8/8/8/3k4/8/8/3PK3/8 w - - 0 1",
]


class Engine:
    def __init__(self, path):
        self.proc = subprocess.Popen([path], stdin=subprocess.PIPE, stdout=subprocess.PIPE, bufsize=0)
        self.buf = b""

    def send(self, text):
        self.proc.stdin.write(text.encode())

    def line(self, timeout=60.0):
        end = time.monotonic() + timeout
        while b"\n" not in self.buf:
            ready, _, _ = select.select([self.proc.stdout], [], [], max(0.0, end - time.monotonic()))
            if not ready:
                raise RuntimeError("no answer within %.0f s" % timeout)
            data = os.read(self.proc.stdout.fileno(), 65536)
            if not data:
                raise RuntimeError("the engine closed its output")
            self.buf += data
        text, self.buf = self.buf.split(b"\n", 1)
        return text.decode(errors="replace")

    def quit(self):
        self.send("quit\n")
        self.proc.wait()


def summary(name, samples):
    values = sorted(s for s, _ in samples)
    if not values:
        print("%s: no samples" % name)
        return
    print("%-18s n=%d  median %.2f ms  p90 %.2f ms  max %.2f ms"
          % (name, len(values), statistics.median(values), values[int(len(values) * 0.9)], values[-1]))
    for delay, position in sorted(samples, reverse=True)[:3]:
        print("    %8.2f ms  %s" % (delay, position))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("engine", nargs="?", default="build/release/vestral")
    parser.add_argument("--trials", type=int, default=100)
    parser.add_argument("--fresh", action="store_true")
    parser.add_argument("--positions")
    args = parser.parse_args()
    positions = POSITIONS
    if args.positions:
        with open(args.positions) as f:
            positions = [l.strip() for l in f if l.strip()]

    rnd = random.Random(1)
    stops, readies, skipped = [], [], 0
    engine = None
    for trial in range(args.trials):
        if engine is None or args.fresh:
            if engine is not None:
                engine.quit()
            engine = Engine(args.engine)
            engine.send("isready\n")
            while engine.line() != "readyok":
                pass
        position = positions[trial % len(positions)]
        engine.send("position %s\ngo infinite\n" % position)
        time.sleep(rnd.uniform(0.05, 0.4))
        start = time.monotonic()
        engine.send("isready\n")
        ended = False
        while True:
            text = engine.line()
            ended = ended or text.startswith("bestmove")
            if text == "readyok":
                break
        readies.append(((time.monotonic() - start) * 1000, position))
        if ended:
            skipped += 1
            continue
        time.sleep(rnd.uniform(0.0, 0.3))
        start = time.monotonic()
        engine.send("stop\n")
        while not engine.line().startswith("bestmove"):
            pass
        stops.append(((time.monotonic() - start) * 1000, position))
    engine.quit()
    summary("stop -> bestmove", stops)
    summary("isready -> readyok", readies)
    if skipped:
        print("%d searches ended by themselves before stop" % skipped)


if __name__ == "__main__":
    sys.exit(main())
