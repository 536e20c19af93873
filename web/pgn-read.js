// Reading PGN for the page's game analysis, token by token as the command
// line annotator reads it: the games of a text, their tags, a main line
// checked move by move with chess.js, and the source's comments,
// variations and NAGs kept for the writer. A game it cannot read gets the
// annotator's message naming the game and the move.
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

// A SAN (or long algebraic, or coordinate) move taken apart, or null. A
// move that names both squares and no piece ("g1f3", "e7e8q") is any
// piece's.
function parseSan(s) {
  while (s && "+#!?".includes(s[s.length - 1])) s = s.slice(0, -1);
  const p = { castle: false, longCastle: false, anyPiece: false, piece: "P", fromFile: -1, fromRank: -1, to: null, promotion: "" };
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
  p.anyPiece = s.length > 0 && !"KQRBNP".includes(s[0]) && p.fromFile >= 0 && p.fromRank >= 0;
  return p;
}

// The one legal move (chess.js's verbose move) the SAN names, or
// {why} when there is none or more than one.
function findMove(chess, san) {
  const p = parseSan(san);
  if (!p) return { why: "not a move" };
  const found = chess.moves({ verbose: true }).filter((m) => {
    if (p.castle) return p.longCastle ? m.flags.includes("q") : m.flags.includes("k");
    if ((!p.anyPiece && m.piece.toUpperCase() !== p.piece) || m.to !== p.to) return false;
    if (p.fromFile >= 0 && m.from.charCodeAt(0) - 97 !== p.fromFile) return false;
    if (p.fromRank >= 0 && m.from.charCodeAt(1) - 49 !== p.fromRank) return false;
    return (m.promotion || "") === p.promotion;
  });
  if (found.length === 1) return { move: found[0] };
  return { why: found.length ? "ambiguous move" : "illegal move" };
}

// The FEN after a null move in the position of `fen`: the same men, the
// other side to move, no en passant square, one more reversible ply, and
// the next move number after Black's.
function nullMoveFen(fen) {
  const [placement, side, rights, , half, full] = fen.split(" ");
  const reversible = Math.min(Number(half) + 1, 150);
  const number = side === "b" ? Math.min(Number(full) + 1, 8849) : Number(full);
  return `${placement} ${side === "w" ? "b" : "w"} ${rights} - ${reversible} ${number}`;
}

// Why a game is not one of standard chess, from its Variant tag and the
// castling field of its FEN ("" when it is): Chess960 in words, any other
// variant by its name. A castling right that names a rook's file
// (Shredder-FEN, X-FEN) or a king off its e-file square is Chess960's.
function variantRefusal(variant, fen) {
  const v = variant.toLowerCase();
  if (["chess960", "chess 960", "fischerandom", "fischerrandom", "fischer random"].includes(v)) return "Chess960 games are not supported";
  if (v && !["standard", "chess", "from position"].includes(v)) return `variant ${variant} is not supported`;
  const [placement = "", , rights = ""] = fen.split(/[ \t\n\v\f\r]+/).filter(Boolean);
  for (const c of rights) if (!"KQkq-".includes(c)) return "Chess960 games are not supported";
  // The king's file on its first rank: White's on the last row, Black's on the first.
  const kingFile = (king, row) => {
    let file = 0;
    for (const c of row) {
      if (c === king) return file;
      file += c >= "1" && c <= "8" ? Number(c) : 1;
    }
    return -1;
  };
  const rows = placement.split("/");
  const white = kingFile("K", rows[rows.length - 1]);
  const black = kingFile("k", rows[0]);
  if ((/[KQ]/.test(rights) && white >= 0 && white !== 4) || (/[kq]/.test(rights) && black >= 0 && black !== 4)) return "Chess960 games are not supported";
  return "";
}

// A comment's words joined by single spaces.
const squeezed = (text) => text.split(/[ \t\n\v\f\r]+/).filter(Boolean).join(" ");

// The comment without its [%eval ...] commands (the scores an earlier
// analysis wrote): {text, had}.
function withoutEval(text) {
  let out = "";
  let i = 0;
  let had = false;
  for (;;) {
    const at = text.indexOf("[%eval", i);
    const close = at < 0 ? -1 : text.indexOf("]", at);
    if (close < 0) break;
    had = true;
    out += text.slice(i, at) + " ";
    i = close + 1;
  }
  return { text: squeezed(out + text.slice(i)), had };
}

// One side's part of a summary at text[i..] ("accuracy 91.2, inaccuracies
// 0, mistakes 1, blunders 0" or "no moves"): the index past it, or -1.
function sideEnd(text, i) {
  if (text.startsWith("no moves", i)) return i + 8;
  const m = /^accuracy \d+\.\d, inaccuracies \d+, mistakes \d+, blunders \d+/.exec(text.slice(i));
  return m ? i + m[0].length : -1;
}

// The summary an earlier run wrote before the first move, in its exact
// form: "White: ...; Black: ...", after a prefix that ends in ". ".
function isSummary(text) {
  const at = text.indexOf("White: ");
  if (at < 0 || (at > 0 && (at < 3 || text.slice(at - 2, at) !== ". "))) return false;
  const white = sideEnd(text, at + 7);
  if (white < 0 || !text.startsWith("; Black: ", white)) return false;
  return sideEnd(text, white + 9) === text.length;
}

// The move a mark's comment names ("Blunder. Nc3 was best."), or "".
function markedBest(text) {
  const head = ["Inaccuracy. ", "Mistake. ", "Blunder. "].find((h) => text.startsWith(h));
  if (!head) return "";
  const end = text.indexOf(" ", head.length);
  if (end <= head.length || text.slice(end) !== " was best.") return "";
  return text.slice(head.length, end);
}

// Takes out of the source what an earlier analysis of the game wrote, so
// that a second run replaces it instead of writing its own beside it: the
// [%eval] commands of the main line's comments (a comment left empty goes),
// the summary comment before the first move, each mark's comment
// ("Mistake. Nf3 was best.") and the last variation of that move which
// starts with the move it names; and in a game whose main line carries
// [%eval] commands, the marks $6, $2 and $4 (?!, ?, ??) of its moves.
// Everything else, [%clk] and the players' own words and lines, stays.
function dropEarlierAnalysis(game) {
  let scored = false;
  const clean = (tokens, preamble) => {
    const kept = [];
    let best = "";
    let bestVariation = -1;
    let bestEnd = 0;
    let depth = 0;
    for (let i = 0; i < tokens.length; i++) {
      const t = tokens[i];
      if (depth === 0 && t.kind === "COMMENT") {
        const { text, had } = withoutEval(t.text);
        scored = scored || had;
        if (!text || (preamble && isSummary(text))) continue;
        const named = preamble ? "" : markedBest(text);
        if (named) {
          best = named;
          continue;
        }
        kept.push(had ? { kind: "COMMENT", text } : t);
        continue;
      }
      if (depth === 0 && t.kind === "OPEN" && best) {
        let first = i + 1;
        while (first < tokens.length && tokens[first].kind === "MOVE_NUMBER") first++;
        if (first < tokens.length && tokens[first].kind === "SYMBOL" && tokens[first].text === best) bestVariation = kept.length;
      }
      if (t.kind === "OPEN") depth++;
      if (t.kind === "CLOSE") depth--;
      kept.push(t);
      if (depth === 0 && bestVariation >= 0 && bestEnd <= bestVariation) bestEnd = kept.length;
    }
    if (bestVariation >= 0) kept.splice(bestVariation, bestEnd - bestVariation);
    return kept;
  };
  game.preamble = clean(game.preamble, true);
  for (const p of game.plies) p.following = clean(p.following, false);
  if (!scored) return;
  for (const p of game.plies) p.nags = p.nags.filter((nag) => nag !== 2 && nag !== 4 && nag !== 6);
}

// "12." or "12..." before the move of the given ply of the game.
export function moveNumber(game, ply, black) {
  const index = ply + (game.blackStarted ? 1 : 0);
  return `${game.startFullmove + Math.floor(index / 2)}${black ? "..." : "."}`;
}

export const blackMoves = (game, ply) => (ply + (game.blackStarted ? 1 : 0)) % 2 === 1;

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

  // Step 1. The start position: the FEN tag's, else the usual one; a game
  // of another variant is refused by name.
  const fenTag = tag("FEN");
  const fen = fenTag ? normalizeFen(fenTag) : START_FEN;
  const variant = variantRefusal(tag("Variant"), fen);
  if (variant) return { error: variant };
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
        // A null move ("--", or ChessBase's "Z0"): the same position with the
        // other side to move, set up anew, from which the engine is sent the
        // moves after it.
        if (t.text === "--" || t.text === "Z0") {
          if (chess.inCheck()) return { error: `${where}: a null move while in check` };
          const nullFen = nullMoveFen(chess.fen());
          try {
            chess = new Chess(nullFen);
          } catch (e) {
            return { error: `${where}: the position after the null move is refused (${e.message})` };
          }
          game.plies.push({ san: "--", uci: "", from: null, to: null, promotion: undefined, fen: chess.fen(), nullFen, nags: [], following: [] });
          break;
        }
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
  dropEarlierAnalysis(game);
  game.endsInMate = chess.isCheckmate();
  game.endsInStalemate = chess.isStalemate();
  return { game };
}

// The engine's "position" command of every position of the main line; the
// final one is null when the game ends in mate or stalemate (it is not
// searched).
export function positionCommands(game) {
  let base = game.fromStartPosition ? "position startpos" : `position fen ${game.startFen}`;
  const lines = [];
  let moves = "";
  for (let k = 0; k <= game.plies.length; k++) {
    const p = game.plies[k - 1];
    // After a null move the commands start from the position it left.
    if (p && !p.uci) {
      base = `position fen ${p.nullFen}`;
      moves = "";
    } else if (p) moves += " " + p.uci;
    lines.push(moves ? `${base} moves${moves}` : base);
  }
  if (game.endsInMate || game.endsInStalemate) lines[lines.length - 1] = null;
  return lines;
}
