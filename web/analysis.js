// Analysis: an infinite search of the position on the board, its info
// lines kept by depth, Stop, and a position set from a FEN.
import { Chess } from "./vendor/chess.js";
import { FEN } from "./vendor/cm-chessboard/src/Chessboard.js";
import { pvToSan, whiteScore } from "./uci.js";
import { analysis, fenAt, page, play, positionCommand, record, resetRecord, sideName } from "./state.js";
import { render, renderAnalysis, setEval, showStatus } from "./view.js";

const $ = (id) => document.getElementById(id);

// An infinite search of the position on the board (a running one is
// stopped first); its info lines fill the table and the bar until Stop, or
// until the engine ends the search itself (a mate at the depth limit).
export async function startAnalysis() {
  if (!page.engineReady || play.active) return;
  const fen = fenAt(record.view);
  const side = new Chess(fen).turn();
  analysis.running = true;
  analysis.fen = fen;
  analysis.rows = new Map();
  renderAnalysis();
  render();
  const plies = record.view;
  const search = page.engine.go(positionCommand(plies), "go infinite", (info) => {
    if (analysis.fen !== fen || info.depth === undefined || !info.pv) return;
    const score = whiteScore(info.score, side);
    analysis.rows.set(info.depth, { depth: info.depth, seldepth: info.seldepth, score, nodes: info.nodes, nps: info.nps, pv: pvToSan(fen, info.pv) });
    if (score && !info.score.bound) setEval(score);
    renderAnalysis();
  });
  try {
    await search;
  } catch {
    return; // the engine failed; engineFailed has said why
  }
  if (analysis.fen === fen && analysis.running) {
    analysis.running = false;
    render();
  }
}

// Stop: the engine ends the search and sends its bestmove.
export function stopAnalysis() {
  if (!analysis.running) return;
  analysis.running = false;
  page.engine.stop();
  render();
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
    showStatus(`Not a position: ${e.message}`);
    return;
  }
  const notToMove = chess.turn() === "w" ? "b" : "w";
  const king = chess.findPiece({ type: "k", color: notToMove })[0];
  if (king && chess.isAttacked(king, chess.turn())) {
    showStatus(`Not a position: ${sideName(notToMove)} is in check with ${sideName(chess.turn())} to move.`);
    return;
  }
  stopAnalysis();
  resetRecord(chess.fen(), { Event: "Analysis", Site: "vestral web page" });
  play.result = null;
  render();
}

