// Starting the system's Chromium headless through playwright-core, and the
// page's server, for the browser tests. Nothing downloads a browser: the
// test uses the chromium on PATH or is skipped.
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { serve } from "../serve.mjs";

// The chromium on PATH, or null.
export function findChromium() {
  for (const name of ["chromium", "chromium-browser"]) {
    try {
      return execFileSync("sh", ["-c", `command -v ${name}`], { encoding: "utf8" }).trim() || null;
    } catch {
      // not this one
    }
  }
  return null;
}

// Launches it headless with a fresh profile, without the background
// traffic a browser makes on its own (updates, sync, QUIC). Chromium's
// sandbox cannot run as root: there playwright passes --no-sandbox.
export async function launchChromium(executablePath) {
  const { chromium } = await import("playwright-core");
  const profile = mkdtempSync(join(tmpdir(), "vestral-chromium-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath,
    headless: true,
    chromiumSandbox: !(process.getuid && process.getuid() === 0),
    args: [
      "--headless",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
    viewport: { width: 1200, height: 860 },
  });
  const close = async () => {
    await context.close();
    rmSync(profile, { recursive: true, force: true });
  };
  return { context, close };
}

// Why a browser test cannot run here, or false: it needs the page's build
// (VESTRAL_WEB), the native program when it compares the page with it
// (VESTRAL_NATIVE_TOOLS), and a chromium on PATH. A reason is printed
// under the test's name.
export function browserTestSkip(name, { native = false } = {}) {
  const skip =
    !process.env.VESTRAL_WEB || (native && !process.env.VESTRAL_NATIVE_TOOLS)
      ? `${native ? "VESTRAL_WEB and VESTRAL_NATIVE_TOOLS" : "VESTRAL_WEB"} must be set (make web-test)`
      : !findChromium()
        ? "no chromium on PATH (scripts/ensure-deps.sh chromium installs it): the page is not tested in a browser"
        : false;
  if (skip) console.log(`# ${name} skipped: ${skip}`);
  return skip;
}

// Stops a server at once, its open keep-alive connections too.
export function shutDown(server) {
  server.close();
  server.closeAllConnections();
}

// The page's server on a free port, Chromium, and one page in it whose
// console errors and uncaught exceptions are collected in `errors`;
// close() stops the browser and the server (its open connections too).
export async function openBrowserPage(web) {
  const server = await serve(web, 0);
  const url = `http://127.0.0.1:${server.address().port}/`;
  const browser = await launchChromium(findChromium());
  const page = await browser.context.newPage();
  const errors = [];
  page.on("console", (m) => m.type() === "error" && errors.push(m.text()));
  page.on("pageerror", (e) => errors.push(e.message));
  const close = async () => {
    await browser.close();
    shutDown(server);
  };
  return { url, browser, page, errors, close };
}
