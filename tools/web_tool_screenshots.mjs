// The pictures of the patch page and the tile page in docs/web.md: the built
// site served on 127.0.0.1 and opened in headless Chromium at 1000 x 760
// CSS pixels, each page at work on the demo block set (a patch made of it
// and checked on it; its tiles at 8 to a row, scale 4).
//
//   MT_WEB_SITE=build-web/site MT_WEB_MODULES=web/node_modules \
//     node tools/web_tool_screenshots.mjs docs/web-patch.png docs/web-tiles.png
import { copyFileSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import * as web from "../tests/web/tool_pages.mjs";

const [patchOut, tilesOut] = process.argv.slice(2);
if (!patchOut || !tilesOut) {
  console.error("usage: node tools/web_tool_screenshots.mjs PATCH.png TILES.png");
  process.exit(2);
}
const browser = await web.launchBrowser();
const server = await web.startServer();
const files = web.scratch();
try {
  const blocks = path.join(web.setting("MT_WEB_SITE"), "demo", "BLOCKS.BIN");
  copyFileSync(blocks, files.file("BLOCKS.BIN"));
  const modified = readFileSync(blocks);
  for (const at of [3, 4, 200, 201, 202, 480]) modified[at] ^= 0x3c;
  writeFileSync(files.file("BLOCKS.NEW"), Buffer.concat([modified, Buffer.from("more tiles to come")]));

  const patchPage = await web.openPage(browser, server.url, "patch.html");
  await patchPage.setViewportSize({ width: 1000, height: 760 });
  await patchPage.setInputFiles("#modified", files.file("BLOCKS.NEW"));
  const made = await web.download(patchPage, () => patchPage.setInputFiles("#original", files.file("BLOCKS.BIN")));
  writeFileSync(files.file("BLOCKS.NEW.patch"), made.bytes);
  await patchPage.setInputFiles("#binfile", files.file("BLOCKS.BIN"));
  await patchPage.setInputFiles("#patch", files.file("BLOCKS.NEW.patch"));
  await web.settled(patchPage);
  await patchPage.screenshot({ path: patchOut });

  const tilesPage = await web.openPage(browser, server.url, "tiles.html");
  await tilesPage.setViewportSize({ width: 1000, height: 760 });
  await tilesPage.setInputFiles("#tilefile", files.file("BLOCKS.BIN"));
  await web.settled(tilesPage);
  await tilesPage.fill("#columns", "8");
  await tilesPage.fill("#scale", "4");
  await web.settled(tilesPage);
  await tilesPage.screenshot({ path: tilesOut });
} finally {
  await browser.close();
  server.server.close();
  files.remove();
}
