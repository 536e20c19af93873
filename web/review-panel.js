// "Analyse a game", its panel: the choice of game, the buttons, the
// progress, the message, each side's accuracy, the marked moves with the
// better line and the annotated PGN; the evaluation bar at the analysed
// score of the position shown; and where a click on the plot goes. It
// draws review.run (state.js), which game-analysis.js changes.
import { MARKS, betterText, blackMoves, moveLabel, playerName, tagOf, toUci } from "./review-text.js";
import { currentMode, gameOn, mainLine, page, record, review, shownPlot } from "./state.js";
import { $, setEval, viewHooks } from "./view.js";

const run = review.run;

// The games the choice offers, as last drawn: it is drawn again only for
// a new list, so that the person's choice stays while the text does.
let drawnGames = null;

// The choice of game when the text has several, each named by its players,
// event and result.
function renderChoice() {
  if (drawnGames === review.games) return;
  drawnGames = review.games;
  const select = $("review-choice");
  select.textContent = "";
  review.games.forEach((raw, i) => {
    const tag = (name) => tagOf(raw, name);
    const players = tag("White") || tag("Black") ? `${tag("White") || "?"} – ${tag("Black") || "?"}` : "no players named";
    const extra = [tag("Event"), tag("Result")].filter(Boolean).join(", ");
    select.appendChild(Object.assign(document.createElement("option"), { value: String(i), textContent: `${i + 1}. ${players}${extra ? ` (${extra})` : ""}` }));
  });
  select.value = "0";
  $("review-choice-row").hidden = review.games.length < 2;
}

// The evaluation bar at the analysed score of the position on the board,
// while the board shows the analysed game (and no search of the Analyse tab
// draws the bar instead).
function showShownScore() {
  if (!shownPlot() || currentMode() === "analysing" || !run.game) return;
  const k = record.view;
  const j = run.judgement;
  let score = null;
  if (j) score = k === 0 ? j.start : j.hasScore[k - 1] ? j.scores[k - 1] : null;
  else if (run.results[k]) {
    const sign = blackMoves(run.game, k) ? -1 : 1;
    score = { mate: run.results[k].mate, value: sign * run.results[k].value };
  }
  setEval(score ? toUci(score) : null);
}

// A cell of the accuracy table.
function cell(tr, text, tag = "td") {
  tr.appendChild(Object.assign(document.createElement(tag), { textContent: text }));
}

// The panel: drawn after every redraw of the page, and alone after a
// message or a new text.
export function renderReviewPanel() {
  const running = currentMode() === "reviewing";
  renderChoice();
  $("review-start").disabled = running || !page.engineReady || gameOn();
  $("review-stop").disabled = !running;
  $("review-played").disabled = running || record.moves.length === 0;
  $("review-pgn").readOnly = running;
  $("review-file").disabled = running;
  const progress = $("review-progress");
  progress.max = Math.max(1, run.total);
  progress.value = run.done;
  $("review-progress-row").hidden = run.total === 0;
  $("review-progress-text").textContent = run.total ? `${run.done} / ${run.total} positions${running ? "" : run.pgn ? " — done" : ""}` : "";
  const message = gameOn() && !running ? "A game is on: analyse it when it has ended." : run.message;
  $("review-message").textContent = message;

  showShownScore();
  const j = run.judgement;
  $("review-result").hidden = !j;
  if (!j) return;
  renderAccuracy(j);
  renderMarks(j);
  if ($("review-output").value !== run.pgn) $("review-output").value = run.pgn;
}

// Each side's accuracy and count of marks, with the players' names.
function renderAccuracy(j) {
  const body = document.querySelector("#review-accuracy tbody");
  body.textContent = "";
  for (const [side, s] of [["White", j.white], ["Black", j.black]]) {
    const tr = document.createElement("tr");
    const name = playerName(run.game, side);
    cell(tr, name ? `${side} (${name})` : side, "th");
    cell(tr, s.accuracy < 0 ? "—" : s.accuracyText);
    cell(tr, String(s.inaccuracies));
    cell(tr, String(s.mistakes));
    cell(tr, String(s.blunders));
    body.appendChild(tr);
  }
}

// The marked moves, each a button to its position and the better line.
function renderMarks(j) {
  const game = run.game;
  const list = $("review-marks");
  list.textContent = "";
  j.marks.forEach((number, i) => {
    const m = MARKS[number];
    if (!m) return;
    const li = document.createElement("li");
    li.className = `mark-${m.kind}`;
    const button = Object.assign(document.createElement("button"), { textContent: `${moveLabel(game, i)}${m.symbol}`, className: `move mark-${m.kind}` });
    button.dataset.ply = String(i + 1);
    if (record.view === i + 1 && shownPlot()) button.classList.add("current");
    button.addEventListener("click", () => viewHooks.goToPath(mainLine().slice(0, i + 1)));
    li.appendChild(button);
    li.appendChild(Object.assign(document.createElement("span"), { textContent: " " + betterText(game, j, i) }));
    list.appendChild(li);
  });
  if (!list.children.length) list.appendChild(Object.assign(document.createElement("li"), { textContent: "No inaccuracies, mistakes or blunders.", className: "none" }));
}

// The file name of the annotated PGN: the players', else a plain one.
export function downloadName(game) {
  const names = ["White", "Black"].map((side) => playerName(game, side).replace(/[^\p{L}\p{N}]+/gu, "_").replace(/^_|_$/g, ""));
  return names[0] && names[1] ? `${names[0]}-${names[1]}-annotated.pgn` : "vestral-annotated.pgn";
}

// The ply a click on the plot goes to: the position of the point nearest
// to it (the analysed game's plot starts at the start position, the
// played game's after the first move), or null on an empty plot.
export function plotPly(event) {
  const box = $("plot").getBoundingClientRect();
  const shown = shownPlot();
  const n = shown ? shown.scores.length : record.moves.length;
  if (n === 0 || box.width === 0) return null;
  const fraction = Math.min(1, Math.max(0, (event.clientX - box.left) / box.width));
  const index = n <= 1 ? 0 : Math.round(fraction * (n - 1));
  return shown ? index : index + 1;
}
