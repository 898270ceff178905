// What the web edition's tests share: the built site served on 127.0.0.1,
// the system's Chromium driven by playwright-core, the editor page's
// session (window.misedit) and the native editor on the scripted platform
// (misedit_fake) to compare with.
//
// Settings come from the environment, which tests/web/CMakeLists.txt sets:
// MT_WEB_SITE (the built site), MISEDIT_FAKE (the native editor on the fake
// platform), MT_WEB_MODULES (web/node_modules) and, optionally, CHROMIUM
// (else the chromium found on PATH). A missing one fails the test: nothing
// is skipped.
import { execFileSync, spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync, existsSync, readdirSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));

function setting(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set (tests/web/CMakeLists.txt sets it)`);
  return value;
}

export const siteDir = () => setting("MT_WEB_SITE");

// Every wait's limit, scaled as the native tests' are (MT_TEST_TIME_SCALE,
// default 1): a slow or busy machine gets more time, no run gets slower.
const kTimeScale = Number(process.env.MT_TEST_TIME_SCALE ?? 1) > 0 ? Number(process.env.MT_TEST_TIME_SCALE ?? 1) : 1;
export const scaledMs = (ms) => ms * kTimeScale;
export const fakeEditor = () => setting("MISEDIT_FAKE");

function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ["chromium", "chromium-browser"]) {
    const found = spawnSync("sh", ["-c", `command -v ${name}`], { encoding: "utf8" });
    if (found.status === 0 && found.stdout.trim()) return found.stdout.trim();
  }
  throw new Error("no chromium on PATH (tools/deps.sh installs Debian's chromium)");
}

// Chromium without a GPU, without the network's background services (this
// machine's network is closed) and with a profile of its own.
export async function launchBrowser() {
  const { chromium } = await import(pathToFileURL(path.join(setting("MT_WEB_MODULES"), "playwright-core", "index.mjs")));
  return chromium.launch({
    executablePath: chromiumPath(),
    headless: true,
    args: [
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
  });
}

export async function startServer() {
  const { serve } = await import(pathToFileURL(path.resolve(here, "../../web/serve.mjs")));
  return serve(siteDir(), 0);
}

// A page of a new context (its own storage) on the editor page, once the
// first frame is shown. The viewport makes the picture 960 x 720 CSS pixels
// (3 per canvas pixel across, 3.6 down).
export async function openEditor(browser, url, { viewport = { width: 960, height: 900 } } = {}) {
  const context = await browser.newContext({ viewport, acceptDownloads: true });
  context.setDefaultTimeout(scaledMs(30000));
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.message));
  page.errors = errors;
  page.downloads = [];
  page.on("download", (download) => page.downloads.push(download));
  await page.goto(url);
  await waitReady(page);
  return page;
}

export async function waitReady(page) {
  await page.waitForFunction(() => window.misedit && window.misedit.ready, null, { timeout: scaledMs(10000) });
}

export const passes = (page) => page.evaluate(() => window.misedit.passes);

// Waits until the editor has run `count` more passes than it had at the
// call: enough for input given before it to be read (2) and shown (3).
export async function waitPasses(page, count = 3) {
  const from = await passes(page);
  await page.waitForFunction((n) => window.misedit.passes >= n || window.misedit.exitCode !== null, from + count, {
    timeout: scaledMs(5000),
  });
}

export async function waitExit(page) {
  await page.waitForFunction(() => window.misedit.exitCode !== null, null, { timeout: scaledMs(5000) });
  return page.evaluate(() => window.misedit.exitCode);
}

// The page point at the centre of canvas pixel (x, y).
export async function pagePoint(page, x, y) {
  const box = await page.locator("#screen").boundingBox();
  return [box.x + ((x + 0.5) * box.width) / 320, box.y + ((y + 0.5) * box.height) / 200];
}

// The canvas's 320 x 200 pixels as RGBA bytes.
export async function canvasPixels(page) {
  const data = await page.evaluate(() => {
    const canvas = document.getElementById("screen");
    return Array.from(canvas.getContext("2d").getImageData(0, 0, 320, 200).data);
  });
  return Buffer.from(data);
}

// A frame of palette indexes through a DAC of 256 entries of 0..63 levels,
// as RGBA bytes: each level l as (l << 2) | (l >> 4), the native window's
// colours.
export function frameColours(frame, dac) {
  const out = Buffer.alloc(frame.length * 4);
  const level = (l) => ((l & 63) << 2) | ((l & 63) >> 4);
  for (let i = 0; i < frame.length; ++i) {
    const c = frame[i] * 3;
    out[i * 4] = level(dac[c]);
    out[i * 4 + 1] = level(dac[c + 1]);
    out[i * 4 + 2] = level(dac[c + 2]);
    out[i * 4 + 3] = 255;
  }
  return out;
}

// How many pixels of two RGBA pictures differ, and the first one.
export function pixelDifference(a, b) {
  let count = 0;
  let first = null;
  for (let i = 0; i < a.length; i += 4) {
    if (a[i] !== b[i] || a[i + 1] !== b[i + 1] || a[i + 2] !== b[i + 2] || a[i + 3] !== b[i + 3]) {
      if (first === null) first = { x: (i / 4) % 320, y: Math.floor(i / 4 / 320) };
      ++count;
    }
  }
  return { count, first };
}

// The demo files the site starts on.
export function demoFiles() {
  return {
    "BLOCKS.BIN": readFileSync(path.join(siteDir(), "demo", "BLOCKS.BIN")),
    "MISSION.MLX": readFileSync(path.join(siteDir(), "demo", "MISSION.MLX")),
  };
}

// Runs the native editor on the scripted platform in a new folder holding
// `files`, with `script` (display/fake/README.md). Gives its exit code,
// output, what it wrote on its text screen (console), the folder's files
// afterwards, and the last frame with its DAC as RGBA bytes.
export function runFake(files, script) {
  const dir = mkdtempSync(path.join(os.tmpdir(), "misedit-web-"));
  try {
    const work = path.join(dir, "work");
    const record = path.join(dir, "record");
    execFileSync("mkdir", ["-p", work]);
    for (const [name, bytes] of Object.entries(files)) writeFileSync(path.join(work, name), bytes);
    writeFileSync(path.join(dir, "script"), script);
    const run = spawnSync(fakeEditor(), [], {
      cwd: work,
      env: { ...process.env, MISEDIT_SCRIPT: path.join(dir, "script"), MISEDIT_RECORD: record },
      encoding: "latin1",
      timeout: scaledMs(20000),
    });
    const result = { status: run.status, signal: run.signal, stdout: run.stdout, stderr: run.stderr, files: {} };
    for (const name of readdirSync(work)) result.files[name] = readFileSync(path.join(work, name));
    // The record writes the text screen's CR, LF, backslash and other codes
    // escaped (display/fake/README.md).
    result.console = "";
    if (existsSync(path.join(record, "events.log"))) {
      for (const line of readFileSync(path.join(record, "events.log"), "latin1").split("\n")) {
        if (!line.startsWith("console ")) continue;
        result.console += line
          .slice(8)
          .replace(/\\(r|n|\\|x([0-9a-fA-F]{2}))/g, (_, what, hex) =>
            hex ? String.fromCharCode(parseInt(hex, 16)) : { r: "\r", n: "\n", "\\": "\\" }[what],
          );
      }
      result.console = result.console.replace(/\r\n/g, "\n");
    }
    if (existsSync(path.join(record, "last.bin"))) {
      result.frame = frameColours(readFileSync(path.join(record, "last.bin")), readFileSync(path.join(record, "palette.bin")));
    }
    return result;
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

// The files in the page's storage (IndexedDB), by name.
export async function storedFiles(page) {
  const entries = await page.evaluate(
    () =>
      new Promise((resolve, reject) => {
        const request = indexedDB.open("misedit", 1);
        request.onerror = () => reject(request.error);
        request.onsuccess = () => {
          const files = [];
          const cursor = request.result.transaction("files").objectStore("files").openCursor();
          cursor.onsuccess = () => {
            const c = cursor.result;
            if (!c) return resolve(files);
            files.push([c.key, Array.from(new Uint8Array(c.value))]);
            c.continue();
          };
          cursor.onerror = () => reject(cursor.error);
        };
      }),
  );
  return Object.fromEntries(entries.map(([name, bytes]) => [name, Buffer.from(bytes)]));
}

export async function waitStored(page) {
  await page.waitForFunction(() => window.misedit.pendingWrites === 0, null, { timeout: scaledMs(5000) });
}
