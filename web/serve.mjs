// Serves a directory (the built page, build/web) on localhost with the two
// headers that make it cross-origin isolated, which the engine's shared
// memory needs: Cross-Origin-Opener-Policy: same-origin and
// Cross-Origin-Embedder-Policy: require-corp; and with the page's
// Content-Security-Policy, X-Content-Type-Options: nosniff and a
// Referrer-Policy that sends no referrer.
//   node web/serve.mjs [directory] [port]     (port 0: any free one)
import { createServer } from "node:http";
import { readFile, stat } from "node:fs/promises";
import { extname, join, normalize, resolve, sep } from "node:path";
import { fileURLToPath } from "node:url";

const TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".mjs": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".svg": "image/svg+xml",
  ".wasm": "application/wasm",
  ".json": "application/json",
  ".png": "image/png",
  ".map": "application/json",
  ".webmanifest": "application/manifest+json",
};

// What the page may load: its own files, its workers and its WebAssembly
// ('wasm-unsafe-eval' compiles it), style attributes (the board sets them
// on a dragged piece) and nothing else; no page may frame it. index.html
// carries the same policy, less frame-ancestors, for a host that sends no
// headers.
export const CONTENT_SECURITY_POLICY =
  "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; worker-src 'self'; connect-src 'self'; img-src 'self' data:; " +
  "style-src 'self'; style-src-attr 'unsafe-inline'; font-src 'self'; manifest-src 'self'; media-src 'none'; object-src 'none'; " +
  "base-uri 'self'; form-action 'self'; frame-ancestors 'none'";

// Starts the server; resolves with it once it listens (server.address().port).
// isolated: false leaves the two headers out (to see the page explain that
// it cannot run so).
export function serve(directory, port = 8080, { host = "127.0.0.1", isolated = true } = {}) {
  const root = resolve(directory);
  const server = createServer(async (request, response) => {
    const headers = {
      "Cache-Control": "no-cache",
      "Content-Security-Policy": CONTENT_SECURITY_POLICY,
      "X-Content-Type-Options": "nosniff",
      "Referrer-Policy": "no-referrer",
    };
    if (isolated) {
      headers["Cross-Origin-Opener-Policy"] = "same-origin";
      headers["Cross-Origin-Embedder-Policy"] = "require-corp";
      headers["Cross-Origin-Resource-Policy"] = "same-origin";
    }
    try {
      const path = decodeURIComponent(new URL(request.url, "http://localhost").pathname);
      let file = normalize(join(root, path));
      if (file !== root && !file.startsWith(root + sep)) throw new Error("outside");
      if ((await stat(file)).isDirectory()) file = join(file, "index.html");
      const body = await readFile(file);
      response.writeHead(200, { ...headers, "Content-Type": TYPES[extname(file)] || "application/octet-stream" });
      response.end(request.method === "HEAD" ? undefined : body);
    } catch {
      response.writeHead(404, { ...headers, "Content-Type": "text/plain" });
      response.end("not found\n");
    }
  });
  return new Promise((resolvePromise, reject) => {
    server.once("error", reject);
    server.listen(port, host, () => resolvePromise(server));
  });
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const directory = process.argv[2] || "build/web";
  const port = Number(process.argv[3] || process.env.PORT || 8080);
  const server = await serve(directory, port);
  console.log(`serving ${directory} at http://127.0.0.1:${server.address().port}/ (Ctrl-C ends)`);
}
