// For a host that cannot set response headers: the page registers its
// service worker (service-worker.js), which serves this site again with the
// two headers of cross-origin isolation (Cross-Origin-Opener-Policy:
// same-origin, Cross-Origin-Embedder-Policy: require-corp) that the
// engine's shared memory needs, but only once the engine has loaded, so
// such a host's first visit cannot run it. Included first in index.html
// (<script src="isolation-shim.js"></script>), this script registers the
// worker at once and reloads the page once it is in control: the first
// visit runs too. Where the headers are set it does nothing.
"use strict";

if (typeof window === "undefined") {
  // A browser that registered this script itself as the worker (as the
  // shim once did) gets the page's worker.
  importScripts("service-worker.js");
} else if (!window.crossOriginIsolated && window.isSecureContext && "serviceWorker" in navigator) {
  // Register, then reload once the worker controls the page (a session
  // flag keeps a browser that still refuses from reloading for ever).
  const worker = new URL("service-worker.js", document.currentScript.src);
  if (!sessionStorage.getItem("vestral-isolation-reload")) {
    navigator.serviceWorker.register(worker).then(() => {
      const reload = () => {
        sessionStorage.setItem("vestral-isolation-reload", "1");
        window.location.reload();
      };
      if (navigator.serviceWorker.controller) reload();
      else navigator.serviceWorker.addEventListener("controllerchange", reload);
    });
  }
}
