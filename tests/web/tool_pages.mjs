// What the patch page's and the tile page's tests share: the built site on
// 127.0.0.1, the system's Chromium driven by playwright-core, the native
// mtool to compare with, files chosen on a page and its downloads read back.
//
// Settings come from the environment (tests/web/CMakeLists.txt sets them):
// MT_WEB_SITE (the built site), MTOOL and MERVANTO (the native programs),
// MT_WEB_MODULES (web/node_modules) and, optionally, CHROMIUM. A missing
// one fails the test: nothing is skipped. MT_SHOW_CONSOLE=1 shows the pages' console lines (for bench/web_patch.mjs
// and debugging).
import { spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import os from "node:os";
import path from "node:path";

export function setting(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set (tests/web/CMakeLists.txt sets it)`);
  return value;
}

// The browser and the server are the editor page's tests' (browser.mjs).
export { launchBrowser, startServer } from "./browser.mjs";

// A page of a new context on `name` (patch.html, tiles.html); page errors
// are kept in page.errors.
export async function openPage(browser, url, name) {
  const context = await browser.newContext({ acceptDownloads: true, viewport: { width: 1100, height: 800 } });
  const page = await context.newPage();
  page.errors = [];
  page.on("pageerror", (error) => page.errors.push(error.message));
  if (process.env.MT_SHOW_CONSOLE) page.on("console", (m) => console.log("page:", m.text()));
  await page.goto(new URL(name, url).href);
  return page;
}

// Runs the native mtool in `cwd`; its status, output and errors.
export function mtool(args, cwd) {
  const run = spawnSync(setting("MTOOL"), args, { cwd, encoding: "utf8", timeout: 60000 });
  if (run.error) throw run.error;
  return { status: run.status, stdout: run.stdout, stderr: run.stderr };
}

// A new folder for a test's files, removed by the returned function.
export function scratch() {
  const dir = mkdtempSync(path.join(os.tmpdir(), "mt-pages-"));
  return { dir, file: (name) => path.join(dir, name), remove: () => rmSync(dir, { recursive: true, force: true }) };
}

// The bytes of the download that `action` starts, with its name.
export async function download(page, action) {
  const [started] = await Promise.all([page.waitForEvent("download", { timeout: 30000 }), action()]);
  return { name: started.suggestedFilename(), bytes: readFileSync(await started.path()) };
}

// The file that `action` makes the page offer (window.mtPages.lastDownload),
// read from the page: for a run of downloads from one page, which Chromium
// may hold back as "multiple automatic downloads" once the click that asked
// for one is a while ago.
export async function offered(page, action) {
  const before = await page.evaluate(() => window.mtPages.downloads.length);
  await action();
  await page.waitForFunction((n) => window.mtPages.downloads.length > n, before, { timeout: 30000 });
  const { name, bytes } = await page.evaluate(async () => {
    const last = window.mtPages.downloads[window.mtPages.downloads.length - 1];
    return { name: last.name, bytes: Array.from(new Uint8Array(await window.mtPages.lastDownload.arrayBuffer())) };
  });
  return { name, bytes: Buffer.from(bytes) };
}

// Waits until the page's worker has answered everything asked of it.
export async function settled(page) {
  await page.waitForFunction(() => window.mtPages && window.mtPages.busy === 0, null, { timeout: 30000 });
}
