// Whole-game annotation for the page, written to give the command line
// annotator's output byte for byte: the same PGN reading (tokens, games, a
// main line checked move by move, the source's comments, variations and
// NAGs kept), the same judgement (winning chances on the lichess curve,
// marks by the chance a move gave away, each side's accuracy, the better
// line of each marked move) and the same PGN writer (tags, a summary
// comment, [%eval] comments, NAGs, variations, lines of at most 79 bytes).
// Pure functions over chess.js; the engine's part is the caller's.
import { Chess } from "./vendor/chess.js";

export const START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// ---------------------------------------------------------------------------
// Tokens and games
// ---------------------------------------------------------------------------

const isDigit = (c) => c >= "0" && c <= "9";
const isAlnum = (c) => isDigit(c) || (c >= "a" && c <= "z") || (c >= "A" && c <= "Z");
const isSpace = (c) => c === " " || c === "\t" || c === "\n" || c === "\r" || c === "\v" || c === "\f";
const isSymbolChar = (c) => isAlnum(c) || "+#=:-/_.".includes(c);

function trim(s) {
  let a = 0;
  let b = s.length;
  while (a < b && " \t\r\n".includes(s[a])) a++;
  while (b > a && " \t\r\n".includes(s[b - 1])) b--;
  return s.slice(a, b);
}

// The NAG number of a suffix annotation ("!" 1 ... "?!" 6), 0 if unknown.
function suffixNag(s) {
  return ["!", "?", "!!", "??", "!?", "?!"].indexOf(s) + 1;
}

// A tag pair '[Name "value"]' starting at line[i]: {tag, end} or null.
function parseTag(line, i) {
  let p = i + 1;
  while (p < line.length && isSpace(line[p])) p++;
  const nameStart = p;
  while (p < line.length && (isAlnum(line[p]) || line[p] === "_")) p++;
  const name = line.slice(nameStart, p);
  while (p < line.length && isSpace(line[p])) p++;
  if (!name || p >= line.length || line[p] !== '"') return null;
  let value = "";
  for (++p; p < line.length && line[p] !== '"'; ++p) {
    if (line[p] === "\\" && p + 1 < line.length) ++p;
    value += line[p];
  }
  if (p >= line.length) return null;
  ++p;
  while (p < line.length && isSpace(line[p])) p++;
  if (p >= line.length || line[p] !== "]") return null;
  return { tag: { name, value }, end: p + 1 };
}

// The items of a PGN text, line by line: {tag}, {token: {kind, text}} or
// {error}. Kinds: SYMBOL, MOVE_NUMBER, COMMENT, NAG, OPEN, CLOSE, RESULT.
// Handles a byte order mark, CRLF line ends, "%" escape lines, brace and
// semicolon comments.
function tokenize(text) {
  const items = [];
  const push = (kind, s) => items.push({ token: { kind, text: s } });
  let inComment = false;
  let comment = "";
  const lines = text.split("\n");
  if (lines.length > 1 && lines[lines.length - 1] === "") lines.pop();
  lines.forEach((raw, index) => {
    let line = raw;
    if (index === 0 && line.startsWith("\uFEFF")) line = line.slice(1);
    if (index === 0 && line.startsWith("\xEF\xBB\xBF")) line = line.slice(3);
    if (line.endsWith("\r")) line = line.slice(0, -1);
    if (!inComment && line[0] === "%") return; // an escape line
    let i = 0;
    while (i < line.length) {
      if (inComment) {
        const close = line.indexOf("}", i);
        if (close < 0) {
          comment += line.slice(i) + " ";
          return;
        }
        comment += line.slice(i, close);
        push("COMMENT", trim(comment));
        comment = "";
        inComment = false;
        i = close + 1;
        continue;
      }
      const c = line[i];
      if (isSpace(c)) {
        i++;
      } else if (c === "{") {
        inComment = true;
        i++;
      } else if (c === ";") {
        push("COMMENT", trim(line.slice(i + 1)));
        return;
      } else if (c === "(" || c === ")") {
        push(c === "(" ? "OPEN" : "CLOSE", c);
        i++;
      } else if (c === "[") {
        const parsed = parseTag(line, i);
        if (!parsed) {
          items.push({ error: "malformed tag pair: " + trim(line.slice(i)) });
          return;
        }
        items.push({ tag: parsed.tag });
        i = parsed.end;
      } else if (c === "$") {
        let j = i + 1;
        while (j < line.length && isDigit(line[j])) j++;
        if (j > i + 1) push("NAG", line.slice(i + 1, j));
        i = j;
      } else if (c === "!" || c === "?") {
        let j = i;
        while (j < line.length && (line[j] === "!" || line[j] === "?")) j++;
        const nag = suffixNag(line.slice(i, j));
        if (nag) push("NAG", String(nag));
        i = j;
      } else if (c === "*") {
        push("RESULT", "*");
        i++;
      } else if (isSymbolChar(c)) {
        let j = i;
        while (j < line.length && isSymbolChar(line[j])) j++;
        let word = line.slice(i, j);
        i = j;
        if (word === "1-0" || word === "0-1" || word === "1/2-1/2") {
          push("RESULT", word);
          continue;
        }
        // A move number, with or without its dots, may be glued to the move.
        let k = 0;
        while (k < word.length && isDigit(word[k])) k++;
        if (k > 0 && (k === word.length || word[k] === ".")) {
          let dots = k;
          while (dots < word.length && word[dots] === ".") dots++;
          push("MOVE_NUMBER", word.slice(0, k) + (dots - k >= 3 ? "..." : "."));
          word = word.slice(dots);
        }
        if (word) push("SYMBOL", word);
      } else {
        i++; // a character PGN has no use for
      }
    }
    if (inComment) comment += " ";
  });
  return items;
}

// Splits a PGN text into games as the text has them: {number, tags,
// tokens, ended, syntaxError}. A game ends at its termination marker
// outside every variation, at the tags of the next game, or at the end of
// the text; text between games that holds no move is dropped.
export function splitGames(text) {
  const items = tokenize(text);
  const games = [];
  let head = 0;
  const fresh = () => ({ number: 0, tags: [], tokens: [], ended: false, syntaxError: "" });
  for (;;) {
    let game = fresh();
    let phase = 0; // 0 nothing yet, 1 tags, 2 movetext
    let depth = 0;
    let hasMoves = false;
    let ended = null;
    while (ended === null) {
      if (head === items.length) {
        ended = phase === 0 || (game.tags.length === 0 && !hasMoves) ? "none" : "open";
        break;
      }
      const item = items[head];
      if (item.error !== undefined) {
        if (!game.syntaxError) game.syntaxError = item.error;
        if (phase === 0) phase = 1;
        head++;
        continue;
      }
      if (item.tag) {
        if (phase === 2) {
          if (game.tags.length || hasMoves) {
            ended = "closed";
            break;
          }
          game = fresh(); // comments between games
        }
        phase = 1;
        game.tags.push(item.tag);
        head++;
        continue;
      }
      phase = 2;
      const token = item.token;
      head++;
      game.tokens.push(token);
      if (token.kind === "SYMBOL") hasMoves = true;
      if (token.kind === "OPEN") depth++;
      if (token.kind === "CLOSE" && depth > 0) depth--;
      if (token.kind === "RESULT" && depth === 0) ended = "closed";
    }
    if (ended === "none") return games;
    game.ended = ended === "closed";
    game.number = games.length + 1;
    games.push(game);
  }
}

// "game 3 (White "A", Black "B", Event "E")" for messages.
export function gameLabel(number, tags) {
  const named = [];
  for (const name of ["White", "Black", "Event"]) {
    const t = tags.find((x) => x.name === name);
    if (t) named.push(`${name} "${t.value}"`);
  }
  return named.length ? `game ${number} (${named.join(", ")})` : `game ${number}`;
}

// ---------------------------------------------------------------------------
// Checking a game
// ---------------------------------------------------------------------------

// The first four fields of a FEN with its two counters, or "0 1" when they
// are missing or not numbers; "" with fewer than four fields.
export function normalizeFen(line) {
  const fields = line.trim().split(/\s+/).filter(Boolean).slice(0, 6);
  if (fields.length < 4) return "";
  const fen = fields.slice(0, 4).join(" ");
  if (fields.length >= 6 && /^\d+$/.test(fields[4]) && /^\d+$/.test(fields[5])) return `${fen} ${fields[4]} ${fields[5]}`;
  return fen + " 0 1";
}

// Why the engine would refuse a position chess.js has accepted (it is
// stricter on castling rights, the number of men, and a check on the side
// not to move), or "".
function engineRefusal(chess) {
  const count = {};
  for (const row of chess.board())
    for (const sq of row)
      if (sq) {
        const colourOfSquare = (sq.square.charCodeAt(0) - 97 + Number(sq.square[1]) - 1) % 2;
        const key = sq.color + sq.type + (sq.type === "b" ? colourOfSquare : "");
        count[key] = (count[key] || 0) + 1;
        count[sq.color] = (count[sq.color] || 0) + 1;
      }
  const limits = { q: 9, r: 10, b0: 9, b1: 9, n: 10, p: 8 };
  for (const colour of ["w", "b"]) {
    if ((count[colour] || 0) > 16) return "more than 16 men of a side";
    for (const [type, most] of Object.entries(limits))
      if ((count[colour + type] || 0) > most) return "more men of a kind than a side can have";
  }
  const fields = chess.fen().split(" ");
  const at = (square) => chess.get(square);
  const is = (square, color, type) => {
    const p = at(square);
    return p && p.color === color && p.type === type;
  };
  const rights = fields[2];
  if (
    (rights.includes("K") && !(is("e1", "w", "k") && is("h1", "w", "r"))) ||
    (rights.includes("Q") && !(is("e1", "w", "k") && is("a1", "w", "r"))) ||
    (rights.includes("k") && !(is("e8", "b", "k") && is("h8", "b", "r"))) ||
    (rights.includes("q") && !(is("e8", "b", "k") && is("a8", "b", "r")))
  )
    return "castling rights without the king and rook at home";
  const notToMove = chess.turn() === "w" ? "b" : "w";
  const king = chess.findPiece({ type: "k", color: notToMove })[0];
  if (king && chess.isAttacked(king, chess.turn())) return "the side not to move is in check";
  return "";
}

// A SAN (or long algebraic) move taken apart, or null.
function parseSan(s) {
  while (s && "+#!?".includes(s[s.length - 1])) s = s.slice(0, -1);
  const p = { castle: false, longCastle: false, piece: "P", fromFile: -1, fromRank: -1, to: null, promotion: "" };
  if (s === "O-O" || s === "0-0") return { ...p, castle: true };
  if (s === "O-O-O" || s === "0-0-0") return { ...p, castle: true, longCastle: true };
  if (s.length >= 3 && "NBRQnbrq".includes(s[s.length - 1]) && (s[s.length - 2] === "=" || (s[s.length - 2] >= "1" && s[s.length - 2] <= "8"))) {
    p.promotion = s[s.length - 1].toLowerCase();
    s = s.slice(0, -1);
    if (s.endsWith("=")) s = s.slice(0, -1);
  }
  if (s.length < 2) return null;
  const file = s[s.length - 2];
  const rank = s[s.length - 1];
  if (file < "a" || file > "h" || rank < "1" || rank > "8") return null;
  p.to = file + rank;
  s = s.slice(0, -2);
  let i = 0;
  if (s && "KQRBNP".includes(s[0])) p.piece = s[i++];
  for (; i < s.length; ++i) {
    const c = s[i];
    if (c === "x" || c === "-" || c === ":") continue;
    if (c >= "a" && c <= "h" && p.fromFile < 0) p.fromFile = c.charCodeAt(0) - 97;
    else if (c >= "1" && c <= "8" && p.fromRank < 0) p.fromRank = c.charCodeAt(0) - 49;
    else return null;
  }
  return p;
}

// The one legal move (chess.js's verbose move) the SAN names, or
// {why} when there is none or more than one.
function findMove(chess, san) {
  const p = parseSan(san);
  if (!p) return { why: "not a move" };
  const found = chess.moves({ verbose: true }).filter((m) => {
    if (p.castle) return p.longCastle ? m.flags.includes("q") : m.flags.includes("k");
    if (m.piece.toUpperCase() !== p.piece || m.to !== p.to) return false;
    if (p.fromFile >= 0 && m.from.charCodeAt(0) - 97 !== p.fromFile) return false;
    if (p.fromRank >= 0 && m.from.charCodeAt(1) - 49 !== p.fromRank) return false;
    return (m.promotion || "") === p.promotion;
  });
  if (found.length === 1) return { move: found[0] };
  return { why: found.length ? "ambiguous move" : "illegal move" };
}

// "12." or "12..." before the move of the given ply of the game.
export function moveNumber(game, ply, black) {
  const index = ply + (game.blackStarted ? 1 : 0);
  return `${game.startFullmove + Math.floor(index / 2)}${black ? "..." : "."}`;
}

const blackMoves = (game, ply) => (ply + (game.blackStarted ? 1 : 0)) % 2 === 1;

// Checks a raw game's main line and builds the game: {game} or {error}
// with a one-line reason naming the move. The game: tags, startFen (six
// fields, as the engine is given it), chessFen (chess.js's), startFullmove,
// blackStarted, preamble (comments before the first move), plies ({san,
// uci, from, to, promotion, fen, nags, following}), result, endsInMate,
// endsInStalemate.
export function readGame(raw) {
  const game = {
    number: raw.number,
    tags: raw.tags,
    startFen: START_FEN,
    chessFen: START_FEN,
    fromStartPosition: true,
    startFullmove: 1,
    blackStarted: false,
    preamble: [],
    plies: [],
    result: "*",
    endsInMate: false,
    endsInStalemate: false,
  };
  if (raw.syntaxError) return { error: raw.syntaxError };
  const tag = (name) => (raw.tags.find((t) => t.name === name) || { value: "" }).value;

  // Step 1. The start position: the FEN tag's, else the usual one.
  const fenTag = tag("FEN");
  const fen = fenTag ? normalizeFen(fenTag) : START_FEN;
  let chess;
  try {
    chess = new Chess(fen);
  } catch (e) {
    // An en passant square on the wrong rank for the side to move is one
    // the engine takes (and can never use); chess.js goes without it.
    const fields = fen.split(" ");
    fields[3] = "-";
    try {
      if (!/en-passant/.test(e.message)) throw e;
      chess = new Chess(fields.join(" "));
    } catch {
      return { error: `bad FEN tag "${fenTag}" (${e.message.replace(/^Invalid FEN: /, "")})` };
    }
  }
  const refusal = engineRefusal(chess);
  if (refusal) return { error: `bad FEN tag "${fenTag}" (${refusal})` };
  game.startFen = fen;
  game.chessFen = chess.fen();
  game.fromStartPosition = fen === START_FEN;
  game.startFullmove = Math.max(1, Number(fen.split(" ")[5]));
  game.blackStarted = chess.turn() === "b";

  // Step 2. The main line move by move; what lies in variations is kept as
  // it is.
  let depth = 0;
  let resultSeen = false;
  const keep = (t) => (game.plies.length ? game.plies[game.plies.length - 1].following : game.preamble).push(t);
  for (const t of raw.tokens) {
    if (depth > 0) {
      keep(t);
      if (t.kind === "OPEN") depth++;
      if (t.kind === "CLOSE") depth--;
      continue;
    }
    switch (t.kind) {
      case "MOVE_NUMBER":
        break;
      case "SYMBOL": {
        const ply = game.plies.length;
        const where = `move ${moveNumber(game, ply, blackMoves(game, ply))} ${t.text}`;
        if (chess.moves().length === 0) return { error: `${where}: the game is already over` };
        const { move, why } = findMove(chess, t.text);
        if (!move) return { error: `${where}: ${why}` };
        const played = chess.move(move);
        game.plies.push({
          san: played.san,
          uci: played.from + played.to + (played.promotion || ""),
          from: played.from,
          to: played.to,
          promotion: played.promotion,
          fen: chess.fen(),
          nags: [],
          following: [],
        });
        break;
      }
      case "COMMENT":
        keep(t);
        break;
      case "NAG":
        if (game.plies.length) game.plies[game.plies.length - 1].nags.push(parseInt(t.text, 10) || 0);
        break;
      case "OPEN":
        if (!game.plies.length) return { error: "a variation before the first move" };
        keep(t);
        depth++;
        break;
      case "CLOSE":
        return { error: "a ')' without its '('" };
      case "RESULT":
        game.result = t.text;
        resultSeen = true;
        break;
    }
  }

  // Step 3. How the text ended, and how the game did.
  if (!raw.ended || depth > 0) {
    const n = game.plies.length;
    const after = n ? ` after move ${moveNumber(game, n - 1, blackMoves(game, n - 1))} ${game.plies[n - 1].san}` : "";
    return { error: (raw.ended ? "a variation is not closed" : "the input ends inside the game") + after };
  }
  if (!resultSeen && tag("Result")) game.result = tag("Result");
  game.endsInMate = chess.isCheckmate();
  game.endsInStalemate = chess.isStalemate();
  return { game };
}

// The engine's "position" command of every position of the main line; the
// final one is null when the game ends in mate or stalemate (it is not
// searched).
export function positionCommands(game) {
  const base = game.fromStartPosition ? "position startpos" : `position fen ${game.startFen}`;
  const lines = [];
  let moves = "";
  for (let k = 0; k <= game.plies.length; k++) {
    if (k > 0) moves += " " + game.plies[k - 1].uci;
    lines.push(moves ? `${base} moves${moves}` : base);
  }
  if (game.endsInMate || game.endsInStalemate) lines[lines.length - 1] = null;
  return lines;
}

// ---------------------------------------------------------------------------
// One search's answer
// ---------------------------------------------------------------------------

// Collects one search's answer from its lines, as {mate, value, best, pv}
// from the side to move: the last scored info line, where a bound from an
// unfinished window stands only until an exact score.
export class SearchAnswer {
  constructor() {
    this.result = { mate: false, value: 0, best: "", pv: [] };
    this.scored = false;
    this.exact = false;
  }

  // info: uci.js's parseInfo of an info line.
  info(info) {
    if (!info.score) return;
    const bound = info.score.bound !== undefined;
    const mate = info.score.mate !== undefined;
    if (!bound || !this.exact) this.result = { mate, value: mate ? info.score.mate : info.score.cp, best: this.result.best, pv: info.pv || [] };
    this.exact = this.exact || !bound;
    this.scored = true;
  }

  bestmove(move) {
    this.result.best = !move || move === "NULL" || move === "(none)" || move === "0000" ? "" : move;
  }
}

// ---------------------------------------------------------------------------
// Scores and judgement
// ---------------------------------------------------------------------------

// White's winning chance in percent (0..100), the lichess curve over
// centipawns capped at +-1000; a mate counts as 100 or 0.
export function whiteWinPercent(s) {
  if (s.mate) return s.value > 0 ? 100 : 0;
  const cp = s.value > 1000 ? 1000 : s.value < -1000 ? -1000 : s.value;
  return 50 + 50 * (2 / (1 + Math.exp(-0.00368208 * cp)) - 1);
}

// The accuracy of a move (0..100) from the mover's winning chances in
// percent before and after it.
export function moveAccuracy(winBefore, winAfter) {
  const a = 103.1668 * Math.exp(-0.04354 * (winBefore - winAfter)) - 3.1669;
  return a < 0 ? 0 : a > 100 ? 100 : a;
}

export const MARKS = {
  INACCURACY: { nag: 6, name: "Inaccuracy", symbol: "?!", kind: "inaccuracy" },
  MISTAKE: { nag: 2, name: "Mistake", symbol: "?", kind: "mistake" },
  BLUNDER: { nag: 4, name: "Blunder", symbol: "??", kind: "blunder" },
};

// The mark of a move by the mover's loss of winning chance in percent
// points: 5, 10 and 15 (10, 20 and 30 on the -100..100 scale); null for
// none.
export function markFor(winBefore, winAfter) {
  const loss = winBefore - winAfter;
  if (loss >= 15) return MARKS.BLUNDER;
  if (loss >= 10) return MARKS.MISTAKE;
  if (loss >= 5) return MARKS.INACCURACY;
  return null;
}

// "0.17", "-1.20", "#3", "#-2": the text of an [%eval] command (from the
// whole centipawns, so that no rounding enters).
export function evalText(s) {
  if (s.mate) return `#${s.value}`;
  const v = Math.abs(s.value);
  return `${s.value < 0 ? "-" : ""}${Math.floor(v / 100)}.${String(v % 100).padStart(2, "0")}`;
}

// Judges a game from its positions' answers (plies + 1, the last one
// unused when the game ends in mate or stalemate): {start, scores (after
// each ply, White's view), hasScore, marks, betterLines (SAN, from the
// position before the ply), white, black ({accuracy (-1 without moves),
// inaccuracies, mistakes, blunders})}.
export function judgeGame(game, results) {
  const n = game.plies.length;
  const whiteToMove = (k) => (k + (game.blackStarted ? 1 : 0)) % 2 === 0;

  // Step 1. Each position's score and White's winning chance.
  const win = new Array(n + 1).fill(50);
  const score = Array.from({ length: n + 1 }, () => ({ mate: false, value: 0 }));
  const known = new Array(n + 1).fill(true);
  for (let k = 0; k <= n && k < results.length; k++) {
    const sign = whiteToMove(k) ? 1 : -1;
    score[k] = { mate: results[k].mate, value: sign * results[k].value };
    win[k] = whiteWinPercent(score[k]);
  }
  if (game.endsInMate) {
    known[n] = false;
    win[n] = whiteToMove(n) ? 0 : 100;
  } else if (game.endsInStalemate) {
    score[n] = { mate: false, value: 0 };
    win[n] = 50;
  }
  const j = { start: score[0], scores: [], hasScore: [], marks: [], betterLines: [], white: null, black: null };

  // Step 2. Each move's mark and accuracy.
  const sides = [0, 1].map(() => ({ accuracy: -1, inaccuracies: 0, mistakes: 0, blunders: 0, sum: 0, count: 0 }));
  for (let i = 0; i < n; i++) {
    const white = whiteToMove(i);
    const before = white ? win[i] : 100 - win[i];
    const after = white ? win[i + 1] : 100 - win[i + 1];
    // The engine's own choice is not marked, whatever the deeper look at
    // the next position says.
    const best = i < results.length && results[i].best === game.plies[i].uci;
    const m = best ? null : markFor(before, after);
    j.scores.push(score[i + 1]);
    j.hasScore.push(known[i + 1]);
    j.marks.push(m);
    const side = sides[white ? 0 : 1];
    if (m === MARKS.INACCURACY) side.inaccuracies++;
    if (m === MARKS.MISTAKE) side.mistakes++;
    if (m === MARKS.BLUNDER) side.blunders++;
    side.sum += moveAccuracy(before, after);
    side.count++;
  }
  for (const side of sides) side.accuracy = side.count ? side.sum / side.count : -1;
  [j.white, j.black] = sides.map(({ accuracy, inaccuracies, mistakes, blunders }) => ({ accuracy, inaccuracies, mistakes, blunders }));

  // Step 3. The better lines of the marked moves, in SAN.
  const chess = new Chess(game.chessFen);
  for (let i = 0; i < n; i++) {
    const line = [];
    if (j.marks[i] && i < results.length) {
      let pv = results[i].pv;
      if (!pv.length && results[i].best) pv = [results[i].best];
      const scratch = new Chess(chess.fen());
      for (const uci of pv) {
        let move = null;
        if (/^[a-h][1-8][a-h][1-8][nbrq]?$/.test(uci)) {
          try {
            move = scratch.move({ from: uci.slice(0, 2), to: uci.slice(2, 4), promotion: uci[4] });
          } catch {
            move = null;
          }
        }
        if (!move || move.from + move.to + (move.promotion || "") !== uci) break;
        line.push(move.san);
      }
    }
    j.betterLines.push(line);
    chess.move({ from: game.plies[i].from, to: game.plies[i].to, promotion: game.plies[i].promotion });
  }
  return j;
}

// ---------------------------------------------------------------------------
// Writing
// ---------------------------------------------------------------------------

const LINE_LIMIT = 79; // PGN export lines, in bytes

function byteLength(s) {
  let n = 0;
  for (let i = 0; i < s.length; i++) {
    const c = s.charCodeAt(i);
    if (c < 0x80) n += 1;
    else if (c < 0x800) n += 2;
    else if (c >= 0xd800 && c <= 0xdbff) {
      n += 4;
      i++;
    } else n += 3;
  }
  return n;
}

// Words joined by spaces into lines of at most LINE_LIMIT bytes. A word
// that starts with "%" never begins a line (it would read as an escape
// line), and parentheses hug what they enclose.
class Lines {
  constructor() {
    this.text = "";
    this.line = "";
    this.lineBytes = 0;
    this.pending = "";
  }

  word(text) {
    if (text === "(") {
      this.pending += text;
      return;
    }
    if (text === ")" && !this.pending && this.line && this.lineBytes < LINE_LIMIT) {
      this.line += text;
      this.lineBytes += 1;
      return;
    }
    const w = this.pending + text;
    const bytes = byteLength(w);
    this.pending = "";
    if (!this.line) {
      this.line = w;
      this.lineBytes = bytes;
    } else if (this.lineBytes + 1 + bytes > LINE_LIMIT && w[0] !== "%") {
      this.text += this.line + "\n";
      this.line = w;
      this.lineBytes = bytes;
    } else {
      this.line += " " + w;
      this.lineBytes += 1 + bytes;
    }
  }

  // A comment, broken at its spaces unless whole.
  comment(body, whole = false) {
    const words = [];
    let w = "";
    for (let c of body) {
      if (c === "}") c = ")"; // a brace would end the comment
      if (!whole && (c === " " || c === "\t" || c === "\n" || c === "\r")) {
        if (w) words.push(w);
        w = "";
      } else {
        w += c;
      }
    }
    if (w) words.push(w);
    if (!words.length) words.push("");
    words[0] = "{" + words[0];
    words[words.length - 1] += "}";
    for (const x of words) this.word(x);
  }

  finish() {
    if (this.line) this.text += this.line + "\n";
    this.line = "";
    return this.text;
  }
}

function tagLine(name, value) {
  return `[${name} "${value.replace(/["\\]/g, (c) => "\\" + c)}"]\n`;
}

// A number with `digits` decimals as C's printf writes it: from the exact
// binary value, an exact tie rounded to the even digit.
export function fixed(v, digits) {
  const exact = Math.abs(v).toFixed(100);
  const [whole, fraction] = exact.split(".");
  const rest = fraction.slice(digits);
  let digitsText = whole + fraction.slice(0, digits);
  const last = Number(digitsText[digitsText.length - 1]);
  const up = rest[0] > "5" || (rest[0] === "5" && (/[1-9]/.test(rest.slice(1)) || last % 2 === 1));
  if (up) {
    const chars = digitsText.split("");
    let i = chars.length - 1;
    while (i >= 0 && chars[i] === "9") chars[i--] = "0";
    if (i >= 0) chars[i] = String(Number(chars[i]) + 1);
    else chars.unshift("1");
    digitsText = chars.join("");
  }
  const cut = digitsText.length - digits;
  const text = digits ? `${digitsText.slice(0, cut)}.${digitsText.slice(cut)}` : digitsText;
  return (v < 0 ? "-" : "") + text;
}

function sideText(name, s) {
  if (s.accuracy < 0) return `${name}: no moves`;
  return `${name}: accuracy ${fixed(s.accuracy, 1)}, inaccuracies ${s.inaccuracies}, mistakes ${s.mistakes}, blunders ${s.blunders}`;
}

// The summary as one line of text ("White: accuracy 91.2, ...; Black: ...").
export function summaryText(j) {
  return `${sideText("White", j.white)}; ${sideText("Black", j.black)}`;
}

// The annotated game as PGN export text (lines of at most 79 bytes, a
// blank line after the tags and after the movetext). options: annotator
// (the Annotator tag's value), summaryPrefix, strip (drop the source's
// comments, variations and NAGs).
export function writeGame(game, j, { annotator = "", summaryPrefix = "", strip = false } = {}) {
  // Step 1. The tags, with the Annotator's.
  let text = "";
  let annotatorSeen = false;
  for (const t of game.tags) {
    const isAnnotator = t.name === "Annotator";
    annotatorSeen = annotatorSeen || isAnnotator;
    text += tagLine(t.name, isAnnotator ? annotator : t.value);
  }
  if (!annotatorSeen) text += tagLine("Annotator", annotator);
  text += "\n";

  // Step 2. The summary and what came before the first move.
  const out = new Lines();
  out.comment((summaryPrefix ? summaryPrefix + ". " : "") + summaryText(j));
  let needNumber = true; // a black move after a comment or variation
  const source = (tokens) => {
    for (const t of tokens) {
      if (t.kind === "COMMENT") out.comment(t.text);
      else if (t.kind === "NAG") out.word("$" + (parseInt(t.text, 10) || 0));
      else out.word(t.text);
      needNumber = true;
    }
  };
  if (!strip) source(game.preamble);

  // Step 3. Each move with its marks, score, comments, variations and better line.
  game.plies.forEach((p, i) => {
    const black = blackMoves(game, i);
    if (!black || needNumber) out.word(moveNumber(game, i, black));
    out.word(p.san);
    needNumber = false;
    const mark = j.marks[i] || null;
    const ours = mark ? mark.nag : 0;
    if (ours) out.word("$" + ours);
    if (!strip) for (const nag of p.nags) if (nag !== ours) out.word("$" + nag);
    if (j.hasScore[i]) {
      out.comment(`[%eval ${evalText(j.scores[i])}]`, true);
      needNumber = true;
    }
    const better = j.betterLines[i] || [];
    if (mark && better.length) {
      out.comment(`${mark.name}. ${better[0]} was best.`);
      needNumber = true;
    }
    if (!strip) source(p.following);
    if (mark && better.length) {
      out.word("(");
      better.forEach((san, k) => {
        const b = blackMoves(game, i + k);
        if (k === 0 || !b) out.word(moveNumber(game, i + k, b));
        out.word(san);
      });
      out.word(")");
      needNumber = true;
    }
  });

  // Step 4. The termination marker.
  out.word(game.result);
  return text + out.finish() + "\n";
}
