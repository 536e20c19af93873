#!/usr/bin/env python3
"""Measures the time an interface adds to each move on top of the engine's own.

    scripts/interface-latency.py polyglot [--moves N] [--time-cs CS | --st S] [ENGINE]
    scripts/interface-latency.py match [--games N] [--tc TC] [ENGINE]

The engine's own time for a move runs from the moment its read of the "go"
line returns to the moment it writes "bestmove"; both are taken from an
strace(1) of the engine's reads and writes (only those two system calls
stop it). The interface's time runs from writing the move (or the go) to
reading the answer.

polyglot: two polyglot sessions, each running ENGINE over the xboard
protocol, play each other: the move one answers is sent to the other as
"usermove". Before every move the side to move gets "time CS" and "otim CS"
(--time-cs, default 10: 100 ms left, under "level 0 1 0") or a fixed time
per move ("st S"). The wall time is from writing "usermove" (or "go" for the
first move of a game) to reading "move". Pondering is off ("easy").

match: ENGINE plays itself under "vestral-tools match" (--tc, default
0.05+0: "go wtime 50 btime 50" and shorter), and the runner's own reads and
writes are traced too: its time is from its write of "go" to its read of
"bestmove", as the runner measures it.

Prints the median, 95th percentile and maximum of the engine's time, the
interface's time and the difference, in milliseconds. Tracing costs a few
microseconds a traced call, so the differences are slight overestimates.
Needs strace and, for polyglot, Debian's polyglot (scripts/ensure-deps.sh
gui installs both).
"""
import argparse
import bisect
import os
import re
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# One system call of an strace -ttt -T log written with -ff (one file per
# process, so no call is split): its start time, name, buffer and duration.
CALL = re.compile(r'^(\d+\.\d+) (read|write)\((\d+), "(.*)"(?:\.\.\.)?, \d+\) = (-?\d+)[^<]*<(\d+\.\d+)>$')


def unescape(text):
    return text.encode("latin-1", "backslashreplace").decode("unicode_escape", "replace")


def trace_calls(path):
    """The reads and writes of one traced process: (kind, start, end, data)."""
    calls = []
    with open(path, errors="replace") as f:
        for line in f:
            m = CALL.match(line.rstrip("\n"))
            if not m or int(m.group(5)) <= 0:
                continue
            start, kind, data, duration = float(m.group(1)), m.group(2), unescape(m.group(4)), float(m.group(6))
            calls.append((kind, start, start + duration, data))
    return calls


def searches(calls):
    """The searches of an engine: (go read, bestmove written) times, from
    the return of the read that brought "go" to the write that holds
    "bestmove"; and the go lines."""
    found, go_lines, started = [], [], None
    for kind, start, end, data in calls:
        if kind == "read" and started is None:
            for line in data.split("\n"):
                if line.startswith("go"):
                    started = end
                    go_lines.append(line)
        elif kind == "write" and started is not None and re.search(r"(^|\n)bestmove", data):
            found.append((started, start))
            started = None
    return found, go_lines


def engine_spans(calls):
    """The engine's own time of each search in milliseconds, and the go lines."""
    found, go_lines = searches(calls)
    return [(end - start) * 1000 for start, end in found], go_lines


def strace_prefix(log):
    return ["strace", "-f", "-ff", "--seccomp-bpf", "-qq", "-ttt", "-T", "-s", "4096", "-e", "trace=read,write",
            "-e", "signal=none", "-o", log]


def quantiles(values):
    v = sorted(values)
    return statistics.median(v), v[min(len(v) - 1, int(len(v) * 0.95))], v[-1]


def report(pairs, what):
    print("%d moves" % len(pairs))
    if not pairs:
        return
    for name, values in (("engine (go -> bestmove)", [e for _, e in pairs]),
                         (what, [w for w, _ in pairs]),
                         ("added by the interface", [w - e for w, e in pairs])):
        print("%-32s median %8.3f ms   p95 %8.3f ms   max %8.3f ms" % ((name,) + quantiles(values)))


class Session:
    """One polyglot process spoken to in the xboard protocol."""

    def __init__(self, polyglot, ini):
        self.proc = subprocess.Popen([polyglot, ini], stdin=subprocess.PIPE, stdout=subprocess.PIPE, bufsize=0,
                                     cwd=os.path.dirname(ini))
        self.buf = b""

    def send(self, text):
        self.proc.stdin.write(text.encode())

    def line(self, timeout=30.0):
        end = time.time() + timeout
        while b"\n" not in self.buf:
            ready, _, _ = select.select([self.proc.stdout], [], [], max(0.0, end - time.time()))
            if not ready:
                raise RuntimeError("polyglot gave no line within %.0f s" % timeout)
            data = os.read(self.proc.stdout.fileno(), 65536)
            if not data:
                raise RuntimeError("polyglot closed its output")
            self.buf += data
        text, self.buf = self.buf.split(b"\n", 1)
        return text.decode(errors="replace").rstrip("\r")

    def answer(self):
        """The next move ("move e2e4" gives "e2e4"), or None when the game
        ended (a result or a resignation came instead)."""
        while True:
            text = self.line()
            if text.startswith("move "):
                return text[5:].strip()
            if re.match(r"^(1-0|0-1|1/2-1/2|resign)", text) or text.startswith("Illegal move"):
                return None


def run_polyglot(args, tmp):
    polyglot = shutil.which("polyglot") or "/usr/games/polyglot"
    sessions = []
    for side in range(2):
        log = os.path.join(tmp, "engine%d" % side)
        wrapper = os.path.join(tmp, "engine%d.sh" % side)
        with open(wrapper, "w") as f:
            f.write("#!/bin/sh\nexec %s %s\n" % (" ".join(strace_prefix(log)), args.engine))
        os.chmod(wrapper, 0o755)
        ini = os.path.join(tmp, "engine%d.ini" % side)
        with open(ini, "w") as f:
            f.write("[PolyGlot]\nEngineDir = %s\nEngineCommand = %s\nLog = false\nBook = false\n[Engine]\n"
                    % (tmp, wrapper))
        s = Session(polyglot, ini)
        s.send("xboard\nprotover 2\n")
        while "done=1" not in s.line():
            pass
        sessions.append(s)

    level = "st %g\n" % args.st if args.st else "level 0 1 0\n"
    clock = "" if args.st else "time %d\notim %d\n" % (args.time_cs, args.time_cs)
    walls = [[], []]
    moves_done, games = 0, 0
    while moves_done < args.moves:
        games += 1
        # Session 0 plays White from "go" on, session 1 Black (the side
        # "new" gives the engine); each answer is the other's usermove. A
        # game ends at its result or after 200 plies.
        sessions[0].send("new\neasy\n" + level + "force\n")
        sessions[1].send("new\neasy\n" + level)
        mover, command, plies = 0, "go\n", 0
        while moves_done < args.moves and plies < 200:
            s = sessions[mover]
            start = time.time()
            s.send(clock + command)
            move = s.answer()
            if move is None:
                break
            walls[mover].append((time.time() - start) * 1000)
            moves_done, plies = moves_done + 1, plies + 1
            command, mover = "usermove %s\n" % move, 1 - mover
        # Whatever a session still says about the finished game comes
        # before its pong.
        for s in sessions:
            s.send("force\nping %d\n" % games)
            while s.line() != "pong %d" % games:
                pass
    for s in sessions:
        s.send("quit\n")
        s.proc.wait(timeout=10)

    pairs, go_lines = [], []
    for side in range(2):
        files = [os.path.join(tmp, n) for n in os.listdir(tmp) if n.startswith("engine%d." % side)
                 and not n.endswith((".sh", ".ini"))]
        spans = []
        for path in files:
            s, g = engine_spans(trace_calls(path))
            spans += s
            go_lines += g
        if len(spans) != len(walls[side]):
            print("side %d: %d moves timed, %d searches traced; pairing the first ones"
                  % (side, len(walls[side]), len(spans)), file=sys.stderr)
        pairs += list(zip(walls[side], spans))
    print("polyglot %s, %d games; go lines such as: %s" % (level.strip() + (", " + clock.replace("\n", " ").strip() if clock else ""),
                                                          games, " | ".join(sorted(set(go_lines))[:3])))
    report(pairs, "interface (usermove -> move)")


def run_match(args, tmp):
    tools = os.path.join(os.path.dirname(os.path.abspath(args.engine)), "vestral-tools")
    log = os.path.join(tmp, "trace")
    command = strace_prefix(log) + [tools, "match", "--engine1", args.engine, "--games", str(args.games),
                                    "--tc", args.tc, "--pgn", os.path.join(tmp, "match.pgn"), "--quiet"]
    out = subprocess.run(command, capture_output=True, text=True)
    if out.returncode != 0 and not out.stdout:
        sys.exit(out.stderr.strip())
    # The match's score and its time forfeits.
    for line in out.stdout.splitlines():
        if line.startswith("engine 1 vs 2") or line.strip().startswith("time forfeits"):
            print(line)
    # The engines' searches, and the runner's: from the return of its write
    # of a go line to the return of its read that holds bestmove (a worker
    # process plays each game, so any traced process that writes go lines).
    engine, runner = [], []
    for name in sorted(os.listdir(tmp)):
        if not name.startswith("trace."):
            continue
        calls = trace_calls(os.path.join(tmp, name))
        found, _ = searches(calls)
        if found:
            engine += found
            continue
        wrote = None
        for kind, start, end, data in calls:
            if kind == "write" and re.search(r"(^|\n)go ", data):
                wrote = (start, end)
            elif kind == "read" and wrote is not None and re.search(r"(^|\n)bestmove", data):
                runner.append((wrote[0], wrote[1], end))
                wrote = None
    # The runner's clock starts when its write has returned. Each of its
    # searches pairs with the engine search whose go arrived first after
    # the write began.
    engine.sort()
    starts = [start for start, _ in engine]
    pairs = []
    for began, wrote, read in runner:
        i = bisect.bisect_left(starts, began)
        if i < len(engine) and engine[i][0] - began < 0.05:
            pairs.append(((read - wrote) * 1000, (engine[i][1] - engine[i][0]) * 1000))
    print("vestral-tools match --tc %s, %d games" % (args.tc, args.games))
    report(pairs, "runner (go -> bestmove)")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("mode", choices=["polyglot", "match"])
    parser.add_argument("engine", nargs="?", default=os.path.join(ROOT, "build/release/vestral"))
    parser.add_argument("--moves", type=int, default=120)
    parser.add_argument("--time-cs", type=int, default=10)
    parser.add_argument("--st", type=float, default=0)
    parser.add_argument("--games", type=int, default=4)
    parser.add_argument("--tc", default="0.05+0")
    args = parser.parse_args()
    args.engine = os.path.abspath(args.engine)
    if not shutil.which("strace"):
        sys.exit("strace is not installed (sh scripts/ensure-deps.sh gui installs it)")
    with tempfile.TemporaryDirectory() as tmp:
        (run_polyglot if args.mode == "polyglot" else run_match)(args, tmp)


if __name__ == "__main__":
    sys.exit(main())
