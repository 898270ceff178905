// The editor page around the editor: the picture's place and pointer, the
// tab's title and the question before closing, the browser's storage across
// a reload, Open… (the picker and dropped files), and how a session's end
// is shown (Escape, Ctrl+Break, a run-time error) with the button that
// starts again. What the editor shows is compared with misedit_fake on the
// same files.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import * as web from "./browser.mjs";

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

// Canvas pixel of cell (c, r) of the playfield.
const cell = (c, r) => [8 + 8 * c + 3, 8 + 8 * r + 3];

async function click(page, [x, y], button = "left") {
  await page.mouse.move(...(await web.pagePoint(page, x, y)));
  await page.mouse.down({ button });
  await page.mouse.up({ button });
  await web.waitPasses(page, 3);
}

async function press(page, key) {
  await page.keyboard.press(key);
  await web.waitPasses(page, 3);
}

// Runs `action`, which makes the page load anew, and waits for the new
// page's editor to show its first frame (or, with `ending`, to end).
async function reloadBy(page, action, { ending = false } = {}) {
  await Promise.all([page.waitForEvent("load"), action()]);
  if (ending) return web.waitExit(page);
  await web.waitReady(page);
  return null;
}

// The page's picture, with the pointer brought over it, must be the native
// editor's frame on `files` with the pointer at the same place (the script
// runs out while the frame stands, whatever the editor shows or asks).
async function assertShowsFiles(page, files) {
  const at = [200, 150];
  const want = web.runFake(files, `mouse ${at.join(" ")}\npass 3\n`);
  assert.match(want.stderr, /script ran out at pass 4/);
  await page.mouse.move(...(await web.pagePoint(page, ...at)));
  await web.waitPasses(page, 3);
  const diff = web.pixelDifference(await web.canvasPixels(page), want.frame);
  assert.equal(diff.count, 0, `${diff.count} pixels differ, the first at (${diff.first?.x}, ${diff.first?.y})`);
}

// A block set unlike the demo one (its tiles' bytes turned over) and a
// mission file that the native editor saved after painting with it.
function otherFiles() {
  const demo = web.demoFiles();
  const blocks = Buffer.from(demo["BLOCKS.BIN"]).map((b, i) => (i % 7 === 3 ? b ^ 0x5a : b));
  const run = web.runFake(
    { "BLOCKS.BIN": blocks, "MISSION.MLX": demo["MISSION.MLX"] },
    `mouse ${cell(4, 9).join(" ")} 1\npass\nmouse 0 0 0\npass\ntext ]wwz\npass 3\nkey 27\npass 2\n`,
  );
  assert.equal(run.status, 0, run.stderr);
  assert.ok(!run.files["MISSION.MLX"].equals(demo["MISSION.MLX"]), "the native editor saved other missions");
  return { "BLOCKS.BIN": blocks, "MISSION.MLX": run.files["MISSION.MLX"] };
}

test("the picture: 4:3, letterboxed, nearest-neighbour; the editor's pointer only over it; the browser's keys listed", async () => {
  for (const viewport of [
    { width: 1400, height: 700 },
    { width: 700, height: 1000 },
  ]) {
    const page = await web.openEditor(browser, server.url, { viewport });
    const { canvas, stage, rendering, cursorOver, cursorElsewhere } = await page.evaluate(() => {
      const box = (id) => document.getElementById(id).getBoundingClientRect().toJSON();
      const style = (element) => getComputedStyle(element);
      return {
        canvas: box("screen"),
        stage: box("stage"),
        rendering: style(document.getElementById("screen")).imageRendering,
        cursorOver: style(document.getElementById("screen")).cursor,
        cursorElsewhere: style(document.getElementById("stage")).cursor,
      };
    });
    const what = `${viewport.width} x ${viewport.height}`;
    assert.ok(Math.abs(canvas.width / canvas.height - 4 / 3) < 0.01, `${what}: ${canvas.width} x ${canvas.height} is 4:3`);
    // As large as the stage allows, centred: bars on two opposite sides only.
    const barsX = [canvas.x - stage.x, stage.x + stage.width - (canvas.x + canvas.width)];
    const barsY = [canvas.y - stage.y, stage.y + stage.height - (canvas.y + canvas.height)];
    assert.ok(Math.min(...barsX, ...barsY) > -1, `${what}: the picture lies inside the stage`);
    assert.ok(Math.abs(barsX[0] - barsX[1]) < 1 && Math.abs(barsY[0] - barsY[1]) < 1, `${what}: centred`);
    assert.ok(Math.min(Math.max(...barsX), Math.max(...barsY)) < 1, `${what}: it fills the stage one way`);
    assert.ok(canvas.width > 320 * 1.5, `${what}: scaled up`);
    assert.equal(rendering, "pixelated");
    assert.equal(cursorOver, "none", "the editor draws its own pointer over the picture");
    assert.equal(cursorElsewhere, "auto", "the system's pointer elsewhere");

    const reserved = await page.locator("#reserved-keys").innerText();
    for (const key of ["Ctrl+W", "Ctrl+T", "Ctrl+N", "Ctrl+F4", "F5", "F11", "Ctrl+Pause"]) assert.ok(reserved.includes(key), `${key} listed`);
    assert.deepEqual(page.errors, []);
    await page.context().close();
  }
});

test("the title marks unsaved changes; closing asks only then; a save is kept across a reload", async () => {
  const page = await web.openEditor(browser, server.url);
  const dialogs = [];
  let asked = null;
  page.on("dialog", async (dialog) => {
    dialogs.push(dialog.type());
    await dialog.dismiss();
    asked?.();
  });
  assert.equal(await page.title(), "MISSION.MLX - misedit");
  await click(page, cell(3, 12));
  assert.equal(await page.title(), "*MISSION.MLX - misedit");
  await Promise.all([new Promise((resolve) => (asked = resolve)), page.close({ runBeforeUnload: true })]);
  assert.deepEqual(dialogs, ["beforeunload"], "closing with unsaved changes asks");
  assert.equal(page.isClosed(), false, "the answer 'stay' keeps the page");

  await press(page, "Control+s");
  assert.equal(await page.title(), "MISSION.MLX - misedit");
  await web.waitStored(page);
  const saved = (await web.storedFiles(page))["MISSION.MLX"];
  assert.ok(saved && !saved.equals(web.demoFiles()["MISSION.MLX"]), "the save is in the storage");

  await reloadBy(page, () => page.reload());
  assert.equal(await page.title(), "MISSION.MLX - misedit");
  await assertShowsFiles(page, { "BLOCKS.BIN": web.demoFiles()["BLOCKS.BIN"], "MISSION.MLX": saved });

  await Promise.all([page.waitForEvent("close"), page.close({ runBeforeUnload: true })]);
  assert.equal(page.isClosed(), true, "nothing unsaved: the page closes without asking");
  assert.deepEqual(dialogs, ["beforeunload"]);
  await page.context().close();
});

const kOpenWays = [
  {
    name: "the picker",
    open: (page, files) =>
      page.locator("#open").setInputFiles(
        Object.entries(files).map(([name, buffer]) => ({ name, mimeType: "application/octet-stream", buffer })),
      ),
  },
  {
    name: "dropping the files on the page",
    open: (page, files) =>
      page.evaluate((list) => {
        const transfer = new DataTransfer();
        for (const [name, bytes] of list) transfer.items.add(new File([new Uint8Array(bytes)], name));
        const target = document.getElementById("screen");
        target.dispatchEvent(new DragEvent("dragover", { dataTransfer: transfer, bubbles: true, cancelable: true }));
        target.dispatchEvent(new DragEvent("drop", { dataTransfer: transfer, bubbles: true, cancelable: true }));
      }, Object.entries(files).map(([name, buffer]) => [name, [...buffer]])),
  },
];

for (const way of kOpenWays) {
  test(`Open… by ${way.name} loads BLOCKS.BIN and MISSION.MLX; the unsaved changes are kept as natively`, async () => {
    const files = otherFiles();
    // The files' names as a user's may be: the endings say which is which.
    const named = { "blocks.bin": files["BLOCKS.BIN"], "Level 3.mlx": files["MISSION.MLX"] };
    const page = await web.openEditor(browser, server.url);
    await click(page, cell(7, 2));
    const native = web.runFake(web.demoFiles(), `mouse ${cell(7, 2).join(" ")} 1\npass\nmouse 0 0 0\npass 3\nsignal TERM\npass 3\n`);
    assert.ok(native.files["MISSION.MLX.unsaved"], native.stderr);

    // The new session finds the kept changes, as a native one would.
    await reloadBy(page, () => way.open(page, named));
    await assertShowsFiles(page, { ...files, "MISSION.MLX.unsaved": native.files["MISSION.MLX.unsaved"] });
    const stored = await web.storedFiles(page);
    assert.ok(stored["BLOCKS.BIN"].equals(files["BLOCKS.BIN"]));
    assert.ok(stored["MISSION.MLX"].equals(files["MISSION.MLX"]));
    assert.ok(stored["MISSION.MLX.unsaved"]?.equals(native.files["MISSION.MLX.unsaved"]), "the ended session's changes");
    assert.equal(page.downloads.length, 0, "opening downloads nothing");
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });
}

test("Open… refuses files of other endings and keeps the session", async () => {
  const page = await web.openEditor(browser, server.url);
  await page.locator("#open").setInputFiles({ name: "notes.txt", mimeType: "text/plain", buffer: Buffer.from("hello") });
  await page.waitForFunction(() => document.getElementById("status").textContent.startsWith("Nothing opened"));
  assert.match(await page.locator("#status").innerText(), /notes\.txt/);
  await web.waitPasses(page, 3);
  assert.equal(await page.evaluate(() => window.misedit.exitCode), null);
  await page.context().close();
});

// How a session ends, and what the page shows: the exit code and the lines
// the native editor writes (Ctrl+Break's ^C on its text screen, the
// run-time error's report and its words).
const kEndings = [
  { name: "Escape", key: "Escape", exitCode: 0 },
  { name: "Ctrl+Break", key: "Control+Pause", exitCode: 255 },
  {
    name: "a run-time error (a short BLOCKS.BIN)",
    blocks: (demo) => demo.subarray(0, 100),
    exitCode: 100,
  },
];

for (const ending of kEndings) {
  test(`the end by ${ending.name}: the exit code and the native lines, and a button that starts again`, async () => {
    const demo = web.demoFiles();
    const files = { ...demo };
    if (ending.blocks) files["BLOCKS.BIN"] = ending.blocks(demo["BLOCKS.BIN"]);
    const native = web.runFake(files, `pass 3\n${ending.key === "Escape" ? "key 27" : "break"}\npass 3\n`);
    assert.equal(native.status, ending.exitCode, native.stderr);

    const page = await web.openEditor(browser, server.url);
    if (ending.blocks) {
      const code = await reloadBy(page, () => page.locator("#open").setInputFiles({ name: "BLOCKS.BIN", mimeType: "application/octet-stream", buffer: files["BLOCKS.BIN"] }), { ending: true });
      assert.equal(code, ending.exitCode);
    } else {
      await page.keyboard.press(ending.key);
      assert.equal(await web.waitExit(page), ending.exitCode);
    }
    await page.locator("#ended").waitFor({ state: "visible" });
    assert.equal(await page.locator("#exit-code").innerText(), String(ending.exitCode));
    const lines = [native.console, native.stdout, native.stderr].join("\n").split("\n").filter((line) => line !== "");
    assert.deepEqual((await page.locator("#transcript").innerText()).split("\n").filter((line) => line !== ""), lines);
    if (ending.blocks) assert.equal(lines.length, 2, "a run-time error's report and its words");

    if (ending.blocks) {
      // The stored block set would stop every new start: Open… gives another.
      await reloadBy(page, () => page.locator("#open").setInputFiles({ name: "BLOCKS.BIN", mimeType: "application/octet-stream", buffer: demo["BLOCKS.BIN"] }));
    } else {
      await reloadBy(page, () => page.locator("#again").click());
    }
    assert.equal(await page.evaluate(() => window.misedit.exitCode), null);
    assert.equal(await page.locator("#ended").isHidden(), true);
    await assertShowsFiles(page, demo);
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });
}
