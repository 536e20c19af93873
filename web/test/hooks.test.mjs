// The page's hooks (web/hooks.js): an unset hook throws with its owner's
// and its own name instead of doing nothing; a set one is called; a name
// the table does not have, or a value that is not a function, is refused.
import assert from "node:assert/strict";
import { test } from "node:test";
import { hookTable, setHooks } from "../hooks.js";

test("an unset hook throws with its name; a set one runs; unknown names are refused", () => {
  const hooks = hookTable("playHooks", ["redraw", "showEval"]);
  assert.throws(() => hooks.redraw(), /^Error: playHooks\.redraw was called before it was set$/);
  const seen = [];
  setHooks(hooks, { showEval: (score) => seen.push(score) });
  hooks.showEval(42);
  assert.deepEqual(seen, [42]);
  assert.throws(() => hooks.redraw(), /playHooks\.redraw/, "setting one hook leaves the others unset");
  assert.throws(() => setHooks(hooks, { redraww: () => {} }), /no hook named redraww/);
  assert.throws(() => setHooks(hooks, { redraw: null }), /the hook redraw must be a function/);
  assert.throws(() => {
    hooks.redrawAll = () => {};
  }, TypeError);
});
