// The page's service worker, with two jobs. It keeps a copy of the page's
// files (the page, its scripts and board, both WebAssembly builds) so that
// after one visit the page loads and plays with no network; and it gives
// every same-origin answer the two headers of cross-origin isolation
// (Cross-Origin-Opener-Policy: same-origin, Cross-Origin-Embedder-Policy:
// require-corp), which the engine's shared memory needs and a host that
// cannot set headers leaves out (isolation-shim.js registers this worker
// on such a host on the first visit). web/build.sh writes the build's file
// list and version below: every build that changes a file is a new worker
// with a cache of its own, which replaces the older one when it activates.
"use strict";

const VERSION = "unbuilt";
const FILES = [];
const CACHE = `vestral-page-${VERSION}`;

// On install: every file of the build is fetched into the worker's cache,
// past the browser's HTTP cache, all or none. When one fails the worker is
// not installed (the one before it, if any, stays with its cache) and the
// browser tries again on a later visit.
self.addEventListener("install", (event) => {
  event.waitUntil(
    (async () => {
      try {
        const cache = await caches.open(CACHE);
        await cache.addAll(FILES.map((file) => new Request(file, { cache: "no-cache" })));
      } catch (e) {
        await caches.delete(CACHE);
        throw e;
      }
      await self.skipWaiting();
    })(),
  );
});

// On activation: the older builds' caches go, and the worker takes over the open
// pages (the first visit's too).
self.addEventListener("activate", (event) => {
  event.waitUntil(
    (async () => {
      for (const name of await caches.keys()) if (name.startsWith("vestral-page-") && name !== CACHE) await caches.delete(name);
      await self.clients.claim();
    })(),
  );
});

// Each same-origin request is answered from the cache when the file
// is there (the page's own address by index.html), else from the network;
// either way with the isolation headers.
self.addEventListener("fetch", (event) => {
  const request = event.request;
  const url = new URL(request.url);
  if (url.origin !== self.location.origin) return;
  event.respondWith(answer(request, url).then(isolated));
});

async function answer(request, url) {
  if (request.method === "GET") {
    const cache = await caches.open(CACHE);
    const navigation = request.mode === "navigate";
    const key = navigation && url.pathname.endsWith("/") ? new URL("index.html", url) : request;
    const cached = await cache.match(key, { ignoreSearch: navigation });
    if (cached) return cached;
  }
  return fetch(request);
}

// The response again with the headers of cross-origin isolation (an opaque
// one cannot be read, and passes as it is).
function isolated(response) {
  if (response.status === 0) return response;
  const headers = new Headers(response.headers);
  headers.set("Cross-Origin-Opener-Policy", "same-origin");
  headers.set("Cross-Origin-Embedder-Policy", "require-corp");
  headers.set("Cross-Origin-Resource-Policy", "same-origin");
  return new Response(response.body, { status: response.status, statusText: response.statusText, headers });
}
