// The WebAssembly engine under Node.js, against the native program: the
// same banner and identification, the same search output line by line
// (clock fields aside), the same bench signature, and "isready" and
// "stop" answered promptly in the middle of a search.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { join } from "node:path";
import { test } from "node:test";
import { UciProcess } from "./uci-process.mjs";

const WEB = process.env.VESTRAL_WEB;
const NATIVE_TOOLS = process.env.VESTRAL_NATIVE_TOOLS;
const NATIVE_ENGINE = NATIVE_TOOLS && join(NATIVE_TOOLS, "..", "vestral");
const skip = !WEB || !NATIVE_TOOLS ? "VESTRAL_WEB and VESTRAL_NATIVE_TOOLS must be set (make web-test)" : false;

const wasmEngine = () => new UciProcess(process.execPath, [join(WEB, "node-run.mjs"), WEB]);

function signature(output) {
  const line = output.split("\n").find((l) => l.startsWith("Nodes searched"));
  assert.ok(line, `no "Nodes searched" line in:\n${output}`);
  return Number(line.split(":")[1]);
}

// The clock-dependent fields of an info line (time, nps, cpuload) dropped.
const timeless = (line) => line.replace(/ (time|nps|cpuload) \d+/g, "");

test("bench 8 in WebAssembly prints the native signature, with and without SIMD", { skip }, () => {
  const native = execFileSync(NATIVE_TOOLS, ["bench", "8"], { encoding: "utf8" });
  for (const plain of [[], ["--plain"]]) {
    const node = [join(WEB, "node-run.mjs"), ...plain, WEB, "tools", "bench", "8"];
    const wasm = execFileSync(process.execPath, node, { encoding: "utf8" });
    assert.equal(signature(wasm), signature(native), plain.join(""));
  }
});

test("a UCI session reads alike from both builds", { skip }, async () => {
  // Searches to a fixed depth finish long before a once-a-second report,
  // so every line but the clock fields must match.
  const script = [
    ["uci", "uciok"],
    ["isready", "readyok"],
    ["position startpos moves e2e4 e7e5 g1f3", null],
    ["go depth 9", "bestmove"],
    ["position fen 6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1", null],
    ["go depth 6", "bestmove"],
    ["position fen 7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", null],
    ["go depth 3", "bestmove"],
    ["isready", "readyok"],
  ];
  const transcripts = [];
  for (const start of [() => new UciProcess(NATIVE_ENGINE), wasmEngine]) {
    const engine = start();
    await engine.waitFor(() => true); // the banner
    for (const [command, answer] of script) {
      engine.send(command);
      if (answer) await engine.waitFor((line) => line.startsWith(answer));
    }
    transcripts.push(engine.since(0).map(timeless));
    await engine.quit();
  }
  assert.deepEqual(transcripts[1], transcripts[0]);
  assert.ok(transcripts[0].some((l) => l.startsWith("bestmove a1a8")), "the back-rank mate is found");
});

test("isready and stop are answered during an infinite search", { skip }, async () => {
  const engine = wasmEngine();
  await engine.waitFor(() => true);
  engine.send("uci");
  await engine.waitFor((l) => l === "uciok");
  engine.send("position startpos");
  engine.send("go infinite");
  await engine.waitFor((l) => / depth 6 /.test(l));
  const readySent = engine.send("isready");
  const ready = await engine.waitFor((l) => l === "readyok");
  const stopSent = engine.send("stop");
  const best = await engine.waitFor((l) => l.startsWith("bestmove"));
  assert.match(best.line, /^bestmove [a-h][1-8][a-h][1-8]/);
  // Generous bounds: the engine itself answers in a few milliseconds.
  assert.ok(ready.at - readySent < 500, `readyok after ${ready.at - readySent} ms`);
  assert.ok(best.at - stopSent < 500, `bestmove after ${best.at - stopSent} ms`);
  console.log(`# node: readyok ${(ready.at - readySent).toFixed(1)} ms, bestmove after stop ${(best.at - stopSent).toFixed(1)} ms`);
  assert.equal(await engine.quit(), 1);
});
