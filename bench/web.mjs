// The web edition's editor page, measured in headless Chromium on the site
// served from 127.0.0.1 (bench/web.sh runs this):
//   - the first frame after navigation (window.misedit.firstFrameMs, in ms
//     from the navigation's start), each run in a new context with an empty
//     cache and storage;
//   - the editor's wasm and JS gzipped (level 9), as a server would send
//     them;
//   - the editor's work per pass (window.misedit.workMs: from the end of
//     one retrace wait to the start of the next) while the pointer paints
//     strokes over the picture and keys change the missions.
//
//   node bench/web.mjs [RUNS]        (RUNS of the first frame, default 15)
import { readFileSync } from "node:fs";
import path from "node:path";
import { gzipSync } from "node:zlib";
import * as web from "../tests/web/browser.mjs";

const runs = Number(process.argv[2] ?? 15);
const quantile = (values, q) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
};
const ms = (value) => `${value.toFixed(2)} ms`;

const browser = await web.launchBrowser();
const server = await web.startServer();
try {
  const firsts = [];
  for (let i = 0; i < runs; ++i) {
    const context = await browser.newContext({ viewport: { width: 960, height: 900 } });
    const page = await context.newPage();
    await page.goto(server.url);
    await web.waitReady(page);
    firsts.push(await page.evaluate(() => window.misedit.firstFrameMs));
    await context.close();
  }
  console.log(
    `first frame after navigation (${runs} runs): median ${ms(quantile(firsts, 0.5))}, ` +
      `fastest ${ms(Math.min(...firsts))}, slowest ${ms(Math.max(...firsts))}`,
  );

  let raw = 0;
  let packed = 0;
  const parts = [];
  for (const name of ["misedit.wasm", "misedit.js", "editor.js"]) {
    const bytes = readFileSync(path.join(web.siteDir(), name));
    const gz = gzipSync(bytes, { level: 9 }).length;
    raw += bytes.length;
    packed += gz;
    parts.push(`${name} ${(gz / 1024).toFixed(1)} KB`);
  }
  console.log(`wasm and JS: ${(raw / 1024).toFixed(1)} KB, gzipped ${(packed / 1024).toFixed(1)} KB (${parts.join(", ")})`);

  const page = await web.openEditor(browser, server.url);
  const from = await web.passes(page);
  const point = (x, y) => web.pagePoint(page, x, y);
  for (let round = 0; round < 6; ++round) {
    await page.mouse.move(...(await point(131 + 8 * round, 187)));
    await page.mouse.down();
    await page.mouse.up();
    await page.mouse.move(...(await point(12, 12 + 20 * round)));
    await page.mouse.down({ button: round % 2 ? "right" : "left" });
    for (let step = 0; step < 40; ++step) {
      await page.mouse.move(...(await point(12 + 2 * step, 12 + 20 * round + (step % 9))));
      await page.waitForTimeout(8);
    }
    await page.mouse.up({ button: round % 2 ? "right" : "left" });
    await page.keyboard.type("]w+s");
    await page.keyboard.press("Control+z");
    await web.waitPasses(page, 4);
  }
  const { passes, work } = await page.evaluate(() => ({ passes: window.misedit.passes, work: window.misedit.workMs }));
  const seen = work.slice(-(passes - from));
  console.log(
    `editor work per pass (${seen.length} passes of strokes and keys): median ${ms(quantile(seen, 0.5))}, ` +
      `99th percentile ${ms(quantile(seen, 0.99))}, most ${ms(Math.max(...seen))}`,
  );
  await page.context().close();
} finally {
  await browser.close();
  server.server.close();
}
