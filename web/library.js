// The library: the game in progress, the games played and the games
// reviewed, kept in the browser's IndexedDB (nothing leaves the device) and
// listed in the Library tab with Open and Delete. The record is saved as
// PGN (pgn.js) with a few fields after each redraw that changed it, and a
// reload puts the last game back on the board: a game in progress with
// both clocks as they stood at its last move, the side to move's clock
// starting again once the engine is ready.
import { FEN } from "./vendor/cm-chessboard/src/Chessboard.js";
import { readPgn, writePgn } from "./pgn.js";
import { currentMode, gameOn, mainLine, play, record, resetRecord, review, reviewPlot, selectLine, setMode } from "./state.js";

const DB = "vestral";
const STORE = "games";
const META = "meta";

// The open database, or null where the browser keeps nothing (a private
// window, storage refused): then the page works without a library.
let db = null;
// The entry the record belongs to: {id, root}; a new root (a new game, a
// position set, a game read) is a new entry, or none when it is no game.
let current = { id: null, root: null };
// What was saved last, so that a redraw that changed nothing writes nothing.
let savedKey = "";
// Roots whose entry was deleted: they are not saved again.
const deleted = new WeakSet();
// The root of the game last on the clock: its entry keeps the clocks and
// the level; a game put back by a reload is not saved until it resumes.
let playedRoot = null;
let resuming = false;

// Opens the database; resolves to null when the browser refuses it.
function openDb() {
  return new Promise((resolve) => {
    let request;
    try {
      request = indexedDB.open(DB, 1);
    } catch {
      resolve(null);
      return;
    }
    request.onupgradeneeded = () => {
      request.result.createObjectStore(STORE, { keyPath: "id", autoIncrement: true });
      request.result.createObjectStore(META);
    };
    request.onsuccess = (event) => {
      const opened = event.target.result;
      // Another tab upgrading or deleting the database: let go of it, and
      // keep nothing more in this one.
      opened.onversionchange = () => {
        opened.close();
        db = null;
      };
      resolve(opened);
    };
    request.onerror = () => resolve(null);
    request.onblocked = () => resolve(null);
  });
}

// One request on a store, as a promise (null when there is no database or
// the request fails).
function ask(store, mode, act) {
  if (!db) return Promise.resolve(null);
  return new Promise((resolve) => {
    try {
      const request = act(db.transaction(store, mode).objectStore(store));
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => resolve(null);
    } catch {
      resolve(null);
    }
  });
}

// Every entry, newest first.
export async function listGames() {
  const all = (await ask(STORE, "readonly", (s) => s.getAll())) || [];
  return all.sort((a, b) => b.id - a.id);
}

// Whether the record is a game worth keeping: one played here, or one
// reviewed; a position being analysed is not.
function keptKind() {
  if (gameOn()) playedRoot = record.root;
  if (record.root === playedRoot) return "game";
  if (reviewPlot() && review.run.pgn) return "review";
  return null;
}

// The entry's fields for the record as it stands.
function entryOf(kind) {
  const plot = reviewPlot();
  const reviewed = Boolean(plot && review.run.pgn);
  const inProgress = kind === "game" && gameOn();
  const clock = inProgress ? { ...play.clocks[record.moves.length] || play.clock } : { ...play.clock };
  return {
    date: new Date().toISOString(),
    white: record.headers.White || "?",
    black: record.headers.Black || "?",
    level: kind === "game" ? play.level : null,
    result: (play.result && kind === "game" ? play.result.result : record.headers.Result) || "*",
    reason: kind === "game" && play.result ? play.result.reason : "",
    pgn: writePgn(record.root, record.startFen, record.headers),
    annotated: reviewed ? review.run.pgn : "",
    reviewed,
    inProgress,
    human: kind === "game" ? play.human : null,
    clock,
    clocks: kind === "game" ? play.clocks.map((c) => ({ ...c })) : [],
    increment: play.increment,
    view: record.view,
  };
}

// Saves the record when it changed since the last save: called after each
// redraw. A game played is kept from its first redraw on, a review once it
// is complete.
export async function saveRecord() {
  if (!db || deleted.has(record.root) || currentMode() === "starting" || (resuming && !gameOn())) return;
  resuming = false;
  const kind = keptKind();
  if (current.root !== record.root) {
    if (current.id !== null) abandon(current.id);
    current = { id: null, root: record.root };
  }
  if (!kind && current.id === null) return;
  const key = `${record.moves.length}/${record.view}/${play.result ? play.result.result : ""}/${gameOn()}/${review.run.pgn.length}`;
  if (current.id !== null && key === savedKey) return;
  savedKey = key;
  const mine = current;
  let entry;
  if (kind) entry = entryOf(kind);
  else {
    // An entry opened from the list: only the move shown changes.
    entry = await ask(STORE, "readonly", (s) => s.get(mine.id));
    if (!entry) return;
    entry.view = record.view;
  }
  if (mine.id !== null) entry.id = mine.id;
  const id = await ask(STORE, "readwrite", (s) => s.put(entry));
  if (id === null) return;
  mine.id = id;
  await ask(META, "readwrite", (s) => s.put(id, "current"));
  listChanged();
}

// A game left in progress for another record (a new game over it) ends
// unfinished in its entry.
async function abandon(id) {
  const entry = await ask(STORE, "readonly", (s) => s.get(id));
  if (!entry || !entry.inProgress) return;
  Object.assign(entry, { inProgress: false, result: "*", reason: "abandoned" });
  await ask(STORE, "readwrite", (s) => s.put(entry));
}

// What the Library tab does when its list changed (set by main.js).
let listChanged = () => {};
export function onLibraryChange(routine) {
  listChanged = routine;
}

// Deletes an entry; the record it holds stays on the board but is not
// saved again.
export async function deleteGame(id) {
  if (current.id === id) {
    deleted.add(current.root);
    current = { id: null, root: current.root };
  }
  await ask(STORE, "readwrite", (s) => s.delete(id));
  listChanged();
}

// Puts an entry's game on the board: its main line, at the move shown when
// it was saved. Returns the entry, or null when it cannot be read.
function showEntry(entry) {
  const game = readPgn(entry.pgn)[0];
  if (!game || game.error) return null;
  const headers = {};
  for (const [name, value] of Object.entries(game.tags)) headers[name] = value;
  resetRecord(game.startFen || FEN.start, headers);
  record.root = game.root;
  selectLine([]);
  record.view = Math.max(0, Math.min(mainLine().length, entry.view ?? mainLine().length));
  current = { id: entry.id, root: record.root };
  return entry;
}

// Opens an entry of the list on the board (not while a game or a review
// runs): a finished game or a review to look through.
export async function openGame(id) {
  if (gameOn() || currentMode() === "reviewing") return false;
  const entry = await ask(STORE, "readonly", (s) => s.get(id));
  if (!entry || !showEntry(entry)) return false;
  if (currentMode() === "analysing") setMode("idle");
  play.result = entry.inProgress ? null : { result: entry.result, reason: entry.reason || "" };
  savedKey = "";
  return true;
}

// Opens the library and puts back the entry shown last. A game in progress
// is returned as {resume: true} with its clocks set, for main.js to start
// its turn once the engine is ready; a finished one just shows.
export async function restoreLast() {
  db = await openDb();
  const id = await ask(META, "readonly", (s) => s.get("current"));
  if (id === null || id === undefined) return { resume: false };
  const entry = await ask(STORE, "readonly", (s) => s.get(id));
  if (!entry || !showEntry(entry)) return { resume: false };
  if (!entry.inProgress) {
    play.result = entry.result !== "*" || entry.reason ? { result: entry.result, reason: entry.reason || "" } : null;
    return { resume: false };
  }
  record.view = record.moves.length;
  resuming = true;
  playedRoot = record.root;
  play.human = entry.human;
  play.clock = { ...entry.clock };
  play.clocks = entry.clocks.slice(0, record.moves.length + 1);
  play.increment = entry.increment;
  play.level = entry.level || null;
  play.result = null;
  return { resume: true };
}
