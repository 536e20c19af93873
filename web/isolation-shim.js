// For a host that cannot set response headers: a service worker that
// serves this site again with the two headers of cross-origin isolation
// (Cross-Origin-Opener-Policy: same-origin, Cross-Origin-Embedder-Policy:
// require-corp), which the engine's shared memory needs. Include it first
// in index.html (<script src="isolation-shim.js"></script>): on the first
// visit it registers itself and reloads the page once; from then on the
// page is isolated. Where the headers are set it does nothing.
"use strict";

if (typeof window === "undefined") {
  // The service worker: every same-origin answer gets the headers.
  self.addEventListener("install", () => self.skipWaiting());
  self.addEventListener("activate", (event) => event.waitUntil(self.clients.claim()));
  self.addEventListener("fetch", (event) => {
    const request = event.request;
    if (new URL(request.url).origin !== self.location.origin) return;
    event.respondWith(
      fetch(request).then((response) => {
        if (response.status === 0) return response;
        const headers = new Headers(response.headers);
        headers.set("Cross-Origin-Opener-Policy", "same-origin");
        headers.set("Cross-Origin-Embedder-Policy", "require-corp");
        headers.set("Cross-Origin-Resource-Policy", "same-origin");
        return new Response(response.body, { status: response.status, statusText: response.statusText, headers });
      }),
    );
  });
} else if (!window.crossOriginIsolated && window.isSecureContext && "serviceWorker" in navigator) {
  // The page: register, then reload once the worker controls the page (a
  // session flag keeps a browser that still refuses from reloading for
  // ever).
  const script = document.currentScript.src;
  if (!sessionStorage.getItem("vestral-isolation-reload")) {
    navigator.serviceWorker.register(script).then(() => {
      const reload = () => {
        sessionStorage.setItem("vestral-isolation-reload", "1");
        window.location.reload();
      };
      if (navigator.serviceWorker.controller) reload();
      else navigator.serviceWorker.addEventListener("controllerchange", reload);
    });
  }
}
