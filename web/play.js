// Play on the clock: a new game, the turns, the engine's moves on its own
// clock, the flag, and the end of the game by the rules or by resignation.
// It changes the state, reads the Play tab's choices through view.js and
// asks for a redraw through playHooks, so that the drawing depends on the
// state and not the other way round.
import { Chess } from "./vendor/chess.js";
import { COLOR, FEN } from "./vendor/cm-chessboard/src/Chessboard.js";
import { parseCoordinates, whiteScore } from "./uci.js";
import { hookTable } from "./hooks.js";
import { appendMove, chargeClock, cutLine, currentMode, fenAt, gameOn, liveGame, page, play, positionCommand, record, resetRecord, runningClock, setMode, sideName, sideToMove, takebackPly } from "./state.js";
import { stopAnalysis } from "./analysis.js";
import { gameChoices } from "./view.js";

// The drawing play asks for, set by main.js: the whole page after a
// change (redraw), the clocks alone ten times a second (redrawClocks), and
// the evaluation bar with a score, White's view or null, on each of the
// engine's info lines (showEval).
export const playHooks = hookTable("playHooks", ["redraw", "redrawClocks", "showEval"]);

// The chosen clock: base time and increment in milliseconds.
function clockSetting(choices) {
  const preset = choices.preset;
  let minutes, increment;
  if (preset === "custom") {
    minutes = Number(choices.minutes);
    increment = Number(choices.increment);
  } else {
    [minutes, increment] = preset.split("+").map(Number);
  }
  if (!(minutes > 0)) minutes = 1;
  if (!(increment >= 0)) increment = 0;
  return { base: Math.round(minutes * 60000), increment: Math.round(increment * 1000) };
}

// The levels a person can beat: the search depth in plies of each, level 1
// first. The engine has no strength setting of its own; a level is a depth
// limit on the search, which still keeps to the clock. Without a level it
// plays at full strength, on the clock alone.
export const LEVEL_DEPTHS = [1, 2, 3, 4, 6, 8, 10, 12];

// The chosen level: {number, depth}, or null for full strength.
function levelSetting(choices) {
  const number = Number(choices.level);
  return number >= 1 && number <= LEVEL_DEPTHS.length ? { number, depth: LEVEL_DEPTHS[number - 1] } : null;
}

// The engine's name as a player in the PGN: with its level, so that a game
// database tells the levels apart as players.
function engineName() {
  const level = play.level;
  return level ? `${page.engine.name} (level ${level.number}, depth ${level.depth})` : page.engine.name;
}

// A new game with the colour and clock chosen in the Play tab; the engine
// clears its tables first (ucinewgame, then isready). Not while a review
// has the engine.
export async function newGame() {
  if (!page.engineReady || currentMode() === "reviewing") return;
  stopAnalysis();
  const token = ++play.token;
  const choices = gameChoices();
  const { base, increment } = clockSetting(choices);
  const choice = choices.colour;
  play.human = choice === "none" ? null : choice === "random" ? (Math.random() < 0.5 ? "w" : "b") : choice;
  play.clock = { w: base, b: base };
  play.clocks = [{ w: base, b: base }];
  play.level = levelSetting(choices);
  play.increment = increment;
  play.result = null;
  // No move until the engine has answered isready: the first turn's clock
  // starts then.
  setMode("starting");
  resetRecord(FEN.start, {
    Event: "Game in the browser",
    Site: "vestral web page",
    Date: new Date().toISOString().slice(0, 10).replace(/-/g, "."),
    White: play.human === "w" ? "You" : engineName(),
    Black: play.human === "b" ? "You" : engineName(),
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
  } finally {
    if (token === play.token && currentMode() === "starting") setMode("playing");
  }
  if (token !== play.token) return;
  startTurn();
}

// Starts the clock of the side to move; the engine thinks when it is its
// turn.
export function startTurn() {
  play.turnStart = performance.now();
  play.clocks[record.moves.length] = { ...play.clock };
  if (!play.timer) play.timer = setInterval(tick, 100);
  const side = sideToMove();
  if (side !== play.human) engineMove(play.token);
  playHooks.redraw();
}

// The engine's turn: a search on the clocks as they stand, its move played
// when it comes (unless the game has ended or another begun meanwhile).
async function engineMove(token) {
  const side = sideToMove();
  let lastScore = null;
  const depth = play.level ? `depth ${play.level.depth} ` : "";
  const go = `go ${depth}wtime ${Math.max(1, Math.round(runningClock("w")))} btime ${Math.max(1, Math.round(runningClock("b")))} winc ${play.increment} binc ${play.increment}`;
  let answer = null;
  try {
    answer = await page.engine.go(positionCommand(), go, (info) => {
      if (info.score && !info.score.bound && token === play.token) {
        lastScore = whiteScore(info.score, side);
        playHooks.showEval(lastScore);
      }
    });
  } catch {
    return; // the engine failed; engineFailed has said why
  }
  if (token !== play.token || !gameOn() || !answer) return;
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
  if (!gameOn()) return;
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

// The game ends: its result and reason kept, the clock and the engine
// stopped, and any answer still coming made stale.
export function endGame(result, reason, termination = "normal") {
  if (!gameOn()) return;
  setMode("idle");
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
  if (!gameOn()) return;
  if (play.human === null) endGame("*", "game ended before its end", "unterminated");
  else endGame(play.human === "w" ? "0-1" : "1-0", `${sideName(play.human)} resigns`);
}

// The person takes back their last move: with the engine's reply when it
// has answered, or alone while the engine still thinks on it (the search
// is stopped and its answer dropped). The engine's clock goes back to what
// it had in that position; the person's keeps what it has now, so that a
// takeback gives back no thinking time. Only during a game the person
// plays; a finished game stays as it ended.
export function takeback() {
  const ply = takebackPly();
  if (ply === null) return;
  ++play.token;
  page.engine.stop();
  const human = play.human;
  const engine = human === "w" ? "b" : "w";
  play.clock[human] = runningClock(human);
  play.clock[engine] = play.clocks[ply][engine];
  cutLine(ply);
  play.clocks.length = ply + 1;
  playHooks.showEval(ply > 0 ? record.moves[ply - 1].score : null);
  startTurn();
}
