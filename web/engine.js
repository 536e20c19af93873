// The engine as the page sees it: one Web Worker running vestral's
// WebAssembly build, commands written into the shared ring, answers
// arriving as lines. Offers the UCI steps the page needs (start to uciok,
// isready, a search with its info lines and bestmove, stop), one search at
// a time.
import { CommandRing } from "./ring.js";
import { parseBestmove, parseInfo } from "./uci.js";

// Why this browser cannot run the engine, or null when it can.
export function browserProblem() {
  if (typeof WebAssembly !== "object") return "This browser cannot run WebAssembly, which the engine is built as.";
  if (typeof SharedArrayBuffer === "undefined" || !self.crossOriginIsolated)
    return (
      "This page is not cross-origin isolated, so the engine cannot share memory with it. " +
      "It must be served with the headers Cross-Origin-Opener-Policy: same-origin and " +
      "Cross-Origin-Embedder-Policy: require-corp (make web-serve does this)."
    );
  if (typeof Worker === "undefined") return "This browser cannot run Web Workers.";
  return null;
}

// Turns an engine failure into a sentence for the page.
export function explainFailure(text) {
  if (/memory|allocate|out of bounds|RangeError/i.test(text))
    return `The browser did not give the engine the memory it needs (about 75 MB): ${text}`;
  return `The engine stopped: ${text}`;
}

export class Engine {
  // An engine not yet started: the worker's script and the engine's.
  constructor({ workerUrl = "engine-worker.js", script = "vestral.js" } = {}) {
    this.workerUrl = workerUrl;
    this.script = script;
    this.listeners = new Set();
    this.failureListeners = new Set();
    this.sendListeners = new Set();
    this.name = null;
    this.search = null; // the running search: {promise, stopSentAt}
    this.failed = null;
  }

  // Starts the worker and the UCI conversation; resolves with the engine's
  // name once it has answered uciok.
  async start(timeoutMs = 30000) {
    this.ring = new CommandRing();
    this.worker = new Worker(this.workerUrl);
    this.worker.onmessage = (event) => this.receive(event.data);
    this.worker.onerror = (event) => this.fail(event.message || "the worker failed");
    this.worker.postMessage({ script: this.script, factory: "createVestral", ring: this.ring.buffer });
    let name = null;
    const off = this.onLine((line) => {
      if (line.startsWith("id name ")) name = line.slice(8);
    });
    this.send("uci");
    try {
      await this.waitFor((line) => line === "uciok", timeoutMs);
    } finally {
      off();
    }
    this.name = name;
    return name;
  }

  // A message from the worker: a line of output (a "NYET" line is a
  // failure too), an error, or the engine's exit.
  receive(message) {
    if (message.line !== undefined) {
      if (message.line.startsWith("NYET")) this.fail(message.line);
      for (const listener of [...this.listeners]) listener(message.line);
    } else if (message.error !== undefined) {
      this.fail(message.error);
    } else if (message.exit !== undefined) {
      this.fail(`the engine ended (exit status ${message.exit})`);
    }
  }

  // The engine has failed: said once, to every failure listener.
  fail(text) {
    if (this.failed) return;
    this.failed = text;
    for (const listener of [...this.failureListeners]) listener(text);
  }

  // Listens to the engine's output lines; returns the routine that stops
  // listening.
  onLine(listener) {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  // Listens for the engine's failure; returns the routine that stops
  // listening.
  onFailure(listener) {
    this.failureListeners.add(listener);
    return () => this.failureListeners.delete(listener);
  }

  // Listens to the commands sent to the engine (for the tests, which check
  // what the page asks); returns the routine that stops listening.
  onSend(listener) {
    this.sendListeners.add(listener);
    return () => this.sendListeners.delete(listener);
  }

  // Sends one command line; what the ring has no room for yet goes out
  // as the worker reads.
  send(command) {
    for (const listener of [...this.sendListeners]) listener(command);
    this.ring.writeLine(command);
    if (this.ring.pending.length && !this.flushTimer)
      this.flushTimer = setInterval(() => {
        if (this.ring.flush()) {
          clearInterval(this.flushTimer);
          this.flushTimer = null;
        }
      }, 5);
  }

  // Resolves with the first line that passes the test; rejects after the
  // time-out or when the engine fails.
  waitFor(test, timeoutMs = 10000) {
    return new Promise((resolve, reject) => {
      const done = (fn, value) => {
        clearTimeout(timer);
        offLine();
        offFail();
        fn(value);
      };
      const timer = setTimeout(() => done(reject, new Error("the engine did not answer in time")), timeoutMs);
      const offLine = this.onLine((line) => test(line) && done(resolve, line));
      const offFail = this.onFailure((text) => done(reject, new Error(text)));
      if (this.failed) done(reject, new Error(this.failed));
    });
  }

  // "isready" until "readyok"; resolves with the milliseconds it took.
  async isReady() {
    const start = performance.now();
    this.send("isready");
    await this.waitFor((line) => line === "readyok");
    return performance.now() - start;
  }

  // One search: stops any running one first, then sends the position and
  // the go command. onInfo gets each info line parsed. Resolves with the
  // bestmove fields.
  async go(positionCommand, goCommand, onInfo = () => {}) {
    // With no search running the commands go out at once, before the
    // caller draws anything.
    if (this.search) await this.stop();
    const offInfo = this.onLine((line) => {
      const info = parseInfo(line);
      if (info) onInfo(info, line);
    });
    const search = { stopSentAt: null };
    search.promise = this.waitFor((line) => line.startsWith("bestmove"), 24 * 3600 * 1000)
      .then(parseBestmove)
      .finally(() => {
        offInfo();
        if (this.search === search) this.search = null;
      });
    this.search = search;
    this.send(positionCommand);
    this.send(goCommand);
    return search.promise;
  }

  get searching() {
    return this.search !== null;
  }

  // Ends the running search (if any) and waits for its bestmove.
  async stop() {
    const search = this.search;
    if (!search) return null;
    if (search.stopSentAt === null) {
      search.stopSentAt = performance.now();
      this.send("stop");
    }
    try {
      return await search.promise;
    } catch {
      return null;
    }
  }

  // A new game for the engine: its tables cleared, then readyok.
  async newGame() {
    await this.stop();
    this.send("ucinewgame");
    await this.isReady();
  }
}

// Runs "vestral-tools bench <depth>" in a worker of its own; onLine gets
// every line; resolves with {nodes, nps, lines}.
export function runBench(depth = 8, onLine = () => {}, workerUrl = "engine-worker.js") {
  return new Promise((resolve, reject) => {
    const worker = new Worker(workerUrl);
    const lines = [];
    worker.onmessage = ({ data }) => {
      if (data.line !== undefined) {
        lines.push(data.line);
        onLine(data.line);
      } else if (data.error !== undefined) {
        worker.terminate();
        reject(new Error(data.error));
      } else if (data.exit !== undefined) {
        worker.terminate();
        const value = (label) => {
          const line = lines.find((l) => l.startsWith(label));
          return line ? Number(line.split(":")[1]) : null;
        };
        resolve({ nodes: value("Nodes searched"), nps: value("Nodes/second"), lines });
      }
    };
    worker.postMessage({ script: "vestral-tools.js", factory: "createVestralTools", args: ["bench", String(depth)] });
  });
}
