// The page as a player meets it, in headless Chromium: a move made by two
// clicks right after an instant reply is played, with no warning from the
// board; a typed move leaves the move box ready for the next; Set FEN
// clears the previous position's lines and score; a proved mate does not
// run the depth up; a PGN of games with long names keeps the page within
// the screen; the keys (f, the arrows, Home, End, space in analysis);
// sounds and their remembered mute; the dark theme by the system or by
// choice; the page's security headers and a session with no policy
// violation. Screenshots of the page light and dark at desktop and phone
// width, and of the Game chooser, go to build/web/screenshots/.
import assert from "node:assert/strict";
import { mkdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { after, afterEach, before, beforeEach, describe, test } from "node:test";
import { CONTENT_SECURITY_POLICY } from "../serve.mjs";
import { PHONE, browserTestSkip, loadPage, openBrowser } from "./browser-util.mjs";

const WEB = process.env.VESTRAL_WEB;
const skip = browserTestSkip("player's page test");
const SHOTS = WEB ? join(WEB, "screenshots") : null;
const WIDE = { width: 1400, height: 900 };
const MATE_IN_ONE = "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1";

// Counts the page's policy violations from its first script on.
function watchPolicy() {
  window.violations = [];
  document.addEventListener("securitypolicyviolation", (e) => window.violations.push(`${e.violatedDirective} ${e.blockedURI}`));
}

describe("the page as a player meets it, in Chromium", { skip }, () => {
  let session, page;
  let errors = [];
  let warnings = [];

  before(async () => {
    mkdirSync(SHOTS, { recursive: true });
    session = await openBrowser(WEB);
    await session.context.addInitScript(watchPolicy);
  });

  after(async () => {
    if (session) await session.close();
  });

  // A fresh page for each test; none may log an error or a warning, nor
  // break the page's security policy.
  beforeEach(async () => {
    ({ page, errors } = await session.newPage({ load: false }));
    page.setDefaultTimeout(10000);
    warnings = [];
    page.on("console", (m) => m.type() === "warning" && warnings.push(m.text()));
    await loadPage(page, session.url);
  });

  afterEach(async () => {
    const violations = await page.evaluate(() => window.violations);
    await page.close();
    assert.deepEqual(errors, []);
    assert.deepEqual(warnings, []);
    assert.deepEqual(violations, []);
  });

  const moves = () => page.evaluate(() => window.vestral.record.moves.map((m) => m.san));
  const plies = () => page.evaluate(() => window.vestral.record.moves.length);
  const square = (name) => page.locator(`#board rect[data-square="${name}"]`);
  const waitPlies = (n, timeout = 10000) =>
    page.waitForFunction((n) => window.vestral.record.moves.length >= n, n, { polling: 5, timeout });

  async function startGame(level) {
    await page.check("input[name=colour][value=w]");
    await page.selectOption("#level", { label: level });
    await page.click("#new-game");
    await page.waitForFunction(() => window.vestral.mode === "playing");
  }

  async function analyse(fen) {
    await page.click("#tab-analyse-button");
    if (fen) {
      await page.fill("#fen-input", fen);
      await page.click("#set-fen");
    }
    await page.click("#analyse-start");
    await page.waitForFunction(() => document.querySelectorAll("#analysis tbody tr").length > 0);
  }

  test("two-click moves made at once after level 1's instant replies are all played, with no board warning", async () => {
    await startGame("Level 1 (1 ply)");
    const mine = [
      ["e2", "e4"],
      ["d2", "d4"],
      ["g1", "f3"],
      ["f1", "d3"],
    ];
    for (const [i, [from, to]] of mine.entries()) {
      // The first click lands within a few milliseconds of the reply.
      await square(from).click();
      await square(to).click();
      await waitPlies(2 * i + 2).catch(async (e) => {
        throw new Error(`${e.message}: ${(await moves()).join(" ")}`);
      });
    }
    const sans = await moves();
    assert.deepEqual(
      sans.filter((_, i) => i % 2 === 0),
      ["e4", "d4", "Nf3", "Bd3"],
    );
  });

  test("a move typed leaves the move box focused for the next one", async () => {
    // A level that thinks for longer than a frame, so that the box is
    // drawn disabled meanwhile.
    await startGame("Level 6 (8 plies)");
    await page.click("#move-input");
    await page.keyboard.type("e4");
    await page.keyboard.press("Enter");
    await waitPlies(2);
    await page.waitForFunction(() => document.activeElement && document.activeElement.id === "move-input", null, { timeout: 5000 });
    await page.keyboard.type("d4");
    await page.keyboard.press("Enter");
    await waitPlies(4);
    assert.equal((await moves())[2], "d4");
  });

  test("Set FEN clears the previous position's lines and score", async () => {
    await analyse();
    await page.waitForFunction(() => document.querySelector("#evalbar-text").textContent !== "");
    await page.fill("#fen-input", MATE_IN_ONE);
    await page.click("#set-fen");
    assert.equal(await page.locator("#analysis tbody tr").count(), 0);
    assert.equal(await page.textContent("#evalbar-text"), "");
  });

  test("a proved mate stays at the depth that found it", async () => {
    await analyse(MATE_IN_ONE);
    await page.waitForFunction(() => document.querySelector("#evalbar-text").textContent === "#1");
    await page.waitForTimeout(400);
    const depths = await page.locator("#analysis tbody td:first-child").allTextContents();
    assert.ok(depths.length > 0);
    for (const text of depths) {
      const [depth, seldepth] = text.split("/").map(Number);
      assert.ok(depth <= Math.max(2, seldepth), `depth ${text} on a mate in 1`);
    }
  });

  test("a PGN of games with long names keeps the page within the screen", async () => {
    const long = "Grandmaster ".repeat(30);
    const games = [1, 2, 3].map((n) => `[Event "${long}${n}"]\n[White "${long}"]\n[Black "${long}"]\n\n1. e4 e5 *\n`).join("\n");
    for (const viewport of [WIDE, PHONE]) {
      await page.setViewportSize(viewport);
      await page.click("#tab-review-button");
      await page.fill("#review-pgn", games);
      await page.waitForSelector("#review-choice-row:not([hidden])");
      const width = await page.evaluate(() => document.documentElement.scrollWidth);
      assert.ok(width <= viewport.width, `the page is ${width} px wide on a ${viewport.width} px screen`);
      await page.locator("#review-choice-row").screenshot({ path: join(SHOTS, `review-choice-${viewport.width}.png`) });
    }
  });

  test("keys: f turns the board, the arrows, Home and End step, space plays the analysis's move; not while typing", async () => {
    const bottom = () => page.getAttribute("#clock-bottom", "data-side");
    for (const san of ["e4", "e5", "Nf3"]) {
      await page.fill("#move-input", san);
      await page.press("#move-input", "Enter");
    }
    await page.press("#move-input", "f");
    assert.equal(await bottom(), "w");
    await page.locator("#move-input").blur();
    await page.keyboard.press("f");
    assert.equal(await bottom(), "b");
    const view = () => page.evaluate(() => window.vestral.record.view);
    const steps = [
      ["ArrowLeft", 2],
      ["Home", 0],
      ["ArrowRight", 1],
      ["End", 3],
    ];
    for (const [key, expected] of steps) {
      await page.keyboard.press(key);
      assert.equal(await view(), expected, key);
    }
    await analyse();
    await page.locator("#analyse-start").blur();
    const best = await page.evaluate(() => window.vestral.arrows[0]);
    await page.keyboard.press(" ");
    await waitPlies(4);
    const last = await page.evaluate(() => window.vestral.record.moves[3]);
    assert.equal(last.from + last.to, best);
    assert.equal(await page.evaluate(() => window.vestral.mode), "analysing");
  });

  test("sounds for a move, a capture, a check and a mate; the mute is remembered", async () => {
    for (const san of ["e4", "d5", "exd5", "Qxd5", "Nc3", "Qe5+"]) {
      await page.fill("#move-input", san);
      await page.press("#move-input", "Enter");
    }
    await page.click("#tab-analyse-button");
    await page.fill("#fen-input", MATE_IN_ONE);
    await page.click("#set-fen");
    await page.fill("#move-input", "Ra8#");
    await page.press("#move-input", "Enter");
    const names = await page.evaluate(() => window.vestral.sounds.map((s) => s.name));
    assert.deepEqual(names, ["move", "move", "capture", "capture", "move", "check", "end"]);
    await page.click("#mute");
    await loadPage(page, session.url);
    assert.equal(await page.textContent("#mute"), "Sound off");
    await page.fill("#move-input", "e4");
    await page.press("#move-input", "Enter");
    assert.deepEqual(await page.evaluate(() => window.vestral.sounds), [{ name: "move", heard: false }]);
    await page.click("#mute");
  });

  test("the dark theme follows the system, a choice overrides it and is remembered; screenshots", async () => {
    const background = () => page.evaluate(() => getComputedStyle(document.documentElement).backgroundColor);
    await page.emulateMedia({ colorScheme: "light" });
    const light = await background();
    await page.emulateMedia({ colorScheme: "dark" });
    const dark = await background();
    assert.notEqual(dark, light);
    for (const [scheme, viewport] of [
      ["dark", WIDE],
      ["dark", PHONE],
      ["light", WIDE],
      ["light", PHONE],
    ]) {
      await page.emulateMedia({ colorScheme: scheme });
      await page.setViewportSize(viewport);
      await page.fill("#move-input", "e4");
      await page.press("#move-input", "Enter");
      await page.screenshot({ path: join(SHOTS, `theme-${scheme}-${viewport.width}.png`), fullPage: true });
      await page.click("#nav-first");
    }
    await page.emulateMedia({ colorScheme: "dark" });
    await page.selectOption("#theme", "light");
    assert.equal(await background(), light);
    await loadPage(page, session.url);
    assert.equal(await background(), light);
    await page.selectOption("#theme", "auto");
    assert.equal(await background(), dark);
  });

  test("the server sends the page's security headers, and index.html the same policy", async () => {
    const response = await fetch(session.url);
    assert.equal(response.headers.get("content-security-policy"), CONTENT_SECURITY_POLICY);
    assert.equal(response.headers.get("x-content-type-options"), "nosniff");
    assert.equal(response.headers.get("referrer-policy"), "no-referrer");
    const html = readFileSync(join(WEB, "index.html"), "utf8");
    const meta = /<meta http-equiv="Content-Security-Policy" content="([^"]*)">/.exec(html);
    assert.equal(meta && meta[1], CONTENT_SECURITY_POLICY.replace(/; frame-ancestors 'none'$/, ""));
  });

  test("a drag move, a game analysed and the bench break no policy", async () => {
    await page.dragAndDrop('#board rect[data-square="e2"]', '#board rect[data-square="e4"]');
    assert.deepEqual(await moves(), ["e4"]);
    // The board draws the pawn on e4 alone.
    await page.waitForFunction(() => document.querySelectorAll('#board .pieces g[data-square="e2"]').length === 0);
    assert.equal(await page.locator('#board .pieces g[data-square="e4"]').count(), 1);
    await page.click("#tab-review-button");
    await page.fill("#review-pgn", "1. e4 e5 2. Nf3 Nc6 *\n");
    await page.selectOption("#review-depth", "8");
    await page.click("#review-start");
    await page.waitForFunction(() => window.vestral.gameAnalysis.pgn !== "", null, { timeout: 15000 });
    await page.click("#tab-engine-button");
    await page.click("#bench-start");
    await page.waitForFunction(() => document.querySelector("#bench-output").dataset.nodes, null, { timeout: 20000 });
  });
});
