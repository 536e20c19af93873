// Analysis: the position on the board searched for its best line (an
// infinite search, its info lines kept by depth) or its best two or three,
// Stop, and a position set from a FEN. Like play.js it
// changes the state, reads the FEN box through view.js and asks for a
// redraw through its hooks.
import { Chess } from "./vendor/chess.js";
import { FEN } from "./vendor/cm-chessboard/src/Chessboard.js";
import { pvToSan, whiteScore } from "./uci.js";
import { hookTable } from "./hooks.js";
import { analysis, currentMode, fenAt, gameOn, page, play, positionCommand, record, resetRecord, setMode, sideName } from "./state.js";
import { analysisLineCount, fenInputText } from "./view.js";

// The drawing analysis asks for, set by main.js: the whole page after a
// change (redraw), the analysis table alone and the evaluation bar on each
// info line (redrawAnalysis, showEval), and a passing message in the
// status line (showStatus).
export const analysisHooks = hookTable("analysisHooks", ["redraw", "redrawAnalysis", "showEval", "showStatus"]);

// The deepest search of the lines' cycle: past it the analysis ends, as
// an infinite search that has run its course.
const DEEPEST = 64;

// The analysis of the position on the board (a running one is stopped
// first): one line by an infinite search, or the best two or three by
// searches that cycle through the lines as the depth grows. Not while a
// game or a review has the engine.
export async function startAnalysis() {
  const mode = currentMode();
  if (!page.engineReady || (mode !== "idle" && mode !== "analysing")) return;
  const fen = fenAt(record.view);
  const chess = new Chess(fen);
  const legal = chess.moves({ verbose: true }).map((m) => m.lan);
  const count = Math.min(analysisLineCount(), legal.length);
  const token = ++analysis.token;
  setMode("analysing");
  analysis.fen = fen;
  analysis.rows = new Map();
  analysis.lines = count > 1 ? [] : null;
  analysisHooks.redrawAnalysis();
  analysisHooks.redraw();
  const done = count > 1 ? await searchLines(fen, chess.turn(), legal, count, token) : await searchOne(fen, chess.turn());
  if (done && token === analysis.token && currentMode() === "analysing") {
    setMode("idle");
    analysisHooks.redraw();
  }
}

// One line: an infinite search whose info lines fill the table by depth
// and the bar until Stop or another position (the engine answers an
// infinite search only when stopped, also after it has proved a mate).
// False when the engine failed.
async function searchOne(fen, side) {
  const search = page.engine.go(positionCommand(record.view), "go infinite", (info) => {
    if (analysis.fen !== fen || info.depth === undefined || !info.pv) return;
    const score = whiteScore(info.score, side);
    const best = info.pv[0];
    if (provedAgain(score, info)) return;
    analysis.rows.set(info.depth, { depth: info.depth, seldepth: info.seldepth, score, nodes: info.nodes, nps: info.nps, pv: pvToSan(fen, info.pv), best });
    if (score && !info.score.bound) analysisHooks.showEval(score);
    analysisHooks.redrawAnalysis();
  });
  try {
    await search;
  } catch {
    return false; // the engine failed; engineFailed has said why
  }
  return true;
}

// Two or three lines (the engine has one principal variation only): at
// each depth the position is searched, then again over the moves but the
// best, then over those but the two best, each line's row showing its
// deepest info line as it comes. A row whose move a better line has taken
// meanwhile goes until its own search reports. Ends at DEEPEST, on Stop
// or another position; false when the engine failed.
async function searchLines(fen, side, legal, count, token) {
  const plies = record.view;
  const current = () => token === analysis.token && currentMode() === "analysing";
  for (let depth = 1; depth <= DEEPEST; ++depth) {
    const best = [];
    for (let k = 0; k < count; ++k) {
      const rest = legal.filter((m) => !best.includes(m));
      if (rest.length === 0) break;
      const go = k === 0 ? `go depth ${depth}` : `go depth ${depth} searchmoves ${rest.join(" ")}`;
      let answer;
      try {
        answer = await page.engine.go(positionCommand(plies), go, (info) => {
          if (!current() || info.depth === undefined || !info.pv || !info.score || info.score.bound) return;
          const row = analysis.lines[k];
          if (row && row.depth > info.depth) return;
          const score = whiteScore(info.score, side);
          analysis.lines[k] = { line: k + 1, depth: info.depth, seldepth: info.seldepth, score, nodes: info.nodes, pv: pvToSan(fen, info.pv), best: info.pv[0] };
          for (let j = k + 1; j < count; ++j) if (analysis.lines[j] && analysis.lines[j].best === info.pv[0]) analysis.lines[j] = null;
          if (k === 0) analysisHooks.showEval(score);
          analysisHooks.redrawAnalysis();
        });
      } catch {
        return false; // the engine failed; engineFailed has said why
      }
      if (!current()) return true;
      if (!answer || !rest.includes(answer.bestmove)) break;
      best.push(answer.bestmove);
    }
  }
  return true;
}

// Whether an info line only proves again, one depth deeper, the mate the
// table already shows with the same line: the engine goes on deepening a
// proved mate until stopped, and the table would otherwise run to depths
// far above the line's own length.
function provedAgain(score, info) {
  if (!score || score.mate === undefined || info.score.bound) return false;
  const rows = [...analysis.rows.values()];
  return rows.some((row) => row.score && row.score.mate === score.mate && row.best === info.pv[0] && row.depth < info.depth);
}

// Stop: the engine ends the search and sends its bestmove.
export function stopAnalysis() {
  if (currentMode() !== "analysing") return;
  setMode("idle");
  page.engine.stop();
  analysisHooks.redraw();
}

// A new position from the FEN box (empty: the start position), checked by
// chess.js and for a side in check that is not to move, which the engine
// would refuse. Not while a game or a review is on: the Set button is
// disabled then, and Enter in the box must not replace their game either.
export function setFen() {
  if (gameOn() || currentMode() === "reviewing") {
    analysisHooks.showStatus(`Not now: ${gameOn() ? "a game is on" : "a game is being analysed"}.`);
    return;
  }
  const text = fenInputText().trim() || FEN.start;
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
  // The lines and the score were the previous position's.
  analysis.fen = null;
  analysis.rows = new Map();
  analysisHooks.showEval(null);
  analysisHooks.redrawAnalysis();
  analysisHooks.redraw();
}

