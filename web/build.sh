#!/bin/sh
# Lays out the page in the output directory: the page's own files, the
# engine's WebAssembly build with the review module, and the two packages
# it uses (installed from package-lock.json by npm ci when missing or out
# of date).
#   web/build.sh <wasm build directory> <output directory> [<SIMD build directory>]
# The SIMD build's programs go beside the plain ones as vestral-simd.wasm
# and vestral-tools-simd.wasm; the two builds must share their JavaScript.
set -e
here=$(cd "$(dirname "$0")" && pwd)
wasm=$1
out=$2
simd=$3
[ -f "$wasm/vestral.wasm" ] && [ -f "$wasm/vestral-tools.wasm" ] && [ -f "$wasm/vestral-review.wasm" ] || { echo "web/build.sh: no WebAssembly build in $wasm" >&2; exit 1; }
if [ -n "$simd" ]; then
  for p in vestral vestral-tools; do
    cmp -s "$wasm/$p.js" "$simd/$p.js" || { echo "web/build.sh: $simd/$p.js is not the plain build's" >&2; exit 1; }
  done
fi

if [ ! -f "$here/node_modules/.package-lock.json" ] || [ "$here/package-lock.json" -nt "$here/node_modules/.package-lock.json" ]; then
  (cd "$here" && npm ci --no-audit --no-fund --loglevel=error)
fi

rm -rf "$out/vendor"
mkdir -p "$out/vendor/cm-chessboard"
cp "$here"/index.html "$here"/style.css "$here"/*.js "$here"/node-run.mjs "$here"/serve.mjs "$out/"
cp "$wasm"/vestral.js "$wasm"/vestral.wasm "$wasm"/vestral-tools.js "$wasm"/vestral-tools.wasm "$out/"
cp "$wasm"/vestral-review.js "$wasm"/vestral-review.wasm "$out/"
rm -f "$out/vestral-simd.wasm" "$out/vestral-tools-simd.wasm"
if [ -n "$simd" ]; then
  cp "$simd/vestral.wasm" "$out/vestral-simd.wasm"
  cp "$simd/vestral-tools.wasm" "$out/vestral-tools-simd.wasm"
fi
cp "$here/node_modules/chess.js/dist/esm/chess.js" "$out/vendor/chess.js"
cp -R "$here/node_modules/cm-chessboard/src" "$here/node_modules/cm-chessboard/assets" "$out/vendor/cm-chessboard/"
cp "$here/node_modules/cm-chessboard/LICENSE" "$out/vendor/cm-chessboard/LICENSE"
cp "$here/node_modules/chess.js/LICENSE" "$out/vendor/chess.js.LICENSE" 2>/dev/null || true
mkdir -p "$out/icons"
cp "$here"/manifest.webmanifest "$out/"
cp "$here"/icons/* "$out/icons/"

# The service worker with the build's file list and version, a hash of the
# files' names and contents: a build that changes any file is a new worker
# with a new cache. The test screenshots and the Node.js runner stay out.
node --input-type=module - "$here/service-worker.js" "$out" <<'EOF'
import { createHash } from "node:crypto";
import { readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join, relative, sep } from "node:path";
const [template, out] = process.argv.slice(2);
const leaveOut = (file) => ["service-worker.js", "node-run.mjs", "serve.mjs"].includes(file) || file.startsWith("screenshots/");
const files = readdirSync(out, { recursive: true, withFileTypes: true })
  .filter((entry) => entry.isFile())
  .map((entry) => relative(out, join(entry.parentPath ?? entry.path, entry.name)).split(sep).join("/"))
  .filter((file) => !leaveOut(file))
  .sort();
const hash = createHash("sha256");
for (const file of files) hash.update(`${file}\0`).update(readFileSync(join(out, file)));
const version = hash.digest("hex").slice(0, 16);
const worker = readFileSync(template, "utf8")
  .replace(/^const VERSION = .*$/m, `const VERSION = "${version}";`)
  .replace(/^const FILES = .*$/m, `const FILES = ${JSON.stringify(files, null, 2)};`);
writeFileSync(join(out, "service-worker.js"), worker);
console.log(`offline: ${files.length} files in the service worker's cache, version ${version}`);
EOF
echo "page:   $out/index.html ($(wc -c <"$out/vestral.wasm") bytes of WebAssembly)"
