// "Analyse a game": a PGN pasted, opened from a file or taken from the
// board's game; its positions searched in the page's engine as the review
// plans them (every main-line position in order with one table for the
// game, then the second look's when it is on), with a progress bar and
// Stop; the game then on the board with its marks in the move list, the
// better move as an arrow, and its scores on the clickable plot; each
// side's accuracy, the marked moves with the better line, and the
// annotated PGN to copy or download. The reading, planning, judging and
// writing are the command line annotator's own, in WebAssembly
// (review.js); this module runs the engine and draws its own panel.
import { Chess } from "./vendor/chess.js";
import { loadReview } from "./review.js";
import { scoreFraction, whiteScore } from "./uci.js";
import { analysis, page, play, record, resetRecord, review, reviewPlot } from "./state.js";

const $ = (id) => document.getElementById(id);

// What the module asks of the rest of the page, set by main.js: the whole
// page redrawn, the board moved to a ply, the infinite analysis stopped, a
// passing message, and text copied or offered as a download.
export const gameAnalysisHooks = {
  redraw: () => {},
  goTo: (plies) => {},
  stopAnalysis: () => {},
  showStatus: (text) => {},
  copyText: (text, what) => {},
  downloadText: (text, name) => {},
  showEval: (score) => {},
};

// The run in progress or last finished: the game, its answers so far, the
// annotated PGN when complete, and a message.
const run = { token: 0, game: null, results: [], done: 0, total: 0, pgn: "", judgement: null, message: "", stopped: false };

// The games in the text box, split (not yet checked): for the choice of
// game when there are several.
let games = [];
let parsedText = null;

// The review module, loaded with the page's first use of it.
let reviewer = null;
const reviewReady = () =>
  loadReview().then((r) => {
    reviewer = r;
    return r;
  });

// The marks as the page shows them, by the review's number (1 to 3).
const MARKS = [null, { name: "Inaccuracy", symbol: "?!", kind: "inaccuracy" }, { name: "Mistake", symbol: "?", kind: "mistake" }, { name: "Blunder", symbol: "??", kind: "blunder" }];

const tagOf = (game, name) => (game.tags.find((t) => t.name === name) || { value: "" }).value;

// Whether Black makes the move of ply k of the game.
const blackMoves = (game, k) => (k + (game.blackStarted ? 1 : 0)) % 2 === 1;

// Splits the box's text into games and offers them in the choice (the
// chosen one stays chosen while the text is the same).
function parseBox() {
  if (!reviewer) {
    reviewReady().then(parseBox, () => {});
    return;
  }
  const text = $("review-pgn").value;
  const select = $("review-choice");
  const chosen = text === parsedText ? Number(select.value) || 0 : 0;
  parsedText = text;
  games = reviewer.split(text);
  select.textContent = "";
  games.forEach((raw, i) => {
    const tag = (name) => tagOf(raw, name);
    const players = tag("White") || tag("Black") ? `${tag("White") || "?"} – ${tag("Black") || "?"}` : "no players named";
    const extra = [tag("Event"), tag("Result")].filter(Boolean).join(", ");
    select.appendChild(Object.assign(document.createElement("option"), { value: String(i), textContent: `${i + 1}. ${players}${extra ? ` (${extra})` : ""}` }));
  });
  select.value = String(chosen < games.length ? chosen : 0);
  $("review-choice-row").hidden = games.length < 2;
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
        moves.push({ san: move.san, lan: "--", fen: chess.fen(), score: null });
        continue;
      }
      const move = chess.move({ from: p.uci.slice(0, 2), to: p.uci.slice(2, 4), promotion: p.uci[4] });
      moves.push({ san: move.san, lan: move.lan, from: move.from, to: move.to, promotion: move.promotion, fen: chess.fen(), score: null });
    }
  } catch {
    return false;
  }
  const headers = {};
  for (const t of game.tags) if (!["SetUp", "FEN", "Result"].includes(t.name)) headers[t.name] = t.value;
  resetRecord(start, headers);
  play.result = null;
  record.moves.push(...moves);
  record.view = 0;
  const length = game.plies.length + 1;
  review.plot = { moves: [...record.moves], scores: new Array(length).fill(null), marks: new Array(length).fill(null), known: 0 };
  return true;
}

// The plot's entry of a position from its answer (side to move's view).
function plotScore(game, k, result) {
  const score = result.mate ? { mate: result.value } : { cp: result.value };
  return scoreFraction(whiteScore(score, blackMoves(game, k) ? "b" : "w"));
}

// Analyse: reads the chosen game, loads it on the board, and runs the
// searches the review plans one by one, the engine's lines going back to
// it; a Stop, a new run or an engine failure ends it.
export async function startGameAnalysis() {
  if (review.running || !page.engineReady || play.active) return;
  try {
    await reviewReady();
  } catch (e) {
    run.message = `The review module did not load (${e.message}).`;
    renderGameAnalysis();
    return;
  }
  parseBox();
  const index = Number($("review-choice").value) || 0;
  // A game that cannot be read leaves the last run's result as it was.
  if (!games[index]) {
    run.message = $("review-pgn").value.trim() ? "No game found in this text." : "Paste a game in PGN first, open a file, or take the game just played.";
    renderGameAnalysis();
    return;
  }
  const { game, label, error } = reviewer.read(index);
  if (!game) {
    run.message = `This PGN cannot be read: ${label}: ${error}.`;
    renderGameAnalysis();
    return;
  }
  const start = chessStart(game.startFen);
  if (!start || !loadRecord(game, start)) {
    run.message = `This game cannot be shown on the board: ${label}; vestral-tools annotate reads it.`;
    renderGameAnalysis();
    return;
  }
  gameAnalysisHooks.stopAnalysis();
  const token = ++run.token;
  const depth = Number($("review-depth").value) || 12;
  const limit = reviewer.start({ depth });
  Object.assign(run, { game, depth, limit, done: 0, total: game.plies.length + (game.endsInMate || game.endsInStalemate ? 0 : 1), pgn: "", judgement: null, stopped: false, message: "" });
  run.results = game.plies.map(() => null).concat([null]);
  review.running = true;
  gameAnalysisHooks.redraw();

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
    gameAnalysisHooks.redraw();
  }
  complete(engine.name);
}

// The run ended early: a message, and the page free again.
function finish(message) {
  review.running = false;
  run.message = message;
  gameAnalysisHooks.redraw();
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
  review.running = false;
  run.message = `Analysed at depth ${depth}.`;
  gameAnalysisHooks.redraw();
}

// The annotated PGN of the finished run, with or without the game's own
// comments, variations and NAGs.
function writePgn() {
  run.pgn = reviewer.write(run.annotator, $("review-strip").checked);
}

// A score as uci.js has it ({cp} or {mate}) from the review's form.
const toUci = (s) => (s.mate ? { mate: s.value } : { cp: s.value });

// After a mating move the plot stands at the mating side's edge.
const mateEdge = (game, i) => (blackMoves(game, i) ? -1 : 1);

// "5... Bxd1": the move of ply i with its number.
function moveLabel(game, i) {
  const black = blackMoves(game, i);
  return `${game.startFullmove + Math.floor((i + (game.blackStarted ? 1 : 0)) / 2)}${black ? "..." : "."} ${game.plies[i].san}`;
}

// "Mistake. Nf3 was best." with the engine's line.
function betterText(game, j, i) {
  const m = MARKS[j.marks[i]];
  const line = j.betterLines[i];
  if (!line.length) return m.name + ".";
  const black0 = blackMoves(game, i);
  const parts = line.map((san, k) => {
    const index = i + k + (game.blackStarted ? 1 : 0);
    const number = game.startFullmove + Math.floor(index / 2);
    if (k === 0) return `${number}${black0 ? "..." : "."} ${san}`;
    return index % 2 === 0 ? `${number}. ${san}` : san;
  });
  return `${m.name}. ${line[0]} was best: ${parts.join(" ")}`;
}

// Stop: the running search ends with its bestmove and the run with it.
export function stopGameAnalysis() {
  if (!review.running) return;
  run.stopped = true;
  page.engine.stop();
}

// A click on the plot: the board goes to the position of the point
// nearest to it (the analysed game's plot starts at the start position,
// the played game's after the first move).
export function plotClicked(event) {
  const svg = $("plot");
  const box = svg.getBoundingClientRect();
  const shown = reviewPlot();
  const n = shown ? shown.scores.length : record.moves.length;
  if (n === 0 || box.width === 0) return;
  const fraction = Math.min(1, Math.max(0, (event.clientX - box.left) / box.width));
  const index = n <= 1 ? 0 : Math.round(fraction * (n - 1));
  gameAnalysisHooks.goTo(shown ? index : index + 1);
}

// The evaluation bar at the analysed score of the position on the board,
// while the board shows the analysed game (and no search of the Analyse tab
// draws the bar instead).
function showShownScore() {
  if (!reviewPlot() || analysis.running || !run.game) return;
  const k = record.view;
  const j = run.judgement;
  let score = null;
  if (j) score = k === 0 ? j.start : j.hasScore[k - 1] ? j.scores[k - 1] : null;
  else if (run.results[k]) {
    const sign = blackMoves(run.game, k) ? -1 : 1;
    score = { mate: run.results[k].mate, value: sign * run.results[k].value };
  }
  gameAnalysisHooks.showEval(score ? toUci(score) : null);
}

// The person's name of a side, for the accuracy table.
function playerName(game, side) {
  const name = tagOf(game, side);
  return name && name !== "?" ? name : "";
}

function cell(tr, text, tag = "td") {
  tr.appendChild(Object.assign(document.createElement(tag), { textContent: text }));
}

// The panel: buttons, progress, message, the accuracy table, the marked
// moves and the annotated PGN. Drawn after every redraw of the page.
export function renderGameAnalysis() {
  const running = review.running;
  $("review-start").disabled = running || !page.engineReady || play.active;
  $("review-stop").disabled = !running;
  $("review-played").disabled = running || record.moves.length === 0;
  $("review-pgn").readOnly = running;
  $("review-file").disabled = running;
  const progress = $("review-progress");
  progress.max = Math.max(1, run.total);
  progress.value = run.done;
  $("review-progress-row").hidden = run.total === 0;
  $("review-progress-text").textContent = run.total ? `${run.done} / ${run.total} positions${running ? "" : run.pgn ? " — done" : ""}` : "";
  const message = play.active && !running ? "A game is on: analyse it when it has ended." : run.message;
  $("review-message").textContent = message;

  showShownScore();
  const j = run.judgement;
  $("review-result").hidden = !j;
  if (!j) return;
  const game = run.game;
  const body = document.querySelector("#review-accuracy tbody");
  body.textContent = "";
  for (const [side, s] of [["White", j.white], ["Black", j.black]]) {
    const tr = document.createElement("tr");
    const name = playerName(game, side);
    cell(tr, name ? `${side} (${name})` : side, "th");
    cell(tr, s.accuracy < 0 ? "—" : s.accuracyText);
    cell(tr, String(s.inaccuracies));
    cell(tr, String(s.mistakes));
    cell(tr, String(s.blunders));
    body.appendChild(tr);
  }
  const list = $("review-marks");
  list.textContent = "";
  j.marks.forEach((number, i) => {
    const m = MARKS[number];
    if (!m) return;
    const li = document.createElement("li");
    li.className = `mark-${m.kind}`;
    const button = Object.assign(document.createElement("button"), { textContent: `${moveLabel(game, i)}${m.symbol}`, className: `move mark-${m.kind}` });
    button.dataset.ply = String(i + 1);
    if (record.view === i + 1 && reviewPlot()) button.classList.add("current");
    button.addEventListener("click", () => gameAnalysisHooks.goTo(i + 1));
    li.appendChild(button);
    li.appendChild(Object.assign(document.createElement("span"), { textContent: " " + betterText(game, j, i) }));
    list.appendChild(li);
  });
  if (!list.children.length) list.appendChild(Object.assign(document.createElement("li"), { textContent: "No inaccuracies, mistakes or blunders.", className: "none" }));
  if ($("review-output").value !== run.pgn) $("review-output").value = run.pgn;
}

// The file name of the annotated PGN: the players', else a plain one.
function downloadName(game) {
  const names = ["White", "Black"].map((side) => playerName(game, side).replace(/[^\p{L}\p{N}]+/gu, "_").replace(/^_|_$/g, ""));
  return names[0] && names[1] ? `${names[0]}-${names[1]}-annotated.pgn` : "vestral-annotated.pgn";
}

export function wireGameAnalysis() {
  let timer = null;
  $("review-pgn").addEventListener("input", () => {
    clearTimeout(timer);
    timer = setTimeout(parseBox, 300);
  });
  $("review-file").addEventListener("change", async (event) => {
    const file = event.target.files && event.target.files[0];
    if (!file) return;
    try {
      $("review-pgn").value = await file.text();
      run.message = `Opened ${file.name}.`;
    } catch (e) {
      run.message = `Cannot read ${file.name}: ${e.message}`;
    }
    event.target.value = "";
    parseBox();
    renderGameAnalysis();
  });
  $("review-played").addEventListener("click", () => {
    $("review-pgn").value = $("pgn").value;
    run.message = "The board's game is in the box: choose a depth and Analyse.";
    parseBox();
    renderGameAnalysis();
  });
  $("review-strip").addEventListener("change", () => {
    if (!run.judgement) return;
    writePgn();
    renderGameAnalysis();
  });
  $("review-start").addEventListener("click", startGameAnalysis);
  $("review-stop").addEventListener("click", stopGameAnalysis);
  $("review-copy").addEventListener("click", () => run.pgn && gameAnalysisHooks.copyText(run.pgn, "annotated PGN"));
  $("review-download").addEventListener("click", () => {
    if (run.pgn) gameAnalysisHooks.downloadText(run.pgn, downloadName(run.game));
  });
  $("plot").addEventListener("click", plotClicked);
}

// For the tests and the curious: the last run.
export const gameAnalysisRun = run;
