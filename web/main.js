// The page: a game against vestral on a clock, or an analysis of any
// position, on one board. chess.js keeps the rules, the SAN and the PGN;
// cm-chessboard draws the board and takes moves by drag or click; the
// engine (engine.js) runs in a worker.
import { Chess } from "./vendor/chess.js";
import { Chessboard, COLOR, FEN, INPUT_EVENT_TYPE } from "./vendor/cm-chessboard/src/Chessboard.js";
import { Markers, MARKER_TYPE } from "./vendor/cm-chessboard/src/extensions/markers/Markers.js";
import { PromotionDialog } from "./vendor/cm-chessboard/src/extensions/promotion-dialog/PromotionDialog.js";
import { Engine, browserProblem, explainFailure, runBench } from "./engine.js";
import { describeScore, formatScore, parseCoordinates, pvToSan, scoreFraction, whiteScore } from "./uci.js";
import { drawScorePlot } from "./plot.js";

const $ = (id) => document.getElementById(id);

// ---------------------------------------------------------------------------
// The game record: a start position and the moves from it; `view` is the
// number of moves shown on the board (the whole game when it equals the
// length).
// ---------------------------------------------------------------------------
const record = {
  startFen: FEN.start,
  moves: [], // {san, lan, from, to, promotion, fen (after), score (White's view, or null)}
  view: 0,
  headers: {},
};

// The game as chess.js sees it after the first `plies` moves (with the
// history, so that repetitions count).
function gameAt(plies = record.moves.length) {
  const chess = new Chess(record.startFen);
  for (const move of record.moves.slice(0, plies)) chess.move(move.san);
  return chess;
}

// chess.js at the end of the game, kept in step with record.moves (a
// replay of the whole game per move would grow with its length).
let live = null;
let liveLength = -1;
function liveGame() {
  if (!live || liveLength !== record.moves.length) {
    live = gameAt();
    liveLength = record.moves.length;
  }
  return live;
}

function fenAt(plies) {
  return plies === 0 ? record.startFen : record.moves[plies - 1].fen;
}

// The side to move after the first `plies` moves, from the stored FEN
// (the clocks ask ten times a second; a replay of the game each time
// would cost the player on move).
function sideToMove(plies = record.moves.length) {
  return fenAt(plies).split(" ")[1];
}

// ---------------------------------------------------------------------------
// State of play and analysis.
// ---------------------------------------------------------------------------
const play = {
  active: false,
  human: "w", // "w", "b", or null when the engine plays both sides
  clock: { w: 0, b: 0 },
  increment: 0,
  turnStart: 0, // performance.now() at the start of the running turn
  timer: null,
  result: null, // {result: "1-0" | "0-1" | "1/2-1/2" | "*", reason}
  token: 0, // a new game makes older engine answers stale
};
const analysis = { running: false, fen: null, rows: new Map() };
let engine = null;
let engineReady = false;
let orientation = COLOR.white;

// ---------------------------------------------------------------------------
// The board.
// ---------------------------------------------------------------------------
const board = new Chessboard($("board"), {
  position: FEN.start,
  assetsUrl: "./vendor/cm-chessboard/assets/",
  style: { cssClass: "default", showCoordinates: true, animationDuration: 150 },
  extensions: [{ class: Markers, props: { autoMarkers: MARKER_TYPE.frame } }, { class: PromotionDialog }],
});

// Whether the person may move now on the shown position.
function humanMayMove() {
  if (!engineReady) return false;
  if (play.active) return play.human !== null && record.view === record.moves.length && sideToMove() === play.human;
  return true;
}

function boardInput(event) {
  if (event.type === INPUT_EVENT_TYPE.moveInputStarted) {
    if (!humanMayMove()) return false;
    const chess = new Chess(fenAt(record.view));
    const moves = chess.moves({ square: event.squareFrom, verbose: true });
    board.removeMarkers(MARKER_TYPE.dot);
    for (const m of moves) board.addMarker(MARKER_TYPE.dot, m.to);
    return moves.length > 0;
  }
  if (event.type === INPUT_EVENT_TYPE.validateMoveInput) {
    board.removeMarkers(MARKER_TYPE.dot);
    const chess = new Chess(fenAt(record.view));
    const candidates = chess
      .moves({ square: event.squareFrom, verbose: true })
      .filter((m) => m.to === event.squareTo);
    if (candidates.length === 0) return false;
    if (candidates.some((m) => m.promotion)) {
      const colour = chess.turn() === "w" ? COLOR.white : COLOR.black;
      board.showPromotionDialog(event.squareTo, colour, (result) => {
        if (result && result.piece) humanMove({ from: event.squareFrom, to: event.squareTo, promotion: result.piece[1] });
        else board.setPosition(fenAt(record.view), false);
      });
      return true;
    }
    humanMove({ from: event.squareFrom, to: event.squareTo });
    return true;
  }
  if (event.type === INPUT_EVENT_TYPE.moveInputCanceled) board.removeMarkers(MARKER_TYPE.dot);
  return true;
}
board.enableMoveInput(boardInput);

// ---------------------------------------------------------------------------
// Moves.
// ---------------------------------------------------------------------------

// Plays a move on the shown position: in a game only at its end, in
// analysis anywhere (the moves after the shown one are dropped). Returns
// false for an illegal move.
function humanMove(spec) {
  if (!humanMayMove()) return false;
  const chess = gameAt(record.view);
  let move;
  try {
    move = chess.move(spec);
  } catch {
    return false;
  }
  record.moves.length = record.view;
  appendMove(move, chess, null);
  if (play.active) {
    chargeClock(move.color);
    if (!checkGameEnd()) startTurn();
  } else if (analysis.running) {
    startAnalysis();
  }
  render();
  return true;
}

function appendMove(move, chess, score) {
  record.moves.push({
    san: move.san,
    lan: move.lan,
    from: move.from,
    to: move.to,
    promotion: move.promotion,
    fen: chess.fen(),
    score,
  });
  record.view = record.moves.length;
  live = chess;
  liveLength = record.moves.length;
}

// The move typed in the box: SAN ("Nf3", "exd5", "O-O") or coordinates
// ("g1f3", "e7e8q").
function typedMove(text) {
  text = text.trim();
  if (!text) return false;
  const coords = parseCoordinates(text);
  if (coords) return humanMove(coords);
  return humanMove(text.replace(/0/g, "O"));
}

function positionCommand(plies = record.moves.length) {
  const moves = record.moves.slice(0, plies).map((m) => m.lan);
  const base = record.startFen === FEN.start ? "position startpos" : `position fen ${record.startFen}`;
  return moves.length ? `${base} moves ${moves.join(" ")}` : base;
}

// ---------------------------------------------------------------------------
// Play on the clock.
// ---------------------------------------------------------------------------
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

async function newGame() {
  if (!engineReady) return;
  stopAnalysis();
  const token = ++play.token;
  const { base, increment } = clockSetting();
  const choice = document.querySelector("input[name=colour]:checked").value;
  play.human = choice === "none" ? null : choice === "random" ? (Math.random() < 0.5 ? "w" : "b") : choice;
  play.clock = { w: base, b: base };
  play.increment = increment;
  play.result = null;
  play.active = true;
  record.startFen = FEN.start;
  record.moves = [];
  record.view = 0;
  live = null;
  record.headers = {
    Event: "Game in the browser",
    Site: "vestral web page",
    Date: new Date().toISOString().slice(0, 10).replace(/-/g, "."),
    White: play.human === "w" ? "You" : engine.name,
    Black: play.human === "b" ? "You" : engine.name,
    TimeControl: `${base / 1000}+${increment / 1000}`,
  };
  orientation = play.human === "b" ? COLOR.black : COLOR.white;
  board.setOrientation(orientation);
  setEval(null);
  render();
  try {
    await engine.newGame();
  } catch {
    return;
  }
  if (token !== play.token) return;
  startTurn();
}

// Starts the clock of the side to move; the engine thinks when it is its
// turn.
function startTurn() {
  play.turnStart = performance.now();
  if (!play.timer) play.timer = setInterval(tick, 100);
  const side = sideToMove();
  if (side !== play.human) engineMove(play.token);
  render();
}

async function engineMove(token) {
  const side = sideToMove();
  const fen = fenAt(record.moves.length);
  let lastScore = null;
  const go = `go wtime ${Math.max(1, Math.round(runningClock("w")))} btime ${Math.max(1, Math.round(runningClock("b")))} winc ${play.increment} binc ${play.increment}`;
  let answer = null;
  try {
    answer = await engine.go(positionCommand(), go, (info) => {
      if (info.score && !info.score.bound) {
        lastScore = whiteScore(info.score, side);
        setEval(lastScore);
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
    endGame(side === "w" ? "0-1" : "1-0", `${engine.name} answered an illegal move (${answer.bestmove})`);
    return;
  }
  appendMove(move, chess, lastScore);
  chargeClock(side);
  if (!checkGameEnd()) startTurn();
  render();
  animateLastMove();
}

// The clock of a side, with the running turn taken off.
function runningClock(side) {
  if (!play.active || play.result) return play.clock[side];
  const turn = sideToMove();
  return side === turn ? play.clock[side] - (performance.now() - play.turnStart) : play.clock[side];
}

// The side that just moved pays for its turn and gains the increment.
function chargeClock(side) {
  play.clock[side] -= performance.now() - play.turnStart;
  play.clock[side] += play.increment;
}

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
  renderClocks();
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

function sideName(side) {
  return side === "w" ? "White" : "Black";
}

// Ends the game when the position ends it; true if it did.
function checkGameEnd() {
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

function endGame(result, reason, termination = "normal") {
  if (!play.active) return;
  play.active = false;
  play.result = { result, reason };
  record.headers.Result = result;
  record.headers.Termination = termination;
  clearInterval(play.timer);
  play.timer = null;
  ++play.token;
  engine.stop();
  render();
}

// The person resigns; a game the engine plays against itself is just
// ended, without a result.
function resign() {
  if (!play.active) return;
  if (play.human === null) endGame("*", "game ended before its end", "unterminated");
  else endGame(play.human === "w" ? "0-1" : "1-0", `${sideName(play.human)} resigns`);
}

// ---------------------------------------------------------------------------
// Analysis.
// ---------------------------------------------------------------------------
async function startAnalysis() {
  if (!engineReady || play.active) return;
  const fen = fenAt(record.view);
  const side = new Chess(fen).turn();
  analysis.running = true;
  analysis.fen = fen;
  analysis.rows = new Map();
  renderAnalysis();
  render();
  const plies = record.view;
  const search = engine.go(positionCommand(plies), "go infinite", (info) => {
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

function stopAnalysis() {
  if (!analysis.running) return;
  analysis.running = false;
  engine.stop();
  render();
}

function setFen() {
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
  record.startFen = chess.fen();
  record.moves = [];
  record.view = 0;
  live = null;
  record.headers = { Event: "Analysis", Site: "vestral web page" };
  play.result = null;
  render();
}

// ---------------------------------------------------------------------------
// Drawing.
// ---------------------------------------------------------------------------
let statusOverride = null;
function showStatus(text) {
  statusOverride = text;
  $("status").textContent = text;
  setTimeout(() => {
    if (statusOverride === text) statusOverride = null;
  }, 4000);
}

function render() {
  const fen = fenAt(record.view);
  if (board.getPosition() !== fen.split(" ")[0]) board.setPosition(fen, true);
  board.removeMarkers(MARKER_TYPE.square);
  const shown = record.moves[record.view - 1];
  if (shown) {
    board.addMarker(MARKER_TYPE.square, shown.from);
    board.addMarker(MARKER_TYPE.square, shown.to);
  }
  $("fen").value = fen;
  renderMoves();
  renderClocks();
  renderStatus();
  renderPgn();
  renderPlot();
  $("resign").disabled = !play.active;
  $("resign").textContent = play.human === null && play.active ? "End game" : "Resign";
  $("new-game").disabled = !engineReady;
  $("analyse-start").disabled = !engineReady || play.active || analysis.running;
  $("analyse-stop").disabled = !analysis.running;
  $("set-fen").disabled = play.active;
  $("move-input").disabled = !humanMayMove();
  $("nav-first").disabled = $("nav-back").disabled = record.view === 0;
  $("nav-last").disabled = $("nav-forward").disabled = record.view === record.moves.length;
}

function animateLastMove() {
  const fen = fenAt(record.view);
  board.setPosition(fen, true);
}

function renderStatus() {
  if (statusOverride) return;
  let text;
  if (play.result) text = `${play.result.result} — ${play.result.reason}.`;
  else if (play.active) {
    const side = sideToMove();
    text = side === play.human ? `Your move (${sideName(side)}).` : `${engine.name} is thinking…`;
  } else if (analysis.running) text = "Analysing…";
  else if (!engineReady) text = "";
  else text = `${sideName(sideToMove(record.view))} to move.`;
  if (record.view !== record.moves.length && play.active) text += " (Showing an earlier position.)";
  $("status").textContent = text;
}

function formatClock(ms) {
  ms = Math.max(0, ms);
  const total = Math.floor(ms / 1000);
  const minutes = Math.floor(total / 60);
  const seconds = total % 60;
  const base = `${minutes}:${String(seconds).padStart(2, "0")}`;
  return ms < 10000 ? `${base}.${Math.floor((ms % 1000) / 100)}` : base;
}

function renderClocks() {
  const bottom = orientation === COLOR.white ? "w" : "b";
  const top = bottom === "w" ? "b" : "w";
  for (const [id, side] of [["clock-top", top], ["clock-bottom", bottom]]) {
    const el = $(id);
    const human = play.human === side;
    el.querySelector(".who").textContent = `${sideName(side)}${play.active || play.result ? (human ? " · you" : ` · ${engine ? engine.name || "engine" : "engine"}`) : ""}`;
    const hasClock = play.active || play.result;
    el.querySelector(".time").textContent = hasClock ? formatClock(runningClock(side)) : "";
    el.classList.toggle("running", play.active && sideToMove() === side);
    el.dataset.side = side;
  }
}

function renderMoves() {
  const list = $("moves");
  list.textContent = "";
  const startChess = new Chess(record.startFen);
  let number = startChess.moveNumber();
  let white = startChess.turn() === "w";
  let li = null;
  record.moves.forEach((move, i) => {
    if (white || !li) {
      li = document.createElement("li");
      li.value = number;
      if (!white) li.appendChild(Object.assign(document.createElement("span"), { textContent: "…", className: "gap" }));
      list.appendChild(li);
    }
    const button = document.createElement("button");
    button.textContent = move.san;
    button.className = "move" + (i + 1 === record.view ? " current" : "");
    button.dataset.ply = i + 1;
    button.addEventListener("click", () => goTo(i + 1));
    li.appendChild(button);
    if (!white) number++;
    white = !white;
  });
  const current = list.querySelector(".current");
  if (current) current.scrollIntoView({ block: "nearest" });
}

function renderPgn() {
  const chess = liveGame();
  const headers = { ...record.headers };
  if (record.startFen !== FEN.start) {
    headers.SetUp = "1";
    headers.FEN = record.startFen;
  }
  headers.Result = play.result ? play.result.result : "*";
  for (const [key, value] of Object.entries(headers)) if (value !== undefined && value !== null) chess.setHeader(key, String(value));
  $("pgn").value = chess.pgn({ maxWidth: 72 });
}

function renderPlot() {
  const scores = record.moves.map((m) => (m.score ? scoreFraction(m.score) : null));
  const show = play.result !== null && scores.some((s) => s !== null);
  $("plot-block").hidden = !show;
  if (show) drawScorePlot($("plot"), scores, record.view);
}

function renderAnalysis() {
  const body = document.querySelector("#analysis tbody");
  body.textContent = "";
  const rows = [...analysis.rows.values()].sort((a, b) => b.depth - a.depth).slice(0, 10);
  for (const row of rows) {
    const tr = document.createElement("tr");
    const cells = [
      row.seldepth ? `${row.depth}/${row.seldepth}` : String(row.depth),
      formatScore(row.score),
      row.nodes !== undefined ? row.nodes.toLocaleString("en") : "",
      row.pv,
    ];
    for (const text of cells) tr.appendChild(Object.assign(document.createElement("td"), { textContent: text }));
    tr.title = describeScore(row.score);
    body.appendChild(tr);
  }
}

// The bar's own short label: one decimal, whole pawns from 10 on.
function barLabel(score) {
  if (score.mate !== undefined) return "#" + score.mate;
  const pawns = Math.abs(score.cp) / 100;
  return (score.cp > 0 ? "+" : score.cp < 0 ? "\u2212" : "") + (pawns >= 10 ? pawns.toFixed(0) : pawns.toFixed(1));
}

// The bar beside the board: White's share from White's side of the board.
let shownEval = null;
function setEval(score) {
  shownEval = score;
  const fraction = score ? scoreFraction(score) : 0;
  const whiteShare = 50 + 50 * fraction;
  $("evalbar-white").style.height = `${whiteShare}%`;
  const bar = $("evalbar");
  bar.classList.toggle("flipped", orientation === COLOR.black);
  bar.classList.toggle("black-ahead", fraction < 0);
  $("evalbar-text").textContent = score ? barLabel(score) : "";
  bar.setAttribute("aria-label", score ? `Evaluation: ${describeScore(score)}` : "Evaluation");
}

function goTo(plies) {
  record.view = Math.max(0, Math.min(record.moves.length, plies));
  if (analysis.running) startAnalysis();
  render();
}

// ---------------------------------------------------------------------------
// Wiring.
// ---------------------------------------------------------------------------
function selectTab(name) {
  for (const button of document.querySelectorAll(".tabs button")) {
    const selected = button.dataset.tab === name;
    button.setAttribute("aria-selected", String(selected));
    $(`tab-${button.dataset.tab}`).hidden = !selected;
  }
}

function copyText(text, what) {
  const done = () => showStatus(`${what} copied.`);
  if (navigator.clipboard && navigator.clipboard.writeText)
    navigator.clipboard.writeText(text).then(done, () => showStatus(`Select the ${what} and copy it.`));
  else showStatus(`Select the ${what} and copy it.`);
}

function wire() {
  for (const button of document.querySelectorAll(".tabs button")) button.addEventListener("click", () => selectTab(button.dataset.tab));
  $("clock-preset").addEventListener("change", () => ($("custom-clock").hidden = $("clock-preset").value !== "custom"));
  $("new-game").addEventListener("click", newGame);
  $("resign").addEventListener("click", resign);
  $("analyse-start").addEventListener("click", startAnalysis);
  $("analyse-stop").addEventListener("click", stopAnalysis);
  $("set-fen").addEventListener("click", setFen);
  $("fen-input").addEventListener("keydown", (e) => e.key === "Enter" && setFen());
  $("move-form").addEventListener("submit", (e) => {
    e.preventDefault();
    const input = $("move-input");
    if (typedMove(input.value)) input.value = "";
    else showStatus(`Not a legal move here: ${input.value}`);
  });
  $("nav-first").addEventListener("click", () => goTo(0));
  $("nav-back").addEventListener("click", () => goTo(record.view - 1));
  $("nav-forward").addEventListener("click", () => goTo(record.view + 1));
  $("nav-last").addEventListener("click", () => goTo(record.moves.length));
  $("flip").addEventListener("click", () => {
    orientation = orientation === COLOR.white ? COLOR.black : COLOR.white;
    board.setOrientation(orientation);
    setEval(shownEval);
    render();
  });
  document.addEventListener("keydown", (e) => {
    if (e.target.matches("input, textarea, select")) return;
    if (e.key === "ArrowLeft") goTo(record.view - 1);
    else if (e.key === "ArrowRight") goTo(record.view + 1);
    else if (e.key === "Home") goTo(0);
    else if (e.key === "End") goTo(record.moves.length);
    else return;
    e.preventDefault();
  });
  $("copy-pgn").addEventListener("click", () => copyText($("pgn").value, "PGN"));
  $("copy-fen").addEventListener("click", () => copyText($("fen").value, "FEN"));
  $("download-pgn").addEventListener("click", () => {
    const url = URL.createObjectURL(new Blob([$("pgn").value + "\n"], { type: "application/x-chess-pgn" }));
    const a = Object.assign(document.createElement("a"), { href: url, download: "vestral-game.pgn" });
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 1000);
  });
  $("bench-start").addEventListener("click", async () => {
    const button = $("bench-start");
    const out = $("bench-output");
    button.disabled = true;
    out.textContent = "Running bench 8…\n";
    try {
      const result = await runBench(8, (line) => {
        if (!line.startsWith("position")) out.textContent += line + "\n";
      });
      out.dataset.nodes = result.nodes;
      out.dataset.nps = result.nps;
    } catch (e) {
      out.textContent += explainFailure(e.message) + "\n";
    }
    button.disabled = false;
  });
}

function showProblem(text) {
  const el = $("problem");
  el.textContent = text;
  el.hidden = false;
  $("engine-status").textContent = "The engine cannot run here.";
  engineReady = false;
  render();
}

// Starts (or starts again) the engine's worker and waits for uciok.
async function startEngine() {
  engineReady = false;
  const started = performance.now();
  const instance = new Engine();
  engine = instance;
  instance.onFailure((text) => engineFailed(instance, text));
  try {
    await instance.start();
  } catch (e) {
    if (instance === engine && !instance.restarting) showProblem(explainFailure(e.message));
    return;
  }
  if (instance !== engine) return;
  const loadMs = performance.now() - started;
  engineReady = true;
  document.body.dataset.engineLoadMs = loadMs.toFixed(0);
  $("engine-status").textContent = instance.name;
  $("engine-name").textContent = instance.name;
  $("engine-load").textContent = `${loadMs.toFixed(0)} ms (load to uciok)`;
  render();
}

// The engine ends on a position it refuses ("NYET ..."): the page says so
// and starts a fresh one. Any other failure (no memory, no worker) is shown
// as the reason the page cannot play.
function engineFailed(instance, text) {
  if (instance !== engine) return;
  if (text.startsWith("NYET") && !/allocate/.test(text)) {
    instance.restarting = true;
    instance.worker.terminate();
    analysis.running = false;
    if (play.active) endGame("*", "the engine stopped", "abandoned");
    startEngine().then(() => showStatus(`The engine refused the position (${text}) and was started again.`));
    showStatus(`The engine refused the position (${text}); starting it again…`);
    render();
    return;
  }
  showProblem(explainFailure(text));
}

async function main() {
  wire();
  render();
  const problem = browserProblem();
  if (problem) {
    showProblem(problem);
    return;
  }
  await startEngine();
}

// For the browser test and the curious: the engine and the record.
window.vestral = {
  get engine() {
    return engine;
  },
  record,
  play,
  analysis,
};

main();
