// The page in headless Chromium (the system's browser, driven by
// playwright-core): it loads without console errors and shows the engine's
// name from uciok; a move by drag and one typed are answered by legal
// engine moves; an analysis shows info lines and ends on Stop, with
// "isready" and "stop" answered in the middle of it; a whole game against
// a random mover ends with the right result and a PGN chess.js reads back;
// bench in the page prints the native signature; a phone-width layout has
// no sideways scrolling; a page without cross-origin isolation says why it
// cannot run; Enter in the FEN box does not replace a game on; the test
// view on window.vestral is read-only. Each test has a fresh page of its
// own. Screenshots go to build/web/screenshots/. Without a browser it
// still checks that the page's modules import one another in one
// direction only.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, readdirSync, readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { after, afterEach, before, beforeEach, describe, test } from "node:test";
import { Chess } from "chess.js";
import { serve } from "../serve.mjs";
import { PHONE, browserTestSkip, loadPage, openBrowser } from "./browser-util.mjs";

const WEB = process.env.VESTRAL_WEB;
const NATIVE_TOOLS = process.env.VESTRAL_NATIVE_TOOLS;
const skip = browserTestSkip("browser test", { native: true });
const SHOTS = WEB ? join(WEB, "screenshots") : null;

// A small seeded generator, so that a failing random game can be replayed.
function randomGenerator(seed) {
  let state = seed >>> 0;
  return () => {
    state = (state * 1664525 + 1013904223) >>> 0;
    return state / 2 ** 32;
  };
}

describe("the page in Chromium", { skip }, () => {
  let session, page, url;
  let consoleErrors = [];

  before(async () => {
    mkdirSync(SHOTS, { recursive: true });
    session = await openBrowser(WEB);
    url = session.url;
  });

  after(async () => {
    if (session) await session.close();
  });

  // A fresh page for each test, blank until the test loads it (ready);
  // none may log an error.
  beforeEach(async () => {
    ({ page, errors: consoleErrors } = await session.newPage({ load: false }));
  });
  const ready = () => loadPage(page, url);

  afterEach(async () => {
    await page.close();
    assert.deepEqual(consoleErrors, []);
  });

  const status = () => page.textContent("#status");
  const moveCount = () => page.evaluate(() => window.vestral.record.moves.length);
  const pgn = () => page.inputValue("#pgn");

  // Waits until the person may move (or the game is over).
  const yourTurn = (timeout = 30000) =>
    page.waitForFunction(
      () => !document.querySelector("#move-input").disabled || window.vestral.play.result !== null,
      null,
      { timeout },
    );

  async function startGame({ colour = "w", preset = "1+0", minutes, increment } = {}) {
    await page.click("#tab-play-button");
    await page.check(`input[name=colour][value=${colour}]`);
    await page.selectOption("#clock-preset", preset);
    if (preset === "custom") {
      await page.fill("#custom-minutes", String(minutes));
      await page.fill("#custom-increment", String(increment));
    }
    await page.click("#new-game");
  }

  // The square's box on the screen. The board redraws its squares now and
  // then (a new game, a turn of the board), and a square caught in the
  // middle of a redraw has no box yet: ask again for a while.
  async function squareBox(square) {
    const locator = page.locator(`#board rect[data-square=${square}]`);
    for (let tries = 0; tries < 50; ++tries) {
      const box = await locator.boundingBox().catch(() => null);
      if (box) return box;
      await page.waitForTimeout(100);
    }
    throw new Error(`no box for the square ${square}`);
  }

  // A click in the middle of a square (on the piece there, if any).
  async function clickSquare(square) {
    const box = await squareBox(square);
    await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
  }

  async function dragMove(from, to) {
    const a = await squareBox(from);
    const b = await squareBox(to);
    await page.mouse.move(a.x + a.width / 2, a.y + a.height / 2);
    await page.mouse.down();
    await page.mouse.move(b.x + b.width / 2, b.y + b.height / 2, { steps: 6 });
    await page.mouse.up();
  }

  test("loads with no console errors and names the engine once it answers uciok", async () => {
    const start = Date.now();
    await loadPage(page, url);
    const loadMs = Date.now() - start;
    const version = execFileSync(NATIVE_TOOLS, ["--version"], { encoding: "utf8" }).trim().replace(/^vestral-tools /, "");
    assert.equal((await page.textContent("#engine-status")).trim(), version);
    console.log(`# page: load to uciok ${loadMs} ms (page's own count ${await page.evaluate(() => document.body.dataset.engineLoadMs)} ms)`);
    assert.deepEqual(consoleErrors, []);
  });

  test("moves by drag, typed and by two clicks are answered by legal engine moves within the clock", async () => {
    await ready();
    await startGame({ colour: "w", preset: "1+0" });
    await yourTurn();
    await dragMove("e2", "e4");
    await page.waitForFunction(() => window.vestral.record.moves.length === 2, null, { timeout: 30000 });
    await yourTurn();
    await page.fill("#move-input", "Nf3");
    await page.press("#move-input", "Enter");
    await page.waitForFunction(() => window.vestral.record.moves.length === 4, null, { timeout: 30000 });
    await yourTurn();
    await clickSquare("b1");
    await clickSquare("c3");
    await page.waitForFunction(() => window.vestral.record.moves.length === 6, null, { timeout: 30000 });
    await yourTurn();
    const chess = new Chess();
    chess.loadPgn(await pgn());
    const sans = chess.history();
    assert.deepEqual([sans[0], sans[2], sans[4]], ["e4", "Nf3", "Nc3"]);
    const clock = await page.evaluate(() => window.vestral.play.clock);
    assert.ok(clock.b > 0 && clock.b <= 60000, `Black's clock ${clock.b}`);
    assert.equal(await page.evaluate(() => window.vestral.play.result), null);
    assert.match(await status(), /Your move/);
    await page.waitForTimeout(400);
    await page.screenshot({ path: join(SHOTS, "play.png") });
    await page.click("#resign");
    assert.match(await status(), /^0-1 — White resigns/);
    assert.match(await pgn(), /0-1\s*$/);
  });

  test("Enter in the FEN box leaves a game on as it is", async () => {
    // The Set button is disabled during a game; Enter in the box used to
    // set the position anyway, under the running game and its clocks.
    await ready();
    await startGame({ colour: "w", preset: "3+2" });
    await yourTurn();
    const before = await page.evaluate(() => window.vestral.record);
    await page.click("#tab-analyse-button");
    assert.equal(await page.isDisabled("#set-fen"), true);
    await page.fill("#fen-input", "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
    await page.press("#fen-input", "Enter");
    assert.match(await status(), /^Not now: a game is on\.$/);
    assert.deepEqual(await page.evaluate(() => window.vestral.record), before);
    assert.equal(await page.evaluate(() => window.vestral.mode), "playing");
    await page.click("#tab-play-button");
    await page.click("#resign");
    assert.equal(await page.evaluate(() => window.vestral.mode), "idle");
  });

  test("the test view on window.vestral cannot change the page", async () => {
    await ready();
    const attempts = await page.evaluate(() => {
      const refused = [];
      const attempt = (name, change) => {
        try {
          change();
        } catch {
          refused.push(name);
        }
      };
      attempt("push a move", () => window.vestral.record.moves.push({ san: "e4" }));
      attempt("clear the clocks", () => window.vestral.play.clocks.splice(0));
      attempt("replace the view", () => Object.defineProperty(window, "vestral", { value: {} }));
      // Assignments to frozen objects are ignored, or refused in strict code.
      attempt("set the view", () => (window.vestral.record.view = 5));
      attempt("set a clock", () => (window.vestral.play.clock.w = 0));
      attempt("drop the engine's isready", () => (window.vestral.engine.isReady = null));
      return refused;
    });
    for (const name of ["push a move", "clear the clocks", "replace the view"]) assert.ok(attempts.includes(name), `${name} is refused`);
    const state = await page.evaluate(() => ({ moves: window.vestral.record.moves.length, view: window.vestral.record.view, mode: window.vestral.mode }));
    assert.deepEqual(state, { moves: 0, view: 0, mode: "idle" });
    assert.ok((await page.evaluate(() => window.vestral.engine.isReady())) >= 0, "the engine's view is whole");
  });

  test("analysis shows info lines in SAN and stops on Stop; isready and stop are prompt", async () => {
    await ready();
    await page.click("#tab-analyse-button");
    await page.fill("#fen-input", "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4");
    await page.click("#set-fen");
    await page.click("#analyse-start");
    // A proved mate is not deepened in the table: the row that proved it
    // stays on top.
    await page.waitForFunction(() => document.querySelector("#analysis tbody tr td:nth-child(2)")?.textContent === "#1", null, { timeout: 30000 });
    const top = await page.locator("#analysis tbody tr").first().locator("td").allTextContents();
    assert.match(top[1], /^#1$/, "mate in one for White");
    assert.match(top[3], /^4\. Qxf7#/);
    // The best move as an arrow on the board, once, and gone with the position.
    await page.waitForFunction(() => window.vestral.arrows.join() === "h5f7");
    assert.equal(await page.locator("#board .arrows .arrow").count(), 1);
    // The mate in one is proved at once, but an infinite search answers
    // only when stopped: the engine still holds its bestmove, and the next
    // position stops it.
    assert.equal(await page.evaluate(() => window.vestral.engine.searching), true);
    await page.fill("#fen-input", "");
    await page.click("#set-fen");
    assert.deepEqual(await page.evaluate(() => window.vestral.arrows), []);
    await page.click("#analyse-start");
    await page.waitForFunction(() => document.querySelectorAll("#analysis tbody tr").length >= 6, null, { timeout: 30000 });
    const readyMs = await page.evaluate(async () => {
      let worst = 0;
      for (let i = 0; i < 5; i++) worst = Math.max(worst, await window.vestral.engine.isReady());
      return worst;
    });
    await page.waitForTimeout(400); // the evaluation bar's transition
    await page.screenshot({ path: join(SHOTS, "analysis.png") });
    assert.equal(await page.evaluate(() => window.vestral.engine.searching), true);
    assert.equal(await page.evaluate(() => window.vestral.mode), "analysing");
    const stopMs = await page.evaluate(async () => {
      const start = performance.now();
      document.querySelector("#analyse-stop").click();
      await window.vestral.engine.searchEnd();
      return performance.now() - start;
    });
    await page.waitForFunction(() => document.querySelector("#analyse-stop").disabled);
    assert.equal(await page.evaluate(() => window.vestral.engine.searching), false);
    assert.equal(await page.evaluate(() => window.vestral.mode), "idle");
    console.log(`# page: isready during analysis ${readyMs.toFixed(1)} ms (worst of 5), stop to bestmove ${stopMs.toFixed(1)} ms`);
    // Generous bounds; the figures printed above are what the engine does.
    assert.ok(readyMs < 500 && stopMs < 500);
  });

  test("a position the engine refuses is reported and the engine starts again", async () => {
    await ready();
    await page.click("#tab-analyse-button");
    await page.fill("#fen-input", "4k3/8/8/8/8/PPPPPPPP/P7/4K3 w - - 0 1");
    await page.click("#set-fen");
    await page.click("#analyse-start");
    await page.waitForFunction(() => /refused the position \(NYET/.test(document.querySelector("#status").textContent));
    await page.waitForFunction(() => !document.querySelector("#analyse-start").disabled, null, { timeout: 30000 });
    await page.fill("#fen-input", "");
    await page.click("#set-fen");
    await page.click("#analyse-start");
    await page.waitForFunction(() => document.querySelectorAll("#analysis tbody tr").length >= 2, null, { timeout: 30000 });
    await page.click("#analyse-stop");
    await page.waitForFunction(() => !window.vestral.engine.searching);
  });

  test("a whole game against a random mover ends with the right result and a readable PGN", async () => {
    await ready();
    const random = randomGenerator(20261225);
    await startGame({ colour: "b", preset: "custom", minutes: 0.5, increment: 0 });
    let typed = 0;
    for (;;) {
      await yourTurn(60000);
      if (await page.evaluate(() => window.vestral.play.result !== null)) break;
      const chess = new Chess(await page.inputValue("#fen"));
      const moves = chess.moves({ verbose: true });
      const move = moves[Math.floor(random() * moves.length)];
      // SAN and coordinates by turns.
      const before = await moveCount();
      await page.fill("#move-input", typed++ % 2 ? move.san : move.lan);
      await page.press("#move-input", "Enter");
      await page.waitForFunction((n) => window.vestral.record.moves.length > n || window.vestral.play.result !== null, before);
    }
    const { result, reason } = await page.evaluate(() => window.vestral.play.result);
    const chess = new Chess();
    chess.loadPgn(await pgn());
    assert.equal(chess.getHeaders().Result, result);
    assert.equal(chess.history().length, await moveCount());
    if (chess.isCheckmate()) assert.equal(result, chess.turn() === "w" ? "0-1" : "1-0");
    else if (chess.isDraw()) assert.equal(result, "1/2-1/2");
    else assert.match(reason, /^White ran out of time/, "the random mover (Black) answers at once and never runs out");
    // The move list navigates: a click on the first move, the arrow keys,
    // the last-position button.
    const replay = new Chess();
    const fens = [replay.fen()];
    for (const san of chess.history()) {
      replay.move(san);
      fens.push(replay.fen());
    }
    await page.click("#moves button[data-ply='1']");
    assert.equal(await page.inputValue("#fen"), fens[1]);
    await page.keyboard.press("ArrowRight");
    assert.equal(await page.inputValue("#fen"), fens[2]);
    await page.keyboard.press("ArrowLeft");
    await page.keyboard.press("ArrowLeft");
    assert.equal(await page.inputValue("#fen"), fens[0]);
    await page.click("#nav-last");
    assert.equal(await page.inputValue("#fen"), fens[fens.length - 1]);
    await page.waitForSelector("#plot-block:not([hidden])");
    await page.screenshot({ path: join(SHOTS, "game-over.png"), fullPage: true });
    console.log(`# page: random game ${result} (${reason}) in ${chess.history().length} plies`);
  });

  test("bench 8 in the page prints the native signature", async () => {
    await ready();
    const native = execFileSync(NATIVE_TOOLS, ["bench", "8"], { encoding: "utf8" });
    const nativeNodes = Number(/Nodes searched\s*:\s*(\d+)/.exec(native)[1]);
    const nativeNps = Number(/Nodes\/second\s*:\s*(\d+)/.exec(native)[1]);
    await page.click("#tab-engine-button");
    await page.click("#bench-start");
    await page.waitForFunction(() => document.querySelector("#bench-output").dataset.nodes, null, { timeout: 120000 });
    const nodes = Number(await page.getAttribute("#bench-output", "data-nodes"));
    const nps = Number(await page.getAttribute("#bench-output", "data-nps"));
    assert.equal(nodes, nativeNodes);
    await page.screenshot({ path: join(SHOTS, "engine.png") });
    console.log(`# page: bench 8 ${nodes} nodes, ${nps} nodes/s (native ${nativeNps})`);
  });

  test("at phone width the page fits the screen", async () => {
    const { page: phone, errors } = await session.newPage({ viewport: PHONE });
    const widths = await phone.evaluate(() => ({
      page: document.documentElement.scrollWidth,
      board: document.querySelector("#board").getBoundingClientRect().width,
    }));
    assert.ok(widths.page <= 390, `page ${widths.page} px wide`);
    assert.ok(widths.board >= 300, `board ${widths.board} px wide`);
    await phone.screenshot({ path: join(SHOTS, "phone.png"), fullPage: true });
    await phone.close();
    assert.deepEqual(errors, []);
  });

  test("when the browser refuses the engine's memory the page says so", async () => {
    // The worker is served with WebAssembly memory that cannot grow. A
    // server of its own: where the page's service worker already answers,
    // the request never reaches the network to be changed.
    const fresh = await serve(WEB, 0);
    const { page: other } = await session.newPage({ load: false });
    await other.route("**/engine-worker.js", async (route) => {
      const original = await (await route.fetch()).text();
      const refuse = "WebAssembly.Memory.prototype.grow = () => { throw new RangeError('out of memory'); };\n";
      await route.fulfill({ body: refuse + original, contentType: "text/javascript", headers: { "Cross-Origin-Embedder-Policy": "require-corp" } });
    });
    try {
      await other.goto(`http://127.0.0.1:${fresh.address().port}/`);
      await other.waitForSelector("#problem:not([hidden])");
      assert.match(await other.textContent("#problem"), /did not give the engine the memory it needs.*cannot allocate/);
    } finally {
      await other.close();
      fresh.close();
    }
  });

  test("on a host without the headers, the service-worker shim makes the page isolated", async () => {
    const plain = await serve(WEB, 0, { isolated: false });
    const { page: other } = await session.newPage({ load: false });
    const shimmed = `http://127.0.0.1:${plain.address().port}/`;
    await other.route(shimmed, async (route) => {
      const original = await (await route.fetch()).text();
      await route.fulfill({ body: original.replace("<head>", '<head>\n  <script src="isolation-shim.js"></script>'), contentType: "text/html" });
    });
    try {
      await other.goto(shimmed);
      await other.waitForFunction(() => document.body.dataset.engineLoadMs, null, { timeout: 30000 });
      assert.equal(await other.evaluate(() => self.crossOriginIsolated), true);
    } finally {
      await other.close();
      plain.close();
    }
  });

  test("without cross-origin isolation the page says why it cannot run", async () => {
    const plain = await serve(WEB, 0, { isolated: false });
    const { page: other } = await session.newPage({ load: false });
    try {
      await other.goto(`http://127.0.0.1:${plain.address().port}/`);
      await other.waitForSelector("#problem:not([hidden])");
      assert.match(await other.textContent("#problem"), /not cross-origin isolated/);
      assert.equal(await other.isDisabled("#new-game"), true);
    } finally {
      await other.close();
      plain.close();
    }
  });
});

// The page's own modules (web/*.js) import one another without a cycle:
// state at the bottom, the renderer on it, the controllers on both (they
// read the form through view.js), main.js on top handing the renderer's
// routines to the controllers as hooks.
test("the page's modules import one another without a cycle", () => {
  const source = join(dirname(fileURLToPath(import.meta.url)), "..");
  const imports = new Map();
  for (const file of readdirSync(source).filter((f) => f.endsWith(".js"))) {
    const text = readFileSync(join(source, file), "utf8");
    const own = [...text.matchAll(/^import\s[^;]*?from\s+"\.\/([^"/]+\.js)"/gms)].map((m) => m[1]);
    imports.set(file, own);
  }
  assert.ok(imports.get("main.js").includes("view.js"), "the import pattern no longer finds main.js's imports");
  const done = new Set();
  const visit = (file, path) => {
    const at = path.indexOf(file);
    assert.equal(at, -1, `import cycle: ${[...path.slice(at), file].join(" -> ")}`);
    if (done.has(file)) return;
    for (const next of imports.get(file) || []) visit(next, [...path, file]);
    done.add(file);
  };
  for (const file of imports.keys()) visit(file, []);
});
