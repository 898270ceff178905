// What the patch page's and the tile page's tests share: the built site on
// 127.0.0.1, the system's Chromium driven by playwright-core, the native
// mtool to compare with, files chosen on a page and its downloads read back.
//
// Settings come from the environment (tests/web/CMakeLists.txt sets them):
// MT_WEB_SITE (the built site), MTOOL (the native mtool), MT_WEB_MODULES
// (web/node_modules) and, optionally, CHROMIUM and MERVANTO (else the one
// of mtool's build). A missing one fails the test: nothing is skipped.
// MT_SHOW_CONSOLE=1 shows the pages' console lines (for bench/web_patch.mjs
// and debugging).
import { spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));

export function setting(name) {
  if (name === "MERVANTO" && !process.env.MERVANTO && process.env.MTOOL) {
    return path.join(path.dirname(process.env.MTOOL), "..", "tileconv", "MERVANTO");
  }
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set (tests/web/CMakeLists.txt sets it)`);
  return value;
}

function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  const found = spawnSync("sh", ["-c", "command -v chromium || command -v chromium-browser"], { encoding: "utf8" });
  if (found.status === 0 && found.stdout.trim()) return found.stdout.trim().split("\n")[0];
  throw new Error("no chromium on PATH (tools/deps.sh installs Debian's chromium)");
}

export async function launchBrowser() {
  const { chromium } = await import(pathToFileURL(path.join(setting("MT_WEB_MODULES"), "playwright-core", "index.mjs")));
  return chromium.launch({
    executablePath: chromiumPath(),
    headless: true,
    args: ["--disable-gpu", "--no-first-run", "--disable-background-networking", "--disable-component-update"],
  });
}

export async function startServer() {
  const { serve } = await import(pathToFileURL(path.resolve(here, "../../web/serve.mjs")));
  return serve(setting("MT_WEB_SITE"), 0);
}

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
