// The words of a reviewed game, shared by its controller (the marks it puts
// on the record's moves) and its panel (the list of marked moves): the
// marks' names and symbols, a move's number and SAN, the better line.

// The marks as the page shows them, by the review's number (1 to 3).
export const MARKS = [
  null,
  { name: "Inaccuracy", symbol: "?!", kind: "inaccuracy" },
  { name: "Mistake", symbol: "?", kind: "mistake" },
  { name: "Blunder", symbol: "??", kind: "blunder" },
];

// A tag's value in the game, or "".
export const tagOf = (game, name) => (game.tags.find((t) => t.name === name) || { value: "" }).value;

// Whether Black makes the move of ply k of the game.
export const blackMoves = (game, k) => (k + (game.blackStarted ? 1 : 0)) % 2 === 1;

// A score as uci.js has it ({cp} or {mate}) from the review's form.
export const toUci = (s) => (s.mate ? { mate: s.value } : { cp: s.value });

// "5... Bxd1": the move of ply i with its number.
export function moveLabel(game, i) {
  const black = blackMoves(game, i);
  return `${game.startFullmove + Math.floor((i + (game.blackStarted ? 1 : 0)) / 2)}${black ? "..." : "."} ${game.plies[i].san}`;
}

// "Mistake. Nf3 was best." with the engine's line.
export function betterText(game, j, i) {
  const m = MARKS[j.marks[i]];
  const line = j.betterLines[i];
  if (!line.length) return m.name + ".";
  const black0 = blackMoves(game, i);
  const parts = line.map((san, k) => {
    const index = i + k + (game.blackStarted ? 1 : 0);
    const number = game.startFullmove + Math.floor(index / 2);
    if (k === 0) return `${number}${black0 ? "..." : "."} ${san}`;
    return index % 2 === 0 ? `${number}. ${san}` : san;
  });
  return `${m.name}. ${line[0]} was best: ${parts.join(" ")}`;
}

// The person's name of a side ("White" or "Black"), or "" when the game
// names none.
export function playerName(game, side) {
  const name = tagOf(game, side);
  return name && name !== "?" ? name : "";
}
