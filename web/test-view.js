// The page as its tests (and the curious, in the console) see it:
// window.vestral, a read-only view. Each getter gives a frozen copy of the
// state as it is at that moment, so that a test reads the page without
// being able to change it behind its controllers' backs; the engine's view
// offers only what a test needs to watch and time it.
import { currentMode, page, play, record, review } from "./state.js";
import { played } from "./sound.js";

// Freezes plain data all the way down.
function deepFreeze(value) {
  if (value && typeof value === "object") {
    for (const inner of Object.values(value)) deepFreeze(inner);
    Object.freeze(value);
  }
  return value;
}

// A frozen deep copy of plain data.
const frozen = (value) => deepFreeze(structuredClone(value));

// The engine as a test may use it: its name, whether it searches, the end
// of the running search, isready with its time, and listeners on its
// output and on the commands the page sends (each returns the routine
// that removes it). It follows a restarted engine.
const engineView = Object.freeze({
  get name() {
    return page.engine ? page.engine.name : null;
  },
  get searching() {
    return Boolean(page.engine && page.engine.searching);
  },
  searchEnd: () => (page.engine && page.engine.search ? page.engine.search.promise.then(() => undefined) : Promise.resolve()),
  isReady: () => page.engine.isReady(),
  onLine: (listener) => page.engine.onLine(listener),
  onSend: (listener) => page.engine.onSend(listener),
});

// Puts the view on window.vestral, for the board's arrows too; it cannot
// be replaced or added to.
export function installTestView(board) {
  const view = Object.freeze({
    get mode() {
      return currentMode();
    },
    get record() {
      return frozen({ startFen: record.startFen, view: record.view, moves: record.moves, headers: record.headers });
    },
    get play() {
      return frozen({ human: play.human, clock: play.clock, clocks: play.clocks, increment: play.increment, result: play.result, level: play.level });
    },
    get gameAnalysis() {
      const run = review.run;
      return frozen({ depth: run.depth, done: run.done, total: run.total, pgn: run.pgn, message: run.message, results: run.results, judgement: run.judgement });
    },
    get sounds() {
      return frozen(played);
    },
    get arrows() {
      return frozen(board.getArrows().map((a) => a.from + a.to));
    },
    engine: engineView,
  });
  Object.defineProperty(window, "vestral", { value: view, writable: false, configurable: false, enumerable: true });
}
