// The page for everyone, in headless Chromium: the opening's name of the
// shown position, the board's squares and men named in the accessibility
// tree, a move made with the keyboard on the board, and each move spoken
// through the live region. Screenshots with the opening shown, at desktop
// and phone width, go to build/web/screenshots/.
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { before, describe, test } from "node:test";
import { PHONE, browserTestSkip, freshPageForEachTest, typeMoves } from "./browser-util.mjs";

const WEB = process.env.VESTRAL_WEB;
const skip = browserTestSkip("accessibility test");
const SHOTS = WEB ? join(WEB, "screenshots") : null;
const WIDE = { width: 1400, height: 900 };

describe("the opening and the accessible board", { skip }, () => {
  let page;
  before(() => mkdirSync(SHOTS, { recursive: true }));
  freshPageForEachTest(WEB, WIDE, (p) => {
    page = p;
  });
  const play = (...sans) => typeMoves(page, ...sans);
  const opening = () => page.evaluate(() => (document.getElementById("opening").hidden ? "" : document.getElementById("opening").textContent.trim()));

  test("the opening's name follows the board, forward and back", async () => {
    assert.equal(await opening(), "", "nothing at the start position");
    await play("e4", "e5", "Nf3", "Nc6", "Bb5");
    await page.waitForFunction(() => /C60/.test(document.getElementById("opening").textContent), null, { timeout: 10000 });
    const text = await opening();
    assert.match(text, /^C60 /);
    assert.match(text, /Ruy Lopez/);
    await page.screenshot({ path: join(SHOTS, "opening-desktop.png") });
    // Back to 1. e4: the name of that position, not the deepest one played.
    for (let i = 0; i < 4; i++) await page.click("#nav-back");
    await page.waitForFunction(() => !/C60/.test(document.getElementById("opening").textContent), null, { timeout: 5000 });
    assert.match(await opening(), /^B00 /);
    await page.click("#nav-first");
    await page.waitForFunction(() => document.getElementById("opening").hidden, null, { timeout: 5000 });
    await page.click("#nav-last");
    await page.setViewportSize(PHONE);
    await page.waitForFunction(() => /C60/.test(document.getElementById("opening").textContent), null, { timeout: 5000 });
    await page.screenshot({ path: join(SHOTS, "opening-phone.png"), fullPage: true });
  });

  // The names of the board's squares in the accessibility tree, as a
  // screen reader gets them.
  const squareNames = async () => {
    const tree = await page.locator("#board-grid").ariaSnapshot();
    return [...tree.matchAll(/gridcell "([^"]+)"/g)].map((m) => m[1]);
  };
  const announced = () => page.textContent("#board-announce");

  test("the accessibility tree names the 32 men of the start position and the empty squares", async () => {
    const names = await squareNames();
    assert.equal(names.length, 64);
    const men = names.filter((n) => !n.endsWith(", empty"));
    assert.equal(men.length, 32);
    for (const name of ["e1, white king", "d8, black queen", "g1, white knight", "a7, black pawn", "h8, black rook"]) assert.ok(names.includes(name), name);
    assert.ok(names.includes("e4, empty"));
    // The first row read is the top of the board: a8 for White, h1 once turned.
    assert.equal(names[0], "a8, black rook");
    // Turned from the keyboard on the board, the focus stays on its square
    // and the arrows follow the board as it is shown.
    await page.focus("#board-grid [data-square=e2]");
    await page.keyboard.press("f");
    assert.equal((await squareNames())[0], "h1, white rook");
    await page.keyboard.press("ArrowUp");
    assert.equal(await page.evaluate(() => document.activeElement.dataset.square), "e1");
  });

  test("a move made with the keyboard on the board is played and spoken, and so is the engine's reply", async () => {
    // Tab reaches one square; the arrows walk from it as the board shows.
    await page.focus("#board-grid [data-square=e2]");
    await page.keyboard.press("Enter");
    assert.match(await announced(), /e2, white pawn, picked/);
    await page.keyboard.press("ArrowUp");
    await page.keyboard.press("ArrowUp");
    assert.equal(await page.evaluate(() => document.activeElement.dataset.square), "e4");
    // The arrows move the focus, not the record (the page's own arrow keys
    // step through the moves).
    await page.keyboard.press("Space");
    assert.deepEqual(await page.evaluate(() => window.vestral.record.moves.map((m) => m.san)), ["e4"]);
    assert.equal(await announced(), "White: pawn e4");
    assert.ok((await squareNames()).includes("e4, white pawn"));
    // A man that cannot move is not picked; Escape puts a picked one back.
    await page.focus("#board-grid [data-square=a1]");
    await page.keyboard.press("Enter");
    assert.match(await announced(), /no move/);
    await page.focus("#board-grid [data-square=g8]");
    await page.keyboard.press("Enter");
    await page.keyboard.press("Escape");
    assert.equal(await page.evaluate(() => window.vestral.record.moves.length), 1);
    await page.keyboard.press("Enter");
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("ArrowLeft");
    await page.keyboard.press("Enter");
    assert.equal(await announced(), "Black: knight f6");

    // In a game the engine's reply is spoken too.
    await page.click("#new-game");
    await page.waitForFunction(() => window.vestral.mode === "playing" && window.vestral.record.moves.length === 0, null, { timeout: 10000 });
    await page.focus("#board-grid [data-square=g1]");
    await page.keyboard.press("Enter");
    await page.keyboard.press("ArrowUp");
    await page.keyboard.press("ArrowUp");
    await page.keyboard.press("ArrowLeft");
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => /^Black: /.test(document.getElementById("board-announce").textContent), null, { timeout: 10000 });
    const moves = await page.evaluate(() => window.vestral.record.moves.map((m) => m.san));
    assert.equal(moves[0], "Nf3");
    await page.focus("#board-grid [data-square=e4]");
    await page.screenshot({ path: join(SHOTS, "board-grid-focus.png") });
  });

  test("moves are put in words", async () => {
    const cases = [
      ["Nf3", "knight f3"],
      ["exd5", "pawn e takes d5"],
      ["O-O+", "castles kingside, check"],
      ["O-O-O", "castles queenside"],
      ["Rad1", "rook a d1"],
      ["e8=Q#", "pawn e8, promotes to queen, checkmate"],
      ["--", "no move"],
    ];
    const spoken = await page.evaluate(async (sans) => {
      const { spokenSan } = await import("./board-grid.js");
      return sans.map(spokenSan);
    }, cases.map(([san]) => san));
    assert.deepEqual(spoken, cases.map(([, words]) => words));
  });
});
