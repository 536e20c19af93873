// Whole-game annotation for the page, written to give the command line
// annotator's output byte for byte: the same PGN reading (tokens, games, a
// main line checked move by move, the source's comments, variations and
// NAGs kept), the same judgement (winning chances on vestral's curve,
// marks by the chance a move gave away, each side's accuracy, the better
// line of each marked move) and the same PGN writer (tags, a summary
// comment, [%eval] comments, NAGs, variations, lines of at most 79 bytes).
// Pure functions over chess.js; the engine's part is the caller's. The
// three parts live in their own modules, gathered here.
export * from "./pgn-read.js";
export * from "./judge.js";
export * from "./pgn-write.js";
