// Analysis: an infinite search of the position on the board, its info
// lines kept by depth, Stop, and a position set from a FEN. Like play.js it
// changes the state and asks for a redraw through its hooks, without
// importing the renderer.
import { Chess } from "./vendor/chess.js";
import { FEN } from "./vendor/cm-chessboard/src/Chessboard.js";
import { pvToSan, whiteScore } from "./uci.js";
import { analysis, fenAt, page, play, positionCommand, record, resetRecord, sideName } from "./state.js";

const $ = (id) => document.getElementById(id);

// The drawing analysis asks for, set by main.js: the whole page after a
// change, the analysis table alone and the evaluation bar on each info
// line, and a passing message in the status line.
export const analysisHooks = {
  redraw: () => {},
  redrawAnalysis: () => {},
  showEval: (score) => {},
  showStatus: (text) => {},
};

// An infinite search of the position on the board (a running one is
// stopped first); its info lines fill the table and the bar until Stop or
// another position (the engine answers an infinite search only when
// stopped, also after it has proved a mate).
export async function startAnalysis() {
  if (!page.engineReady || play.active) return;
  const fen = fenAt(record.view);
  const side = new Chess(fen).turn();
  analysis.running = true;
  analysis.fen = fen;
  analysis.rows = new Map();
  analysisHooks.redrawAnalysis();
  analysisHooks.redraw();
  const plies = record.view;
  const search = page.engine.go(positionCommand(plies), "go infinite", (info) => {
    if (analysis.fen !== fen || info.depth === undefined || !info.pv) return;
    const score = whiteScore(info.score, side);
    const best = info.pv[0];
    analysis.rows.set(info.depth, { depth: info.depth, seldepth: info.seldepth, score, nodes: info.nodes, nps: info.nps, pv: pvToSan(fen, info.pv), best });
    if (score && !info.score.bound) analysisHooks.showEval(score);
    analysisHooks.redrawAnalysis();
  });
  try {
    await search;
  } catch {
    return; // the engine failed; engineFailed has said why
  }
  if (analysis.fen === fen && analysis.running) {
    analysis.running = false;
    analysisHooks.redraw();
  }
}

// Stop: the engine ends the search and sends its bestmove.
export function stopAnalysis() {
  if (!analysis.running) return;
  analysis.running = false;
  page.engine.stop();
  analysisHooks.redraw();
}

// A new position from the FEN box (empty: the start position), checked by
// chess.js and for a side in check that is not to move, which the engine
// would refuse.
export function setFen() {
  const text = $("fen-input").value.trim() || FEN.start;
  let chess;
  try {
    chess = new Chess(text);
  } catch (e) {
    analysisHooks.showStatus(`Not a position: ${e.message}`);
    return;
  }
  const notToMove = chess.turn() === "w" ? "b" : "w";
  const king = chess.findPiece({ type: "k", color: notToMove })[0];
  if (king && chess.isAttacked(king, chess.turn())) {
    analysisHooks.showStatus(`Not a position: ${sideName(notToMove)} is in check with ${sideName(chess.turn())} to move.`);
    return;
  }
  stopAnalysis();
  resetRecord(chess.fen(), { Event: "Analysis", Site: "vestral web page" });
  play.result = null;
  analysisHooks.redraw();
}

