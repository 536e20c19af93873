// "Learn from your mistakes": after a review, the marked moves of one side
// as puzzles. The board shows the position before the marked move; the
// player's try is checked against the review's better move (the first move
// of its better line); a hint circles the piece to move; Next goes on, and
// the last one ends with a summary. It uses the review's judgement as it
// stands: no new search.
import { Chess } from "./vendor/chess.js";
import { MARKER_TYPE } from "./vendor/cm-chessboard/src/extensions/markers/Markers.js";
import { MARKS, betterText, blackMoves, moveLabel, playerName } from "./review-text.js";
import { currentMode, gameOn, inVariation, mainLine, page, record, review, reviewPlot } from "./state.js";
import { $, learnSideChoice, viewHooks } from "./view.js";

// The puzzles under way, or null: the plies of the marked moves, the one
// shown, whether its first try was right, its hint and the text shown.
let puzzle = null;

// A SAN without its check sign, for comparison.
const bare = (san) => san.replace(/[+#]$/, "");

// The side the person played in the reviewed game ("You" in its tags),
// else White.
function playedSide() {
  const game = review.run.game;
  if (!game) return "w";
  return playerName(game, "Black") === "You" && playerName(game, "White") !== "You" ? "b" : "w";
}

// Whether puzzles are under way on the reviewed game: the board's moves are
// tries then, not moves of the record.
export function puzzleActive() {
  return Boolean(puzzle && !puzzle.done && puzzle.token === review.run.token && currentMode() === "idle" && reviewPlot());
}

// Whether the board shows the puzzle's position: a move made on it is a
// try (stepped elsewhere, the board is the record's again).
export function puzzleShown() {
  return puzzleActive() && record.view === puzzle.plies[puzzle.at] && !inVariation();
}

// Starts the puzzles of the chosen side's marked moves that have a better
// line; says so when there are none.
export function startPuzzles() {
  const j = review.run.judgement;
  const game = review.run.game;
  if (!j || !game || !reviewPlot() || gameOn() || currentMode() !== "idle") return;
  const side = learnSideChoice();
  const plies = [];
  j.marks.forEach((mark, i) => {
    if (mark && j.betterLines[i].length && (blackMoves(game, i) ? "b" : "w") === side) plies.push(i);
  });
  puzzle = { token: review.run.token, side, plies, at: 0, solved: 0, tried: false, hint: false, text: "", done: plies.length === 0 };
  if (puzzle.done) puzzle.text = `No marked moves of ${side === "w" ? "White" : "Black"} to learn from.`;
  showPuzzle();
}

// Ends the puzzles.
export function stopPuzzles() {
  puzzle = null;
  viewHooks.goTo(record.view);
}

// Shows the puzzle at puzzle.at: the position before its marked move.
function showPuzzle() {
  if (puzzle.done) {
    viewHooks.goTo(record.view);
    return;
  }
  Object.assign(puzzle, { tried: false, hint: false, text: "" });
  viewHooks.goToPath(mainLine().slice(0, puzzle.plies[puzzle.at]));
}

// Goes on to the next puzzle, or to the summary after the last.
export function nextPuzzle() {
  if (!puzzle || puzzle.done) return;
  if (++puzzle.at >= puzzle.plies.length) {
    puzzle.done = true;
    const n = puzzle.plies.length;
    puzzle.text = `Done: ${puzzle.solved} of ${n} ${n === 1 ? "puzzle" : "puzzles"} solved on the first try.`;
  }
  showPuzzle();
}

// The puzzle's position, its played move and the review's better move.
function current() {
  const i = puzzle.plies[puzzle.at];
  const plot = reviewPlot();
  const fen = i === 0 ? record.startFen : plot.moves[i - 1].fen;
  return { i, fen, played: plot.moves[i].san, better: review.run.judgement.betterLines[i][0] };
}

// A try on the puzzle's position: false when it is not a legal move there;
// otherwise judged against the better move, the engine's line shown.
export function tryPuzzleMove(wanted) {
  const { i, fen, played, better } = current();
  let move;
  try {
    move = new Chess(fen).move(wanted);
  } catch {
    return false;
  }
  const right = bare(move.san) === bare(better);
  if (right && !puzzle.tried) ++puzzle.solved;
  puzzle.tried = true;
  const text = betterText(review.run.game, review.run.judgement, i);
  const line = `The engine's line: ${text.slice(text.indexOf("was best: ") + 10)}`;
  if (right) puzzle.text = `Solved: ${move.san} is the better move. ${line}`;
  else if (bare(move.san) === bare(played)) puzzle.text = `${move.san} is the move played: not best. ${line}`;
  else puzzle.text = `${move.san} is not best. ${line}`;
  return true;
}

// Shows the hint: the square of the piece the better move moves.
export function showHint() {
  if (!puzzleActive()) return;
  puzzle.hint = true;
  renderPuzzle();
}

// The Learn block of the review's panel and the hint on the board; drawn
// after every redraw.
export function renderPuzzle() {
  const j = review.run.judgement;
  const board = page.board;
  board.removeMarkers(MARKER_TYPE.circlePrimary);
  $("learn-start").disabled = !j || !reviewPlot() || gameOn() || currentMode() !== "idle";
  if (puzzle && puzzle.token !== review.run.token) puzzle = null;
  if (!puzzle || !reviewPlot()) {
    if (!puzzle && $("learn-side").dataset.game !== String(review.run.token)) setSide();
    $("learn").hidden = true;
    return;
  }
  $("learn").hidden = false;
  const active = puzzleActive();
  $("learn-hint").disabled = !active;
  $("learn-next").disabled = !active;
  if (active) {
    const { i, fen, played, better } = current();
    // No arrow on the puzzle: the analysis's or a mark's would give it away.
    if (puzzleShown()) board.removeArrows();
    $("learn-task").textContent = `Puzzle ${puzzle.at + 1} of ${puzzle.plies.length} (${moveLabel(review.run.game, i)}${MARKS[j.marks[i]].symbol}): find a better move than ${played}.`;
    if (puzzle.hint && puzzleShown()) {
      const from = new Chess(fen).move(better).from;
      board.addMarker(MARKER_TYPE.circlePrimary, from);
    }
  } else {
    $("learn-task").textContent = "";
  }
  $("learn-result").textContent = puzzle.text;
}

// The side chosen for a newly reviewed game: the one the person played.
function setSide() {
  $("learn-side").value = playedSide();
  $("learn-side").dataset.game = String(review.run.token);
}
