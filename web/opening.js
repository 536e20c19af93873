// The opening's ECO code and name for the position on the board, drawn in
// the line above the move list: the deepest named position along the line
// from the record's start to the shown move. The names are the review
// module's (review.js), which is big: it is loaded the first time the board
// leaves the start position, and until it has loaded the line stays empty.
import { loadReview } from "./review.js";
import { record } from "./state.js";

let reviewer = null;
let loading = false;
let shownText = null;

// The text the review module names: the start FEN and the moves of the
// shown line up to the shown move, in UCI; after a null move ("--"), which
// the module cannot play, from the position it left.
function lineText() {
  const shown = record.moves.slice(0, record.view);
  const lastNull = shown.map((m) => m.lan).lastIndexOf("--");
  const fen = lastNull >= 0 ? shown[lastNull].fen : record.startFen;
  const moves = shown.slice(lastNull + 1).map((m) => m.lan);
  return moves.length ? `${fen} moves ${moves.join(" ")}` : fen;
}

// Draws the opening's line after a redraw: the module loaded on first need
// (the line drawn again once it is there), the name looked up only when
// the shown line has changed, nothing shown where no position is named.
export function renderOpening() {
  const el = document.getElementById("opening");
  if (!reviewer) {
    el.hidden = true;
    if (!loading && record.view > 0) {
      loading = true;
      loadReview().then(
        (r) => {
          reviewer = r;
          renderOpening();
        },
        () => {},
      );
    }
    return;
  }
  const text = lineText();
  if (text === shownText) return;
  shownText = text;
  let opening = null;
  try {
    opening = reviewer.opening(text);
  } catch {
    // a reply the page cannot read: no name
  }
  const named = Boolean(opening && opening.eco && opening.name);
  el.hidden = !named;
  el.querySelector(".eco").textContent = named ? opening.eco : "";
  el.querySelector(".name").textContent = named ? opening.name : "";
}
