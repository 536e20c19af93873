// The same games' accuracies from the command line annotator and from the
// page's "Analyse a game" view in headless Chromium, side by side, and
// whether the two annotated PGNs are the same bytes.
//   node web/test/compare-accuracy.mjs [games.pgn] [--depth D]
// Without a file it has the engine play ten short games against itself
// (five openings, each with both colours) with the match runner. Needs
// `make web` and `make release`; VESTRAL_WEB and VESTRAL_NATIVE_TOOLS
// point elsewhere.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { serve } from "../serve.mjs";
import { findChromium, launchChromium } from "./browser-util.mjs";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "..", "..");
const WEB = process.env.VESTRAL_WEB || join(root, "build", "web");
const TOOLS = process.env.VESTRAL_NATIVE_TOOLS || join(root, "build", "release", "vestral-tools");

const args = process.argv.slice(2);
let depth = 10;
let input = null;
for (let i = 0; i < args.length; i++) {
  if (args[i] === "--depth") depth = Number(args[++i]);
  else input = args[i];
}

const dir = mkdtempSync(join(tmpdir(), "vestral-compare-"));
try {
  // Step 1. The games: the file given, or ten played here.
  let pgnFile = input;
  if (!pgnFile) {
    const openings = [
      "rnbqkbnr/pp1ppppp/8/2p5/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 2",
      "rnbqkb1r/pppp1ppp/4pn2/8/2PP4/8/PP2PPPP/RNBQKBNR w KQkq - 0 3",
      "r1bqkbnr/pppp1ppp/2n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R b KQkq - 3 3",
      "rnbqkbnr/ppp1pppp/8/3p4/3P4/8/PPP1PPPP/RNBQKBNR w KQkq - 0 2",
      "rnbqkbnr/pppp1ppp/8/4p3/2P5/8/PP1PPPPP/RNBQKBNR w KQkq - 0 2",
    ];
    writeFileSync(join(dir, "openings.fen"), openings.join("\n") + "\n");
    pgnFile = join(dir, "games.pgn");
    console.error("playing 10 games (1 s + 0.01 s each side)...");
    execFileSync(TOOLS, ["match", "--games", "10", "--tc", "1+0.01", "--openings", join(dir, "openings.fen"), "--pgn", pgnFile, "--quiet"], { stdio: ["ignore", "ignore", "inherit"] });
  }
  const text = readFileSync(pgnFile, "utf8");

  // Step 2. The command line's annotation, game by game.
  console.error(`annotating at depth ${depth} on the command line...`);
  const cli = execFileSync(TOOLS, ["annotate", "--depth", String(depth), "--quiet", "--summary", join(dir, "summary.csv"), pgnFile], { encoding: "utf8", maxBuffer: 1 << 28 });
  const cliGames = cli.split(/\n\n(?=\[)/).map((g, i, all) => (i < all.length - 1 ? g + "\n\n" : g));
  const summary = readFileSync(join(dir, "summary.csv"), "utf8").trim().split("\n").slice(1).map((l) => l.split(","));

  // Step 3. The page's, game by game, in headless Chromium.
  const server = await serve(WEB, 0);
  const browser = await launchChromium(findChromium());
  const page = await browser.context.newPage();
  await page.goto(`http://127.0.0.1:${server.address().port}/`);
  await page.waitForFunction(() => document.body.dataset.engineLoadMs, null, { timeout: 30000 });
  await page.click("#tab-review-button");
  await page.fill("#review-pgn", text);
  await page.dispatchEvent("#review-pgn", "input");
  await page.waitForTimeout(400);
  const options = await page.$$eval("#review-choice option", (o) => o.length);
  const count = Math.max(1, options);
  await page.selectOption("#review-depth", String(depth));
  const rows = [];
  let same = 0;
  for (let i = 0; i < count; i++) {
    if (count > 1) await page.selectOption("#review-choice", String(i));
    const started = Date.now();
    await page.click("#review-start");
    await page.waitForFunction(() => window.vestral.gameAnalysis.pgn !== "" || (!window.vestral.gameAnalysis.total && document.querySelector("#review-message").textContent), null, { timeout: 0 });
    const run = await page.evaluate(() => {
      const r = window.vestral.gameAnalysis;
      return { pgn: r.pgn, total: r.total, white: r.judgement && r.judgement.white.accuracy, black: r.judgement && r.judgement.black.accuracy };
    });
    const seconds = (Date.now() - started) / 1000;
    const line = summary[i] || [];
    const identical = run.pgn === cliGames[i];
    same += identical;
    rows.push([String(i + 1), String(run.total), line[4], run.white === null ? "-" : run.white.toFixed(1), line[5], run.black === null ? "-" : run.black.toFixed(1), identical ? "same" : "DIFFERENT", seconds.toFixed(1)]);
  }
  await browser.close();
  server.close();

  // Step 4. The table.
  const head = ["game", "positions", "White CLI", "White page", "Black CLI", "Black page", "PGN", "page s"];
  const widths = head.map((h, c) => Math.max(h.length, ...rows.map((r) => r[c].length)));
  const format = (r) => r.map((x, c) => x.padStart(widths[c])).join("  ");
  console.log(`accuracies at depth ${depth}, the command line against the page`);
  console.log(format(head));
  for (const r of rows) console.log(format(r));
  console.log(`${same} of ${rows.length} annotated games the same bytes`);
  process.exitCode = same === rows.length ? 0 : 1;
} finally {
  rmSync(dir, { recursive: true, force: true });
}
