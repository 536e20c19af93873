// Writing an analysed game as the command line annotator writes it: the
// tags with an Annotator tag, a summary comment, an [%eval] comment after
// every move, the marks as NAGs, the better lines as variations, and the
// source's own comments, variations and NAGs unless stripped, in lines of
// at most 79 bytes.
import { blackMoves, moveNumber } from "./pgn-read.js";
import { evalText } from "./judge.js";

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
