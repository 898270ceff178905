// A picture of one of the web edition's pages, for the README and docs/web.md: the built
// site served on 127.0.0.1, the page opened in headless Chromium at
// 1000 x 860 CSS pixels, and, on the editor page, the pointer brought over
// the picture once the first frame is shown.
//
//   MT_WEB_SITE=build-web/site MT_WEB_MODULES=web/node_modules \
//     node tools/web_screenshot.mjs PAGE OUT.png      (PAGE: index.html, ...)
import * as web from "../tests/web/browser.mjs";

const [pageName, out] = process.argv.slice(2);
if (!pageName || !out) {
  console.error("usage: node tools/web_screenshot.mjs PAGE OUT.png");
  process.exit(2);
}
const browser = await web.launchBrowser();
const server = await web.startServer();
try {
  const context = await browser.newContext({ viewport: { width: 1000, height: 860 } });
  const page = await context.newPage();
  await page.goto(new URL(pageName, server.url).href);
  if (await page.evaluate(() => "misedit" in window)) {
    await web.waitReady(page);
    await page.mouse.move(...(await web.pagePoint(page, 60, 100)));
    await web.waitPasses(page, 3);
  }
  await page.screenshot({ path: out });
  await context.close();
} finally {
  await browser.close();
  server.server.close();
}
