// The page's "Analyse a game" view in headless Chromium: a short game from
// a PGN analysed in the page's engine gives the annotated PGN the command
// line prints for it at the same depth, its marks in the move list and on
// the plot, and the accuracy table, and without the game's own comments
// what --strip prints; on a marked move the better move is an arrow; a
// game with null moves is analysed too; a click on the plot moves the
// board; a game played on the board is taken and analysed; the download is the
// annotated PGN; Stop in the middle leaves the page usable; games it
// cannot read get a message; of several games in an opened file the
// chosen one is analysed. Each test has a fresh page of its own.
// Screenshots of the view at desktop and phone width, of the better
// move's arrow, and of a run in progress, go to build/web/screenshots/.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, afterEach, before, beforeEach, describe, test } from "node:test";
import { DESKTOP, PHONE, browserTestSkip, openBrowser } from "./browser-util.mjs";

const WEB = process.env.VESTRAL_WEB;
const NATIVE_TOOLS = process.env.VESTRAL_NATIVE_TOOLS;
const skip = browserTestSkip("game analysis test", { native: true });
const SHOTS = WEB ? join(WEB, "screenshots") : null;
const DEPTH = 8;

// A short game with a comment, a variation and a NAG of its own, and
// moves the engine marks.
const GAME = `[Event "Browser test"]
[Site "?"]
[White "Anna"]
[Black "Boris"]
[Result "1-0"]

1. e4 e5 2. Nf3 d6 3. Bc4 Bg4 {the pin} 4. Nc3 g6? (4... Nf6) 5. Nxe5 Bxd1
6. Bxf7+ Ke7 7. Nd5# 1-0
`;

// A longer game, for Stop in the middle.
const LONG_GAME = `[Event "Long"]

1. d4 Nf6 2. c4 e6 3. Nc3 Bb4 4. e3 O-O 5. Bd3 d5 6. Nf3 c5 7. O-O Nc6 8. a3 Bxc3
9. bxc3 dxc4 10. Bxc4 Qc7 11. Bd3 e5 12. Qc2 Re8 13. Nxe5 Nxe5 14. dxe5 Qxe5 15. f3 Bd7
16. a4 Rac8 17. Ba3 b6 18. e4 c4 19. Be2 Qc5+ 20. Kh1 Qxa3 *
`;

describe("analysing a game in the page", { skip }, () => {
  let session, page, dir;
  let errors = [];

  before(async () => {
    mkdirSync(SHOTS, { recursive: true });
    dir = mkdtempSync(join(tmpdir(), "vestral-game-analysis-"));
    session = await openBrowser(WEB);
  });

  after(async () => {
    if (session) await session.close();
    if (dir) rmSync(dir, { recursive: true, force: true });
  });

  // A fresh page for each test, loaded; none may log an error.
  beforeEach(async () => {
    ({ page, errors } = await session.newPage());
  });

  afterEach(async () => {
    await page.close();
    assert.deepEqual(errors, []);
  });

  // What the command line prints for a PGN text at a depth (each asked
  // once: several tests compare with the same game).
  const annotations = new Map();
  function cliAnnotation(text, depth, more = []) {
    const key = JSON.stringify([text, depth, more]);
    if (!annotations.has(key)) {
      const file = join(dir, "game.pgn");
      writeFileSync(file, text);
      annotations.set(key, execFileSync(NATIVE_TOOLS, ["annotate", "--depth", String(depth), "-j", "1", "--quiet", ...more, file], { encoding: "utf8" }));
    }
    return annotations.get(key);
  }

  // Pastes a PGN, chooses the depth, starts the analysis.
  async function analyse(text, depth) {
    await page.click("#tab-review-button");
    await page.fill("#review-pgn", text);
    await page.selectOption("#review-depth", String(depth));
    await page.click("#review-start");
  }

  // Until the run has written its PGN.
  const finished = (timeout = 60000) => page.waitForFunction(() => window.vestral.gameAnalysis.pgn !== "", null, { timeout });

  const view = () => page.evaluate(() => window.vestral.record.view);

  // The short game analysed, for the tests that look at its result.
  async function analysedGame() {
    await analyse(GAME, DEPTH);
    await finished();
  }

  test("a game from PGN gives the command line's annotation, its marks and accuracies", async () => {
    await analyse(GAME, DEPTH);
    await finished();
    const output = await page.inputValue("#review-output");
    assert.equal(output, cliAnnotation(GAME, DEPTH));
    assert.match(output, /\$4|\$2|\$6/, "the game has marked moves");

    // The marks in the move list, in the list of marked moves and on the
    // plot are the PGN's: same moves, same kinds.
    const nags = { 6: "inaccuracy", 2: "mistake", 4: "blunder" };
    const flat = output.replace(/\s+/g, " ");
    const fromPgn = [...flat.matchAll(/(\S+) \$(6|2|4)(?: \$\d+)* \{\[%eval [^\]]*\]\} \{(?:Inaccuracy|Mistake|Blunder)\./g)].map((m) => `${m[1]} ${nags[m[2]]}`);
    const listed = await page.$$eval("#moves .move[class*=mark-]", (els) =>
      els.map((e) => `${e.textContent.replace(/[?!]+$/, "")} ${[...e.classList].find((c) => c.startsWith("mark-")).slice(5)}`),
    );
    assert.deepEqual(listed, fromPgn);
    assert.equal(await page.locator("#review-marks li").count(), fromPgn.length);
    assert.equal(await page.locator("#plot .plot-dot").count(), fromPgn.length);
    const dotTitle = await page.locator("#plot .plot-dot title").first().textContent();
    assert.match(dotTitle, new RegExp(`^\\d+\\.(\\.\\.)? ${fromPgn[0].split(" ")[0].replace(/[+]/g, "\\+")}[?!]+ (Inaccuracy|Mistake|Blunder)\\. `));
    const firstMarked = await page.locator("#moves .move[class*=mark-]").first();
    assert.match(await firstMarked.getAttribute("title"), /^(Inaccuracy|Mistake|Blunder)\. \S+ was best: /);

    // The accuracy table says what the summary comment says.
    const summary = /White: accuracy ([\d.]+), inaccuracies (\d+), mistakes (\d+), blunders (\d+); Black: accuracy ([\d.]+), inaccuracies (\d+), mistakes (\d+), blunders (\d+)/.exec(flat);
    const rows = await page.$$eval("#review-accuracy tbody tr", (trs) => trs.map((tr) => [...tr.querySelectorAll("td")].map((td) => td.textContent)));
    assert.deepEqual(rows, [summary.slice(1, 5), summary.slice(5, 9)]);
    assert.equal(await page.evaluate(() => window.vestral.record.moves.length), 13);

    // Without the game's own comments, variations and NAGs, as --strip.
    await page.check("#review-strip");
    assert.equal(await page.inputValue("#review-output"), cliAnnotation(GAME, DEPTH, ["--strip"]));
    await page.uncheck("#review-strip");
    assert.equal(await page.inputValue("#review-output"), output);

    await page.waitForTimeout(300);
    await page.screenshot({ path: join(SHOTS, "game-analysis.png"), fullPage: true });
    await page.setViewportSize(PHONE);
    await page.waitForTimeout(300);
    assert.equal(await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth), true, "no sideways scrolling at phone width");
    await page.screenshot({ path: join(SHOTS, "game-analysis-phone.png"), fullPage: true });
    await page.setViewportSize(DESKTOP);
  });

  test("on a marked move the board shows the better move as an arrow", async () => {
    await analysedGame();
    const marked = page.locator("#moves .move[class*=mark-]").first();
    const ply = Number(await marked.getAttribute("data-ply"));
    await marked.click();
    assert.equal(await view(), ply);
    // The better move is the engine's first move of its line from the
    // position before the marked one, which the list names in SAN.
    const better = await page.evaluate((p) => {
      const r = window.vestral.gameAnalysis.results[p - 1];
      return r.pv[0] || r.best;
    }, ply);
    assert.match(better, /^[a-h][1-8][a-h][1-8][nbrq]?$/);
    assert.deepEqual(await page.evaluate(() => window.vestral.arrows), [better]);
    await page.waitForTimeout(300);
    await page.locator("#board").screenshot({ path: join(SHOTS, "game-analysis-arrow.png") });
    // An unmarked move shows none.
    await page.click("#nav-first");
    assert.deepEqual(await page.evaluate(() => window.vestral.arrows), []);
  });

  test("a game with null moves is analysed as the command line has it", async () => {
    const text = '[Event "null moves"]\n\n1. e4 -- 2. d4 Z0 3. c4 e5 4. -- exd4 *\n';
    await analyse(text, DEPTH);
    await finished();
    assert.equal(await page.inputValue("#review-output"), cliAnnotation(text, DEPTH));
    assert.deepEqual(await page.evaluate(() => window.vestral.record.moves.map((m) => m.san)), ["e4", "--", "d4", "--", "c4", "e5", "--", "exd4"]);
    // The Analyse tab searches a position after a null move from its FEN.
    await page.click("#nav-last");
    await page.click("#nav-back");
    await page.click("#tab-analyse-button");
    await page.click("#analyse-start");
    await page.waitForFunction(() => document.querySelectorAll("#analysis tbody tr").length >= 2, null, { timeout: 30000 });
    await page.click("#analyse-stop");
  });

  test("a click on the plot shows that move on the board", async () => {
    await analysedGame();
    const dot = page.locator("#plot .plot-dot").first();
    const index = Number(await dot.getAttribute("data-index"));
    const plot = page.locator("#plot");
    const box = await plot.boundingBox();
    const n = await page.evaluate(() => window.vestral.record.moves.length);
    // Points stand at even steps from the start position (left edge) to
    // the last move (right edge).
    const clickAt = (ply) => plot.click({ position: { x: Math.min(box.width - 3, Math.max(3, (box.width * ply) / n)), y: box.height / 2 } });
    await clickAt(index);
    assert.equal(await view(), index);
    const fenAfter = await page.evaluate((i) => window.vestral.record.moves[i - 1].fen, index);
    assert.equal(await page.inputValue("#fen"), fenAfter);
    assert.equal(await page.locator("#moves .move.current").getAttribute("data-ply"), String(index));
    await clickAt(0);
    assert.equal(await view(), 0);
    await clickAt(n);
    assert.equal(await view(), n);
    // The arrow keys still walk the game.
    await page.click("#nav-back");
    assert.equal(await view(), n - 1);
  });

  test("the annotated PGN downloads as shown", async () => {
    await analysedGame();
    const [download] = await Promise.all([page.waitForEvent("download"), page.click("#review-download")]);
    assert.equal(download.suggestedFilename(), "Anna-Boris-annotated.pgn");
    assert.equal(readFileSync(await download.path(), "utf8"), await page.inputValue("#review-output"));
  });

  test("a game played on the board is taken and analysed as the command line has it", async () => {
    await page.click("#tab-analyse-button");
    await page.fill("#fen-input", "");
    await page.click("#set-fen");
    for (const move of ["e4", "e5", "Qh5", "Nc6", "Bc4", "Nf6", "Qxf7#"]) {
      await page.fill("#move-input", move);
      await page.press("#move-input", "Enter");
    }
    await page.click("#tab-review-button");
    await page.click("#review-played");
    const text = await page.inputValue("#review-pgn");
    assert.match(text, /Qxf7#/);
    await page.selectOption("#review-depth", String(DEPTH));
    await page.click("#review-start");
    await finished();
    assert.equal(await page.inputValue("#review-output"), cliAnnotation(text, DEPTH));
  });

  test("Stop in the middle ends the run and leaves the engine for analysis and the next run", async () => {
    await analyse(LONG_GAME, 14);
    await page.waitForFunction(() => window.vestral.gameAnalysis.done >= 2, null, { timeout: 60000 });
    await page.screenshot({ path: join(SHOTS, "game-analysis-running.png") });
    assert.equal(await page.evaluate(() => window.vestral.mode), "reviewing");
    // Neither a new game nor a position from the FEN box while it runs.
    assert.equal(await page.isDisabled("#new-game"), true);
    await page.click("#tab-analyse-button");
    await page.fill("#fen-input", "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
    await page.press("#fen-input", "Enter");
    assert.equal(await page.evaluate(() => window.vestral.record.moves.length), 40);
    await page.click("#tab-review-button");
    await page.click("#review-stop");
    await page.waitForFunction(() => !document.querySelector("#review-start").disabled, null, { timeout: 10000 });
    const run = await page.evaluate(() => ({ done: window.vestral.gameAnalysis.done, total: window.vestral.gameAnalysis.total, pgn: window.vestral.gameAnalysis.pgn }));
    assert.ok(run.done < run.total, `${run.done} of ${run.total}`);
    assert.equal(run.pgn, "");
    assert.match(await page.textContent("#review-message"), /^Stopped after \d+ of 41 positions\.$/);
    assert.equal(await page.evaluate(() => window.vestral.engine.searching), false);
    assert.equal(await page.isDisabled("#new-game"), false);
    assert.equal(await page.evaluate(() => window.vestral.mode), "idle");

    // The Analyse tab's search runs as before; a whole run started in the
    // middle of it takes the engine over and gives the same bytes as before.
    await page.click("#tab-analyse-button");
    await page.click("#analyse-start");
    await page.waitForFunction(() => document.querySelectorAll("#analysis tbody tr").length >= 3, null, { timeout: 30000 });
    await analyse(GAME, DEPTH);
    await finished();
    assert.equal(await page.inputValue("#review-output"), cliAnnotation(GAME, DEPTH));
    assert.equal(await page.isDisabled("#analyse-stop"), true);
  });

  test("of several games in an opened file the chosen one is analysed", async () => {
    const two = `[Event "first"]\n\n1. e4 e5 *\n\n[Event "second"]\n[White "X"]\n\n1. d4 d5 2. c4 *\n`;
    await page.click("#tab-review-button");
    await page.setInputFiles("#review-file", { name: "two.pgn", mimeType: "application/x-chess-pgn", buffer: Buffer.from(two) });
    await page.waitForFunction(() => !document.querySelector("#review-choice-row").hidden);
    assert.equal(await page.inputValue("#review-pgn"), two);
    assert.deepEqual(await page.$$eval("#review-choice option", (o) => o.map((x) => x.textContent)), ["1. no players named (first)", "2. X – ? (second)"]);
    await page.selectOption("#review-choice", "1");
    await page.selectOption("#review-depth", String(DEPTH));
    await page.click("#review-start");
    await finished();
    assert.deepEqual(await page.evaluate(() => window.vestral.record.moves.map((m) => m.san)), ["d4", "d5", "c4"]);
    const both = cliAnnotation(two, DEPTH);
    assert.equal(await page.inputValue("#review-output"), both.slice(both.indexOf('[Event "second"]')));
  });

  test("a PGN it cannot read gets a message, and the page goes on", async () => {
    const cases = [
      ["", /^Paste a game in PGN first/],
      ["just some words", /^This PGN cannot be read: game 1: move 1\. just: not a move\.$/],
      ["1. e4 e5 2. Ke3 *", /^This PGN cannot be read: game 1: move 2\. Ke3: illegal move\.$/],
      ['[FEN "8/8/8 w - - 0 1"]\n\n1. e4 *', /^This PGN cannot be read: game 1: bad FEN tag "8\/8\/8 w - - 0 1" \(/],
      ['[FEN "7k/8/5Q2/8/8/8/8/6K1 w - - 0 1"]\n\n1. Kg2 *', /^This PGN cannot be read: game 1: bad FEN tag "7k\/8\/5Q2\/8\/8\/8\/8\/6K1 w - - 0 1" \(NYET: SHAH\)\.$/],
      ["1. e4 f6 2. Qh5+ -- *", /^This PGN cannot be read: game 1: move 2\.\.\. --: a null move while in check\.$/],
      ["1. e4 (1. d4 e5 *", /a variation is not closed|the input ends inside the game/],
      ['[Event "x"', /^No game found in this text\.$/],
      ['[Event "x"\n\n1. e4 *', /^This PGN cannot be read: game 1: malformed tag pair: \[Event "x"\.$/],
    ];
    for (const [text, message] of cases) {
      await analyse(text, DEPTH);
      await page.waitForFunction(() => document.querySelector("#review-message").textContent !== "");
      assert.match(await page.textContent("#review-message"), message, JSON.stringify(text));
      assert.equal(await page.isDisabled("#review-start"), false);
    }
    await analyse("1. e4 e5 *", DEPTH);
    await finished();
    assert.match((await page.inputValue("#review-output")).replace(/\s+/g, " "), /1\. e4 \{\[%eval/);
  });
});
