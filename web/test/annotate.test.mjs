// The page's review module (vestral-review.js, the command line
// annotator's reader, planner, judgement and writer in WebAssembly, through
// review.js) against vestral-tools annotate: the searches it plans run in
// the native engine, its lines fed back, it writes the same bytes for games
// in every form the reader takes (set-ups, black to move, comments of both
// kinds, nested variations, NAGs, escape lines, glued move numbers, long
// and non-ASCII comments, an en passant square the rules library refuses
// and the engine takes, mate and stalemate endings, an Annotator tag of the
// source, coordinate moves, null moves, files annotated before by this
// annotator or lichess), and refuses the same games in the same words
// (other variants, Chess960 among them); and with the second look on, the
// same searches and bytes again.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { pathToFileURL } from "node:url";
import { UciProcess } from "./uci-process.mjs";

const WEB = process.env.VESTRAL_WEB;
const NATIVE_TOOLS = process.env.VESTRAL_NATIVE_TOOLS;
const NATIVE_ENGINE = NATIVE_TOOLS && join(NATIVE_TOOLS, "..", "vestral");
const skip = !WEB || !NATIVE_TOOLS ? "VESTRAL_WEB and VESTRAL_NATIVE_TOOLS must be set (make web-test)" : false;
const DEPTH = 5;

// The games: each a form the reader must take, or a game it must refuse.
export const FIXTURE = [
  '\uFEFF[Event "BOM and CRLF"]\r\n[White "W"]\r\n[Black "B"]\r\n[Result "1-0"]\r\n\r\n1. e4 e5 2. Nf3 Nc6 3. Bc4 Nd4 4. Nxe5 Qg5 5. Nxf7 Qxg2 6. Rf1 Qxe4+ 7. Be2 Nf3# 0-1\r\n',
  '[Event "comments of both kinds"]\n[Annotator "someone"]\n\n{before the first move} 1. e4 {a ; b\nover two lines} e5 ; c } d\n2. Nf3 Nc6 {a long comment that runs past the end of one line of the export, so that the writer has to break it at its spaces into pieces} 3. Bb5 a6 *\n',
  '[Event "nested variations and NAGs"]\n\n1. e4! (1. d4 d5 (1... Nf6 2. c4 (2. Nf3)) 2. c4) 1... e5? (1... c5) 2. Nf3!! Nc6?? 3. Bb5!? a6?! 4. Ba4 $14 Nf6 5. O-O Be7 1/2-1/2\n',
  '% an escape line\n[Event "escape lines and glued numbers"]\n\n1.f3 1...e5 2.g4\n%end\nQh4# 0-1\n',
  '[Event "set-up, black to move"]\n[SetUp "1"]\n[FEN "4k3/1P6/8/8/8/8/8/R3K2R b KQ - 3 40"]\n\n40... Kd7 41. 0-0 Kc6 42. b8Q Kd5 43. Qb5+ Kd4 *\n',
  '[Event "a four-field FEN, long algebraic"]\n[FEN "4k3/8/8/8/8/8/4P3/4K3 w - -"]\n\n1. e2-e4 Ke8-d7 2. Ke1-e2 Kd7-e6 *\n',
  '[Event "an en passant square the engine takes"]\n[FEN "4k3/8/8/8/8/8/4P3/4K3 w - e3 0 1"]\n\n1. Kd2 Kd7 2. e4 *\n',
  '[Event "stalemate"]\n[FEN "k7/8/8/8/8/8/5Q2/6K1 w - - 0 1"]\n\n1. Kg2 Kb7 2. Kg3 Ka8 3. Qb6 1/2-1/2\n',
  '[Event "a FEN the engine refuses"]\n[FEN "7k/8/5Q2/8/8/8/8/6K1 w - - 0 1"]\n\n1. Kg2 *\n',
  '[Event "Ünïcödé — names"]\n[White "Łukasz \\"the quote\\" \\\\ back"]\n[Black "Zoë"]\n\n1. d4 {ça va — très bien, merci beaucoup pour cette très longue remarque écrite en français} d5 2. c4 e6 3. Nc3 Nf6 4. Bg5 Be7 *\n',
  '[Event "a blunder or two"]\n\n1. e4 e5 2. Qh5 Nc6 3. Bc4 Nf6 4. Qxf7# 1-0\n',
  '[Event "an illegal move"]\n[White "A"]\n[Black "B"]\n\n1. e4 e5 2. Ke3 Nc6 *\n',
  '[Event "an ambiguous move"]\n[FEN "4k3/8/8/8/8/8/8/N1N1K3 w - - 0 1"]\n\n1. Nb3 *\n',
  '[Event "a move after mate"]\n\n1. f3 e5 2. g4 Qh4# 3. Kf2 0-1\n',
  '[Event "no marker before the next tags"]\n\n1. e4 e5\n\n[Event "next"]\n\n1. d4 d5 1/2-1/2\n',
  '[Event "a stray parenthesis"]\n\n1. e4 ) e5 *\n',
  '[Event "a lichess export"]\n\n1. e4 { [%eval 0.17] [%clk 0:05:00] } 1... e5 { [%eval 0.2] [%clk 0:05:00] } 2. Qh5?! { [%eval -0.5] [%clk 0:04:58] } { Inaccuracy. Nf3 was best. } ( 2. Nf3 Nc6 ) 2... Nc6?? { [%eval #3] } { Blunder. g6 was best. } ( 2... g6 3. Qe2 ) 3. Bc4 $1 { [%eval #2] } 0-1\n',
  '[Event "annotated before"]\n[Annotator "VESTRAL, depth 5"]\n\n{VESTRAL, depth 5. White: accuracy 64.6, inaccuracies 0, mistakes 0,\nblunders 1; Black: accuracy 98.3, inaccuracies 0, mistakes 0, blunders 0} {my intro} 1. e4\n{[%eval 0.03]} {[%clk 0:05:00]} 1... e5 {[%eval 0.16]} 2. Qh5 {[%eval -0.36]} (2. Nf3 {book})\n2... Nc6 {[%eval -0.43]} 3. Qxe5+ $4 $1 {[%eval -7.81]} {Blunder. Nc3 was best.} {oops} (3. Nc3\n{mine}) (3. Nc3 Nf6 4. Qg5) 3... Nxe5 {[%eval -7.84]} 0-1\n',
  '[Event "a player\'s own marks and words"]\n\n{White: accuracy of a sort} 1. e4? {Mistake. I should have known} (1. d4) 1... e5?! {Blunder. d4 was best.} (1... c5) *\n',
  '[Event "coordinate moves"]\n[Variant "Standard"]\n\n1. g1f3 g8f6 2. g2g3 g7g6 3. f1g2 f8g7 4. e1g1 e8g8 5. d2d4 *\n',
  '[Event "a coordinate promotion"]\n[Variant "From Position"]\n[FEN "4k3/P7/8/8/8/8/8/4K1N1 w - - 0 1"]\n\n1. g1f3 e8d7 2. a7a8q *\n',
  '[Event "null moves"]\n\n1. e4 -- 2. d4 Z0 3. c4 e5 4. -- exd4 *\n',
  '[Event "a null move while in check"]\n\n1. e4 f6 2. Qh5+ -- *\n',
  '[Event "another variant"]\n[Variant "Three-check"]\n\n1. e4 *\n',
  '[Event "Chess960 by its tag"]\n[Variant "Fischerandom"]\n\n1. e4 *\n',
  '[Event "Chess960 by its FEN"]\n[FEN "bqnbrkrn/pppppppp/8/8/8/8/PPPPPPPP/BQNBRKRN w GEge - 0 1"]\n\n1. e4 *\n',
  '[Event "Chess960 in X-FEN"]\n[FEN "bqnbrkrn/pppppppp/8/8/8/8/PPPPPPPP/BQNBRKRN w KQkq - 0 1"]\n\n1. e4 *\n',
  '[Event "truncated"]\n\n1. e4 e5 2. Nf3',
].join("\n");

// The page's review module under Node.js, its WebAssembly read from the build.
export async function openReview(web) {
  const { Review, reviewOptions } = await import(pathToFileURL(join(web, "review.js")).href);
  const factory = createRequire(import.meta.url)(join(web, "vestral-review.js"));
  return new Review(await factory(reviewOptions({ wasmBinary: readFileSync(join(web, "vestral-review.wasm")) })));
}

// Every game of a text through the module as the page runs it, the
// searches in the native engine: the annotated PGN of the games it reads,
// the messages of those it refuses, and the searches in order.
export async function reviewText(review, engine, text, settings, annotatorOf) {
  let out = "";
  const refused = [];
  const searches = [];
  for (const index of review.split(text).keys()) {
    const { game, label, error } = review.read(index);
    if (!game) {
      refused.push(`${label}: ${error}; game skipped`);
      continue;
    }
    const limit = review.start(settings);
    for (let request = review.next(); !request.done; request = review.next()) {
      searches.push(`${request.newGame ? "ucinewgame " : ""}${request.position} ${request.go}`);
      const from = engine.lines.length;
      if (request.newGame) engine.send("ucinewgame");
      engine.send(request.position);
      engine.send(request.go);
      await engine.waitFor((l) => l.startsWith("bestmove"));
      let state = "searching";
      for (const line of engine.since(from)) if (state === "searching") ({ state } = review.line(line));
      assert.equal(state, "done", `${label}: ${request.position}`);
    }
    review.judgement();
    out += review.write(annotatorOf(limit));
  }
  return { out, refused, searches };
}

describe("the page's review module against the command line's annotator", { skip }, () => {
  let dir, review, engine, engineName;

  before(async () => {
    dir = mkdtempSync(join(tmpdir(), "vestral-annotate-"));
    review = await openReview(WEB);
    engine = new UciProcess(NATIVE_ENGINE);
    engine.send("uci");
    await engine.waitFor((l) => l === "uciok");
    engineName = engine.since(0).find((l) => l.startsWith("id name ")).slice(8);
  });

  after(async () => {
    if (engine) await engine.quit();
    if (dir) rmSync(dir, { recursive: true, force: true });
  });

  // What the command line writes for the fixture, and its skipped games'
  // lines without the program's name.
  function cli(more) {
    const file = join(dir, "games.pgn");
    writeFileSync(file, FIXTURE);
    let stdout, stderr;
    try {
      stdout = execFileSync(NATIVE_TOOLS, ["annotate", "--depth", String(DEPTH), "-j", "1", ...more, file], { encoding: "utf8", stdio: ["ignore", "pipe", "pipe"] });
    } catch (e) {
      // Status 1: some games could not be read, as the fixture wants.
      assert.equal(e.status, 1, e.stderr);
      ({ stdout, stderr } = e);
    }
    const skipped = stderr.split("\n").filter((l) => l.endsWith("; game skipped")).map((l) => l.replace(/^vestral-tools annotate: /, ""));
    return { stdout, skipped };
  }

  test("every game reads, judges and writes as the command line has it", async () => {
    const { stdout, skipped } = cli([]);
    const { out, refused } = await reviewText(review, engine, FIXTURE, { depth: DEPTH }, (limit) => `${engineName}, ${limit}`);
    assert.equal(out, stdout);
    assert.deepEqual(refused, skipped);
    // The fixture is worth its name: marks and better lines were written.
    assert.match(out, /\$4 \{\[%eval [^\]]+\]\} \{Blunder\. \S+ was best\.\}/);
    assert.match(out, /\[%eval #-?\d+\]/);
    assert.match(out, /2\.\.\. --\s\{\[%eval [^\]]+\]\}\s3\. c4/);
  });

  test("with the second look the same searches and the same bytes", async () => {
    const { stdout } = cli(["--second-look", "2", "--second-depth", "2"]);
    const settings = { depth: DEPTH, secondLookBand: 2, secondLookDepth: 2 };
    const { out, searches } = await reviewText(review, engine, FIXTURE, settings, (limit) => `${engineName}, ${limit}`);
    assert.equal(out, stdout);
    assert.match(out, /second look 2 points at depth 7/);
    assert.ok(searches.some((s) => s.endsWith(`go depth ${DEPTH + 2}`)));
    assert.equal(searches.filter((s) => s.startsWith("ucinewgame")).length, (out.match(/^\[Event /gm) || []).length);
  });
});
