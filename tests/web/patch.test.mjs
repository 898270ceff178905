// The patch page (patch.html) against the native mtool, in headless
// Chromium: for a table of file pairs, the patch the page makes is the one
// `mtool patch create` writes, byte for byte; for files in every state, the
// page's state word is the one `mtool patch check` says, and what it applies
// is what `mtool patch apply` writes (a mismatch only with "apply anyway",
// as mtool only with --force), for QUORVELT's patches and for IPS and BPS.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync, writeFileSync } from "node:fs";
import * as web from "./tool_pages.mjs";

// Bytes from a fixed seed, so that a failure can be made again.
function bytes(n, seed) {
  const out = Buffer.alloc(n);
  let x = seed >>> 0 || 1;
  for (let i = 0; i < n; ++i) {
    x ^= x << 13;
    x ^= x >>> 17;
    x ^= x << 5;
    out[i] = x & 0xff;
  }
  return out;
}

function changed(original, at, values) {
  const out = Buffer.from(original);
  for (const [i, v] of at.map((i, k) => [i, values[k % values.length]])) out[i] = v ^ out[i] ^ 0xff;
  return out;
}

const base = bytes(200000, 7);

// ORIGINAL and MODIFIED: the cases where the smallest patch takes a choice.
const kPairs = [
  { name: "a few bytes changed", original: base, modified: changed(base, [0, 5, 1000, 199999], [1]) },
  { name: "changes 31 and 32 bytes apart", original: base, modified: changed(base, [100, 132, 5000, 5033], [3]) },
  { name: "runs over the 64 KiB blocks' edges", original: base,
    modified: changed(base, [65535, 65536, 131071, 131072, 131073], [9]) },
  { name: "grown by bytes that are not zero", original: base, modified: Buffer.concat([base, bytes(70000, 3)]) },
  { name: "grown by zeros only", original: base, modified: Buffer.concat([base, Buffer.alloc(100000)]) },
  { name: "grown by a few zeros after a change", original: base,
    modified: Buffer.concat([changed(base, [199990], [5]), Buffer.alloc(10)]) },
  { name: "identical", original: base, modified: base },
  { name: "from an empty file", original: Buffer.alloc(0), modified: bytes(3000, 11) },
  { name: "both empty", original: Buffer.alloc(0), modified: Buffer.alloc(0) },
];

let browser, server, page, files;

before(async () => {
  browser = await web.launchBrowser();
  server = await web.startServer();
  page = await web.openPage(browser, server.url, "patch.html");
  files = web.scratch();
});

after(async () => {
  await browser?.close();
  server?.server.close();
  files?.remove();
});

async function choose(id, path) {
  await page.setInputFiles(`#${id}`, path);
}

test("the patch the page makes is mtool's, byte for byte", async () => {
  for (const [i, pair] of kPairs.entries()) {
    const original = files.file(`o${i}.bin`);
    const modified = files.file(`m${i}.bin`);
    const expected = files.file(`p${i}.patch`);
    writeFileSync(original, pair.original);
    writeFileSync(modified, pair.modified);
    const run = web.mtool(["patch", "create", original, modified, expected], files.dir);
    assert.equal(run.status, 0, run.stderr);
    await page.setInputFiles("#original", []);
    await page.setInputFiles("#modified", modified);
    // The first as the browser's download, the others as the page offers
    // them (Chromium may hold back a run of downloads from one page).
    const made = await (i === 0 ? web.download : web.offered)(page, () => choose("original", original));
    await web.settled(page);
    assert.equal(made.name, `m${i}.bin.patch`, pair.name);
    assert.ok(made.bytes.equals(readFileSync(expected)), `${pair.name}: the page's patch differs from mtool's`);
    const line = run.stdout.trim().split("\n").pop().replace(`${expected}: `, "");
    assert.equal(await page.evaluate(() => window.mtPages.patch.created.message), line, pair.name);
  }
  // MODIFIED shorter than ORIGINAL: no patch, in mtool's words.
  const short = files.file("short.bin");
  writeFileSync(short, base.subarray(0, 1000));
  await page.setInputFiles("#original", files.file("o0.bin"));
  await page.setInputFiles("#modified", short);
  await web.settled(page);
  assert.match(await page.textContent("#create-result"), /short\.bin: 1000 bytes, shorter than o0\.bin \(200000 bytes\); QUORVELT never shortens a file/);
  assert.deepEqual(page.errors, []);
});

// Chooses the case's BINFILE and PATCH on the page: its state word and
// info lines must be mtool check's and info's, apply offered as mtool
// apply writes (otherwise with "apply anyway", as --force), and the bytes
// applied mtool's.
async function checkAndApply(c) {
  const check = web.mtool(["patch", "check", "--json", c.binfile, c.patch], files.dir);
  const said = JSON.parse(check.stdout);
  assert.equal(said.state, c.state, `${c.name}: mtool's own state`);
  // Both cleared first: choosing the file already chosen may give the input
  // a new File without a change event, and the check under way would then
  // be dropped as one of files chosen again.
  await page.setInputFiles("#patch", []);
  await page.setInputFiles("#binfile", []);
  await page.setInputFiles("#binfile", c.binfile);
  await page.setInputFiles("#patch", c.patch);
  // The check of these two files.
  await page.waitForFunction(([b, p]) => {
    const check = window.mtPages.patch.check;
    return check && check.binfile === b && check.patch === p;
  }, [c.binfile.split("/").pop(), c.patch.split("/").pop()], { timeout: 30000 });
  await web.settled(page);
  const shown = await page.textContent("#state");
  assert.equal(shown, said.state ?? "invalid", c.name);
  const info = web.mtool(["patch", "info", c.patch], files.dir).stdout.replace(`${c.patch}: `, "").trim();
  assert.equal((await page.textContent("#info")).trim(), info, `${c.name}: the info lines`);
  if (c.state === null) {
    assert.ok(await page.isDisabled("#apply"), `${c.name}: nothing to apply`);
    return;
  }
  const expected = files.file("expected.out");
  const fits = web.mtool(["patch", "apply", c.binfile, c.patch, expected], files.dir).status === 0;
  assert.equal(await page.isDisabled("#apply"), !fits, `${c.name}: apply offered as mtool writes without --force`);
  assert.equal(await page.isVisible("#anyway"), !fits, `${c.name}: "apply anyway" offered only where needed`);
  if (!fits) {
    await page.check("#anyway");
    assert.equal(web.mtool(["patch", "apply", "--force", c.binfile, c.patch, expected], files.dir).status, 0);
  }
  // The first as the browser's download, the others as the page offers them.
  const applied = await (c.download ? web.download : web.offered)(page, () => page.click("#apply"));
  await web.settled(page);
  assert.equal(applied.name, c.binfile.split("/").pop(), `${c.name}: named after the file`);
  assert.ok(applied.bytes.equals(readFileSync(expected)), `${c.name}: the result differs from mtool's`);
}

test("the state words are mtool check's, and apply writes what mtool apply writes", async () => {
  const original = base;
  const modified = Buffer.concat([changed(base, [10, 70000, 150000], [2]), bytes(5000, 5)]);
  const write = (name, data) => {
    writeFileSync(files.file(name), data);
    return files.file(name);
  };
  const o = write("orig.bin", original);
  const m = write("mod.bin", modified);
  const patch = files.file("sums.patch");
  const bare = files.file("bare.patch");
  assert.equal(web.mtool(["patch", "create", o, m, patch], files.dir).status, 0);
  assert.equal(web.mtool(["patch", "create", "--no-sums", o, m, bare], files.dir).status, 0);
  const patchBytes = readFileSync(patch);
  const cut = write("cut.patch", patchBytes.subarray(0, patchBytes.length - 7));
  const foreign = Buffer.from(patchBytes);
  foreign.write("XXXX", 32, "latin1");
  const unknownChunk = write("foreign.patch", foreign);
  // Half patched: the first chunk's bytes written, the rest not.
  const half = Buffer.from(original);
  half[10] = modified[10];
  const cases = [
    { name: "the original", binfile: o, patch, state: "original", download: true },
    { name: "already patched", binfile: m, patch, state: "patched" },
    { name: "half patched", binfile: write("half.bin", half), patch, state: "completes" },
    { name: "another file", binfile: write("other.bin", bytes(200000, 99)), patch, state: "mismatch" },
    { name: "a patch without sums", binfile: write("any.bin", bytes(1000, 4)), patch: bare, state: "unknown" },
    { name: "a patch cut short", binfile: o, patch: cut, state: null },
    { name: "a chunk of another kind", binfile: o, patch: unknownChunk, state: null },
  ];
  for (const c of cases) await checkAndApply(c);
  assert.deepEqual(page.errors, []);
});

test("IPS and BPS patches: the state words are mtool check's, and apply writes what mtool apply writes", async () => {
  const write = (name, data) => {
    writeFileSync(files.file(name), data);
    return files.file(name);
  };
  const o = write("f-orig.bin", base);
  // Changed, and a run of one byte (an RLE record in IPS), and grown.
  const modified = Buffer.concat([changed(base, [3, 4, 90000, 199000], [6]), Buffer.alloc(300, 0x5a), bytes(700, 8)]);
  const m = write("f-mod.bin", modified);
  const shorter = write("f-short.bin", base.subarray(0, 150000));
  const made = {};
  for (const [name, from, to, format] of [
    ["grow.ips", o, m, "ips"], ["cut.ips", o, shorter, "ips"], ["grow.bps", o, m, "bps"],
  ]) {
    made[name] = files.file(name);
    const run = web.mtool(["patch", "create", "--format", format, from, to, made[name]], files.dir);
    assert.equal(run.status, 0, run.stderr);
  }
  // Damaged copies: an IPS patch ending inside a record, a BPS patch one of
  // whose bytes differs from its own CRC-32.
  const ips = readFileSync(made["grow.ips"]);
  const cutIps = write("short.ips", ips.subarray(0, 12));
  const bps = Buffer.from(readFileSync(made["grow.bps"]));
  bps[bps.length - 20] ^= 0x40;
  const damagedBps = write("damaged.bps", bps);
  const other = write("f-other.bin", bytes(200000, 77));
  const cases = [
    { name: "IPS on the original", binfile: o, patch: made["grow.ips"], state: "unknown" },
    { name: "IPS on the patched file", binfile: m, patch: made["grow.ips"], state: "patched" },
    { name: "IPS that cuts the file", binfile: o, patch: made["cut.ips"], state: "unknown" },
    { name: "IPS ending inside a record", binfile: o, patch: cutIps, state: null },
    { name: "BPS on its source", binfile: o, patch: made["grow.bps"], state: "original" },
    { name: "BPS on its target", binfile: m, patch: made["grow.bps"], state: "patched" },
    { name: "BPS on another file (CRC-32 differs)", binfile: other, patch: made["grow.bps"], state: "mismatch" },
    { name: "BPS damaged", binfile: o, patch: damagedBps, state: null },
  ];
  for (const c of cases) {
    await checkAndApply(c);
    const format = c.patch.endsWith(".ips") ? "ips" : "bps";
    assert.equal(await page.evaluate(() => window.mtPages.patch.check.format), format, `${c.name}: the format`);
  }
  assert.deepEqual(page.errors, []);
});
