// The patch page's and the tile page's worker: runs tools.wasm (the formats
// library, web/tools/tools_web.cpp) on the page's files, read where they
// are (nothing is uploaded, nothing is read whole unless it must be), and
// answers each request with its result; progress comes in between.
//
// Requests: {id, op, ...}; answers: {id, ok, ...} or {id, progress}.
"use strict";

importScripts("tools.js");

const ready = createTools({
  print: () => {},
  printErr: (line) => console.warn(line),
});

let current = null;  // the request being answered, for progress

async function tools() {
  const m = await ready;
  m.mtProgress = (done, total) => {
    const percent = total > 0 ? Math.floor((100 * done) / total) : 100;
    if (current && percent !== current.percent) {
      current.percent = percent;
      postMessage({ id: current.id, progress: percent });
    }
  };
  return m;
}

const text = (m, ptr) => m.UTF8ToString(ptr);

// A string in the module's memory, freed by the caller (mt_free).
function cString(m, s) {
  const length = m.lengthBytesUTF8(s) + 1;
  const ptr = m._mt_alloc(length);
  m.stringToUTF8(s, ptr, length);
  return ptr;
}

// The result the module left (mt_result), copied out.
function takeResult(m) {
  const ptr = m._mt_result();
  const size = m._mt_result_size();
  const bytes = m.HEAPU8.slice(ptr, ptr + size);
  m._mt_result_free();
  return bytes;
}

// The text chunk of a PNG with the keyword, or "".
function pngText(bytes, keyword) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const decoder = new TextDecoder("latin1");
  for (let at = 8; at + 12 <= bytes.length;) {
    const length = view.getUint32(at);
    const type = decoder.decode(bytes.subarray(at + 4, at + 8));
    const data = bytes.subarray(at + 8, Math.min(at + 8 + length, bytes.length));
    if (type === "tEXt") {
      const zero = data.indexOf(0);
      if (zero >= 0 && decoder.decode(data.subarray(0, zero)) === keyword) {
        return decoder.decode(data.subarray(zero + 1));
      }
    }
    if (type === "IEND") break;
    at += 12 + length;
  }
  return "";
}

// Patches are made of pieces of 4 MiB (64 blocks of 64 KiB), scanned by
// helpers: workers of this script, one for each processor but this one (at
// most 8), started at the first patch made and kept.
const kPiece = 4 << 20;
const kBlock = 64 << 10;
let pool = null;

function helpers() {
  if (pool) return pool;
  const count = Math.max(1, Math.min(8, (navigator.hardwareConcurrency || 2) - 1));
  pool = [];
  for (let i = 0; i < count; ++i) {
    const helper = new Worker("tools-worker.js");
    const waiting = new Map();
    let next = 1;
    helper.onmessage = (event) => {
      if (event.data.progress !== undefined) return;
      waiting.get(event.data.id)(event.data);
      waiting.delete(event.data.id);
    };
    helper.onerror = (event) => {
      for (const resolve of waiting.values()) resolve({ ok: false, message: event.message || "a helper failed" });
      waiting.clear();
    };
    pool.push((request) => new Promise((resolve) => {
      const id = next++;
      waiting.set(id, resolve);
      helper.postMessage({ id, ...request });
    }));
  }
  return pool;
}

const kPngSignature = [137, 80, 78, 71, 13, 10, 26, 10];
const kTileBytesMost = 32 << 20;

const ops = {
  // mtool patch create ORIGINAL MODIFIED PATCH: the pieces of both files
  // scanned by the helpers, the patch made of them in order here.
  async create(m, { original, modified }) {
    const started = performance.now();
    const pool = helpers();
    const pieces = Math.ceil(modified.size / kPiece);
    const scans = [];
    let asked = 0;
    const ask = () => {
      const pos = asked * kPiece;
      const request = {
        op: "scan", original, modified, pos,
        originalLength: Math.max(0, Math.min(kPiece, original.size - pos)),
        modifiedLength: Math.min(kPiece, modified.size - pos),
      };
      scans.push(pool[asked % pool.length](request));
      asked += 1;
    };
    while (asked < pieces && asked < 2 * pool.length) ask();
    m._mt_patch_begin(1);
    const piecePtr = m._mt_alloc(kPiece);
    try {
      for (let k = 0; k < pieces; ++k) {
        const scan = await scans[k];
        scans[k] = null;
        if (asked < pieces) ask();
        if (!scan.ok) return { ok: false, message: scan.message };
        m.HEAPU8.set(new Uint8Array(scan.modified), piecePtr);
        const account = new Uint8Array(scan.account.buffer);
        const accountPtr = m._mt_alloc(account.length);
        m.HEAPU8.set(account, accountPtr);
        const fed = m._mt_patch_feed(k * kPiece, piecePtr, accountPtr, Math.ceil(scan.modified.byteLength / kBlock));
        m._mt_free(accountPtr);
        if (!fed) return { ok: false, message: text(m, m._mt_message()) };
        m.mtProgress((k + 1) * kPiece, pieces * kPiece);
      }
    } finally {
      m._mt_free(piecePtr);
    }
    if (!m._mt_patch_finish()) return { ok: false, message: text(m, m._mt_message()) };
    const message = text(m, m._mt_message());
    const patch = takeResult(m);
    return { ok: true, message, patch, ms: performance.now() - started };
  },

  // A helper's part of create: one piece of both files, read and scanned.
  async scan(m, { original, modified, pos, originalLength, modifiedLength }) {
    const reader = new FileReaderSync();
    const a = new Uint8Array(reader.readAsArrayBuffer(original.slice(pos, pos + originalLength)));
    const b = reader.readAsArrayBuffer(modified.slice(pos, pos + modifiedLength));
    const ptrA = m._mt_alloc(a.length);
    const ptrB = m._mt_alloc(b.byteLength);
    m.HEAPU8.set(a, ptrA);
    m.HEAPU8.set(new Uint8Array(b), ptrB);
    m._mt_patch_scan(ptrA, a.length, ptrB, b.byteLength, 1);
    m._mt_free(ptrA);
    m._mt_free(ptrB);
    return { ok: true, account: new Uint32Array(takeResult(m).buffer), modified: b };
  },

  // mtool patch check BINFILE PATCH (QUORVELT, IPS or BPS), and apply's
  // result when asked
  async check(m, { binfile, patch, apply }) {
    m.mtFiles = [binfile, patch];
    const blocks = [];
    m.mtSink = (block) => blocks.push(block);
    const valid = m._mt_patch_check(binfile.size, patch.size, apply ? 1 : 0) !== 0;
    const answer = {
      ok: true,
      valid,
      format: text(m, m._mt_patch_format()),
      info: text(m, m._mt_message()),
      state: text(m, m._mt_patch_state()),
      fits: m._mt_patch_fits() !== 0,
      exit: m._mt_patch_exit(),
      found: text(m, m._mt_patch_found()),
      result: text(m, m._mt_patch_result()),
    };
    if (apply && valid) answer.output = new Blob(blocks, { type: "application/octet-stream" });
    return answer;
  },

  // The tiles of a file: tile bytes, MERVANTO's text or a PNG.
  async tiles(m, { file, count }) {
    if (file.size > kTileBytesMost) {
      return { ok: false, message: `more than ${kTileBytesMost} bytes; a tile input holds at most that many` };
    }
    const bytes = new Uint8Array(await file.arrayBuffer());
    let input = bytes, width = 0, height = 0, note = "";
    if (kPngSignature.every((b, i) => bytes[i] === b)) {
      let picture;
      try {
        picture = await createImageBitmap(file, { premultiplyAlpha: "none", colorSpaceConversion: "none" });
      } catch {
        return { ok: false, message: "not a PNG picture the browser can read" };
      }
      width = picture.width;
      height = picture.height;
      const canvas = new OffscreenCanvas(width, height);
      const context = canvas.getContext("2d");
      context.drawImage(picture, 0, 0);
      input = new Uint8Array(context.getImageData(0, 0, width, height).data.buffer);
      note = pngText(bytes, "mtool tile sheet");
    }
    const ptr = m._mt_alloc(input.length);
    m.HEAPU8.set(input, ptr);
    const notePtr = cString(m, note);
    const n = m._mt_tiles_load(ptr, input.length, width, height, notePtr, count || 0);
    m._mt_free(ptr);
    m._mt_free(notePtr);
    const message = text(m, m._mt_message());
    if (n < 0) return { ok: false, message };
    m._mt_tiles_palette();
    return { ok: true, tiles: n, warning: message, palette: takeResult(m) };
  },

  // The loaded tiles as a sheet, `columns` to a row.
  async sheet(m, { columns }) {
    m._mt_tiles_sheet(columns);
    return { ok: true, pixels: takeResult(m) };
  },

  // mtool tiles convert --format gas|c|bin [--label NAME]
  async convert(m, { format, label, fileName }) {
    const labelPtr = cString(m, label || "");
    const namePtr = cString(m, fileName);
    const ok = m._mt_tiles_convert({ gas: 0, c: 1, bin: 2 }[format], labelPtr, namePtr);
    m._mt_free(labelPtr);
    m._mt_free(namePtr);
    const message = text(m, m._mt_message());
    if (!ok) return { ok: false, message };
    return { ok: true, label: message, bytes: takeResult(m) };
  },
};

// Requests are answered one at a time, in order.
let queue = Promise.resolve();
onmessage = (event) => {
  const request = event.data;
  queue = queue.then(async () => {
    current = { id: request.id, percent: -1 };
    let answer;
    try {
      const m = await tools();
      answer = await ops[request.op](m, request);
    } catch (error) {
      answer = { ok: false, message: String(error && error.message ? error.message : error) };
    }
    current = null;
    const transfer = [];
    for (const key of ["patch", "pixels", "bytes", "palette", "account"]) {
      if (answer[key]) transfer.push(answer[key].buffer);
    }
    if (answer.modified) transfer.push(answer.modified);
    postMessage({ id: request.id, ...answer }, transfer);
  });
};
