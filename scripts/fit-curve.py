#!/usr/bin/env python3
"""Fits the constant of the annotator's winning-chance curve to games with
known results.

    scripts/fit-curve.py VESTRAL.pgn [REFERENCE.pgn [REFERENCE_K]]

Each file is `vestral-tools annotate` output over the same games, all of
which ended on the board (a game lost on time tells nothing about its
positions): VESTRAL.pgn scored by vestral, REFERENCE.pgn by the engine
whose curve is known (Stockfish, whose centipawns lichess fitted its curve
Win% = 100 / (1 + exp(-0.00368208 * cp)) to; REFERENCE_K, by default that
constant).

Every move's `[%eval]` is a sample: the score of the position after it,
from White's side, clamped to +-10 pawns (mate scores left out), and the
game's result for White (1, 1/2 or 0). For each file the script fits k by
maximum likelihood, the logistic curve's expected score against the
results, as lichess fitted its own, and prints the fit's log-loss and a
table of observed against predicted scores by score band.

With a reference, the fitted constants' ratio is the scale of vestral's
scores against the reference's, measured through the same positions and
the same outcomes; vestral's curve is then REFERENCE_K times that ratio,
so that a vestral score means the winning chance that the reference's
curve gives the reference's score of the same positions. (A fit to engine
games alone depends on who played them: the ratio cancels that, since
both engines are fitted to the same games.)
"""
import math
import re
import sys

LICHESS = 0.00368208
BANDS = [(-1000, -500), (-500, -300), (-300, -200), (-200, -100), (-100, -50), (-50, 50), (50, 100), (100, 200),
         (200, 300), (300, 500), (500, 1001)]


def games(path):
    """The games of an annotated PGN file: (tags, movetext)."""
    text = open(path, encoding="utf-8", errors="replace").read()
    for chunk in re.split(r"\n(?=\[Event )", text):
        tags = dict(re.findall(r'^\[(\w+) "([^"]*)"\]', chunk, re.M))
        if "Result" in tags:
            yield tags, chunk[chunk.find("\n\n"):]


def samples(path):
    """(game, ply, clamped centipawns, White's result) for every scored move."""
    out = []
    for number, (tags, body) in enumerate(games(path)):
        if tags.get("Termination", "normal").lower() != "normal":
            continue
        result = {"1-0": 1.0, "0-1": 0.0, "1/2-1/2": 0.5}.get(tags["Result"])
        if result is None:
            continue
        for ply, m in enumerate(re.finditer(r"\[%eval (#?)(-?[\d.]+)\]", body)):
            if not m.group(1):
                out.append((number, ply, max(-1000.0, min(1000.0, float(m.group(2)) * 100)), result))
    return out


def expected(k, cp):
    return 1.0 / (1.0 + math.exp(-k * cp))


def log_loss(k, data):
    total = 0.0
    for _, _, x, y in data:
        p = min(max(expected(k, x), 1e-12), 1 - 1e-12)
        total -= y * math.log(p) + (1 - y) * math.log(1 - p)
    return total / len(data)


def fit(data):
    """The k of least log-loss (golden-section search: the loss is convex in k)."""
    lo, hi = 1e-5, 0.05
    for _ in range(100):
        a, b = hi - (hi - lo) * 0.618, lo + (hi - lo) * 0.618
        if log_loss(a, data) < log_loss(b, data):
            hi = b
        else:
            lo = a
    return (lo + hi) / 2


def win_points(k, cp):
    return 100.0 * expected(k, cp)


def rms(k, pairs, reference_k):
    """The root-mean-square difference, in points of winning chance, between
    vestral's scores on curve k and the reference's on its own curve."""
    total = sum((win_points(k, a[2]) - win_points(reference_k, b[2])) ** 2 for a, b in pairs)
    return math.sqrt(total / len(pairs))


def match(pairs, reference_k):
    """The k of least rms (golden-section search)."""
    lo, hi = 1e-5, 0.05
    for _ in range(100):
        a, b = hi - (hi - lo) * 0.618, lo + (hi - lo) * 0.618
        if rms(a, pairs, reference_k) < rms(b, pairs, reference_k):
            hi = b
        else:
            lo = a
    return (lo + hi) / 2


def report(name, data):
    k = fit(data)
    print(f"{name}: {len(data)} positions, fitted k = {k:.6f}, log-loss {log_loss(k, data):.4f} "
          f"(lichess's constant: {log_loss(LICHESS, data):.4f})")
    print("  score band (pawns)  positions  observed  predicted")
    for a, b in BANDS:
        band = [(x, y) for _, _, x, y in data if a <= x < b]
        if band:
            observed = sum(y for _, y in band) / len(band)
            predicted = sum(expected(k, x) for x, _ in band) / len(band)
            print(f"  {a / 100:+5.1f} .. {min(b, 1000) / 100:+5.1f}  {len(band):9d}  {observed * 100:7.1f}%  "
                  f"{predicted * 100:8.1f}%")
    return k


def main():
    if not 2 <= len(sys.argv) <= 4:
        sys.exit(__doc__)
    mine = samples(sys.argv[1])
    if len(sys.argv) == 2:
        report("vestral", mine)
        return
    theirs = samples(sys.argv[2])
    reference_k = float(sys.argv[3]) if len(sys.argv) == 4 else LICHESS
    # Only the positions both engines scored (neither a mate).
    keys = {(g, p) for g, p, _, _ in mine} & {(g, p) for g, p, _, _ in theirs}
    mine = [s for s in mine if (s[0], s[1]) in keys]
    theirs = [s for s in theirs if (s[0], s[1]) in keys]
    k_mine, k_theirs = report("vestral", mine), report("reference", theirs)
    print(f"scale by outcomes: vestral's constant / the reference's = {k_mine / k_theirs:.3f}; "
          f"vestral's curve: {reference_k:.8f} * {k_mine / k_theirs:.3f} = {reference_k * k_mine / k_theirs:.6f}")
    # The same positions compared directly: the k whose winning chances of
    # vestral's scores come closest (least squares, in points) to those the
    # reference's curve gives the reference's scores. Unlike the fit to the
    # outcomes, this is not flattened by the noise of the noisier engine.
    pairs = list(zip(sorted(mine), sorted(theirs)))
    k_match = match(pairs, reference_k)
    print(f"scale by positions: vestral's curve {k_match:.6f} = {reference_k:.8f} * {k_match / reference_k:.3f} "
          f"(mean difference {rms(k_match, pairs, reference_k):.2f} points; with the reference's constant "
          f"{rms(reference_k, pairs, reference_k):.2f})")


main()
