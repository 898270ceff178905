// A table of editor sessions (mouse clicks and strokes, keys, saves, undo
// and redo, Escape, Ctrl+Break) played on the web page in headless Chromium
// and on the native editor's scripted platform (misedit_fake): the last
// frames must be equal in every pixel, the exit codes equal, and the saved
// MISSION.MLX (the page's last download and its storage) and the kept
// MISSION.MLX.unsaved equal byte for byte.
//
// A step is given once, with what the browser does and the codes the native
// platform's script gives for it (written out, not derived from the key
// table under test). Each step gets passes of its own on both sides.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import * as web from "./browser.mjs";

// Canvas pixels of the editor's screen: cell (c, r) of the playfield, and
// block kind k on the block row.
const cell = (c, r) => [8 + 8 * c + 3, 8 + 8 * r + 3];
const block = (k) => [128 + 8 * (k - 1) + 3, 187];

const kSessions = [
  {
    name: "paint with both buttons, change settings, save, Escape",
    steps: [
      { move: [200, 100] },
      { click: block(10) },
      { click: cell(2, 14) },
      { click: cell(5, 14) },
      { click: block(14) },
      { click: cell(3, 8) },
      { click: cell(7, 21), button: "right" },
      { type: "wb+++rp" },
      { key: "z", codes: ["key 122"] },
      { move: [300, 120] },
      { key: "Escape", codes: ["key 27"] },
    ],
  },
  {
    name: "a stroke, undo and redo, Ctrl+S, changes left unsaved",
    unsaved: true,
    steps: [
      { move: [60, 60] },
      { click: block(3) },
      { drag: [cell(1, 4), cell(2, 4), cell(3, 5), cell(4, 5), cell(5, 6)] },
      { type: "ss" },
      { key: "Control+z", codes: ["key 26"] },
      { key: "Control+z", codes: ["key 26"] },
      { key: "Control+y", codes: ["key 25"] },
      { key: "Control+s", codes: ["key 19"] },
      { click: cell(6, 10), button: "right" },
      { type: "x" },
      { move: [250, 50] },
      { key: "Escape", codes: ["key 27"] },
    ],
  },
  {
    name: "missions added, moved between and dropped; keys without a character",
    steps: [
      { move: [10, 190] },
      { type: "]]" },
      { type: ".w" },
      { key: "Control+ArrowLeft", codes: ["scan 115"] },
      { key: "Shift+F7", codes: ["scan 90"] },
      { type: ",[" },
      { key: "Alt+p", codes: ["scan 25"] },
      { key: "Alt+r", codes: ["scan 19"] },
      { type: "<" },
      { key: "Escape", codes: ["key 27"] },
    ],
  },
  {
    name: "Ctrl+Break ends at once and keeps the unsaved changes",
    unsaved: true,
    exitCode: 255,
    steps: [
      { move: [150, 150] },
      { click: block(6) },
      { click: cell(0, 0) },
      { type: "qq" },
      { key: "Control+Pause", codes: ["break"] },
    ],
  },
];

// The native platform's script for a session: each step in a pass of its
// own, then two passes without input.
function fakeScript(steps) {
  const lines = [];
  const idle = () => lines.push("pass 3");
  let at = [0, 0];
  for (const step of steps) {
    const bits = step.button === "right" ? 2 : 1;
    if (step.move) {
      at = step.move;
      lines.push(`mouse ${at[0]} ${at[1]}`);
    } else if (step.click) {
      lines.push(`mouse ${step.click[0]} ${step.click[1]} ${bits}`, "pass");
      lines.push(`mouse ${step.click[0]} ${step.click[1]} 0`);
    } else if (step.drag) {
      step.drag.forEach(([x, y], i) => {
        if (i > 0) lines.push("pass");
        lines.push(`mouse ${x} ${y} ${bits}`);
      });
      const [x, y] = step.drag[step.drag.length - 1];
      lines.push("pass", `mouse ${x} ${y} 0`);
    } else if (step.type) {
      lines.push(`text ${step.type}`);
    } else {
      lines.push(...step.codes);
    }
    idle();
  }
  return lines.join("\n") + "\n";
}

async function playOnPage(page, steps) {
  for (const step of steps) {
    const button = step.button ?? "left";
    if (step.move) {
      await page.mouse.move(...(await web.pagePoint(page, ...step.move)));
    } else if (step.click) {
      await page.mouse.move(...(await web.pagePoint(page, ...step.click)));
      await page.mouse.down({ button });
      await page.mouse.up({ button });
    } else if (step.drag) {
      await page.mouse.move(...(await web.pagePoint(page, ...step.drag[0])));
      await page.mouse.down({ button });
      for (const point of step.drag.slice(1)) {
        await web.waitPasses(page, 1);
        await page.mouse.move(...(await web.pagePoint(page, ...point)));
      }
      await web.waitPasses(page, 1);
      await page.mouse.up({ button });
    } else if (step.type) {
      await page.keyboard.type(step.type);
    } else {
      await page.keyboard.press(step.key);
    }
    await web.waitPasses(page, 3);
  }
}

let browser;
let server;
before(async () => {
  browser = await web.launchBrowser();
  server = await web.startServer();
});
after(async () => {
  await browser?.close();
  server?.server.close();
});

for (const session of kSessions) {
  test(session.name, async () => {
    const want = web.runFake(web.demoFiles(), fakeScript(session.steps));
    const exitCode = session.exitCode ?? 0;
    assert.equal(want.status, exitCode, `the native editor: ${want.stderr}`);
    assert.ok(want.frame, "the native editor showed a frame");

    const page = await web.openEditor(browser, server.url);
    await playOnPage(page, session.steps);
    assert.equal(await web.waitExit(page), exitCode);
    await web.waitStored(page);

    const shown = await web.canvasPixels(page);
    const diff = web.pixelDifference(shown, want.frame);
    assert.equal(diff.count, 0, `${diff.count} pixels differ, the first at (${diff.first?.x}, ${diff.first?.y})`);

    const stored = await web.storedFiles(page);
    const demo = web.demoFiles();
    if (!want.files["MISSION.MLX"].equals(demo["MISSION.MLX"])) {
      assert.ok(page.downloads.length > 0, "a save downloads MISSION.MLX");
      const last = page.downloads[page.downloads.length - 1];
      assert.equal(last.suggestedFilename(), "MISSION.MLX");
      assert.ok(readFileSync(await last.path()).equals(want.files["MISSION.MLX"]), "the downloaded MISSION.MLX");
      assert.ok(stored["MISSION.MLX"]?.equals(want.files["MISSION.MLX"]), "the stored MISSION.MLX");
    } else {
      assert.equal(page.downloads.length, 0, "nothing was saved, nothing downloaded");
      assert.equal(stored["MISSION.MLX"], undefined);
    }
    const unsaved = want.files["MISSION.MLX.unsaved"];
    assert.equal(Boolean(stored["MISSION.MLX.unsaved"]), Boolean(unsaved), "MISSION.MLX.unsaved kept on both or neither");
    if (unsaved) assert.ok(stored["MISSION.MLX.unsaved"].equals(unsaved), "the stored MISSION.MLX.unsaved");
    assert.equal(Boolean(session.unsaved), Boolean(unsaved), "the table says whether the session leaves changes unsaved");
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });
}
