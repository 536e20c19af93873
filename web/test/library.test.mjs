// The library and "Learn from your mistakes", in headless Chromium: a game
// in progress comes back after a reload with its moves and on the clock, a
// finished game is listed and Delete removes it; a reviewed game's marked
// move is a puzzle, judged against the review's better move, with a hint
// and a summary. Screenshots of the library and of a puzzle at desktop and
// phone width go to build/web/screenshots/.
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { after, afterEach, before, beforeEach, describe, test } from "node:test";
import { PHONE, browserTestSkip, loadPage, openBrowser } from "./browser-util.mjs";

const WEB = process.env.VESTRAL_WEB;
const skip = browserTestSkip("library test");
const SHOTS = WEB ? join(WEB, "screenshots") : null;
const WIDE = { width: 1400, height: 900 };

describe("the library and the puzzles, in Chromium", { skip }, () => {
  let session, page, errors;

  before(async () => {
    mkdirSync(SHOTS, { recursive: true });
    session = await openBrowser(WEB, { keepLibrary: true });
  });

  after(async () => {
    if (session) await session.close();
  });

  // A fresh page with an empty library for each test.
  beforeEach(async () => {
    ({ page, errors } = await session.newPage({ load: false }));
    page.setDefaultTimeout(10000);
    await page.goto(session.url);
    await page.evaluate(() => new Promise((resolve) => (indexedDB.deleteDatabase("vestral").onsuccess = resolve)));
    await loadPage(page, session.url);
  });

  afterEach(async () => {
    await page.close();
    assert.deepEqual(errors, []);
  });

  const moves = () => page.evaluate(() => window.vestral.record.moves.map((m) => m.san));
  const type = async (move) => {
    await page.fill("#move-input", move);
    await page.press("#move-input", "Enter");
  };
  const rows = () => page.locator("#library tbody tr");

  test("a game in progress survives a reload; a finished game is listed and can be deleted", async () => {
    await page.check("input[name=colour][value=w]");
    await page.selectOption("#level", { label: "Level 1 (1 ply)" });
    await page.click("#new-game");
    await page.waitForFunction(() => window.vestral.mode === "playing");
    await type("e4");
    await page.waitForFunction(() => window.vestral.record.moves.length === 2);
    const before = await moves();
    const clock = await page.evaluate(() => window.vestral.play.clock.w);
    // The save follows the redraw: wait until the list has the game.
    await page.click("#tab-library-button");
    await page.waitForFunction(() => document.querySelector("#library tbody tr td:nth-child(3)")?.textContent === "in progress");

    await page.reload();
    await page.waitForFunction(() => document.body.dataset.engineLoadMs, null, { timeout: 30000 });
    await page.waitForFunction(() => window.vestral.mode === "playing" && window.vestral.record.moves.length === 2);
    assert.deepEqual(await moves(), before);
    const back = await page.evaluate(() => window.vestral.play);
    assert.equal(back.human, "w");
    assert.equal(back.level.number, 1);
    assert.ok(back.clock.w <= clock && back.clock.w > clock - 5000, `White's clock ${back.clock.w} after ${clock}`);
    // It plays on: another move and the engine's reply.
    await type("d4");
    await page.waitForFunction(() => window.vestral.record.moves.length === 4);

    await page.click("#resign");
    await page.click("#tab-library-button");
    await page.waitForFunction(() => document.querySelector("#library tbody tr td:nth-child(3)")?.textContent === "0-1");
    assert.equal(await rows().count(), 1);
    assert.match(await rows().first().textContent(), /You – .*level 1/);
    await page.setViewportSize(WIDE);
    await page.screenshot({ path: join(SHOTS, "library-desktop.png"), fullPage: true });
    await page.setViewportSize(PHONE);
    await page.screenshot({ path: join(SHOTS, "library-phone.png"), fullPage: true });

    // Open shows it; Delete removes it, also after a reload.
    await page.click("#library .library-open");
    assert.equal((await moves()).length, 4);
    await page.click("#library .library-delete");
    await page.waitForFunction(() => document.querySelectorAll("#library tbody tr").length === 0);
    await page.reload();
    await page.waitForFunction(() => document.body.dataset.engineLoadMs, null, { timeout: 30000 });
    assert.equal(await rows().count(), 0);
    assert.equal(await page.evaluate(() => window.vestral.mode), "idle");
  });

  test("a reviewed game's blunder is a puzzle: the played move is not best, the hint circles the piece, the better move solves it", async () => {
    await page.click("#tab-review-button");
    await page.fill("#review-pgn", '[White "Someone"]\n[Black "You"]\n\n1. e4 e5 2. Qh5 Nc6 3. Bc4 Nf6 4. Qxf7# 1-0\n');
    await page.selectOption("#review-depth", "8");
    await page.click("#review-start");
    await page.waitForFunction(() => window.vestral.gameAnalysis.judgement !== null, null, { timeout: 15000 });
    // The side played is chosen: Black, whose Nf6 lost at once.
    assert.equal(await page.inputValue("#learn-side"), "b");
    await page.click("#learn-start");
    await page.waitForFunction(() => /^Puzzle 1 of/.test(document.querySelector("#learn-task").textContent));
    for (let n = 0; n < 3 && !/better move than Nf6/.test(await page.textContent("#learn-task")); ++n) await page.click("#learn-next");
    assert.match(await page.textContent("#learn-task"), /3\.\.\. Nf6\?\?\): find a better move than Nf6\./);
    assert.equal(await page.evaluate(() => window.vestral.record.view), 5);
    const better = await page.evaluate(() => window.vestral.gameAnalysis.judgement.betterLines[5][0]);

    await type("Nf6");
    assert.match(await page.textContent("#learn-result"), /Nf6 is the move played: not best/);
    assert.equal((await moves()).length, 7, "a try is not added to the record");
    await page.click("#learn-hint");
    assert.equal(await page.locator("#board .marker-circle-primary").count(), 1);
    await type(better);
    assert.match(await page.textContent("#learn-result"), /^Solved/);
    await page.setViewportSize(WIDE);
    await page.screenshot({ path: join(SHOTS, "puzzle-desktop.png"), fullPage: true });
    await page.setViewportSize(PHONE);
    await page.screenshot({ path: join(SHOTS, "puzzle-phone.png"), fullPage: true });

    for (let n = 0; n < 5 && !/^Done/.test(await page.textContent("#learn-result")); ++n) await page.click("#learn-next");
    assert.match(await page.textContent("#learn-result"), /^Done: \d of \d puzzles? solved on the first try\./);
    // The reviewed game is in the library, marked reviewed.
    await page.click("#tab-library-button");
    await page.waitForFunction(() => document.querySelector("#library tbody tr td:nth-child(4)")?.textContent === "reviewed");
  });
});
