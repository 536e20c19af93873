// The worker that runs one WebAssembly program of vestral: the engine
// ("vestral.js", reading its commands from the shared ring) or the
// developer program ("vestral-tools.js", e.g. bench 8). Every line the
// program prints goes to the page as {line}; its end as {exit}; a failure
// to load or to get memory as {error}. A classic worker, since the
// Emscripten factory is a classic script.
"use strict";

self.onmessage = (event) => {
  const { script, factory, ring, args } = event.data;
  try {
    importScripts(script);
  } catch (e) {
    self.postMessage({ error: "cannot load " + script + ": " + e.message });
    return;
  }
  self[factory]({
    vestralRing: ring,
    arguments: args || [],
    print: (line) => self.postMessage({ line }),
    printErr: (line) => self.postMessage({ stderr: line }),
    onExit: (code) => self.postMessage({ exit: code }),
    onAbort: (what) => self.postMessage({ error: String(what) }),
  }).catch((e) => self.postMessage({ error: String((e && e.message) || e) }));
};
