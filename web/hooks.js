// Hooks: the routines a module calls but may not import (a controller's
// redraw, which only main.js can hand it without an import cycle). Each
// one throws with its name until it is set, so that a missed wiring shows
// on the first call instead of doing nothing; the table is sealed, so that
// a misspelt name cannot be set beside the real one.

// A table of hooks for `owner`, each one unset.
export function hookTable(owner, names) {
  const table = {};
  for (const name of names)
    table[name] = () => {
      throw new Error(`${owner}.${name} was called before it was set`);
    };
  return Object.seal(table);
}

// Sets some of a table's hooks; a name the table does not have, or a value
// that is not a function, is refused with its name.
export function setHooks(table, routines) {
  for (const [name, routine] of Object.entries(routines)) {
    if (!Object.hasOwn(table, name)) throw new Error(`no hook named ${name}`);
    if (typeof routine !== "function") throw new Error(`the hook ${name} must be a function`);
    table[name] = routine;
  }
}
