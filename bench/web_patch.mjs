// Patch creation on the web patch page against the native mtool, side by
// side on the same pair of files: `mtool patch create` timed as a whole run
// (median of RUNS), and the page in headless Chromium from both files
// chosen to the patch offered as a download (median of RUNS), with the
// ratio. Both patches must be equal byte for byte.
//
//   node bench/web_patch.mjs [MiB] [RUNS]      (default 64 MiB, 5 runs)
//
// Needs the normal build (build/mtool/mtool), the site (./web.sh) and
// web/node_modules (tools/deps.sh); CHROMIUM may name the browser. The
// pair: MODIFIED is ORIGINAL (random bytes) with 1000 edits of 1 to 64
// bytes spread over it and 1 MiB more at its end.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
process.env.MT_WEB_SITE ??= path.join(root, "build-web", "site");
process.env.MTOOL ??= path.join(root, "build", "mtool", "mtool");
process.env.MT_WEB_MODULES ??= path.join(root, "web", "node_modules");
const web = await import(path.join(root, "tests", "web", "tool_pages.mjs"));

const mib = Number(process.argv[2] ?? 64);
const runs = Number(process.argv[3] ?? 5);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const dir = mkdtempSync(path.join(os.tmpdir(), "mt-web-bench-"));
try {
  let x = 12345;
  const random = () => {
    x ^= x << 13;
    x ^= x >>> 17;
    x ^= x << 5;
    return x >>> 0;
  };
  const size = mib << 20;
  const original = Buffer.alloc(size);
  for (let i = 0; i < size; i += 4) original.writeUInt32LE(random(), i);
  const modified = Buffer.concat([original, Buffer.alloc(1 << 20, 7)]);
  for (let e = 0; e < 1000; ++e) {
    const at = random() % (size - 64);
    for (let k = 0, n = 1 + (random() % 64); k < n; ++k) modified[at + k] ^= 0x5a;
  }
  const o = path.join(dir, "original.bin");
  const m = path.join(dir, "modified.bin");
  const p = path.join(dir, "native.patch");
  writeFileSync(o, original);
  writeFileSync(m, modified);

  const native = [];
  for (let r = 0; r < runs + 1; ++r) {
    const started = process.hrtime.bigint();
    execFileSync(process.env.MTOOL, ["patch", "create", o, m, p]);
    if (r > 0) native.push(Number(process.hrtime.bigint() - started) / 1e6);  // the first run warms the cache
  }

  const browser = await web.launchBrowser();
  const server = await web.startServer();
  const page = await web.openPage(browser, server.url, "patch.html");
  const inPage = [];
  const worker = [];
  let made;
  for (let r = 0; r < runs + 1; ++r) {
    await page.setInputFiles("#original", []);
    await page.setInputFiles("#modified", m);
    made = await web.download(page, () => page.setInputFiles("#original", o));
    await web.settled(page);
    const created = await page.evaluate(() => window.mtPages.patch.created);
    if (r > 0) {
      inPage.push(created.ms);
      worker.push(created.workerMs);
    }
  }
  await browser.close();
  server.server.close();
  if (!made.bytes.equals(readFileSync(p))) throw new Error("the page's patch differs from mtool's");

  const n = median(native), w = median(inPage);
  console.log(`patch create, ${mib} MiB + 1 MiB, 1000 edits, ${runs} runs each (patch ${made.bytes.length} bytes, equal):`);
  console.log(`  mtool patch create   median ${n.toFixed(1)} ms`);
  console.log(`  the web patch page   median ${w.toFixed(1)} ms (worker ${median(worker).toFixed(1)} ms)`);
  console.log(`  ratio page / mtool   ${(w / n).toFixed(2)}`);
} finally {
  rmSync(dir, { recursive: true, force: true });
}
