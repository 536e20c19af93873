// Reading the engine's UCI lines for the page: info lines into fields,
// scores into words and numbers, principal variations into SAN. Pure
// functions over chess.js, shared by the page and its tests.
import { Chess } from "./vendor/chess.js";

// Fields of one "info" line: depth, seldepth, nodes, nps, time, score
// ({cp} or {mate}, with bound "lower"/"upper" when the line says so) and
// the principal variation as UCI moves. Null for any other line.
export function parseInfo(line) {
  const t = line.trim().split(/\s+/);
  if (t[0] !== "info") return null;
  const info = {};
  for (let i = 1; i < t.length; i++) {
    const key = t[i];
    if (key === "pv") {
      info.pv = t.slice(i + 1);
      break;
    }
    if (key === "string") break;
    if (key === "score") {
      const kind = t[i + 1];
      const value = Number(t[i + 2]);
      if ((kind === "cp" || kind === "mate") && Number.isFinite(value)) info.score = { [kind]: value };
      i += 2;
      if (t[i + 1] === "lowerbound" || t[i + 1] === "upperbound") {
        if (info.score) info.score.bound = t[i + 1] === "lowerbound" ? "lower" : "upper";
        i++;
      }
      continue;
    }
    if (["depth", "seldepth", "nodes", "nps", "time", "multipv", "hashfull", "cpuload"].includes(key)) {
      const value = Number(t[i + 1]);
      if (Number.isFinite(value)) info[key] = value;
      i++;
    }
  }
  return info;
}

// The score seen from White's side (the engine reports it for the side to
// move).
export function whiteScore(score, sideToMove) {
  if (!score) return null;
  const sign = sideToMove === "w" ? 1 : -1;
  return score.mate !== undefined ? { mate: sign * score.mate } : { cp: sign * score.cp };
}

// "+0.35", "-1.20", "#3" (White mates in 3), "#-2" (Black mates in 2).
export function formatScore(score) {
  if (!score) return "";
  if (score.mate !== undefined) return "#" + score.mate;
  const pawns = score.cp / 100;
  return (pawns > 0 ? "+" : pawns < 0 ? "\u2212" : "") + Math.abs(pawns).toFixed(2);
}

// A score in words for the status line and screen readers.
export function describeScore(score) {
  if (!score) return "";
  if (score.mate !== undefined) {
    const side = score.mate > 0 ? "White" : "Black";
    return `${side} mates in ${Math.abs(score.mate)}`;
  }
  return formatScore(score) + " pawns";
}

// A number from -1 (Black winning) to 1 (White winning) for the bar and
// the plot: a logistic of the pawns, a mate at either end.
export function scoreFraction(score) {
  if (!score) return 0;
  if (score.mate !== undefined) return score.mate > 0 ? 1 : score.mate < 0 ? -1 : 0;
  return 2 / (1 + Math.exp(-score.cp / 250)) - 1;
}

// Parses a move in coordinates ("e2e4", "e7e8q", "e7-e8=Q") into the
// object chess.js takes, or null.
export function parseCoordinates(text) {
  const m = /^([a-h][1-8])[-x]?([a-h][1-8])=?([qrbnQRBN])?$/.exec(text.trim());
  return m ? { from: m[1], to: m[2], promotion: m[3] ? m[3].toLowerCase() : undefined } : null;
}

// UCI moves from a position to SAN with move numbers
// ("12. Nf3 Nc6 13. d4" or "12... Nc6 13. d4"); stops at the first move
// that is not legal there.
export function pvToSan(fen, uciMoves) {
  const chess = new Chess(fen);
  const parts = [];
  for (const uci of uciMoves) {
    const coords = parseCoordinates(uci);
    if (!coords) break;
    const number = chess.moveNumber();
    const white = chess.turn() === "w";
    let move;
    try {
      move = chess.move(coords);
    } catch {
      break;
    }
    if (white) parts.push(`${number}. ${move.san}`);
    else parts.push(parts.length === 0 ? `${number}... ${move.san}` : move.san);
  }
  return parts.join(" ");
}

// The fields of a "bestmove" line: {bestmove, ponder}, or null.
export function parseBestmove(line) {
  const t = line.trim().split(/\s+/);
  if (t[0] !== "bestmove") return null;
  return { bestmove: t[1], ponder: t[2] === "ponder" ? t[3] : undefined };
}
