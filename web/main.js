// The page: a game against vestral on a clock, an analysis of any
// position, or the review of a whole game, on one board. chess.js keeps the
// rules, the SAN and the PGN; cm-chessboard draws the board and takes moves
// by drag or click; the engine (engine.js) runs in a worker. This module
// wires the controllers (play.js, analysis.js, game-analysis.js) to the
// drawing (view.js, review-panel.js) and the page's events to both.
import { Chess } from "./vendor/chess.js";
import { Chessboard, COLOR, FEN, INPUT_EVENT_TYPE } from "./vendor/cm-chessboard/src/Chessboard.js";
import { Arrows } from "./vendor/cm-chessboard/src/extensions/arrows/Arrows.js";
import { Markers, MARKER_TYPE } from "./vendor/cm-chessboard/src/extensions/markers/Markers.js";
import { PromotionDialog } from "./vendor/cm-chessboard/src/extensions/promotion-dialog/PromotionDialog.js";
import { Engine, browserProblem, explainFailure, runBench } from "./engine.js";
import { parseCoordinates } from "./uci.js";
import { setHooks } from "./hooks.js";
import { analysis, appendMove, branchMove, chargeClock, currentMode, deleteFromHere, fenAt, gameAt, gameOn, page, play, promoteVariation, record, review, selectLine, setMode, sideToMove } from "./state.js";
import { LEVEL_DEPTHS, checkGameEnd, endGame, newGame, playHooks, resign, startTurn, takeback } from "./play.js";
import { analysisHooks, setFen, startAnalysis, stopAnalysis } from "./analysis.js";
import { $, redrawEval, render, renderAnalysis, renderClocks, setEval, showStatus, viewHooks } from "./view.js";
import { parseBox, reviewHooks, reviewMessage, rewritePgn, startGameAnalysis, stopGameAnalysis, textPut } from "./game-analysis.js";
import { downloadName, plotPly, renderReviewPanel } from "./review-panel.js";
import { installTestView } from "./test-view.js";
import { isMuted, moveSound, playSound, setMuted } from "./sound.js";
import { THEMES, applyTheme, storedTheme } from "./theme.js";
import { renderOpening } from "./opening.js";
import { boardGridHooks, installBoardGrid, renderBoardGrid } from "./board-grid.js";
import { onLibraryChange, restoreLast, saveRecord } from "./library.js";
import { renderLibrary } from "./library-panel.js";
import { nextPuzzle, puzzleShown, renderPuzzle, showHint, startPuzzles, stopPuzzles, tryPuzzleMove } from "./puzzles.js";

applyTheme(storedTheme(), false);

// The controllers draw through these hooks, main.js being the only module
// that knows both them and the renderer.
setHooks(playHooks, { redraw: render, redrawClocks: renderClocks, showEval: setEval });
setHooks(analysisHooks, { redraw: render, redrawAnalysis: renderAnalysis, showEval: setEval, showStatus });
setHooks(reviewHooks, { redraw: render, redrawPanel: renderReviewPanel });

// ---------------------------------------------------------------------------
// The board.
// ---------------------------------------------------------------------------
const board = (page.board = new Chessboard($("board"), {
  position: FEN.start,
  assetsUrl: "./vendor/cm-chessboard/assets/",
  style: { cssClass: "default", showCoordinates: true, animationDuration: 150 },
  extensions: [{ class: Markers, props: { autoMarkers: MARKER_TYPE.frame } }, { class: PromotionDialog }, { class: Arrows }],
}));

// Whether the person may move now on the shown position: in a game on
// their turn at its end, in analysis anywhere, never during a review.
function humanMayMove() {
  if (!page.engineReady || currentMode() === "reviewing") return false;
  if (gameOn()) return currentMode() === "playing" && play.human !== null && record.view === record.moves.length && sideToMove() === play.human;
  return true;
}

// The board's move input: the dots of the piece's moves when it is picked
// up, the move checked (a promotion asks for its piece) and played.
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
    // The page plays the move and draws it at once, without a slide, and
    // tells the board to complete nothing itself: the board's own
    // completion of a move waits behind the animations still queued (an
    // instant reply's), and until then it ignores every click, so that
    // the first click of the next move was lost; it would also move a
    // piece the redraw has already moved.
    chess.move({ from: event.squareFrom, to: event.squareTo });
    board.setPosition(chess.fen(), false);
    if (!humanMove({ from: event.squareFrom, to: event.squareTo })) board.setPosition(fenAt(record.view), false);
    return false;
  }
  if (event.type === INPUT_EVENT_TYPE.moveInputCanceled) board.removeMarkers(MARKER_TYPE.dot);
  return true;
}
board.enableMoveInput(boardInput);
installBoardGrid($("board"));

// ---------------------------------------------------------------------------
// Moves.
// ---------------------------------------------------------------------------

// Plays a move on the shown position: in a game only at its end, in
// analysis anywhere (a move made before the end starts a variation, the
// rest of the game kept). Returns false for an illegal move.
function humanMove(wanted) {
  if (!humanMayMove()) return false;
  if (puzzleShown()) {
    // A puzzle's try is judged, not played into the record.
    const legal = tryPuzzleMove(wanted);
    render();
    return legal;
  }
  const chess = gameAt(record.view);
  let move;
  try {
    move = chess.move(wanted);
  } catch {
    return false;
  }
  if (record.view === record.moves.length) appendMove(move, chess, null);
  else branchMove(move, chess);
  if (gameOn()) {
    chargeClock(move.color);
    if (!checkGameEnd()) startTurn();
  } else if (currentMode() === "analysing") {
    startAnalysis();
  }
  render();
  return true;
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

// Shows the position after `plies` moves (analysis follows it).
function goTo(plies) {
  record.view = Math.max(0, Math.min(record.moves.length, plies));
  if (currentMode() === "analysing") startAnalysis();
  render();
}

// Shows the position after a path of moves from the start, a move clicked
// in the list: the line follows it (analysis too).
function goToPath(path) {
  selectLine(path);
  goTo(path.length);
}

// Promotes or deletes the shown move's variation (the buttons by the move
// list); not while a game is on or a game is being analysed, whose line
// must stay as it is. A deletion moves the board back (analysis follows).
function editVariation(edit) {
  if (gameOn() || currentMode() === "reviewing") return;
  const view = record.view;
  edit();
  if (record.view !== view && currentMode() === "analysing") startAnalysis();
  render();
}

// ---------------------------------------------------------------------------
// Wiring.
// ---------------------------------------------------------------------------
// Plays the page's own best move of the running analysis (space): the
// deepest line's first move, on the position analysed.
function playAnalysisMove() {
  if (currentMode() !== "analysing" || analysis.fen !== fenAt(record.view)) return false;
  const rows = [...analysis.rows.values()];
  if (rows.length === 0) return false;
  const deepest = rows.reduce((a, b) => (b.depth > a.depth ? b : a));
  const coords = deepest.best && parseCoordinates(deepest.best);
  return Boolean(coords && humanMove(coords));
}

// The sound of what just happened, found after each redraw: a move added
// at the end of the record (whoever made it), or the game's end. A move
// stepped to, a takeback or a new game makes none.
let heard = { last: null, length: 0, result: null };
function soundAfterRender() {
  const length = record.moves.length;
  const last = record.moves[length - 1] || null;
  const ended = play.result !== null && play.result !== heard.result;
  if (last && last !== heard.last && length === heard.length + 1 && record.view === length) playSound(moveSound(last.san, ended));
  else if (ended) playSound("end");
  heard = { last, length, result: play.result };
}

// After each redraw: the review's panel, the puzzle, the opening's name,
// the board's accessible squares with the move spoken, the sounds, and the
// record kept in the library.
function afterRender() {
  renderReviewPanel();
  renderPuzzle();
  renderOpening();
  renderBoardGrid();
  soundAfterRender();
  saveRecord();
}

setHooks(viewHooks, { goTo, goToPath, humanMayMove, afterRender });
setHooks(boardGridHooks, { humanMayMove, playMove: humanMove });

// Turns the board.
function flipBoard() {
  page.orientation = page.orientation === COLOR.white ? COLOR.black : COLOR.white;
  board.setOrientation(page.orientation);
  redrawEval();
  render();
}

// Shows one tab's panel and hides the others.
function selectTab(name) {
  for (const button of document.querySelectorAll(".tabs button")) {
    const selected = button.dataset.tab === name;
    button.setAttribute("aria-selected", String(selected));
    $(`tab-${button.dataset.tab}`).hidden = !selected;
  }
}

// Copies text to the clipboard, saying so in the status line (or asking
// the person to copy it where the browser does not let the page).
function copyText(text, what) {
  const done = () => showStatus(`${what} copied.`);
  if (navigator.clipboard && navigator.clipboard.writeText)
    navigator.clipboard.writeText(text).then(done, () => showStatus(`Select the ${what} and copy it.`));
  else showStatus(`Select the ${what} and copy it.`);
}

// Offers a PGN text as a file download under the given name.
function downloadText(text, name) {
  const url = URL.createObjectURL(new Blob([text], { type: "application/x-chess-pgn" }));
  const a = Object.assign(document.createElement("a"), { href: url, download: name });
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}

// The buttons, boxes and keys of the board, the Play and Analyse tabs, the
// game's PGN and FEN, and the Engine tab.
function wire() {
  for (const button of document.querySelectorAll(".tabs button")) button.addEventListener("click", () => selectTab(button.dataset.tab));
  $("clock-preset").addEventListener("change", () => ($("custom-clock").hidden = $("clock-preset").value !== "custom"));
  $("new-game").addEventListener("click", newGame);
  $("resign").addEventListener("click", resign);
  $("analyse-start").addEventListener("click", startAnalysis);
  $("analyse-stop").addEventListener("click", stopAnalysis);
  wireAnalysisLines();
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
  $("variation-promote").addEventListener("click", () => editVariation(() => promoteVariation(false)));
  $("variation-main").addEventListener("click", () => editVariation(() => promoteVariation(true)));
  $("variation-delete").addEventListener("click", () => editVariation(deleteFromHere));
  $("flip").addEventListener("click", flipBoard);
  $("learn-start").addEventListener("click", startPuzzles);
  $("learn-hint").addEventListener("click", showHint);
  $("learn-next").addEventListener("click", nextPuzzle);
  $("learn-stop").addEventListener("click", stopPuzzles);
  // The keys, except while typing in a box: the arrows, Home and End step
  // through the moves, f turns the board, space plays the analysis's best
  // move (a focused button is not pressed by it then).
  document.addEventListener("keydown", (e) => {
    if (e.target.matches("input, textarea, select") || e.ctrlKey || e.metaKey || e.altKey) return;
    if (e.key === "ArrowLeft") goTo(record.view - 1);
    else if (e.key === "ArrowRight") goTo(record.view + 1);
    else if (e.key === "Home") goTo(0);
    else if (e.key === "End") goTo(record.moves.length);
    else if (e.key === "f" || e.key === "F") flipBoard();
    else if (e.key === " " && currentMode() === "analysing") playAnalysisMove();
    else return;
    e.preventDefault();
  });
  const mute = $("mute");
  const showMute = () => {
    mute.textContent = isMuted() ? "Sound off" : "Sound on";
    mute.title = isMuted() ? "Sound is off: turn it on" : "Sound is on: turn it off";
  };
  mute.addEventListener("click", () => {
    setMuted(!isMuted());
    showMute();
  });
  showMute();
  const theme = $("theme");
  theme.value = storedTheme();
  theme.addEventListener("change", () => applyTheme(THEMES.includes(theme.value) ? theme.value : "auto"));
  $("copy-pgn").addEventListener("click", () => copyText($("pgn").value, "PGN"));
  $("copy-fen").addEventListener("click", () => copyText($("fen").value, "FEN"));
  $("download-pgn").addEventListener("click", () => downloadText($("pgn").value + "\n", "vestral-game.pgn"));
  $("bench-start").addEventListener("click", async () => {
    const button = $("bench-start");
    const out = $("bench-output");
    button.disabled = true;
    out.textContent = "Running bench 8…\n";
    try {
      const result = await runBench(8, (line) => {
        if (!line.startsWith("position")) out.textContent += line + "\n";
      });
      out.textContent = out.textContent.replace("Running bench 8…", "bench 8 in this page:");
      out.dataset.nodes = result.nodes;
      out.dataset.nps = result.nps;
    } catch (e) {
      out.textContent += explainFailure(e.message) + "\n";
    }
    button.disabled = false;
  });
}

// The number of lines the analysis shows, remembered in the browser (where
// it keeps nothing, the page starts on one line); a change restarts a
// running analysis with it.
function wireAnalysisLines() {
  const select = $("analysis-lines");
  try {
    const kept = localStorage.getItem("vestral.analysisLines");
    if (["1", "2", "3"].includes(kept)) select.value = kept;
  } catch {
    // no storage here: one line
  }
  select.addEventListener("change", () => {
    try {
      localStorage.setItem("vestral.analysisLines", select.value);
    } catch {
      // no storage here: the choice lasts for this visit
    }
    if (currentMode() === "analysing") startAnalysis();
  });
}

// "Analyse a game": the PGN box (its games split as the person stops
// typing), a file opened, the board's game taken, the choice without the
// game's own annotations, Analyse and Stop, the annotated PGN copied or
// downloaded, and a click on the plot.
function wireReview() {
  let timer = null;
  $("review-pgn").addEventListener("input", () => {
    clearTimeout(timer);
    timer = setTimeout(() => {
      parseBox();
      renderReviewPanel();
    }, 300);
  });
  $("review-file").addEventListener("change", async (event) => {
    const file = event.target.files && event.target.files[0];
    if (!file) return;
    let text;
    try {
      text = await file.text();
    } catch (e) {
      event.target.value = "";
      reviewMessage(`Cannot read ${file.name}: ${e.message}`);
      return;
    }
    $("review-pgn").value = text;
    event.target.value = "";
    textPut(`Opened ${file.name}.`);
  });
  $("review-played").addEventListener("click", () => {
    $("review-pgn").value = $("pgn").value;
    textPut("The board's game is in the box: choose a depth and Analyse.");
  });
  $("review-strip").addEventListener("change", rewritePgn);
  $("review-start").addEventListener("click", startGameAnalysis);
  $("review-stop").addEventListener("click", stopGameAnalysis);
  $("review-copy").addEventListener("click", () => review.run.pgn && copyText(review.run.pgn, "annotated PGN"));
  $("review-download").addEventListener("click", () => {
    if (review.run.pgn) downloadText(review.run.pgn, downloadName(review.run.game));
  });
  $("plot").addEventListener("click", (event) => {
    const ply = plotPly(event);
    if (ply !== null) goTo(ply);
  });
}

// The takeback button and its key (Ctrl+Z, or Cmd+Z: in the move box too
// while it is empty, with no typing to undo there), and the levels'
// choices, level 1 first, before the full strength the page starts on.
function wirePlayOptions() {
  $("takeback").addEventListener("click", takeback);
  document.addEventListener("keydown", (e) => {
    if (!(e.ctrlKey || e.metaKey) || e.shiftKey || e.key.toLowerCase() !== "z") return;
    const typing = e.target.matches("input, textarea, select") && !(e.target.id === "move-input" && e.target.value === "");
    if (typing) return;
    e.preventDefault();
    takeback();
  });
  const full = $("level").querySelector("option[value=full]");
  LEVEL_DEPTHS.forEach((depth, i) => {
    const option = Object.assign(document.createElement("option"), { value: String(i + 1) });
    option.textContent = `Level ${i + 1} (${depth} ${depth === 1 ? "ply" : "plies"})`;
    full.before(option);
  });
}

// The service worker that keeps the page's files for use without a network
// (and adds the isolation headers a host may not send). Registered once the
// engine has loaded, so that filling its cache does not slow the first
// start; without one the page works as before, online.
function registerServiceWorker() {
  if (!("serviceWorker" in navigator) || !window.isSecureContext) return;
  navigator.serviceWorker.register("service-worker.js").catch((e) => console.warn(`no offline copy: ${e.message}`));
}

// Why the engine cannot run here, in the page's alert; the page stays
// drawn, with nothing that needs the engine enabled.
function showProblem(text) {
  const el = $("problem");
  el.textContent = text;
  el.hidden = false;
  $("engine-status").textContent = "The engine cannot run here.";
  page.engineReady = false;
  render();
}

// Starts (or starts again) the engine's worker and waits for uciok.
async function startEngine() {
  page.engineReady = false;
  const started = performance.now();
  const instance = new Engine();
  page.engine = instance;
  instance.onFailure((text) => engineFailed(instance, text));
  try {
    await instance.start();
  } catch (e) {
    if (instance === page.engine && !instance.restarting) showProblem(explainFailure(e.message));
    return;
  }
  if (instance !== page.engine) return;
  const loadMs = performance.now() - started;
  page.engineReady = true;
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
  if (instance !== page.engine) return;
  if (text.startsWith("NYET") && !/allocate/.test(text)) {
    instance.restarting = true;
    instance.worker.terminate();
    if (currentMode() === "analysing") setMode("idle");
    if (gameOn()) endGame("*", "the engine stopped", "abandoned");
    startEngine().then(() => showStatus(`The engine refused the position (${text}) and was started again.`));
    showStatus(`The engine refused the position (${text}); starting it again…`);
    render();
    return;
  }
  showProblem(explainFailure(text));
}

// Wires the page, draws it, and starts the engine where the browser can
// run it.
async function main() {
  wire();
  wireReview();
  wirePlayOptions();
  const last = await restoreLast();
  const showLibrary = () => renderLibrary(libraryOpened);
  onLibraryChange(showLibrary);
  showLibrary();
  render();
  const problem = browserProblem();
  if (problem) {
    showProblem(problem);
    registerServiceWorker();
    return;
  }
  await startEngine();
  if (last.resume && page.engineReady) resumeGame();
  registerServiceWorker();
}

// A game in progress put back by a reload: on the clock again, its side to
// move's turn starting now.
function resumeGame() {
  page.orientation = play.human === "b" ? COLOR.black : COLOR.white;
  board.setOrientation(page.orientation);
  setMode("playing");
  startTurn();
  showStatus("The game in progress is back; the clock runs again.");
}

// A game opened from the library: shown from the move it was left at.
function libraryOpened() {
  setEval(null);
  render();
}

installTestView(board);
main();
