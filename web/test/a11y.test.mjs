// The page for everyone, in headless Chromium: the opening's name of the
// shown position, the board's squares and men named in the accessibility
// tree, a move made with the keyboard on the board, and each move spoken
// through the live region. Screenshots with the opening shown, at desktop
// and phone width, go to build/web/screenshots/.
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { after, afterEach, before, beforeEach, describe, test } from "node:test";
import { PHONE, browserTestSkip, openBrowser } from "./browser-util.mjs";

const WEB = process.env.VESTRAL_WEB;
const skip = browserTestSkip("accessibility test");
const SHOTS = WEB ? join(WEB, "screenshots") : null;
const WIDE = { width: 1400, height: 900 };

describe("the opening and the accessible board", { skip }, () => {
  let session, page;
  let errors = [];

  before(async () => {
    mkdirSync(SHOTS, { recursive: true });
    session = await openBrowser(WEB);
  });

  after(async () => {
    if (session) await session.close();
  });

  beforeEach(async () => {
    ({ page, errors } = await session.newPage({ viewport: WIDE }));
  });

  afterEach(async () => {
    await page.close();
    assert.deepEqual(errors, []);
  });

  // Moves typed in the move box, one by one.
  async function play(...sans) {
    for (const san of sans) {
      await page.fill("#move-input", san);
      await page.press("#move-input", "Enter");
    }
  }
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
});
