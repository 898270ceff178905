// The tile page (tiles.html) against the native mtool, in headless
// Chromium, on the demo block set (tools/demo_assets writes it into the
// site): the sheet it draws is the picture `mtool tiles preview` writes, for
// the columns and scales chosen, and what it converts to GNU as, C and bytes
// is what `mtool tiles convert` writes, from the block set's bytes, from
// MERVANTO's text of it and from a sheet mtool drew.
import { after, before, beforeEach, test } from "node:test";
import assert from "node:assert/strict";
import { copyFileSync, readFileSync } from "node:fs";
import path from "node:path";
import * as web from "./tool_pages.mjs";

let browser, server, page, files;

before(async () => {
  browser = await web.launchBrowser();
  server = await web.startServer();
  files = web.scratch();
  copyFileSync(path.join(web.setting("MT_WEB_SITE"), "demo", "BLOCKS.BIN"), files.file("BLOCKS.BIN"));
});

after(async () => {
  await browser?.close();
  server?.server.close();
  files?.remove();
});

// Each test on a page of its own.
beforeEach(async () => {
  page = await web.openPage(browser, server.url, "tiles.html");
});

async function load(name) {
  await page.setInputFiles("#tilefile", files.file(name));
  await page.waitForFunction((n) => window.mtPages.tiles && window.mtPages.tiles.name === n, name, { timeout: 30000 });
  await web.settled(page);
  return page.evaluate(() => window.mtPages.tiles);
}

async function setNumber(id, value) {
  await page.fill(`#${id}`, String(value));
  await web.settled(page);
}

// The RGBA pixels of the page's sheet and of a PNG file drawn by the
// browser, side by side.
async function sheetAndPicture(pngBytes) {
  return page.evaluate(async (png) => {
    const canvas = document.getElementById("sheet");
    const sheet = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
    const picture = await createImageBitmap(new Blob([new Uint8Array(png)]), { colorSpaceConversion: "none" });
    const other = new OffscreenCanvas(picture.width, picture.height).getContext("2d");
    other.drawImage(picture, 0, 0);
    const data = other.getImageData(0, 0, picture.width, picture.height).data;
    let differ = 0;
    for (let i = 0; i < Math.min(sheet.length, data.length); ++i) if (sheet[i] !== data[i]) ++differ;
    return { sheet: [canvas.width, canvas.height], picture: [picture.width, picture.height], differ };
  }, Array.from(pngBytes));
}

test("the sheet is mtool preview's picture, for the columns and scale chosen", async () => {
  const shown = await load("BLOCKS.BIN");
  assert.equal(shown.tiles, 16);
  for (const [columns, scale] of [[16, 1], [5, 3], [1, 2], [40, 1]]) {
    await setNumber("columns", columns);
    await setNumber("scale", scale);
    const out = files.file(`preview-${columns}-${scale}.png`);
    const run = web.mtool(["tiles", "preview", "BLOCKS.BIN", out, "--columns", columns, "--scale", scale].map(String),
      files.dir);
    assert.equal(run.status, 0, run.stderr);
    const compared = await sheetAndPicture(readFileSync(out));
    assert.deepEqual(compared.sheet, compared.picture, `${columns} columns at scale ${scale}: the size`);
    assert.equal(compared.differ, 0, `${columns} columns at scale ${scale}: the pixels`);
    const words = run.stdout.trim().replace(`${out}: `, "");
    assert.equal(await page.textContent("#tiles-result"), `BLOCKS.BIN: ${words}`);
  }
  // The browser's own PNG of the sheet is offered.
  const saved = await web.download(page, () => page.click("#save-png"));
  assert.equal(saved.name, "BLOCKS.png");
  assert.deepEqual([...saved.bytes.subarray(1, 4)].map((c) => String.fromCharCode(c)).join(""), "PNG");
  assert.deepEqual(page.errors, []);
});

test("the conversions are mtool convert's, byte for byte, from bytes, MERVANTO's text and a sheet", async () => {
  // MERVANTO's text of the block set and a sheet of it as mtool draws it.
  const mervanto = web.setting("MERVANTO");
  const { spawnSync } = await import("node:child_process");
  assert.equal(spawnSync(mervanto, ["16", "BLOCKS.BIN", "BLOCKS.S"], { cwd: files.dir }).status, 0);
  assert.equal(web.mtool(["tiles", "preview", "BLOCKS.BIN", "sheet.png", "--columns", "6", "--scale", "4"],
    files.dir).status, 0);
  for (const input of ["BLOCKS.BIN", "BLOCKS.S", "sheet.png"]) {
    assert.equal((await load(input)).tiles, 16, input);
    for (const [format, label] of [["gas", ""], ["c", ""], ["bin", ""], ["c", "blocks"], ["gas", "_Tiles2"]]) {
      const out = files.file("expected.out");
      const args = ["tiles", "convert", input, out, "--format", format, ...(label ? ["--label", label] : [])];
      const run = web.mtool(args, files.dir);
      assert.equal(run.status, 0, run.stderr);
      await page.fill("#label", label);
      // The first as the browser's download, the others as the page offers them.
      const first = input === "BLOCKS.BIN" && format === "gas" && !label;
      const made = await (first ? web.download : web.offered)(page, () => page.click(`#convert-${format}`));
      const ending = { gas: ".s", c: ".c", bin: ".md.bin" }[format];
      assert.equal(made.name, input.replace(/\.[^.]*$/, "") + ending, `${input} as ${format}: the name`);
      await web.settled(page);
      assert.ok(made.bytes.equals(readFileSync(out)), `${input} as ${format} ${label}: differs from mtool's`);
    }
  }
  assert.deepEqual(page.errors, []);
});

test("what mtool refuses, the page refuses in its words", async () => {
  const { writeFileSync } = await import("node:fs");
  // A picture whose width is no multiple of 8, one with a colour not among
  // the editor's, and tile bytes of no whole tile.
  const pictures = await page.evaluate(async () => {
    const make = async (width, height, colour) => {
      const canvas = new OffscreenCanvas(width, height);
      const context = canvas.getContext("2d");
      context.fillStyle = colour;
      context.fillRect(0, 0, width, height);
      return Array.from(new Uint8Array(await (await canvas.convertToBlob({ type: "image/png" })).arrayBuffer()));
    };
    return { narrow: await make(12, 8, "#000000"), foreign: await make(16, 8, "#123456") };
  });
  writeFileSync(files.file("narrow.png"), Buffer.from(pictures.narrow));
  writeFileSync(files.file("foreign.png"), Buffer.from(pictures.foreign));
  writeFileSync(files.file("short.bin"), Buffer.alloc(20));
  for (const name of ["narrow.png", "foreign.png", "short.bin"]) {
    const run = web.mtool(["tiles", "convert", name, "out.s", "--format", "gas"], files.dir);
    assert.equal(run.status, 2, name);
    const words = run.stderr.trim().split("\n").pop().replace(/^mtool: /, "");
    const shown = await load(name);
    assert.ok(shown.error, name);
    assert.equal(await page.textContent("#tiles-result"), words, name);
  }
});
