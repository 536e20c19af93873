// The game's tree of moves as PGN text and back: the writer puts the
// variations in nested parentheses after the move they replace, the
// reader builds the tree again from a pasted text (chess.js's own reader
// keeps the main line only). Pure functions over the record's nodes
// ({san, lan, from, to, promotion, fen, score, children}), with chess.js
// for the rules.
import { Chess } from "./vendor/chess.js";

// The tags every PGN game carries, in their order, with the values of
// tags not given.
const ROSTER = [["Event", "?"], ["Site", "?"], ["Date", "????.??.??"], ["Round", "?"], ["White", "?"], ["Black", "?"], ["Result", "*"]];

// A tag's value with its backslashes and quotes escaped.
const tagValue = (value) => String(value).replace(/[\\"]/g, (c) => "\\" + c);

// The FEN of a node, the start position for the root.
const fenOf = (node, startFen) => node.fen || startFen;

// A move's text in the movetext: with its number before a White move, and
// before a Black move where the line starts or resumes ("12... Nf6").
function moveText(parentFen, node, numbered) {
  const [, side, , , , number] = parentFen.split(" ");
  if (side === "w") return `${number}. ${node.san}`;
  return numbered ? `${number}... ${node.san}` : node.san;
}

// The tokens of the line on from `parent`: each move, then the variations
// that replace it in parentheses, each with its own variations.
function lineTokens(parent, startFen, tokens, numbered) {
  for (let node = parent; node.children.length; ) {
    const [main, ...others] = node.children;
    const fen = fenOf(node, startFen);
    tokens.push(moveText(fen, main, numbered));
    numbered = false;
    for (const other of others) {
      tokens.push("(");
      tokens.push(moveText(fen, other, true));
      lineTokens(other, startFen, tokens, false);
      tokens.push(")");
      numbered = true;
    }
    node = main;
  }
}

// The movetext of the tree from `root` with the result, in lines of at
// most `maxWidth` characters (a longer token stands alone).
export function movetext(root, startFen, result = "*", maxWidth = 72) {
  const raw = [];
  lineTokens(root, startFen, raw, true);
  raw.push(result);
  // An opening parenthesis goes with the token after it, a closing one
  // with the token before.
  const tokens = [];
  let open = "";
  for (const t of raw) {
    if (t === "(") open += "(";
    else if (t === ")") tokens[tokens.length - 1] += ")";
    else {
      tokens.push(open + t);
      open = "";
    }
  }
  const lines = [];
  let line = "";
  for (const t of tokens) {
    if (line && line.length + 1 + t.length > maxWidth) {
      lines.push(line);
      line = t;
    } else line = line ? `${line} ${t}` : t;
  }
  if (line) lines.push(line);
  return lines.join("\n");
}

// The whole game in PGN: the seven tags first, then the others in their
// order, a blank line, the movetext with its variations and the result.
export function writePgn(root, startFen, headers) {
  const tags = { ...headers };
  const lines = [];
  for (const [name, fallback] of ROSTER) {
    lines.push(`[${name} "${tagValue(tags[name] ?? fallback)}"]`);
    delete tags[name];
  }
  for (const [name, value] of Object.entries(tags)) if (value !== undefined && value !== null) lines.push(`[${name} "${tagValue(value)}"]`);
  return `${lines.join("\n")}\n\n${movetext(root, startFen, headers.Result || "*")}`;
}

// ---------------------------------------------------------------------------
// Reading.
// ---------------------------------------------------------------------------

// The tokens of a PGN text: tags, moves, parentheses and results;
// comments, NAGs, move numbers and escaped lines are dropped.
function tokenize(text) {
  const tokens = [];
  const re = /\[\s*(\w+)\s+"((?:[^"\\]|\\.)*)"\s*\]|\{[^}]*\}?|;[^\n]*|^%[^\n]*|\$\d+|\(|\)|1-0|0-1|1\/2-1\/2|\*|\d+\.+|[^\s(){};[\]]+/gm;
  for (const m of text.matchAll(re)) {
    const t = m[0];
    if (m[1] !== undefined) tokens.push({ tag: m[1], value: m[2].replace(/\\(.)/g, "$1") });
    else if (t[0] === "{" || t[0] === ";" || t[0] === "%" || t[0] === "$" || /^\d+\.+$/.test(t)) continue;
    else tokens.push({ text: t });
  }
  return tokens;
}

// A game's result, which ends its movetext.
const RESULT = /^(1-0|0-1|1\/2-1\/2|\*)$/;

// A move of the text played from a node: the child already there for it,
// or a new one; null when it is not a legal move there.
function playFrom(node, startFen, san) {
  const chess = new Chess(fenOf(node, startFen));
  let move;
  try {
    move = chess.move(san === "--" || san === "Z0" ? "--" : san.replace(/[!?]+$/, "").replace(/0/g, "O"));
  } catch {
    return null;
  }
  const lan = move.lan || "--";
  let child = node.children.find((c) => c.lan === lan);
  if (!child) {
    const squares = lan === "--" ? {} : { from: move.from, to: move.to, promotion: move.promotion };
    child = { san: move.san, lan, ...squares, fen: chess.fen(), score: null, children: [] };
    node.children.push(child);
  }
  return child;
}

// The games of a PGN text, each {tags, startFen, root, error}: the tree of
// its moves with their variations, or the reason it cannot be read (a
// move that is not legal where it stands, a parenthesis without its
// pair) with the tree read so far. With `only`, the moves of that game
// alone are played (a file of many games is read for one of them).
export function readPgn(text, only = null) {
  const games = [];
  let game = null;
  let path, stack;
  const begin = () => {
    game = { tags: {}, startFen: new Chess().fen(), root: { children: [] }, error: null, moves: false };
    path = [];
    stack = [];
    games.push(game);
  };
  const fail = (why) => {
    if (!game.error) game.error = why;
  };
  for (const token of tokenize(text)) {
    if (token.tag !== undefined) {
      if (!game || game.moves) begin();
      game.tags[token.tag] = token.value;
      if (token.tag === "FEN") {
        try {
          game.startFen = new Chess(token.value).fen();
        } catch (e) {
          fail(`the FEN tag: ${e.message}`);
        }
      }
      continue;
    }
    if (!game) begin();
    game.moves = true;
    if (game.error) {
      if (RESULT.test(token.text)) game = null;
      continue;
    }
    const t = token.text;
    if (only !== null && games.length - 1 !== only) {
      // Another game: only where it ends counts.
      if (t === "(") stack.push(null);
      else if (t === ")") stack.pop();
      else if (RESULT.test(t) && stack.length === 0) game = null;
    } else if (t === "(") {
      if (path.length === 0) fail("a variation before any move");
      stack.push(path);
      path = path.slice(0, -1);
    } else if (t === ")") {
      if (stack.length === 0) fail("a closing parenthesis without its opening one");
      else path = stack.pop();
    } else if (RESULT.test(t) && stack.length === 0) {
      game = null;
    } else if (!RESULT.test(t)) {
      const node = path.length ? path[path.length - 1] : game.root;
      const child = playFrom(node, game.startFen, t);
      if (child) path.push(child);
      else fail(`${t} is not a legal move where it stands`);
    }
  }
  if (game && stack.length && !game.error) fail("a variation that is not closed");
  for (const g of games) delete g.moves;
  return games;
}
