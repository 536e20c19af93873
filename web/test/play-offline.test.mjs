// The page's takeback, its engine levels and its offline copy, in headless
// Chromium: a takeback while the engine thinks and one after its reply
// (moves, board, move list and clocks back, the engine playing on); games
// at a level send "go depth N" with the clocks and name the level in the
// PGN; the page is installable, a new build's worker replaces the old
// cache, and after one visit the page loads and plays with the server gone
// and the browser offline. Each test has a fresh page of its own.
// Screenshots of the Play view at desktop and phone width go to
// build/web/screenshots/.
import assert from "node:assert/strict";
import { cpSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, afterEach, before, beforeEach, describe, test } from "node:test";
import { Chess } from "chess.js";
import { serve } from "../serve.mjs";
import { PHONE, browserTestSkip, openBrowser, shutDown } from "./browser-util.mjs";

const WEB = process.env.VESTRAL_WEB;
const skip = browserTestSkip("takeback, level and offline test");
const SHOTS = WEB ? join(WEB, "screenshots") : null;

// What the page tells the engine: every command sent, and the deepest
// depth of the info lines that came back, kept on window.sent.
function recordEngineTraffic() {
  const engine = window.vestral.engine;
  window.sent = { commands: [], deepest: 0 };
  engine.onSend((command) => window.sent.commands.push(command));
  engine.onLine((line) => {
    const m = /^info .*\bdepth (\d+)/.exec(line);
    if (m) window.sent.deepest = Math.max(window.sent.deepest, Number(m[1]));
  });
}

describe("takeback, levels and the offline page in Chromium", { skip }, () => {
  let session, page;
  let consoleErrors = [];

  before(async () => {
    mkdirSync(SHOTS, { recursive: true });
    session = await openBrowser(WEB);
  });

  after(async () => {
    if (session) await session.close();
  });

  // A fresh page for each test, loaded, its engine's traffic recorded;
  // none may log an error.
  beforeEach(async () => {
    ({ page, errors: consoleErrors } = await session.newPage());
    await page.evaluate(recordEngineTraffic);
  });

  afterEach(async () => {
    await page.close();
    assert.deepEqual(consoleErrors, []);
  });

  const moveCount = () => page.evaluate(() => window.vestral.record.moves.length);
  const clocks = () => page.evaluate(() => ({ ...window.vestral.play.clock }));
  const goCommands = () => page.evaluate(() => window.sent.commands.filter((c) => c.startsWith("go")));
  const moveList = () => page.locator("#moves button.move").allTextContents();

  // Waits until the person may move (or the game is over).
  const yourTurn = (on = page, timeout = 30000) =>
    on.waitForFunction(() => !document.querySelector("#move-input").disabled || window.vestral.play.result !== null, null, {
      timeout,
    });

  async function startGame({ colour = "w", preset = "3+2", level = "Full strength", on = page } = {}) {
    await on.click("#tab-play-button");
    await on.check(`input[name=colour][value=${colour}]`);
    await on.selectOption("#clock-preset", preset);
    await on.selectOption("#level", { label: level });
    await on.click("#new-game");
  }

  async function typeMove(san, on = page) {
    await on.fill("#move-input", san);
    await on.press("#move-input", "Enter");
  }

  // Waits until the board shows the pieces of the FEN (its animation done).
  async function boardShows(fen, on = page) {
    const chess = new Chess(fen);
    const want = chess
      .board()
      .flat()
      .filter(Boolean)
      .map((p) => `${p.square}${p.color}${p.type}`)
      .sort()
      .join();
    await on.waitForFunction(
      (want) =>
        [...document.querySelectorAll("#board g[data-piece][data-square]")]
          .map((g) => g.dataset.square + g.dataset.piece)
          .sort()
          .join() === want,
      want,
      { timeout: 5000 },
    );
  }

  test("the level list runs from one ply to twelve, then full strength", async () => {
    const labels = await page.locator("#level option").allTextContents();
    assert.deepEqual(labels, [
      "Level 1 (1 ply)",
      "Level 2 (2 plies)",
      "Level 3 (3 plies)",
      "Level 4 (4 plies)",
      "Level 5 (6 plies)",
      "Level 6 (8 plies)",
      "Level 7 (10 plies)",
      "Level 8 (12 plies)",
      "Full strength",
    ]);
    assert.equal(await page.inputValue("#level"), "full");
  });

  test("no move before the engine has cleared its tables for a new game", async () => {
    // A move made between the click and the engine's readyok would run on a
    // clock not yet started and give the engine two turns.
    await page.click("#tab-play-button");
    await page.check("input[name=colour][value=w]");
    await page.selectOption("#clock-preset", "3+2");
    const early = await page.evaluate(() => {
      document.querySelector("#new-game").click();
      document.querySelector("#move-input").value = "e4";
      document.querySelector("#move-form").requestSubmit();
      return window.vestral.record.moves.length;
    });
    assert.equal(early, 0, "the move made at once is refused");
    await yourTurn();
    await typeMove("e4");
    await page.waitForFunction(() => window.vestral.record.moves.length === 2, null, { timeout: 30000 });
    assert.equal(await page.evaluate(() => window.vestral.play.result), null);
    const { w } = await clocks();
    assert.ok(w > 170000 && w <= 182000, `White's clock is sane (${w} ms)`);
    await page.click("#resign");
  });

  test("a takeback while the engine thinks drops the person's move and the search", async () => {
    // At 10+5 and full strength the engine thinks for seconds on its first move.
    await startGame({ colour: "w", preset: "10+5" });
    await yourTurn();
    assert.equal(await page.isDisabled("#takeback"), true, "nothing to take back before a move");
    await typeMove("e4");
    await page.waitForFunction(() => window.vestral.engine.searching);
    const before = await clocks();
    await page.click("#takeback");
    assert.equal(await moveCount(), 0);
    assert.deepEqual(await moveList(), []);
    await boardShows(new Chess().fen());
    // White's clock as it stood (it was not running), Black's untouched.
    const after = await clocks();
    assert.equal(after.w, before.w);
    assert.equal(after.b, 600000);
    assert.match(await page.textContent("#status"), /^Your move/);
    assert.equal(await page.isDisabled("#takeback"), true);
    // The stopped search's answer never lands on the board.
    await page.waitForFunction(() => !window.vestral.engine.searching);
    await page.waitForTimeout(500);
    assert.equal(await moveCount(), 0);
    assert.equal(await page.evaluate(() => window.vestral.play.result), null);
    const gos = await goCommands();
    assert.match(gos[gos.length - 1], /^go wtime \d+ btime \d+ winc 5000 binc 5000$/, "full strength: the clock alone");
    await page.click("#resign");
  });

  test("a takeback after the engine's reply restores the position, and the engine plays on", async () => {
    await startGame({ colour: "w", preset: "3+2", level: "Level 3 (3 plies)" });
    await yourTurn();
    await typeMove("e4");
    await page.waitForFunction(() => window.vestral.record.moves.length === 2, null, { timeout: 30000 });
    await yourTurn();
    const reply = (await moveList())[1];
    const fenAfterReply = await page.inputValue("#fen");
    const blackBefore = await page.evaluate(() => window.vestral.play.clocks[2].b);
    await typeMove("Nf3");
    await page.waitForFunction(() => window.vestral.record.moves.length === 4, null, { timeout: 30000 });
    await yourTurn();
    const whiteBefore = await page.evaluate(() => window.vestral.play.clock.w);
    // The key does what the button does.
    await page.locator("body").press("Control+z");
    assert.equal(await moveCount(), 2);
    assert.deepEqual(await moveList(), ["e4", reply]);
    assert.equal(await page.inputValue("#fen"), fenAfterReply);
    await boardShows(fenAfterReply);
    const after = await clocks();
    assert.equal(after.b, blackBefore, "the engine's clock as it was before its taken-back move");
    assert.ok(after.w <= whiteBefore && after.w > whiteBefore - 5000, `White's clock ${after.w} from ${whiteBefore}`);
    assert.equal(await page.isDisabled("#takeback"), false, "e4 can be taken back too");

    await typeMove("d4");
    await page.waitForFunction(() => window.vestral.record.moves.length === 4, null, { timeout: 30000 });
    await yourTurn();
    const chess = new Chess();
    chess.loadPgn(await page.inputValue("#pgn"));
    const history = chess.history();
    assert.deepEqual(history.slice(0, 3), ["e4", reply, "d4"]);
    assert.equal(history.length, 4);
    await boardShows(chess.fen());
    assert.match(chess.getHeaders().Black, /^vestral .* \(level 3, depth 3\)$/i);
    assert.equal(chess.getHeaders().White, "You");
    const gos = await goCommands();
    assert.match(gos[gos.length - 1], /^go depth 3 wtime \d+ btime \d+ winc 2000 binc 2000$/);
    assert.equal(await page.evaluate(() => window.vestral.play.result), null);
    await page.waitForTimeout(400);
    await page.screenshot({ path: join(SHOTS, "play-levels.png") });
    await page.click("#resign");
    assert.equal(await page.isDisabled("#takeback"), true, "no takeback once the game is over");
  });

  test("a level-1 game: every search is depth 1 on the clock, and the moves are legal", async () => {
    await startGame({ colour: "none", preset: "1+0", level: "Level 1 (1 ply)" });
    await page.waitForFunction(() => window.vestral.record.moves.length >= 12 || window.vestral.play.result, null, {
      timeout: 60000,
    });
    assert.equal(await page.isDisabled("#takeback"), true, "the engine playing itself has no takeback");
    await page.click("#resign");
    const gos = await goCommands();
    assert.ok(gos.length >= 12, `${gos.length} searches`);
    for (const go of gos) assert.match(go, /^go depth 1 wtime \d+ btime \d+ winc 0 binc 0$/);
    assert.equal(await page.evaluate(() => window.sent.deepest), 1);
    const chess = new Chess();
    chess.loadPgn(await page.inputValue("#pgn"));
    assert.equal(chess.history().length, await moveCount());
    for (const side of ["White", "Black"]) assert.match(chess.getHeaders()[side], /\(level 1, depth 1\)$/);
  });

  test("as Black at phone width: the engine's first move cannot be taken back, the reply to it can", async () => {
    const { page: phone, errors } = await session.newPage({ viewport: PHONE });
    const plies = () => phone.evaluate(() => window.vestral.record.moves.length);
    try {
      await startGame({ colour: "b", preset: "5+0", level: "Level 5 (6 plies)", on: phone });
      await yourTurn(phone);
      assert.equal(await plies(), 1);
      assert.equal(await phone.isDisabled("#takeback"), true);
      const fenAfterFirst = await phone.inputValue("#fen");
      await typeMove("e5", phone);
      await phone.waitForFunction(() => window.vestral.record.moves.length === 3, null, { timeout: 30000 });
      await yourTurn(phone);
      await phone.click("#takeback");
      assert.equal(await plies(), 1);
      assert.equal(await phone.inputValue("#fen"), fenAfterFirst);
      await boardShows(fenAfterFirst, phone);
      assert.equal(await phone.isDisabled("#takeback"), true);
      await typeMove("e5", phone);
      await phone.waitForFunction(() => window.vestral.record.moves.length === 3, null, { timeout: 30000 });
      await yourTurn(phone);
      assert.ok((await phone.evaluate(() => document.documentElement.scrollWidth)) <= 390, "no sideways scrolling");
      await boardShows(await phone.inputValue("#fen"), phone);
      await phone.waitForTimeout(400);
      await phone.screenshot({ path: join(SHOTS, "play-phone.png"), fullPage: true });
      await phone.click("#resign");
    } finally {
      await phone.close();
    }
    assert.deepEqual(errors, []);
  });

  test("the page is installable: Chromium reads its manifest and finds no fault", async () => {
    const cdp = await session.context.newCDPSession(page);
    const manifest = await cdp.send("Page.getAppManifest");
    assert.deepEqual(manifest.errors, []);
    assert.equal(JSON.parse(manifest.data).display, "standalone");
    await page.evaluate(() => navigator.serviceWorker.ready);
    const { installabilityErrors } = await cdp.send("Page.getInstallabilityErrors");
    assert.deepEqual(installabilityErrors, []);
    await cdp.detach();
  });

  // Waits for the active worker and returns the page's caches by name,
  // each with the paths it holds.
  async function cachedFiles(on) {
    await on.evaluate(() => navigator.serviceWorker.ready);
    await on.waitForFunction(() => navigator.serviceWorker.controller !== null);
    return on.evaluate(async () => {
      const result = {};
      for (const name of await caches.keys()) {
        const cache = await caches.open(name);
        result[name] = (await cache.keys()).map((r) => new URL(r.url).pathname.slice(1)).sort();
      }
      return result;
    });
  }

  const workerOf = (dir) => readFileSync(join(dir, "service-worker.js"), "utf8");
  const versionOf = (worker) => /^const VERSION = "([0-9a-f]+)";$/m.exec(worker)[1];
  const filesOf = (worker) => JSON.parse(/^const FILES = (\[[^\]]*\]);$/m.exec(worker)[1]);

  test("a new build's worker replaces the old cache with its own, once it has all its files", async () => {
    // A copy of the page, changed the way a new build changes it: a file
    // and the worker's version.
    const dir = mkdtempSync(join(tmpdir(), "vestral-page-"));
    cpSync(WEB, dir, { recursive: true, filter: (path) => !path.includes("screenshots") });
    const copy = await serve(dir, 0);
    const { page: other } = await session.newPage({ load: false });
    // Asks `check` again until it holds, for up to half a minute.
    const until = async (what, check) => {
      const deadline = Date.now() + 30000;
      while (!(await check())) {
        assert.ok(Date.now() < deadline, what);
        await other.waitForTimeout(200);
      }
    };
    const cacheNames = () => other.evaluate(async () => (await caches.keys()).join());
    try {
      const copyUrl = `http://127.0.0.1:${copy.address().port}/`;
      await other.goto(copyUrl);
      await other.waitForFunction(() => document.body.dataset.engineLoadMs, null, { timeout: 30000 });
      const worker = workerOf(dir);
      const oldName = `vestral-page-${versionOf(worker)}`;
      const first = await cachedFiles(other);
      assert.deepEqual(Object.keys(first), [oldName]);
      assert.deepEqual(first[oldName], [...filesOf(worker)].sort());

      // First with a file the server cannot give: the new worker does not
      // install, and the old one keeps its cache. Every new worker's
      // states are followed from before the files change, in case the
      // browser looks for one by itself meanwhile.
      await other.evaluate(async () => {
        const registration = await navigator.serviceWorker.getRegistration();
        window.newWorkers = [];
        registration.addEventListener("updatefound", () => {
          const worker = registration.installing;
          const states = [];
          window.newWorkers.push(states);
          worker.addEventListener("statechange", () => states.push(worker.state));
        });
      });
      const wasm = readFileSync(join(dir, "vestral-tools.wasm"));
      rmSync(join(dir, "vestral-tools.wasm"));
      writeFileSync(join(dir, "style.css"), readFileSync(join(dir, "style.css"), "utf8") + "\n/* the next build */\n");
      writeFileSync(join(dir, "service-worker.js"), worker.replace(versionOf(worker), "0123456789abcdef"));
      await other.evaluate(async () => (await navigator.serviceWorker.getRegistration()).update().catch(() => {}));
      await other.waitForFunction(
        () => window.newWorkers.length > 0 && window.newWorkers.every((s) => ["redundant", "activated"].includes(s[s.length - 1])),
        null,
        { timeout: 30000 },
      );
      const states = await other.evaluate(() => window.newWorkers.flat());
      assert.ok(states.every((state) => state === "redundant"), `a new worker without its files went ${states}`);
      assert.equal(await cacheNames(), oldName);
      // With every file there it installs: the browser looks for a new
      // worker after a visit, by itself.
      writeFileSync(join(dir, "vestral-tools.wasm"), wasm);
      await other.reload();
      await until("the new cache did not replace the old one", async () => (await cacheNames()) === "vestral-page-0123456789abcdef");
      await other.reload();
      await other.waitForFunction(() => document.body.dataset.engineLoadMs, null, { timeout: 30000 });
      const css = await other.evaluate(async () => (await (await fetch("style.css")).text()).slice(-40));
      assert.match(css, /the next build/);
    } finally {
      await other.close();
      shutDown(copy);
      rmSync(dir, { recursive: true, force: true });
    }
  });

  test("after one visit the page loads and plays with no network", async () => {
    const fresh = await serve(WEB, 0);
    const { page: other } = await session.newPage({ load: false });
    const errors = [];
    other.on("pageerror", (e) => errors.push(e.message));
    try {
      await other.goto(`http://127.0.0.1:${fresh.address().port}/`);
      await other.waitForFunction(() => document.body.dataset.engineLoadMs, null, { timeout: 30000 });
      const cached = Object.values(await cachedFiles(other))[0];
      for (const file of ["index.html", "vestral.wasm", "vestral-simd.wasm", "vestral-tools-simd.wasm", "engine-worker.js"])
        assert.ok(cached.includes(file), `${file} is kept`);
      // No server, and the browser offline.
      shutDown(fresh);
      await session.context.setOffline(true);
      await other.reload();
      await other.waitForFunction(() => document.body.dataset.engineLoadMs, null, { timeout: 30000 });
      assert.equal(await other.evaluate(() => navigator.onLine), false);
      assert.equal(await other.evaluate(() => self.crossOriginIsolated), true);
      await startGame({ colour: "w", preset: "1+0", level: "Level 2 (2 plies)", on: other });
      await yourTurn(other);
      await typeMove("e4", other);
      await other.waitForFunction(() => window.vestral.record.moves.length === 2, null, { timeout: 30000 });
      const chess = new Chess();
      chess.loadPgn(await other.inputValue("#pgn"));
      assert.equal(chess.history().length, 2);
      await other.click("#resign");
      assert.deepEqual(errors, []);
    } finally {
      await session.context.setOffline(false);
      await other.close();
      shutDown(fresh);
    }
  });
});
