// The review of a game as the page and its tests use it: the command line
// annotator's own reader, planner, judgement and writer, compiled to
// WebAssembly (vestral-review.js and .wasm), behind a few calls that take
// and give text. The searches it plans are the caller's to run.

// Text in the module's memory for one call, freed after it.
function withText(module, text, call) {
  const size = module.lengthBytesUTF8(text) + 1;
  const at = module._malloc(size);
  try {
    module.stringToUTF8(text, at, size);
    return call(at);
  } finally {
    module._free(at);
  }
}

export class Review {
  // The review over a loaded module, its defaults read once.
  constructor(module) {
    this.module = module;
    // The second look's defaults and vestral's curve.
    this.defaults = JSON.parse(module.UTF8ToString(module._review_init()));
  }

  // The module's answer at that address, as text.
  text(pointer) {
    return this.module.UTF8ToString(pointer);
  }

  // The games of a text: [{number, tags: [{name, value}], label, syntaxError}].
  split(text) {
    return JSON.parse(withText(this.module, text, (at) => this.text(this.module._review_split(at))));
  }

  // The game of that index of the last text split: {label, game} with the
  // game's startFen, startFullmove, blackStarted, result, endsInMate,
  // endsInStalemate and plies ({san, uci, nullFen}), or {label, error}.
  read(index) {
    return JSON.parse(this.text(this.module._review_read(index)));
  }

  // A review of the game read: one of movetimeMs, nodes, depth, and the
  // second look. Returns the limit's text for the Annotator tag.
  start({ depth = 12, nodes = 0, movetimeMs = 0, secondLookBand = this.defaults.secondLookBand, secondLookDepth = this.defaults.secondLookDepth } = {}) {
    return this.text(this.module._review_start(depth, nodes, movetimeMs, secondLookBand, secondLookDepth));
  }

  // The next search, {done: true} or {newGame, ply, secondLook, position,
  // go, answered, planned}.
  next() {
    return JSON.parse(this.text(this.module._review_next()));
  }

  // One line of the engine's output: {state: "searching"}, {state:
  // "failed", error} or {state: "done", result: {mate, value, best, pv}}.
  line(text) {
    return JSON.parse(withText(this.module, text, (at) => this.text(this.module._review_line(at))));
  }

  // Once every search is answered: {start, scores, hasScore, marks (0 to
  // 3), betterLines (SAN), white, black ({accuracy, accuracyText,
  // inaccuracies, mistakes, blunders}), summary}.
  judgement() {
    return JSON.parse(this.text(this.module._review_judgement()));
  }

  // The annotated PGN of the judged game, as vestral-tools annotate writes it.
  write(annotator, strip = false) {
    return withText(this.module, annotator, (at) => this.text(this.module._review_write(at, strip ? 1 : 0)));
  }

  // The opening of a position: text is a FEN, or moves from the start
  // position (UCI or SAN), or a FEN, "moves" and its moves. {eco, name} of
  // the last named position along the line, null when none is named,
  // {error} when the FEN or a move is refused.
  opening(text) {
    const reply = withText(this.module, text, (at) => this.text(this.module._review_opening(at)));
    return reply ? JSON.parse(reply) : null;
  }
}

// The module's options: its output (the engine's diagnostic of a FEN it
// refuses) kept while the reader asks for it, else on the console.
export function reviewOptions(more = {}) {
  // The options are the module's own object: the catch is set on it.
  const options = { print: (line) => (options.vestralCatch ? options.vestralCatch.push(line) : console.log(line)), ...more };
  return options;
}

// The module in the page: its script loaded once (it defines the factory
// createVestralReview), then the module made.
let loading = null;
export function loadReview(url = "vestral-review.js") {
  if (!loading)
    loading = new Promise((resolve, reject) => {
      const script = Object.assign(document.createElement("script"), { src: url, async: true });
      script.onload = () => resolve();
      script.onerror = () => reject(new Error(`cannot load ${url}`));
      document.head.appendChild(script);
    })
      .then(() => globalThis.createVestralReview(reviewOptions()))
      .then((module) => new Review(module));
  return loading;
}
