// "Analyse a game", its controller: the games of a PGN text, the chosen one
// put on the board, its positions searched in the page's engine as the
// review plans them (every main-line position in order with one table for
// the game, then the second look's when it is on) until done or stopped,
// and the judgement: the marks on the record's moves, the plot's scores
// and the annotated PGN. The reading, planning, judging and writing are the
// command line annotator's own, in WebAssembly (review.js); the run's
// state is review.run in state.js, which review-panel.js draws.
import { Chess } from "./vendor/chess.js";
import { loadReview } from "./review.js";
import { scoreFraction, whiteScore } from "./uci.js";
import { hookTable } from "./hooks.js";
import { MARKS, betterText, blackMoves, moveLabel, toUci } from "./review-text.js";
import { currentMode, mainContinuation, page, play, record, resetRecord, review, reviewPlot, setMainLine, setMode } from "./state.js";
import { readPgn } from "./pgn.js";
import { stopAnalysis } from "./analysis.js";
import { reviewChoices } from "./view.js";

// The drawing the review asks for, set by main.js: the whole page after a
// change (redraw), and its own panel alone after a message or a new text
// (redrawPanel).
export const reviewHooks = hookTable("reviewHooks", ["redraw", "redrawPanel"]);

const run = review.run;

// The review module, loaded with the page's first use of it.
let reviewer = null;
const reviewReady = () =>
  loadReview().then((r) => {
    reviewer = r;
    return r;
  });

// Splits the box's text into games for the panel's choice of game, again
// only when the text has changed (the chosen game stays chosen while it is
// the same). Before the review module has loaded, it loads it first and
// draws the panel once the games are there.
export function parseBox() {
  if (!reviewer) {
    reviewReady().then(() => {
      parseBox();
      reviewHooks.redrawPanel();
    }, () => {});
    return;
  }
  const { text } = reviewChoices();
  if (text === review.gamesText) return;
  review.gamesText = text;
  review.games = reviewer.split(text);
}

// A new text in the box (a file opened, the board's game taken) with a
// message saying where it came from.
export function textPut(message) {
  run.message = message;
  parseBox();
  reviewHooks.redrawPanel();
}

// A message in the panel (a file that cannot be read).
export function reviewMessage(message) {
  run.message = message;
  reviewHooks.redrawPanel();
}

// The record's headers from the game's tags, without those the page
// writes itself.
function headersOf(game) {
  const headers = {};
  for (const t of game.tags) if (!["SetUp", "FEN", "Result"].includes(t.name)) headers[t.name] = t.value;
  return headers;
}

// The game's start for chess.js: the reader's FEN, without an en passant
// square chess.js refuses (one on the wrong rank for the side to move,
// which the engine takes and can never use); null when chess.js refuses
// the position anyway.
function chessStart(fen) {
  for (const candidate of [fen, fen.split(" ").map((f, i) => (i === 3 ? "-" : f)).join(" ")]) {
    try {
      return new Chess(candidate).fen();
    } catch {
      // the next candidate
    }
  }
  return null;
}

// Puts the game on the board as the game record (a new start position and
// its moves, a null move as chess.js plays it) and the plot's data beside
// it; false when chess.js cannot play it.
function loadRecord(game, start) {
  const chess = new Chess(start);
  const moves = [];
  try {
    for (const p of game.plies) {
      if (!p.uci) {
        const move = chess.move("--");
        moves.push({ san: move.san, lan: "--", fen: chess.fen(), score: null, children: [] });
        continue;
      }
      const move = chess.move({ from: p.uci.slice(0, 2), to: p.uci.slice(2, 4), promotion: p.uci[4] });
      moves.push({ san: move.san, lan: move.lan, from: move.from, to: move.to, promotion: move.promotion, fen: chess.fen(), score: null, children: [] });
    }
  } catch {
    return false;
  }
  resetRecord(start, headersOf(game));
  play.result = null;
  setMainLine(moves);
  addVariations(moves, start);
  const length = game.plies.length + 1;
  review.plot = { moves: [...record.moves], scores: new Array(length).fill(null), marks: new Array(length).fill(null), known: 0 };
  return true;
}

// The variations of the chosen game, read from the box's text by the
// page's own reader (the review's reader keeps the main line), put on the
// record's main line: only when that reader finds the same games and the
// same main line, so that the review's moves stay the record's.
function addVariations(moves, start) {
  const { text, index } = reviewChoices();
  const games = readPgn(text, index);
  const read = games.length === review.games.length ? games[index] : null;
  if (!read || read.error || read.startFen !== start) return;
  const line = mainContinuation(read.root);
  if (line.length !== moves.length || line.some((n, i) => n.lan !== moves[i].lan)) return;
  for (let i = 0, from = read.root; i < moves.length; from = line[i++]) {
    const parent = i === 0 ? record.root : moves[i - 1];
    parent.children.push(...from.children.slice(1));
  }
}

// The plot's entry of a position from its answer (side to move's view).
function plotScore(game, k, result) {
  const score = result.mate ? { mate: result.value } : { cp: result.value };
  return scoreFraction(whiteScore(score, blackMoves(game, k) ? "b" : "w"));
}

// Analyse: reads the chosen game, loads it on the board, and runs the
// searches the review plans one by one, the engine's lines going back to
// it; a Stop, a new run or an engine failure ends it. Not while a game is
// on or a review runs; an analysis of the Analyse tab is stopped for it.
export async function startGameAnalysis() {
  const free = () => page.engineReady && ["idle", "analysing"].includes(currentMode());
  if (!free()) return;
  try {
    await reviewReady();
  } catch (e) {
    reviewMessage(`The review module did not load (${e.message}).`);
    return;
  }
  // The module's first load takes a while: the page may have been put to
  // another use meanwhile.
  if (!free()) return;
  parseBox();
  const { text, index, depth } = reviewChoices();
  // A game that cannot be read leaves the last run's result as it was.
  if (!review.games[index]) {
    reviewMessage(text.trim() ? "No game found in this text." : "Paste a game in PGN first, open a file, or take the game just played.");
    return;
  }
  const { game, label, error } = reviewer.read(index);
  if (!game) {
    reviewMessage(`This PGN cannot be read: ${label}: ${error}.`);
    return;
  }
  const start = chessStart(game.startFen);
  if (!start || !loadRecord(game, start)) {
    reviewMessage(`This game cannot be shown on the board: ${label}; vestral-tools annotate reads it.`);
    return;
  }
  stopAnalysis();
  const token = ++run.token;
  const limit = reviewer.start({ depth });
  Object.assign(run, { game, depth, limit, done: 0, total: game.plies.length + (game.endsInMate || game.endsInStalemate ? 0 : 1), pgn: "", judgement: null, stopped: false, message: "" });
  run.results = game.plies.map(() => null).concat([null]);
  setMode("reviewing");
  reviewHooks.redraw();
  await searchAll(token);
}

// The searches the review plans, one by one, each answer handed back to it
// line by line; the run ends when every one is answered, on Stop, or when
// the engine fails. A newer run (another token) makes this one's answers
// stale.
async function searchAll(token) {
  const game = run.game;
  // No search may run when "ucinewgame" clears the tables: one that ends
  // after it could leave entries behind for the first position.
  const engine = page.engine;
  await engine.stop();
  for (;;) {
    const request = reviewer.next();
    if (request.done) break;
    run.total = request.planned;
    if (run.stopped) {
      finish(`Stopped after ${run.done} of ${run.total} positions.`);
      return;
    }
    // The engine's lines go to the review until its bestmove.
    let answer = null;
    const off = engine.onLine((line) => {
      if (!answer || answer.state === "searching") answer = reviewer.line(line);
    });
    try {
      // One table for the game, as on the command line: a new game before
      // its first search only.
      if (request.newGame) engine.send("ucinewgame");
      await engine.go(request.position, request.go);
    } catch (e) {
      if (token === run.token) finish(`The engine stopped at position ${request.ply + 1} of the game (${e.message}); the analysis ended.`);
      return;
    } finally {
      off();
    }
    if (token !== run.token) return;
    if (run.stopped) {
      finish(`Stopped after ${run.done} of ${run.total} positions.`);
      return;
    }
    if (!answer || answer.state !== "done") {
      finish(`The engine gave no score for position ${request.ply + 1} of the game${answer && answer.error ? ` (${answer.error})` : ""}; the analysis ended.`);
      return;
    }
    run.results[request.ply] = answer.result;
    run.done = request.answered + 1;
    if (reviewPlot()) {
      review.plot.scores[request.ply] = plotScore(game, request.ply, answer.result);
      if (!request.secondLook) review.plot.known = request.ply + 1;
    }
    reviewHooks.redraw();
  }
  complete(engine.name);
}

// The run ended early: a message, and the page free again.
function finish(message) {
  setMode("idle");
  run.message = message;
  reviewHooks.redraw();
}

// The better move of a marked ply in UCI: the first of the engine's line
// from the position before it, else its best move.
function betterMove(i) {
  const r = run.results[i];
  return r ? r.pv[0] || r.best || "" : "";
}

// Every search answered: the judgement, the annotated PGN, the marks on
// the record's moves (with the better move for the arrow) and the plot.
function complete(engineName) {
  const { game, depth } = run;
  const j = reviewer.judgement();
  run.annotator = `${engineName}, ${run.limit}`;
  run.judgement = j;
  writePgn();
  const n = game.plies.length;
  if (reviewPlot()) {
    review.plot.scores = [scoreFraction(toUci(j.start)), ...j.scores.map((s, i) => (j.hasScore[i] ? scoreFraction(toUci(s)) : mateEdge(game, i)))];
    review.plot.marks = [null, ...j.marks.map((m, i) => (m ? { kind: MARKS[m].kind, title: `${moveLabel(game, i)}${MARKS[m].symbol} ${betterText(game, j, i)}` } : null))];
    review.plot.known = n + 1;
    for (let i = 0; i < n; i++) {
      const m = MARKS[j.marks[i]];
      const move = review.plot.moves[i];
      move.score = j.hasScore[i] ? toUci(j.scores[i]) : null;
      move.mark = m ? { kind: m.kind, symbol: m.symbol, title: betterText(game, j, i), better: j.betterLines[i].length ? betterMove(i) : "" } : null;
    }
  }
  setMode("idle");
  run.message = `Analysed at depth ${depth}.`;
  reviewHooks.redraw();
}

// The annotated PGN of the finished run, with or without the game's own
// comments, variations and NAGs.
function writePgn() {
  run.pgn = reviewer.write(run.annotator, reviewChoices().strip);
}

// The annotated PGN again, with or without the game's own comments,
// variations and NAGs as the box now says.
export function rewritePgn() {
  if (!run.judgement) return;
  writePgn();
  reviewHooks.redrawPanel();
}

// After a mating move the plot stands at the mating side's edge.
const mateEdge = (game, i) => (blackMoves(game, i) ? -1 : 1);

// Stop: the running search ends with its bestmove and the run with it.
export function stopGameAnalysis() {
  if (currentMode() !== "reviewing") return;
  run.stopped = true;
  page.engine.stop();
}
