// Starting the system's Chromium headless through playwright-core, and the
// page's server, for the browser tests. Nothing downloads a browser: the
// test uses the chromium on PATH or is skipped.
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { serve } from "../serve.mjs";
import { after, afterEach, before, beforeEach } from "node:test";

// The size of the page at desktop and at phone width.
export const DESKTOP = { width: 1200, height: 860 };
export const PHONE = { width: 390, height: 844 };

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
    viewport: DESKTOP,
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

// The page's server on a free port and Chromium, shared by a test file's
// tests; each test asks for a fresh page of its own (newPage), so that no
// test depends on what another left on its page. A page's console errors
// and uncaught exceptions are collected in its `errors`. close() stops the
// browser and the server (its open connections too).
// Each page starts with an empty library (the games the page keeps in
// IndexedDB), so that no test finds another's game resumed on its board;
// `keepLibrary` keeps it across pages and reloads, for the library's test.
export async function openBrowser(web, { keepLibrary = false } = {}) {
  const server = await serve(web, 0);
  const url = `http://127.0.0.1:${server.address().port}/`;
  const browser = await launchChromium(findChromium());
  if (!keepLibrary) await browser.context.addInitScript(() => indexedDB.deleteDatabase("vestral"));
  // A new page at that size, loaded when `load` (until the engine has
  // answered uciok) or left blank.
  const newPage = async ({ viewport = DESKTOP, load = true } = {}) => {
    const page = await browser.context.newPage();
    await page.setViewportSize(viewport);
    const errors = [];
    page.on("console", (m) => m.type() === "error" && errors.push(m.text()));
    page.on("pageerror", (e) => errors.push(e.message));
    if (load) await loadPage(page, url);
    return { page, errors };
  };
  const close = async () => {
    await browser.close();
    shutDown(server);
  };
  return { url, context: browser.context, newPage, close };
}

// Loads the page at `url` and waits until the engine has answered uciok.
export async function loadPage(page, url) {
  await page.goto(url);
  await page.waitForFunction(() => document.body.dataset.engineLoadMs, null, { timeout: 30000 });
}

// In the describe block it is called from: one Chromium for the block and a
// fresh page for each test at the given viewport, handed to use(page,
// errors) before the test; the page is closed after it, and none may have
// logged an error. Returns nothing: the block keeps the page it is handed.
export function freshPageForEachTest(web, viewport, use) {
  let session, page, errors;
  before(async () => {
    session = await openBrowser(web);
  });
  after(async () => {
    if (session) await session.close();
  });
  beforeEach(async () => {
    ({ page, errors } = await session.newPage({ viewport }));
    use(page, errors);
  });
  afterEach(async () => {
    await page.close();
    if (errors.length) throw new Error(`the page logged: ${errors.join(" | ")}`);
  });
}

// Moves typed in the page's move box, one by one.
export async function typeMoves(page, ...sans) {
  for (const san of sans) {
    await page.fill("#move-input", san);
    await page.press("#move-input", "Enter");
  }
}
