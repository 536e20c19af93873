// The page's annotator module (annotate.js) against the command line
// annotator: fed the native engine's answers to the same positions, it
// writes the same bytes for games in every form the reader takes (set-ups,
// black to move, comments of both kinds, nested variations, NAGs, escape
// lines, glued move numbers, long and non-ASCII comments, an en passant
// square the rules library refuses and the engine takes, mate and
// stalemate endings, an Annotator tag of the source, coordinate moves,
// files annotated before by this annotator or lichess), and refuses the
// same games for the same reasons (other variants, Chess960 among them).
// Plus the number formatting that has to match C's printf.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { copyFileSync, mkdtempSync, mkdirSync, rmSync, writeFileSync } from "node:fs";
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

// The native engine's answer to one position, as the command line asks:
// a new game before a game's first position only.
async function search(engine, position, depth, first) {
  const from = engine.lines.length;
  if (first) engine.send("ucinewgame");
  engine.send(position);
  engine.send(`go depth ${depth}`);
  await engine.waitFor((l) => l.startsWith("bestmove"));
  return engine.since(from);
}

describe("the page's annotator module against the command line's", { skip }, () => {
  let dir, annotate, uci, engine, engineName;

  before(async () => {
    // The annotator's modules and uci.js import chess.js as the page has it;
    // a copy of them in a module directory of their own lets Node load them.
    dir = mkdtempSync(join(tmpdir(), "vestral-annotate-"));
    mkdirSync(join(dir, "vendor"));
    for (const name of ["annotate.js", "pgn-read.js", "judge.js", "pgn-write.js", "uci.js"])
      copyFileSync(join(WEB, name), join(dir, name));
    copyFileSync(join(WEB, "vendor", "chess.js"), join(dir, "vendor", "chess.js"));
    writeFileSync(join(dir, "package.json"), '{"type": "module"}\n');
    annotate = await import(pathToFileURL(join(dir, "annotate.js")).href);
    uci = await import(pathToFileURL(join(dir, "uci.js")).href);
    engine = new UciProcess(NATIVE_ENGINE);
    engine.send("uci");
    await engine.waitFor((l) => l === "uciok");
    engineName = engine.since(0).find((l) => l.startsWith("id name ")).slice(8);
  });

  after(async () => {
    if (engine) await engine.quit();
    if (dir) rmSync(dir, { recursive: true, force: true });
  });

  test("every game reads, judges and writes as the command line has it", async () => {
    const file = join(dir, "games.pgn");
    writeFileSync(file, FIXTURE);
    let cliErr = "";
    let cliOut;
    try {
      cliOut = execFileSync(NATIVE_TOOLS, ["annotate", "--depth", String(DEPTH), "-j", "1", file], { encoding: "utf8", stdio: ["ignore", "pipe", "pipe"] });
    } catch (e) {
      // Status 1: some games could not be read, as the fixture wants.
      assert.equal(e.status, 1, e.stderr);
      cliOut = e.stdout;
      cliErr = e.stderr;
    }
    // The reasons read alike but for a refused FEN's, which the page gives
    // in words rather than the engine's diagnostic.
    const plain = (line) => line.replace(/^vestral-tools annotate: /, "").replace(/(bad FEN tag "[^"]*") \(.*\)/, "$1");
    const skipped = cliErr.split("\n").filter((l) => l.endsWith("; game skipped")).map(plain);

    const annotator = `${engineName}, depth ${DEPTH}`;
    let out = "";
    const refused = [];
    for (const raw of annotate.splitGames(FIXTURE)) {
      const { game, error } = annotate.readGame(raw);
      if (!game) {
        refused.push(plain(`${annotate.gameLabel(raw.number, raw.tags)}: ${error}; game skipped`));
        continue;
      }
      const results = [];
      for (const [k, position] of annotate.positionCommands(game).entries()) {
        const answer = new annotate.SearchAnswer();
        if (position) {
          const lines = await search(engine, position, DEPTH, k === 0);
          for (const line of lines) {
            const info = uci.parseInfo(line);
            if (info) answer.info(info);
          }
          answer.bestmove(uci.parseBestmove(lines[lines.length - 1]).bestmove);
        }
        results.push(answer.result);
      }
      out += annotate.writeGame(game, annotate.judgeGame(game, results), { annotator, summaryPrefix: annotator });
    }
    assert.equal(out, cliOut);
    assert.deepEqual(refused, skipped);
    // The fixture is worth its name: marks and better lines were written.
    assert.match(out, /\$4 \{\[%eval [^\]]+\]\} \{Blunder\. \S+ was best\.\}/);
    assert.match(out, /\[%eval #-?\d+\]/);
    assert.match(out, /2\.\.\. --\s\{\[%eval [^\]]+\]\}\s3\. c4/);
  });

  test("numbers are written as C's printf writes them", () => {
    const cases = [
      [6.25, 1, "6.2"], // an exact tie goes to the even digit
      [6.75, 1, "6.8"],
      [0.125, 2, "0.12"],
      [99.95, 1, "100.0"], // 99.95 is a little above its decimal
      [87.44999, 1, "87.4"],
      [100, 1, "100.0"],
      [0, 1, "0.0"],
      [2.5, 0, "2"],
    ];
    for (const [value, digits, text] of cases) assert.equal(annotate.fixed(value, digits), text, `${value} with ${digits}`);
    const evals = [
      [{ mate: false, value: -5 }, "-0.05"],
      [{ mate: false, value: 117 }, "1.17"],
      [{ mate: false, value: 0 }, "0.00"],
      [{ mate: false, value: -1234 }, "-12.34"],
      [{ mate: true, value: -3 }, "#-3"],
    ];
    for (const [score, text] of evals) assert.equal(annotate.evalText(score), text);
  });
});
