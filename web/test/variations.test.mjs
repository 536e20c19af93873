// Variations and several lines of analysis in headless Chromium: a move
// made at an earlier point starts a variation (the rest of the game kept),
// shown in the move list as a tree, promoted and deleted; the variations
// go into the page's PGN and come back from a pasted one; a game on stays
// on its main line; the analysis shows the best three moves, each with
// its score, and Stop ends it all. Screenshots of the move list with
// variations and of three lines, at desktop and phone width, go to
// build/web/screenshots/.
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { before, describe, test } from "node:test";
import { PHONE, browserTestSkip, freshPageForEachTest, typeMoves } from "./browser-util.mjs";
import { pathToFileURL } from "node:url";

const WEB = process.env.VESTRAL_WEB;
const skip = browserTestSkip("variations test");
const SHOTS = WEB ? join(WEB, "screenshots") : null;
const WIDE = { width: 1400, height: 900 };

describe("variations and lines in the page", { skip }, () => {
  let page;
  before(() => mkdirSync(SHOTS, { recursive: true }));
  freshPageForEachTest(WEB, WIDE, (p) => {
    page = p;
  });
  const play = (...sans) => typeMoves(page, ...sans);

  // The line the board walks, in SAN, and the number of its moves shown.
  const line = () => page.evaluate(() => ({ sans: window.vestral.record.moves.map((m) => m.san).join(" "), view: window.vestral.record.view }));
  // The PGN's movetext, on one line.
  const movetext = async () => (await page.inputValue("#pgn")).split("\n\n")[1].replace(/\s+/g, " ");
  // The variations' blocks of the move list, as their text.
  const blocks = () => page.$$eval("#moves li.variations", (els) => els.map((e) => e.textContent.replace(/\s+/g, " ").trim()));

  test("a move at an earlier point starts a variation, which is promoted and deleted", async () => {
    await play("e4", "e5", "Nf3");
    await page.click("#nav-back");
    await play("d4");
    assert.deepEqual(await line(), { sans: "e4 e5 d4", view: 3 });
    assert.equal(await movetext(), "1. e4 e5 2. Nf3 (2. d4) *");
    assert.deepEqual(await blocks(), ["(2.d4)"]);
    // The same move again follows the variation instead of adding a copy.
    await page.click("#nav-back");
    await play("d4", "exd4");
    await page.click("#nav-back");
    await play("d6");
    assert.equal(await movetext(), "1. e4 e5 2. Nf3 (2. d4 exd4 (2... d6)) *");
    assert.equal(await page.isDisabled("#variation-promote"), false);

    // A click on the main line's move goes there and along the main line.
    await page.click("#moves li:not(.variations) button:text-is('Nf3')");
    assert.deepEqual(await line(), { sans: "e4 e5 Nf3", view: 3 });
    assert.equal(await page.isDisabled("#variation-promote"), true, "the main line has nothing to promote");

    // 2... d6 one level up: it becomes d4's main reply; then d4's line
    // becomes the main line.
    await page.click("#moves .variation button:text-is('d6')");
    assert.deepEqual(await line(), { sans: "e4 e5 d4 d6", view: 4 });
    await page.click("#variation-promote");
    assert.equal(await movetext(), "1. e4 e5 2. Nf3 (2. d4 d6 (2... exd4)) *");
    assert.deepEqual(await line(), { sans: "e4 e5 d4 d6", view: 4 }, "the board stays where it was");
    await page.click("#variation-main");
    assert.equal(await movetext(), "1. e4 e5 2. d4 (2. Nf3) 2... d6 (2... exd4) *");
    assert.equal(await page.isDisabled("#variation-promote"), true);
    await play("Nf3", "Nc6", "Bb5");
    await page.click("#moves li:not(.variations) button:text-is('Nf3')");
    await play("exd4");
    await page.waitForTimeout(300); // the board's animation
    await page.screenshot({ path: join(SHOTS, "variations.png") });
    await page.setViewportSize(PHONE);
    await page.waitForTimeout(500); // the board follows the new width
    await page.screenshot({ path: join(SHOTS, "variations-phone.png"), fullPage: true });
    await page.setViewportSize(WIDE);

    // Delete from here: the variation 2. Nf3 goes, and the board back to
    // the position before it.
    await page.click("#moves .variation button:text-is('Nf3')");
    await page.click("#variation-delete");
    assert.equal(await movetext(), "1. e4 e5 2. d4 d6 (2... exd4) 3. Nf3 Nc6 (3... exd4) 4. Bb5 *");
    assert.deepEqual(await line(), { sans: "e4 e5 d4 d6 Nf3 Nc6 Bb5", view: 2 });
    assert.deepEqual(await blocks(), ["(2...exd4)", "(3...exd4)"]);
  });

  test("a null move typed in analysis is searched from the position it leaves", async () => {
    // chess.js names a null move a8a8, which the engine refused in the
    // position command (and was started again).
    await play("e4", "--");
    assert.equal((await line()).sans, "e4 --");
    await page.click("#tab-analyse-button");
    const sent = [];
    await page.exposeFunction("sentToEngine", (c) => sent.push(c));
    await page.evaluate(() => window.vestral.engine.onSend((c) => window.sentToEngine(c)));
    await page.click("#analyse-start");
    await page.waitForFunction(() => document.querySelectorAll("#analysis tbody tr").length >= 2, null, { timeout: 30000 });
    assert.ok(sent.some((c) => /^position fen \S+ w KQkq - 1 2$/.test(c)), sent.join("; "));
    await page.click("#analyse-stop");
    assert.doesNotMatch(await page.textContent("#status"), /refused/);
  });

  test("a game on stays on its main line", async () => {
    await page.click("#tab-play-button");
    await page.check("input[name=colour][value=w]");
    await page.click("#new-game");
    await page.waitForFunction(() => !document.querySelector("#move-input").disabled, null, { timeout: 30000 });
    await play("e4");
    await page.waitForFunction(() => window.vestral.record.moves.length === 2, null, { timeout: 30000 });
    await page.click("#nav-back");
    await page.click("#nav-back");
    assert.equal(await page.isDisabled("#move-input"), true, "no move at an earlier point of a game");
    assert.equal(await page.isDisabled("#variation-delete"), true);
    await page.click("#resign");
    // Once it is over, its moves may be looked into.
    await play("d4");
    assert.deepEqual(await line(), { sans: "d4", view: 1 });
    assert.match(await movetext(), /^1\. e4 \(1\. d4\) 1\.\.\. \S+ 0-1$/);
  });

  test("variations go into the PGN and come back from a pasted one", async () => {
    await play("e4", "c5", "Nf3", "d6");
    await page.click("#nav-first");
    await page.click("#nav-forward");
    await play("e6", "d4");
    await page.click("#nav-back");
    await play("Nc3");
    const written = await movetext();
    assert.equal(written, "1. e4 c5 (1... e6 2. d4 (2. Nc3)) 2. Nf3 d6 *");
    // The page's PGN taken to "Analyse a game" and analysed: the review
    // reads the main line, the board gets the variations back.
    await page.click("#tab-review-button");
    await page.click("#review-played");
    await page.selectOption("#review-depth", "8");
    await page.click("#review-start");
    await page.waitForFunction(() => window.vestral.gameAnalysis.pgn !== "", null, { timeout: 60000 });
    assert.equal(await movetext(), written);
    assert.deepEqual(await line(), { sans: "e4 c5 Nf3 d6", view: 0 });

    // A pasted PGN with comments, NAGs and nested variations.
    const pasted = `[Event "Pasted"]\n[White "Anna"]\n\n1. d4 {a comment} d5 2. c4 $1 (2. Nf3 Nf6 (2... c5!? 3. c3) 3. Bf4) 2... e6 3. Nc3 *\n`;
    await page.fill("#review-pgn", pasted);
    await page.click("#review-start");
    await page.waitForFunction(() => window.vestral.gameAnalysis.pgn.includes("Pasted"), null, { timeout: 60000 });
    assert.equal(await movetext(), "1. d4 d5 2. c4 (2. Nf3 Nf6 (2... c5 3. c3) 3. Bf4) 2... e6 3. Nc3 *");
    await page.click("#moves .variation button:text-is('c3')");
    assert.deepEqual(await line(), { sans: "d4 d5 Nf3 c5 c3", view: 5 });
    assert.equal(await page.locator("#plot-block").isHidden(), true, "the analysed game's plot is of its main line");
    await page.click("#moves li:not(.variations) button:text-is('e6')");
    assert.equal(await page.locator("#plot-block").isHidden(), false);
  });

  test("the analysis shows the three best moves with their scores; Stop ends it all", async () => {
    // Black's queen hangs to three captures: e4xd5, Nc3xd5 and Rd1xd5.
    await page.click("#tab-analyse-button");
    await page.selectOption("#analysis-lines", "3");
    await page.fill("#fen-input", "4k3/pppp1ppp/8/3q4/4P3/2N5/PPP2PPP/3RK3 w - - 0 1");
    await page.click("#set-fen");
    const sent = [];
    await page.exposeFunction("sentToEngine", (c) => sent.push(c));
    await page.evaluate(() => window.vestral.engine.onSend((c) => window.sentToEngine(c)));
    await page.click("#analyse-start");
    const rows = () => page.$$eval("#analysis tbody tr", (trs) => trs.map((tr) => [...tr.querySelectorAll("td")].map((td) => td.textContent)));
    await page.waitForFunction(
      () => {
        const trs = [...document.querySelectorAll("#analysis tbody tr")];
        const firsts = new Set(trs.map((tr) => tr.cells[3].textContent.split(" ")[1]));
        return trs.length === 3 && firsts.size === 3 && trs.every((tr) => Number(tr.cells[0].textContent.split("/")[0]) >= 6);
      },
      null,
      { timeout: 30000 },
    );
    const shown = await rows();
    assert.deepEqual(shown.map((r) => r[3].split(" ")[1]).sort(), ["Nxd5", "Rxd5", "exd5"]);
    for (const r of shown) assert.ok(Number(r[1].replace("\u2212", "-")) > 5, `a queen up: ${r}`);
    assert.ok(sent.some((c) => /^go depth \d+ searchmoves /.test(c) && !c.includes("e4d5")), "the second line leaves the best move out");
    await page.waitForTimeout(300);
    await page.screenshot({ path: join(SHOTS, "analysis-lines.png") });
    await page.setViewportSize(PHONE);
    await page.waitForTimeout(500); // the board follows the new width
    await page.screenshot({ path: join(SHOTS, "analysis-lines-phone.png"), fullPage: true });
    await page.setViewportSize(WIDE);

    await page.click("#analyse-stop");
    await page.waitForFunction(() => !window.vestral.engine.searching && window.vestral.mode === "idle");
    const count = sent.length;
    await page.waitForTimeout(300);
    assert.equal(sent.length, count, "nothing more is searched after Stop");
    // The choice is remembered.
    await page.reload();
    await page.waitForFunction(() => document.body.dataset.engineLoadMs, null, { timeout: 30000 });
    assert.equal(await page.inputValue("#analysis-lines"), "3");
  });
});

// The page's reader of PGN text, without a browser: the tree of a game
// with nested variations, and the texts it refuses with their reason.
test("the PGN reader builds the tree and says why it refuses a text", { skip: WEB ? false : "VESTRAL_WEB must be set (make web-test)" }, async () => {
  const { readPgn } = await import(pathToFileURL(join(WEB, "pgn.js")).href);
  const [game, bad, open] = readPgn(`[Event "a"]\n\n1. e4 e5 (1... c5 2. Nf3 (2. c3) d6) 2. Nf3 1-0\n\n[Event "b"]\n\n1. e4 e9 *\n\n[Event "c"]\n\n1. d4 (1. e4\n`);
  assert.equal(game.error, null);
  const sans = (node) => node.children.map((c) => [c.san, sans(c)]);
  assert.deepEqual(sans(game.root), [["e4", [["e5", [["Nf3", []]]], ["c5", [["Nf3", [["d6", []]]], ["c3", []]]]]]]);
  assert.match(bad.error, /e9 is not a legal move/);
  assert.match(open.error, /not closed/);
});
