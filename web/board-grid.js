// The board for keyboards and screen readers: a grid of 64 buttons laid
// over cm-chessboard's drawing (which is an SVG that says nothing), each
// named for its square and its man ("e4, white pawn", "e5, empty"), kept
// in step with the shown position and the board's orientation. The grid is
// transparent and lets the mouse through to the board; only the focused
// square and the picked man show. Arrow keys move the focus, Enter or
// Space picks a man and then plays it on the target square (a pawn that
// reaches the last rank becomes a queen). Each move played or stepped to
// is spoken through a polite live region.
import { Chess } from "./vendor/chess.js";
import { COLOR } from "./vendor/cm-chessboard/src/Chessboard.js";
import { MARKER_TYPE } from "./vendor/cm-chessboard/src/extensions/markers/Markers.js";
import { hookTable } from "./hooks.js";
import { fenAt, page, record, sideName } from "./state.js";

// Whether the person may move now, and the move played (false when it is
// refused): main.js sets them.
export const boardGridHooks = hookTable("boardGridHooks", ["humanMayMove", "playMove"]);

const FILES = "abcdefgh";
const PIECE_NAMES = { p: "pawn", n: "knight", b: "bishop", r: "rook", q: "queen", k: "king" };
const SAN_PIECES = { K: "king", Q: "queen", R: "rook", B: "bishop", N: "knight" };

const cells = new Map(); // square -> its button
let grid = null;
let focused = "e2"; // the square that takes the focus when the grid is tabbed to
let picked = null; // the square of the man picked, or null
let drawnFen = null;
let drawnOrientation = null;
let spokenNode = null; // the move shown at the last redraw

// The square's name with its man, as a screen reader reads it.
function squareLabel(chess, square) {
  const man = chess.get(square);
  const what = man ? `${sideName(man.color).toLowerCase()} ${PIECE_NAMES[man.type]}` : "empty";
  return `${square}, ${what}${square === picked ? ", picked" : ""}`;
}

// A SAN move in words: "knight f3", "pawn e takes d5", "castles kingside,
// check", "pawn e8, promotes to queen".
export function spokenSan(san) {
  if (san === "--") return "no move";
  const check = /#/.test(san) ? ", checkmate" : /\+/.test(san) ? ", check" : "";
  const core = san.replace(/[+#!?]+$/, "");
  if (/^O-O-O/.test(core)) return `castles queenside${check}`;
  if (/^O-O/.test(core)) return `castles kingside${check}`;
  const m = core.match(/^([KQRBN])?([a-h]?[1-8]?)(x?)([a-h][1-8])(?:=([QRBN]))?$/);
  if (!m) return san;
  const [, piece, from, takes, to, promotion] = m;
  const words = [piece ? SAN_PIECES[piece] : "pawn"];
  if (from) words.push(from);
  if (takes) words.push("takes");
  words.push(to);
  return words.join(" ") + (promotion ? `, promotes to ${SAN_PIECES[promotion]}` : "") + check;
}

// Says a text through the live region (emptied first, so that the same
// words twice are spoken twice).
export function announce(text) {
  const region = document.getElementById("board-announce");
  region.textContent = "";
  region.textContent = text;
}

// The squares from the top left of the board as it is turned.
function squaresInView() {
  const white = page.orientation !== COLOR.black;
  const squares = [];
  for (let row = 0; row < 8; row++)
    for (let col = 0; col < 8; col++) squares.push(white ? FILES[col] + (8 - row) : FILES[7 - col] + (row + 1));
  return squares;
}

// The square one step from `square` in the direction of an arrow key as
// the board is turned, or null at the edge.
function stepFrom(square, key) {
  const [dx, dy] = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, 1], ArrowDown: [0, -1] }[key];
  const sign = page.orientation === COLOR.black ? -1 : 1;
  const file = FILES.indexOf(square[0]) + sign * dx;
  const rank = Number(square[1]) + sign * dy;
  return file >= 0 && file < 8 && rank >= 1 && rank <= 8 ? FILES[file] + rank : null;
}

// Moves the focus to a square (the one square reached by Tab).
function focusSquare(square) {
  cells.get(focused).tabIndex = -1;
  focused = square;
  const cell = cells.get(square);
  cell.tabIndex = 0;
  cell.focus();
}

// Picks up a man (its moves dotted on the board) or puts it back (null).
function setPicked(square) {
  picked = square;
  const board = page.board;
  board.removeMarkers(MARKER_TYPE.dot);
  if (square) for (const m of new Chess(fenAt(record.view)).moves({ square, verbose: true })) board.addMarker(MARKER_TYPE.dot, m.to);
  drawLabels(new Chess(fenAt(record.view)));
}

// Enter or Space on a square (or a click from a screen reader): with a man
// picked, its move there is played, the same square puts it back, another
// man of the side to move is picked instead; else the man there is picked
// when it has a move.
function pressSquare(square) {
  const chess = new Chess(fenAt(record.view));
  if (picked === square) {
    setPicked(null);
    announce(`${square}: put back.`);
    return;
  }
  if (picked) {
    const from = picked;
    const candidates = chess.moves({ square: from, verbose: true }).filter((m) => m.to === square);
    if (candidates.length) {
      setPicked(null);
      const promotion = candidates.some((m) => m.promotion) ? "q" : undefined;
      if (!boardGridHooks.playMove({ from, to: square, promotion })) announce("That move cannot be played now.");
      return;
    }
  }
  if (!boardGridHooks.humanMayMove()) {
    announce("No move can be made now.");
    return;
  }
  if (chess.moves({ square, verbose: true }).length === 0) {
    announce(picked ? `Not a legal move: ${picked} to ${square}.` : `${squareLabel(chess, square)}: no move from here.`);
    return;
  }
  setPicked(square);
  announce(`${squareLabel(chess, square)}.`);
}

// The keys on the grid: the arrows move the focus, Escape puts a picked
// man back; Enter and Space are the buttons' own (a click), kept from the
// page's keys (which would step through the moves or play the analysis's).
function gridKey(event) {
  if (event.key.startsWith("Arrow")) {
    const next = stepFrom(focused, event.key);
    if (next) focusSquare(next);
    event.preventDefault();
  } else if (event.key === "Escape" && picked) {
    setPicked(null);
    announce("Put back.");
  } else if (event.key !== "Enter" && event.key !== " ") return;
  event.stopPropagation();
}

// Builds the grid over the board's drawing in `container` (#board).
export function installBoardGrid(container) {
  grid = Object.assign(document.createElement("div"), { id: "board-grid" });
  grid.setAttribute("role", "grid");
  grid.setAttribute("aria-label", "Board: the arrow keys move between squares, Enter picks a man and plays it");
  for (let row = 0; row < 8; row++) {
    const rowEl = grid.appendChild(document.createElement("div"));
    rowEl.setAttribute("role", "row");
    for (let col = 0; col < 8; col++) {
      const square = FILES[col] + (8 - row);
      const cell = rowEl.appendChild(Object.assign(document.createElement("button"), { type: "button", tabIndex: square === focused ? 0 : -1 }));
      cell.setAttribute("role", "gridcell");
      cell.dataset.square = square;
      cell.addEventListener("click", () => pressSquare(square));
      cell.addEventListener("focus", () => (focused = square));
      cells.set(square, cell);
    }
  }
  grid.addEventListener("keydown", gridKey);
  container.appendChild(grid);
}

// Every square's name and state from the shown position.
function drawLabels(chess) {
  for (const [square, cell] of cells) {
    cell.setAttribute("aria-label", squareLabel(chess, square));
    cell.setAttribute("aria-selected", String(square === picked));
  }
}

// After each redraw: the squares in the board's order and named for the
// shown position (a man picked on another position put back), and the
// move just played or stepped forward to spoken.
export function renderBoardGrid() {
  const fen = fenAt(record.view);
  if (page.orientation !== drawnOrientation) {
    drawnOrientation = page.orientation;
    const order = squaresInView();
    // Moving the focused square drops its focus: it is given back.
    const hadFocus = grid.contains(document.activeElement);
    grid.querySelectorAll("[role=row]").forEach((rowEl, row) => rowEl.append(...order.slice(row * 8, row * 8 + 8).map((s) => cells.get(s))));
    if (hadFocus) cells.get(focused).focus();
  }
  if (fen !== drawnFen) {
    drawnFen = fen;
    if (picked) {
      picked = null;
      page.board.removeMarkers(MARKER_TYPE.dot);
    }
    drawLabels(new Chess(fen));
  }
  // A move added to a game always shows (the board goes to the end), so
  // the engine's reply is spoken by the same step.
  const shown = record.view > 0 ? record.moves[record.view - 1] : null;
  if (shown !== spokenNode && shown && (spokenNode || record.root).children.includes(shown)) {
    const mover = shown.fen.split(" ")[1] === "w" ? "b" : "w";
    announce(`${sideName(mover)}: ${spokenSan(shown.san)}`);
  }
  spokenNode = shown;
}
