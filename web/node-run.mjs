// Runs vestral's WebAssembly build under Node.js, in a worker thread over
// the same shared command ring as in the page: a UCI engine on standard
// input and output like the native program (for tests, and for a GUI or
// the match runner on a machine with Node.js only).
//   node web/node-run.mjs [--plain] [directory]                  the engine
//   node web/node-run.mjs [--plain] [directory] tools bench 8    vestral-tools
// The directory holds vestral.js and vestral.wasm (default: this file's),
// and beside them the SIMD build's vestral-simd.wasm, which is run when it
// is there (Node.js has WebAssembly SIMD) unless --plain asks for the plain
// build.
import { existsSync, readFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";
import { Worker } from "node:worker_threads";
import { CommandRing } from "./ring.js";

const here = dirname(fileURLToPath(import.meta.url));
const argv = process.argv.slice(2);
const plain = argv[0] === "--plain";
const [directory = here, program, ...args] = plain ? argv.slice(1) : argv;
const tools = program === "tools";
const name = tools ? "vestral-tools" : "vestral";

// The worker loads the Emscripten factory and writes every line the
// program prints straight to file descriptor 1, in order.
const workerSource = `
const { workerData } = require("node:worker_threads");
const fs = require("node:fs");
const factory = require(workerData.script);
factory({
  vestralRing: workerData.ring,
  wasmBinary: workerData.wasm,
  arguments: workerData.args,
  print: (line) => fs.writeSync(1, line + "\\n"),
  printErr: (line) => fs.writeSync(2, line + "\\n"),
}).catch((e) => { fs.writeSync(2, "node-run: " + e + "\\n"); process.exit(1); });
`;

const ring = tools ? null : new CommandRing();
const base = resolve(directory);
const worker = new Worker(workerSource, {
  eval: true,
  workerData: {
    script: join(base, `${name}.js`),
    wasm: readFileSync(join(base, !plain && existsSync(join(base, `${name}-simd.wasm`)) ? `${name}-simd.wasm` : `${name}.wasm`)),
    ring: ring && ring.buffer,
    args,
  },
});
worker.on("exit", (code) => process.exit(code));
worker.on("error", (e) => {
  process.stderr.write(`node-run: ${e.message}\n`);
  process.exit(1);
});

if (ring) {
  let retry = null;
  const flush = () => {
    if (ring.flush() && retry) {
      clearInterval(retry);
      retry = null;
    }
  };
  const input = createInterface({ input: process.stdin, crlfDelay: Infinity });
  input.on("line", (line) => {
    ring.writeLine(line);
    if (ring.pending.length && !retry) retry = setInterval(flush, 5);
  });
  input.on("close", () => {
    const closeWhenWritten = () => (ring.pending.length ? setTimeout(closeWhenWritten, 5) : ring.close());
    closeWhenWritten();
  });
}
