// Drawing the page from the state: the board and its last move, the
// clocks, the status line, the move list, the PGN, the analysis table, the
// evaluation bar and the score plot; and the one place the form's inputs
// are read. It reads the state and changes none of it; the controllers
// (play.js, analysis.js, game-analysis.js) ask it for the inputs' values
// and draw through the hooks main.js hands them.
import { COLOR, FEN } from "./vendor/cm-chessboard/src/Chessboard.js";
import { ARROW_TYPE } from "./vendor/cm-chessboard/src/extensions/arrows/Arrows.js";
import { MARKER_TYPE } from "./vendor/cm-chessboard/src/extensions/markers/Markers.js";
import { describeScore, formatScore, scoreFraction } from "./uci.js";
import { drawScorePlot } from "./plot.js";
import { writePgn } from "./pgn.js";
import { hookTable } from "./hooks.js";
import { analysis, currentMode, fenAt, gameOn, inVariation, nodeFen, page, play, record, runningClock, shownPlot, sideName, sideToMove, takebackPly } from "./state.js";

// The page's element of that id.
export const $ = (id) => document.getElementById(id);

// Where the navigation goes (main.js sets them: to a number of moves of
// the line, or along a path of moves from the start, clicked in the
// list), whether the person may move now, and what else to draw after
// the page (the game analysis panel).
export const viewHooks = hookTable("viewHooks", ["goTo", "goToPath", "humanMayMove", "afterRender"]);

// ---------------------------------------------------------------------------
// The inputs, as the controllers ask for them.
// ---------------------------------------------------------------------------

// The Play tab's choices as written: the colour ("w", "b", "random",
// "none"), the clock preset ("3+2" or "custom") with the custom minutes
// and increment, and the level ("full" or its number).
export function gameChoices() {
  return {
    colour: document.querySelector("input[name=colour]:checked").value,
    preset: $("clock-preset").value,
    minutes: $("custom-minutes").value,
    increment: $("custom-increment").value,
    level: $("level").value,
  };
}

// The Analyse tab's FEN box.
export function fenInputText() {
  return $("fen-input").value;
}

// The number of lines the analysis shows: 1, 2 or 3.
export function analysisLineCount() {
  return Math.min(3, Math.max(1, Number($("analysis-lines").value) || 1));
}

// The review's inputs: the PGN box, the chosen game's index (0 without a
// choice), the depth and whether the game's own annotations are left out.
export function reviewChoices() {
  return {
    text: $("review-pgn").value,
    index: Number($("review-choice").value) || 0,
    depth: Number($("review-depth").value) || 12,
    strip: $("review-strip").checked,
  };
}

// The side whose marked moves "Learn from your mistakes" goes through.
export function learnSideChoice() {
  return $("learn-side").value === "b" ? "b" : "w";
}

// ---------------------------------------------------------------------------
// Drawing.
// ---------------------------------------------------------------------------

let statusOverride = null;

// A message in the status line for four seconds ("PGN copied.", an
// illegal move).
export function showStatus(text) {
  statusOverride = text;
  $("status").textContent = text;
  setTimeout(() => {
    if (statusOverride === text) statusOverride = null;
  }, 4000);
}

// Draws everything from the state; called after every change.
export function render() {
  const fen = fenAt(record.view);
  const board = page.board;
  if (board.getPosition() !== fen.split(" ")[0]) board.setPosition(fen, true);
  board.removeMarkers(MARKER_TYPE.square);
  const shown = record.moves[record.view - 1];
  if (shown && shown.from) {
    board.addMarker(MARKER_TYPE.square, shown.from);
    board.addMarker(MARKER_TYPE.square, shown.to);
  }
  renderArrow();
  $("fen").value = fen;
  renderMoves();
  renderClocks();
  renderStatus();
  renderPgn();
  renderPlot();
  const mode = currentMode();
  $("resign").disabled = !gameOn();
  $("takeback").disabled = takebackPly() === null;
  $("resign").textContent = play.human === null && gameOn() ? "End game" : "Resign";
  $("new-game").disabled = !page.engineReady || mode === "reviewing";
  $("analyse-start").disabled = !page.engineReady || mode !== "idle";
  $("analyse-stop").disabled = mode !== "analysing";
  $("set-fen").disabled = gameOn() || mode === "reviewing";
  renderMoveInput();
  const editable = !gameOn() && mode !== "reviewing";
  $("variation-promote").disabled = $("variation-main").disabled = !editable || !inVariation();
  $("variation-delete").disabled = !editable || record.view === 0;
  $("nav-first").disabled = $("nav-back").disabled = record.view === 0;
  $("nav-last").disabled = $("nav-forward").disabled = record.view === record.moves.length;
  viewHooks.afterRender();
}

// The move box, enabled while the person may move. Disabling it while the
// engine thinks drops its focus to the page; it gets the focus back when
// it is enabled again, unless the person has gone elsewhere meanwhile, so
// that the next move can be typed at once.
let moveBoxHadFocus = false;
function renderMoveInput() {
  const input = $("move-input");
  const enabled = viewHooks.humanMayMove();
  if (!enabled && document.activeElement === input) moveBoxHadFocus = true;
  input.disabled = !enabled;
  if (!enabled) return;
  const elsewhere = document.activeElement && document.activeElement !== document.body;
  if (moveBoxHadFocus && !elsewhere) input.focus();
  moveBoxHadFocus = false;
}

// The status line: the result, whose move it is, or what the engine does.
function renderStatus() {
  if (statusOverride) return;
  let text;
  if (play.result) text = `${play.result.result} — ${play.result.reason}.`;
  else if (gameOn()) {
    const side = sideToMove();
    text = side === play.human ? `Your move (${sideName(side)}).` : `${page.engine.name} is thinking…`;
  } else if (currentMode() === "analysing") text = "Analysing…";
  else if (!page.engineReady) text = "";
  else text = `${sideName(sideToMove(record.view))} to move.`;
  if (record.view !== record.moves.length && gameOn()) text += " (Showing an earlier position.)";
  $("status").textContent = text;
}

// m:ss, with tenths under ten seconds.
function formatClock(ms) {
  ms = Math.max(0, ms);
  const total = Math.floor(ms / 1000);
  const minutes = Math.floor(total / 60);
  const seconds = total % 60;
  const base = `${minutes}:${String(seconds).padStart(2, "0")}`;
  return ms < 10000 ? `${base}.${Math.floor((ms % 1000) / 100)}` : base;
}

// Both clocks, the side at the bottom of the board below it.
export function renderClocks() {
  const bottom = page.orientation === COLOR.white ? "w" : "b";
  const top = bottom === "w" ? "b" : "w";
  for (const [id, side] of [["clock-top", top], ["clock-bottom", bottom]]) {
    const el = $(id);
    const human = play.human === side;
    const level = play.level ? ` · level ${play.level.number}` : "";
    el.querySelector(".who").textContent = `${sideName(side)}${gameOn() || play.result ? (human ? " · you" : ` · ${(page.engine && page.engine.name) || "engine"}${level}`) : ""}`;
    const hasClock = gameOn() || play.result;
    el.querySelector(".time").textContent = hasClock ? formatClock(runningClock(side)) : "";
    el.classList.toggle("running", gameOn() && sideToMove() === side);
    el.dataset.side = side;
  }
}

// A move's button in the list: its SAN with an analysed game's mark, the
// shown move marked; a click goes to it along its path from the start.
function moveButton(move, path) {
  const button = document.createElement("button");
  button.textContent = move.san;
  button.className = "move" + (move === record.moves[record.view - 1] ? " current" : "");
  button.dataset.ply = path.length;
  button.addEventListener("click", () => viewHooks.goToPath(path));
  // An analysed game's marks: ?!, ? and ?? in their colours, the better
  // move as the tooltip.
  if (move.mark) {
    button.classList.add(`mark-${move.mark.kind}`);
    button.textContent += move.mark.symbol;
    button.title = move.mark.title;
  }
  return button;
}

// The number before a move from `parent`: "12." before White's, "12..."
// before Black's where a line starts or resumes, else none.
function moveNumber(parent, numbered) {
  const [, side, , , , number] = nodeFen(parent).split(" ");
  return side === "w" ? `${number}.` : numbered ? `${number}...` : "";
}

// A variation inline, in parentheses: its first move `first` from
// `parent` (reached by `path`), on along its first children, each move's
// own variations nested after it.
function renderVariation(out, parent, first, path) {
  const paren = (text) => Object.assign(document.createElement("span"), { className: "paren", textContent: text });
  out.append(paren("("));
  let numbered = true;
  for (let node = parent, move = first; move; node = move, move = move.children[0]) {
    const number = moveNumber(node, numbered);
    if (number) out.append(Object.assign(document.createElement("span"), { className: "number", textContent: number }));
    path = [...path, move];
    out.append(moveButton(move, path));
    numbered = false;
    if (move !== first)
      for (const other of node.children.slice(1)) {
        renderVariation(out, node, other, path.slice(0, -1));
        numbered = true;
      }
  }
  out.append(paren(")"));
}

// The move list as a tree: the main line in numbered pairs, the
// variations of a move in a block under it (nested ones in parentheses
// inside), the shown move marked.
function renderMoves() {
  const list = $("moves");
  list.textContent = "";
  let li = null;
  let path = [];
  for (let node = record.root; node.children.length; node = node.children[0]) {
    const [main, ...others] = node.children;
    const [, side, , , , number] = nodeFen(node).split(" ");
    if (side === "w" || !li) {
      li = document.createElement("li");
      li.value = Number(number);
      if (side === "b") li.appendChild(Object.assign(document.createElement("span"), { textContent: "…", className: "gap" }));
      list.appendChild(li);
    }
    const before = path;
    path = [...path, main];
    li.appendChild(moveButton(main, path));
    if (others.length) {
      const block = Object.assign(document.createElement("li"), { className: "variations" });
      for (const other of others) renderVariation(block.appendChild(Object.assign(document.createElement("div"), { className: "variation" })), node, other, before);
      list.appendChild(block);
      li = null;
    }
  }
  const current = list.querySelector(".current");
  if (current) current.scrollIntoView({ block: "nearest" });
}

// The PGN of the game with its headers, variations and result.
function renderPgn() {
  const headers = { ...record.headers };
  if (record.startFen !== FEN.start) {
    headers.SetUp = "1";
    headers.FEN = record.startFen;
  }
  headers.Result = play.result ? play.result.result : "*";
  $("pgn").value = writePgn(record.root, record.startFen, headers);
}

// The score plot, once a game with engine scores has ended, or of an
// analysed game (from its start position, with its marks).
function renderPlot() {
  const analysed = shownPlot();
  if (analysed) {
    $("plot-block").hidden = false;
    drawScorePlot($("plot"), analysed.scores, record.view + 1, analysed.marks, analysed.known);
    return;
  }
  const scores = record.moves.map((m) => (m.score ? scoreFraction(m.score) : null));
  const show = play.result !== null && scores.some((s) => s !== null);
  $("plot-block").hidden = !show;
  if (show) drawScorePlot($("plot"), scores, record.view);
}

// The engine's best move of the deepest analysis line as an arrow on the
// board, while the board shows the analysed position and no game is on;
// else, on a reviewed game's marked move, the move that was better there
// (as lichess shows it: the board after the mistake, the arrow from the
// position before).
function renderArrow() {
  const board = page.board;
  board.removeArrows();
  if (gameOn()) return;
  const arrow = (type, move) => move && move.length >= 4 && board.addArrow(type, move.slice(0, 2), move.slice(2, 4));
  if (analysis.fen === fenAt(record.view) && analysis.lines && analysis.lines.some(Boolean)) {
    // The other lines' moves in a quieter colour, under the best one's.
    for (const row of analysis.lines.slice(1)) if (row) arrow(ARROW_TYPE.secondary, row.best);
    if (analysis.lines[0]) arrow(ARROW_TYPE.default, analysis.lines[0].best);
    return;
  }
  if (analysis.fen === fenAt(record.view) && analysis.rows.size > 0) {
    const deepest = [...analysis.rows.values()].reduce((a, b) => (b.depth > a.depth ? b : a));
    arrow(ARROW_TYPE.default, deepest.best);
    return;
  }
  const shown = record.moves[record.view - 1];
  const better = shown && shown.mark && shown.mark.better;
  arrow(ARROW_TYPE.info, better);
}

// The analysis table and the best move's arrow: of one line its deepest
// ten info lines, the deepest first; of two or three, a row for each.
export function renderAnalysis() {
  renderArrow();
  const body = document.querySelector("#analysis tbody");
  body.textContent = "";
  const rows = analysis.lines ? analysis.lines.filter(Boolean) : [...analysis.rows.values()].sort((a, b) => b.depth - a.depth).slice(0, 10);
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
    if (row.line) tr.dataset.line = row.line;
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
export function setEval(score) {
  shownEval = score;
  const fraction = score ? scoreFraction(score) : 0;
  const whiteShare = 50 + 50 * fraction;
  $("evalbar-white").style.height = `${whiteShare}%`;
  const bar = $("evalbar");
  bar.classList.toggle("flipped", page.orientation === COLOR.black);
  bar.classList.toggle("black-ahead", fraction < 0);
  $("evalbar-text").textContent = score ? barLabel(score) : "";
  bar.setAttribute("aria-label", score ? `Evaluation: ${describeScore(score)}` : "Evaluation");
}

// The bar again, after the board has turned.
export function redrawEval() {
  setEval(shownEval);
}
