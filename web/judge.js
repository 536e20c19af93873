// The judgement of an analysed game, as the command line annotator makes
// it for vestral: one search's answer from its UCI lines, White's winning
// chances on vestral's curve, the mark of each move by the chance it gave
// away, each side's accuracy and counts, and the better line of each
// marked move.
import { Chess } from "./vendor/chess.js";

// ---------------------------------------------------------------------------
// One search's answer
// ---------------------------------------------------------------------------

// Collects one search's answer from its lines, as {mate, value, best, pv}
// from the side to move: the last scored info line, where a bound from an
// unfinished window stands only until an exact score.
export class SearchAnswer {
  constructor() {
    this.result = { mate: false, value: 0, best: "", pv: [] };
    this.scored = false;
    this.exact = false;
  }

  // info: uci.js's parseInfo of an info line.
  info(info) {
    if (!info.score) return;
    const bound = info.score.bound !== undefined;
    const mate = info.score.mate !== undefined;
    if (!bound || !this.exact) this.result = { mate, value: mate ? info.score.mate : info.score.cp, best: this.result.best, pv: info.pv || [] };
    this.exact = this.exact || !bound;
    this.scored = true;
  }

  bestmove(move) {
    this.result.best = !move || move === "NULL" || move === "(none)" || move === "0000" ? "" : move;
  }
}

// ---------------------------------------------------------------------------
// Scores and judgement
// ---------------------------------------------------------------------------

// vestral's own constant K of the winning-chance curve, the twin of the
// command line judge's VESTRAL_CURVE (for now lichess's value): the one
// value to change when it is fitted to vestral's centipawns. The page runs
// vestral alone, so it always uses this one.
export const VESTRAL_CURVE = 0.00368208;

// White's winning chance in percent (0..100) on the curve
// 50 + 50 * (2 / (1 + exp(-K * cp)) - 1) over centipawns clamped to
// +-1000; a mate counts as 100 or 0.
export function whiteWinPercent(s, curve = VESTRAL_CURVE) {
  if (s.mate) return s.value > 0 ? 100 : 0;
  const cp = s.value > 1000 ? 1000 : s.value < -1000 ? -1000 : s.value;
  return 50 + 50 * (2 / (1 + Math.exp(-curve * cp)) - 1);
}

// The accuracy of a move (0..100) from the mover's winning chances in
// percent before and after it.
export function moveAccuracy(winBefore, winAfter) {
  const a = 103.1668 * Math.exp(-0.04354 * (winBefore - winAfter)) - 3.1669;
  return a < 0 ? 0 : a > 100 ? 100 : a;
}

export const MARKS = {
  INACCURACY: { nag: 6, name: "Inaccuracy", symbol: "?!", kind: "inaccuracy" },
  MISTAKE: { nag: 2, name: "Mistake", symbol: "?", kind: "mistake" },
  BLUNDER: { nag: 4, name: "Blunder", symbol: "??", kind: "blunder" },
};

// The mark of a move by the mover's loss of winning chance in percent
// points: 5, 10 and 15 (10, 20 and 30 on the -100..100 scale), a loss
// equal to a threshold reaching it; null for none.
export function markFor(winBefore, winAfter) {
  const loss = winBefore - winAfter;
  if (loss >= 15) return MARKS.BLUNDER;
  if (loss >= 10) return MARKS.MISTAKE;
  if (loss >= 5) return MARKS.INACCURACY;
  return null;
}

// "0.17", "-1.20", "#3", "#-2": the text of an [%eval] command (from the
// whole centipawns, so that no rounding enters).
export function evalText(s) {
  if (s.mate) return `#${s.value}`;
  const v = Math.abs(s.value);
  return `${s.value < 0 ? "-" : ""}${Math.floor(v / 100)}.${String(v % 100).padStart(2, "0")}`;
}

// Judges a game from its positions' answers (plies + 1, the last one
// unused when the game ends in mate or stalemate): {start, scores (after
// each ply, White's view), hasScore, marks, betterLines (SAN, from the
// position before the ply), white, black ({accuracy (-1 without moves),
// inaccuracies, mistakes, blunders})}.
export function judgeGame(game, results) {
  const n = game.plies.length;
  const whiteToMove = (k) => (k + (game.blackStarted ? 1 : 0)) % 2 === 0;

  // Step 1. Each position's score and White's winning chance.
  const win = new Array(n + 1).fill(50);
  const score = Array.from({ length: n + 1 }, () => ({ mate: false, value: 0 }));
  const known = new Array(n + 1).fill(true);
  for (let k = 0; k <= n && k < results.length; k++) {
    const sign = whiteToMove(k) ? 1 : -1;
    score[k] = { mate: results[k].mate, value: sign * results[k].value };
    win[k] = whiteWinPercent(score[k]);
  }
  if (game.endsInMate) {
    known[n] = false;
    win[n] = whiteToMove(n) ? 0 : 100;
  } else if (game.endsInStalemate) {
    score[n] = { mate: false, value: 0 };
    win[n] = 50;
  }
  const j = { start: score[0], scores: [], hasScore: [], marks: [], betterLines: [], white: null, black: null };

  // Step 2. Each move's mark and accuracy.
  const sides = [0, 1].map(() => ({ accuracy: -1, inaccuracies: 0, mistakes: 0, blunders: 0, sum: 0, count: 0 }));
  for (let i = 0; i < n; i++) {
    const white = whiteToMove(i);
    const before = white ? win[i] : 100 - win[i];
    const after = white ? win[i + 1] : 100 - win[i + 1];
    // A null move is no choice of a move: no mark, and no part of the accuracy.
    if (!game.plies[i].uci) {
      j.scores.push(score[i + 1]);
      j.hasScore.push(known[i + 1]);
      j.marks.push(null);
      continue;
    }
    // The engine's own choice is not marked, whatever the deeper look at
    // the next position says.
    const best = i < results.length && results[i].best === game.plies[i].uci;
    const m = best ? null : markFor(before, after);
    j.scores.push(score[i + 1]);
    j.hasScore.push(known[i + 1]);
    j.marks.push(m);
    const side = sides[white ? 0 : 1];
    if (m === MARKS.INACCURACY) side.inaccuracies++;
    if (m === MARKS.MISTAKE) side.mistakes++;
    if (m === MARKS.BLUNDER) side.blunders++;
    side.sum += moveAccuracy(before, after);
    side.count++;
  }
  for (const side of sides) side.accuracy = side.count ? side.sum / side.count : -1;
  [j.white, j.black] = sides.map(({ accuracy, inaccuracies, mistakes, blunders }) => ({ accuracy, inaccuracies, mistakes, blunders }));

  // Step 3. The better lines of the marked moves, in SAN.
  let chess = new Chess(game.chessFen);
  for (let i = 0; i < n; i++) {
    const line = [];
    if (j.marks[i] && i < results.length) {
      let pv = results[i].pv;
      if (!pv.length && results[i].best) pv = [results[i].best];
      const scratch = new Chess(chess.fen());
      for (const uci of pv) {
        let move = null;
        if (/^[a-h][1-8][a-h][1-8][nbrq]?$/.test(uci)) {
          try {
            move = scratch.move({ from: uci.slice(0, 2), to: uci.slice(2, 4), promotion: uci[4] });
          } catch {
            move = null;
          }
        }
        if (!move || move.from + move.to + (move.promotion || "") !== uci) break;
        line.push(move.san);
      }
    }
    j.betterLines.push(line);
    if (!game.plies[i].uci) chess = new Chess(game.plies[i].nullFen);
    else chess.move({ from: game.plies[i].from, to: game.plies[i].to, promotion: game.plies[i].promotion });
  }
  return j;
}
