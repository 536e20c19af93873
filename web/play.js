// Play on the clock: a new game, the turns, the engine's moves on its own
// clock, the flag, and the end of the game by the rules or by resignation.
// It changes the state and asks for a redraw through playHooks; it never
// imports the renderer (view.js), so that the drawing depends on the state
// and not the other way round.
import { Chess } from "./vendor/chess.js";
import { COLOR, FEN } from "./vendor/cm-chessboard/src/Chessboard.js";
import { parseCoordinates, whiteScore } from "./uci.js";
import { appendMove, chargeClock, fenAt, liveGame, page, play, positionCommand, record, resetRecord, runningClock, sideName, sideToMove } from "./state.js";
import { stopAnalysis } from "./analysis.js";

const $ = (id) => document.getElementById(id);

// The drawing play asks for, set by main.js: the whole page after a
// change, the clocks alone ten times a second, and the evaluation bar with
// a score (White's view, or null) on each of the engine's info lines.
export const playHooks = { redraw: () => {}, redrawClocks: () => {}, showEval: (score) => {} };

// The chosen clock: base time and increment in milliseconds.
function clockSetting() {
  const preset = $("clock-preset").value;
  let minutes, increment;
  if (preset === "custom") {
    minutes = Number($("custom-minutes").value);
    increment = Number($("custom-increment").value);
  } else {
    [minutes, increment] = preset.split("+").map(Number);
  }
  if (!(minutes > 0)) minutes = 1;
  if (!(increment >= 0)) increment = 0;
  return { base: Math.round(minutes * 60000), increment: Math.round(increment * 1000) };
}

// A new game with the colour and clock chosen in the Play tab; the engine
// clears its tables first (ucinewgame, then isready).
export async function newGame() {
  if (!page.engineReady) return;
  stopAnalysis();
  const token = ++play.token;
  const { base, increment } = clockSetting();
  const choice = document.querySelector("input[name=colour]:checked").value;
  play.human = choice === "none" ? null : choice === "random" ? (Math.random() < 0.5 ? "w" : "b") : choice;
  play.clock = { w: base, b: base };
  play.increment = increment;
  play.result = null;
  play.active = true;
  resetRecord(FEN.start, {
    Event: "Game in the browser",
    Site: "vestral web page",
    Date: new Date().toISOString().slice(0, 10).replace(/-/g, "."),
    White: play.human === "w" ? "You" : page.engine.name,
    Black: play.human === "b" ? "You" : page.engine.name,
    TimeControl: `${base / 1000}+${increment / 1000}`,
  });
  page.orientation = play.human === "b" ? COLOR.black : COLOR.white;
  page.board.setOrientation(page.orientation);
  playHooks.showEval(null);
  playHooks.redraw();
  try {
    await page.engine.newGame();
  } catch {
    return;
  }
  if (token !== play.token) return;
  startTurn();
}

// Starts the clock of the side to move; the engine thinks when it is its
// turn.
export function startTurn() {
  play.turnStart = performance.now();
  if (!play.timer) play.timer = setInterval(tick, 100);
  const side = sideToMove();
  if (side !== play.human) engineMove(play.token);
  playHooks.redraw();
}

// The engine's turn: a search on the clocks as they stand, its move played
// when it comes (unless the game has ended or another begun meanwhile).
async function engineMove(token) {
  const side = sideToMove();
  const fen = fenAt(record.moves.length);
  let lastScore = null;
  const go = `go wtime ${Math.max(1, Math.round(runningClock("w")))} btime ${Math.max(1, Math.round(runningClock("b")))} winc ${play.increment} binc ${play.increment}`;
  let answer = null;
  try {
    answer = await page.engine.go(positionCommand(), go, (info) => {
      if (info.score && !info.score.bound) {
        lastScore = whiteScore(info.score, side);
        playHooks.showEval(lastScore);
      }
    });
  } catch {
    return; // the engine failed; engineFailed has said why
  }
  if (token !== play.token || !play.active || !answer) return;
  const chess = liveGame();
  const coords = parseCoordinates(answer.bestmove);
  let move = null;
  try {
    move = coords && chess.move(coords);
  } catch {
    move = null;
  }
  if (!move) {
    endGame(side === "w" ? "0-1" : "1-0", `${page.engine.name} answered an illegal move (${answer.bestmove})`);
    return;
  }
  appendMove(move, chess, lastScore);
  chargeClock(side);
  if (!checkGameEnd()) startTurn();
  playHooks.redraw();
}

// Ten times a second: the running clock is drawn, and a fallen flag ends
// the game.
function tick() {
  if (!play.active) return;
  const side = sideToMove();
  if (runningClock(side) <= 0) {
    play.clock[side] = 0;
    // A flag falls: a loss, unless the other side cannot mate at all.
    const other = side === "w" ? "b" : "w";
    const result = cannotMate(new Chess(fenAt(record.moves.length)), other) ? "1/2-1/2" : side === "w" ? "0-1" : "1-0";
    endGame(result, `${sideName(side)} ran out of time`, "time forfeit");
  }
  playHooks.redrawClocks();
}

// Whether `side` has too little material to mate by any series of legal
// moves: a bare king, or king and one minor piece.
function cannotMate(chess, side) {
  const pieces = chess
    .board()
    .flat()
    .filter((p) => p && p.color === side && p.type !== "k");
  return pieces.length === 0 || (pieces.length === 1 && (pieces[0].type === "n" || pieces[0].type === "b"));
}

// Ends the game when the position ends it; true if it did.
export function checkGameEnd() {
  const chess = liveGame();
  if (chess.isCheckmate()) {
    const winner = chess.turn() === "w" ? "b" : "w";
    endGame(winner === "w" ? "1-0" : "0-1", `${sideName(winner)} mates`);
  } else if (chess.isStalemate()) endGame("1/2-1/2", "stalemate");
  else if (chess.isInsufficientMaterial()) endGame("1/2-1/2", "draw by dead material");
  else if (chess.isThreefoldRepetition()) endGame("1/2-1/2", "draw by threefold repetition");
  else if (chess.isDrawByFiftyMoves()) endGame("1/2-1/2", "draw by the fifty-move rule");
  else return false;
  return true;
}

export function endGame(result, reason, termination = "normal") {
  if (!play.active) return;
  play.active = false;
  play.result = { result, reason };
  record.headers.Result = result;
  record.headers.Termination = termination;
  clearInterval(play.timer);
  play.timer = null;
  ++play.token;
  page.engine.stop();
  playHooks.redraw();
}

// The person resigns; a game the engine plays against itself is just
// ended, without a result.
export function resign() {
  if (!play.active) return;
  if (play.human === null) endGame("*", "game ended before its end", "unterminated");
  else endGame(play.human === "w" ? "0-1" : "1-0", `${sideName(play.human)} resigns`);
}

