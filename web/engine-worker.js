// The worker that runs one WebAssembly program of vestral: the engine
// ("vestral.js", reading its commands from the shared ring) or the
// developer program ("vestral-tools.js", e.g. bench 8). Every line the
// program prints goes to the page as {line}; its end as {exit}; a failure
// to load or to get memory as {error}. A classic worker, since the
// Emscripten factory is a classic script.
"use strict";

// A module with one SIMD instruction: a browser that validates it runs the
// build with WebAssembly SIMD (a few percent faster), any other the plain
// one. Both builds share this script's JavaScript glue.
const SIMD_PROBE = new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0, 10, 10, 1, 8, 0, 65, 0, 253, 15, 253, 98, 11]);
const simd = typeof WebAssembly === "object" && WebAssembly.validate(SIMD_PROBE);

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
    locateFile: (path, prefix) => prefix + (simd ? path.replace(/\.wasm$/, "-simd.wasm") : path),
    print: (line) => self.postMessage({ line }),
    printErr: (line) => self.postMessage({ stderr: line }),
    onExit: (code) => self.postMessage({ exit: code }),
    onAbort: (what) => self.postMessage({ error: String(what) }),
  }).catch((e) => self.postMessage({ error: String((e && e.message) || e) }));
};
