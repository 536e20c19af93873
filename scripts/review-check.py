#!/usr/bin/env python3
"""Measures a review against a deeper one of the same games.

    scripts/review-check.py REFERENCE.pgn CANDIDATE.pgn [CANDIDATE.pgn ...]

Each file is `vestral-tools annotate` output over the same games (in the
same order): REFERENCE.pgn from a deep search (for example Stockfish at
1.5 million nodes a position with lichess's curve), each CANDIDATE.pgn from
the settings to judge. For each candidate it prints, over the main-line
moves of the games that both files annotated:

  - any mark: precision and recall of the candidate's $6/$2/$4 against the
    reference's (a move marked at all, whatever the mark), and their F1;
  - blunders: precision and recall of the candidate's $4 against the
    reference's $4;
  - accuracy: the mean absolute difference of the two summaries' per-side
    accuracies, in points;
  - better move: of the moves both mark, the share whose better line
    starts with the reference's move.

The marks are read from the NAGs and the accuracies from the summary
comment, as a player reads them, not worked out again from the scores.
"""
import re
import sys

MARKS = {"$6": 1, "$2": 2, "$4": 3}
RESULTS = ("1-0", "0-1", "1/2-1/2", "*")


def tokens(text):
    """Comments, parentheses and other symbols of a movetext, in order."""
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if c.isspace():
            i += 1
        elif c == "{":
            j = text.find("}", i)
            j = n if j < 0 else j
            yield "comment", text[i + 1:j]
            i = j + 1
        elif c in "()":
            yield c, c
            i += 1
        else:
            j = i
            while j < n and not text[j].isspace() and text[j] not in "{}()":
                j += 1
            yield "symbol", text[i:j]
            i = j


def read(path):
    """Per game: its label, the main line's moves (SAN, mark, better move)
    and the summary's accuracies (White, Black), None where not stated."""
    games = []
    for chunk in re.split(r"\n(?=\[Event )", open(path, encoding="utf-8", errors="replace").read()):
        if "[Event" not in chunk:
            continue
        head, _, body = chunk.partition("\n\n")
        label = " - ".join(re.findall(r'\[(?:White|Black) "([^"]*)"\]', head))
        moves, depth, want_first = [], 0, False
        accuracy = [None, None]
        for kind, t in tokens(body):
            if kind == "(":
                depth += 1
                want_first = depth == 1 and bool(moves)
            elif kind == ")":
                depth -= 1
            elif depth > 0:
                if want_first and kind == "symbol" and not re.match(r"^\d+\.+$", t) and not t.startswith("$"):
                    moves[-1]["better"] = re.sub(r"^\d+\.+", "", t)
                    want_first = False
            elif kind == "comment":
                flat = " ".join(t.split())
                for i, side in enumerate(("White", "Black")):
                    m = re.search(side + r": accuracy ([\d.]+)", flat)
                    if m:
                        accuracy[i] = float(m.group(1))
            elif t.startswith("$"):
                if moves and t in MARKS:
                    moves[-1]["mark"] = MARKS[t]
            elif not re.match(r"^\d+\.+$", t) and t not in RESULTS:
                moves.append({"san": re.sub(r"^\d+\.+", "", t), "mark": 0})
        games.append({"label": label, "moves": moves, "accuracy": accuracy})
    return games


def compare(ref, cand):
    """The figures of one candidate against the reference."""
    c = dict(tp=0, fp=0, fn=0, btp=0, bfp=0, bfn=0, both=0, same=0, moves=0)
    errors = []
    for r, k in zip(ref, cand):
        if r["label"] != k["label"] or len(r["moves"]) != len(k["moves"]):
            sys.exit(f"review-check: the files differ at game {r['label']!r} / {k['label']!r}")
        for a, b in zip(r["moves"], k["moves"]):
            x, y = a["mark"], b["mark"]
            c["moves"] += 1
            c["tp"] += x > 0 and y > 0
            c["fp"] += x == 0 and y > 0
            c["fn"] += x > 0 and y == 0
            c["btp"] += x == 3 and y == 3
            c["bfp"] += x != 3 and y == 3
            c["bfn"] += x == 3 and y != 3
            if x > 0 and y > 0 and "better" in a:
                c["both"] += 1
                c["same"] += b.get("better") == a["better"]
        for u, v in zip(r["accuracy"], k["accuracy"]):
            if u is not None and v is not None:
                errors.append(abs(u - v))
    share = lambda a, b: a / b if b else 0.0
    p, rc = share(c["tp"], c["tp"] + c["fp"]), share(c["tp"], c["tp"] + c["fn"])
    return {
        "games": min(len(ref), len(cand)),
        "moves": c["moves"],
        "marked": c["tp"] + c["fn"],
        "P": p,
        "R": rc,
        "F1": share(2 * p * rc, p + rc),
        "BP": share(c["btp"], c["btp"] + c["bfp"]),
        "BR": share(c["btp"], c["btp"] + c["bfn"]),
        "accuracy": share(sum(errors), len(errors)),
        "better": share(c["same"], c["both"]),
    }


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    ref = read(sys.argv[1])
    print("| file | any mark P / R (F1) | blunders P / R | accuracy error | better move |")
    print("|---|---|---|---|---|")
    for path in sys.argv[2:]:
        f = compare(ref, read(path))
        print(f"| {path} | {f['P']:.2f} / {f['R']:.2f} ({f['F1']:.2f}) | {f['BP']:.2f} / {f['BR']:.2f} "
              f"| {f['accuracy']:.2f} | {f['better']:.2f} |")
    print(f"({f['games']} games, {f['moves']} moves, {f['marked']} marked by the reference)")


if __name__ == "__main__":
    main()
