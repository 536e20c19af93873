// The page's state: the game record (a start position and the moves from
// it, with chess.js for the rules), the page's one mode (what it is doing),
// the state of play with its clocks, of analysis and of a game's review,
// and the engine and board the other modules share. It imports none of the
// page's other modules: they all read and change it.
import { Chess } from "./vendor/chess.js";
import { COLOR, FEN } from "./vendor/cm-chessboard/src/Chessboard.js";

// ---------------------------------------------------------------------------
// The game record: a start position and a tree of moves from it. Each node
// is a move with its children, the first child the main line and the
// others its variations; `root` stands for the start position. `moves` is
// the line the board walks (the path to the move chosen last, then the
// first children on from it) and `view` the number of its moves shown.
// ---------------------------------------------------------------------------
export const record = {
  startFen: FEN.start,
  root: { children: [] },
  moves: [], // {san, lan ("--" for a null move, which has no squares), from, to, promotion, fen (after), score (White's view, or null), children}
  view: 0,
  headers: { Event: "Analysis", Site: "vestral web page" },
};

// The game as chess.js sees it after the first `plies` moves of the line
// (with the history, so that repetitions count).
export function gameAt(plies = record.moves.length) {
  const chess = new Chess(record.startFen);
  for (const move of record.moves.slice(0, plies)) chess.move(move.san);
  return chess;
}

// chess.js at the end of the line, kept in step with it (a replay of the
// whole game per move would grow with its length).
let live = null;
let liveEnd = null;
export function liveGame() {
  const end = record.moves.length ? record.moves[record.moves.length - 1] : record.root;
  if (!live || liveEnd !== end) {
    live = gameAt();
    liveEnd = end;
  }
  return live;
}

// The FEN after the first `plies` moves.
export function fenAt(plies) {
  return plies === 0 ? record.startFen : record.moves[plies - 1].fen;
}

// The side to move after the first `plies` moves, from the stored FEN
// (the clocks ask ten times a second; a replay of the game each time
// would cost the player on move).
export function sideToMove(plies = record.moves.length) {
  return fenAt(plies).split(" ")[1];
}

// ---------------------------------------------------------------------------
// What the page is doing: one mode, so that a game, an analysis and a
// review can never run at once.
//   idle       nothing runs (a finished game keeps its result in play)
//   starting   a new game waits for the engine to clear its tables
//   playing    a game is on the clock
//   analysing  an infinite search of the shown position
//   reviewing  a whole game's analysis
// ---------------------------------------------------------------------------
export const MODES = ["idle", "starting", "playing", "analysing", "reviewing"];
let mode = "idle";

// The page's mode.
export function currentMode() {
  return mode;
}

// Changes the mode; a name not in MODES is a fault in the caller.
export function setMode(next) {
  if (!MODES.includes(next)) throw new Error(`no mode named ${next}`);
  mode = next;
}

// Whether a game is on: starting or on the clock.
export function gameOn() {
  return mode === "starting" || mode === "playing";
}

// ---------------------------------------------------------------------------
// State of play and analysis.
// ---------------------------------------------------------------------------
export const play = {
  human: "w", // "w", "b", or null when the engine plays both sides
  clock: { w: 0, b: 0 },
  increment: 0,
  turnStart: 0, // performance.now() at the start of the running turn
  timer: null,
  result: null, // {result: "1-0" | "0-1" | "1/2-1/2" | "*", reason}
  token: 0, // a new game (or a takeback) makes older engine answers stale
  level: null, // the engine's level in this game: {number, depth}, or null at full strength
  clocks: [], // clocks[n]: both clocks at the start of the turn after n moves
};
// The analysis: the position searched, its one line's info by depth, or
// the rows of its two or three lines (null for one); a new analysis makes
// an older one's answers stale (token).
export const analysis = { fen: null, rows: new Map(), lines: null, token: 0 };

// The clock of a side, with the running turn taken off.
export function runningClock(side) {
  if (!gameOn() || play.result) return play.clock[side];
  const turn = sideToMove();
  return side === turn ? play.clock[side] - (performance.now() - play.turnStart) : play.clock[side];
}

// The side that just moved pays for its turn and gains the increment.
export function chargeClock(side) {
  play.clock[side] -= performance.now() - play.turnStart;
  play.clock[side] += play.increment;
}

// What the modules share: the engine (replaced when it is started again),
// whether it has answered uciok, the board and its orientation.
export const page = { engine: null, engineReady: false, board: null, orientation: COLOR.white };

// Forgets the game: a new start position, no moves.
export function resetRecord(startFen, headers) {
  record.startFen = startFen;
  record.root = { children: [] };
  record.moves = [];
  record.view = 0;
  record.headers = headers;
  live = null;
}

// The node after the first `plies` moves of the line (the root for none).
export function nodeAt(plies) {
  return plies === 0 ? record.root : record.moves[plies - 1];
}

// The position after a node's move, the start position for the root.
export function nodeFen(node) {
  return node === record.root ? record.startFen : node.fen;
}

// The first children on from a node: its main continuation.
export function mainContinuation(node) {
  const line = [];
  for (let n = node; n.children.length; n = n.children[0]) line.push(n.children[0]);
  return line;
}

// The main line: the first children on from the start.
export function mainLine() {
  return mainContinuation(record.root);
}

// The line through a path of nodes from the root: the path, then its
// last node's main continuation; shows the path's last move.
export function selectLine(path) {
  record.moves = [...path, ...mainContinuation(path.length ? path[path.length - 1] : record.root)];
  record.view = path.length;
}

// A move node from chess.js's move object and the game after it. A null
// move ("--" typed in analysis) has no squares: chess.js gives it a8a8,
// which the engine would refuse in a position command.
function moveNode(move, chess, score) {
  if (move.san === "--") return { san: "--", lan: "--", fen: chess.fen(), score, children: [] };
  return { san: move.san, lan: move.lan, from: move.from, to: move.to, promotion: move.promotion, fen: chess.fen(), score, children: [] };
}

// Adds a move (chess.js's move object, `chess` the game after it) at the
// end of the line with the engine's score when it made it, and shows the
// new position: the moves of a game, always on its main line.
export function appendMove(move, chess, score) {
  const node = moveNode(move, chess, score);
  nodeAt(record.moves.length).children.push(node);
  record.moves.push(node);
  record.view = record.moves.length;
  live = chess;
  liveEnd = node;
}

// Plays a move on the shown position: the move already there is followed,
// a new one starts a variation (or continues the line at its end), and the
// rest of the game stays in the tree.
export function branchMove(move, chess) {
  const parent = nodeAt(record.view);
  let node = parent.children.find((c) => c.san === move.san);
  if (!node) {
    node = moveNode(move, chess, null);
    parent.children.push(node);
  }
  selectLine([...record.moves.slice(0, record.view), node]);
}

// The main line from a list of move nodes (a game read for its review),
// each the only child of the one before; shows the start.
export function setMainLine(nodes) {
  let parent = record.root;
  for (const node of nodes) {
    node.children = node.children || [];
    parent.children = [node, ...parent.children.filter((c) => c !== node)];
    parent = node;
  }
  selectLine([]);
}

// Cuts the line after its first `plies` moves (a takeback): the move
// after them is removed from the tree with all that follows it.
export function cutLine(plies) {
  const gone = record.moves[plies];
  if (gone) removeChild(nodeAt(plies), gone);
  selectLine(record.moves.slice(0, plies));
}

// Removes a child from a node.
function removeChild(parent, child) {
  parent.children.splice(parent.children.indexOf(child), 1);
}

// The shown move's place in the tree: for each move of the path to it,
// whether it is its parent's first child.
function firstChildren(plies = record.view) {
  return record.moves.slice(0, plies).map((n, i) => nodeAt(i).children[0] === n);
}

// Whether the shown move lies in a variation (some move on its way is not
// the first child of the one before it).
export function inVariation() {
  return firstChildren().includes(false);
}

// Promotes the variation of the shown move: one level up (the deepest
// move on its way that is not its parent's first child becomes it), or
// all the way to the main line. The line and the move shown stay.
export function promoteVariation(toMainLine = false) {
  const first = firstChildren();
  for (let i = first.length - 1; i >= 0; --i) {
    if (first[i]) continue;
    const parent = nodeAt(i);
    const node = record.moves[i];
    removeChild(parent, node);
    parent.children.unshift(node);
    if (!toMainLine) break;
  }
}

// Deletes the shown move with all that follows it (a variation, or the
// main line's rest); the board goes to the position before it.
export function deleteFromHere() {
  if (record.view === 0) return;
  const plies = record.view - 1;
  removeChild(nodeAt(plies), record.moves[plies]);
  selectLine(record.moves.slice(0, plies));
}

// The engine's "position" command for the game after `plies` moves; after
// a null move (a reviewed game's "--") from the position it left.
export function positionCommand(plies = record.moves.length) {
  const shown = record.moves.slice(0, plies);
  const lastNull = shown.map((m) => m.lan).lastIndexOf("--");
  const moves = shown.slice(lastNull + 1).map((m) => m.lan);
  const base = lastNull >= 0 ? `position fen ${shown[lastNull].fen}` : record.startFen === FEN.start ? "position startpos" : `position fen ${record.startFen}`;
  return moves.length ? `${base} moves ${moves.join(" ")}` : base;
}

// "White" or "Black" for "w" or "b".
export function sideName(side) {
  return side === "w" ? "White" : "Black";
}

// The number of moves a takeback goes back to: the position before the
// person's last move, or null when there is nothing to take back (no move
// of theirs yet, the engine playing itself, no game on).
export function takebackPly() {
  if (!gameOn() || play.human === null) return null;
  for (let ply = record.moves.length - 1; ply >= 0; --ply) if (sideToMove(ply) === play.human) return ply;
  return null;
}

// ---------------------------------------------------------------------------
// A whole game's analysis (game-analysis.js runs it, review-panel.js draws
// it): the games found in the review's text box, the plot of the analysed
// game, kept with the record's moves it belongs to ({moves, scores and
// marks per position from the start, and how many of the scores are known
// so far}), and the run in progress or last finished.
// ---------------------------------------------------------------------------
export const review = {
  games: [], // the games of the box's text, split (not yet checked)
  gamesText: null, // the text they were split from
  plot: null,
  run: {
    token: 0, // a new run makes an older one's answers stale
    game: null, // the game read: {startFen, plies, tags, ...}
    depth: 0,
    limit: "", // the search limit's text for the Annotator tag
    annotator: "",
    results: [], // the engine's answer per position, null until known
    done: 0,
    total: 0,
    pgn: "", // the annotated PGN once complete
    judgement: null,
    message: "",
    stopped: false,
  },
};

// The analysed game's plot while the record's main line is still that
// game, else null.
export function reviewPlot() {
  const plot = review.plot;
  if (!plot) return null;
  const line = mainLine();
  if (plot.moves.length !== line.length) return null;
  return plot.moves.every((m, i) => m === line[i]) ? plot : null;
}

// The analysed game's plot while the board walks its main line (not one
// of its variations), else null.
export function shownPlot() {
  return inVariation() ? null : reviewPlot();
}
