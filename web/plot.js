// The small plot of the engine's score by move after a game: White's
// advantage up, Black's down, on the page's own SVG (no charting package:
// a polyline and a filled area are all it takes).
const NS = "http://www.w3.org/2000/svg";

// An SVG element with its attributes.
function element(name, attributes) {
  const el = document.createElementNS(NS, name);
  for (const [key, value] of Object.entries(attributes)) el.setAttribute(key, value);
  return el;
}

// scores: one entry per ply, from -1 (Black wins) to 1 (White wins), or
// null where the engine gave none (the person's moves carry the last one
// on). `current` marks the ply shown on the board. `marks`, beside the
// scores, gives a marked move's kind ("inaccuracy", "mistake", "blunder")
// and title ({kind, title}) for a dot in its colour with a tooltip. Only
// the first `known` scores are drawn (an analysis still running), on the
// scale of all of them.
export function drawScorePlot(svg, scores, current, marks = [], known = scores.length) {
  svg.textContent = "";
  const width = 300, height = 100, middle = height / 2;
  const n = scores.length;
  const x = (i) => (n <= 1 ? width / 2 : (i / (n - 1)) * width);
  const y = (s) => middle - s * (middle - 4);
  let last = 0;
  const points = scores.map((s, i) => {
    if (s !== null) last = s;
    return [x(i), y(last)];
  });
  svg.appendChild(element("rect", { x: 0, y: 0, width, height: middle, class: "plot-white-half" }));
  svg.appendChild(element("rect", { x: 0, y: middle, width, height: middle, class: "plot-black-half" }));
  const drawn = points.slice(0, known);
  if (drawn.length > 0) {
    const line = drawn.map(([px, py]) => `${px.toFixed(1)},${py.toFixed(1)}`).join(" ");
    svg.appendChild(element("polygon", { points: `0,${middle} ${line} ${x(drawn.length - 1).toFixed(1)},${middle}`, class: "plot-area" }));
    svg.appendChild(element("polyline", { points: line, class: "plot-line" }));
  }
  svg.appendChild(element("line", { x1: 0, y1: middle, x2: width, y2: middle, class: "plot-axis" }));
  if (current > 0 && current <= n) {
    const cx = x(current - 1);
    svg.appendChild(element("line", { x1: cx, y1: 0, x2: cx, y2: height, class: "plot-cursor" }));
  }
  // The dots: lines of no length with round ends, which stay round in the
  // stretched drawing as their stroke does not scale.
  marks.forEach((mark, i) => {
    if (!mark || i >= n) return;
    const [px, py] = points[i];
    const dot = element("line", { x1: px, y1: py, x2: px, y2: py, class: `plot-dot plot-dot-${mark.kind}`, "data-index": i });
    if (mark.title) dot.appendChild(element("title", {})).textContent = mark.title;
    svg.appendChild(dot);
  });
}
