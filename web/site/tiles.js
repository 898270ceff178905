// The tile page: a tile file's tiles (in the worker, pages.js) drawn as a
// sheet, saved as PNG by the browser, or converted as `mtool tiles convert`
// does, each a download.
//
// For tests, window.mtPages.tiles: {name, tiles, columns, scale, warning}
// of the sheet drawn, or {name, error}.
"use strict";

(() => {
  const $ = (id) => document.getElementById(id);
  window.mtPages.tiles = null;
  let loaded = null;  // {file, tiles, palette}

  const baseName = (name) => name.replace(/\.[^.]*$/, "") || name;
  const whole = (id, most, least) => {
    const n = Number($(id).value);
    return Number.isInteger(n) && n >= least && n <= most ? n : null;
  };

  function enable(on) {
    for (const id of ["save-png", "convert-gas", "convert-c", "convert-bin"]) $(id).disabled = !on;
  }

  async function draw() {
    if (!loaded) return;
    const columns = whole("columns", 4096, 1);
    const scale = whole("scale", 64, 1);
    if (columns === null || scale === null) {
      $("tiles-result").textContent = "columns from 1 to 4096, scale from 1 to 64";
      return;
    }
    const answer = await mtWorker({ op: "sheet", columns });
    const width = columns * 8;
    const height = answer.pixels.length / width;
    const canvas = $("sheet");
    canvas.width = width * scale;
    canvas.height = height * scale;
    const context = canvas.getContext("2d");
    const picture = context.createImageData(canvas.width, canvas.height);
    const rgba = picture.data;
    for (let y = 0; y < canvas.height; ++y) {
      const row = Math.floor(y / scale) * width;
      for (let x = 0; x < canvas.width; ++x) {
        const colour = answer.pixels[row + Math.floor(x / scale)] * 3;
        const at = 4 * (y * canvas.width + x);
        rgba[at] = loaded.palette[colour];
        rgba[at + 1] = loaded.palette[colour + 1];
        rgba[at + 2] = loaded.palette[colour + 2];
        rgba[at + 3] = 255;
      }
    }
    context.putImageData(picture, 0, 0);
    const tiles = loaded.tiles;
    $("tiles-result").textContent = `${loaded.file.name}: ${tiles} tile${tiles === 1 ? "" : "s"}, ` +
      `${canvas.width} x ${canvas.height} pixels` + (loaded.warning ? ` (warning: ${loaded.warning})` : "");
    window.mtPages.tiles = { name: loaded.file.name, tiles, columns, scale, warning: loaded.warning };
  }

  async function load(file) {
    loaded = null;
    enable(false);
    window.mtPages.tiles = null;
    if (!file) return;
    const count = whole("count", 0xffffffff, 0) ?? 0;
    const answer = await mtWithProgress($("progress"), (onProgress) => mtWorker({ op: "tiles", file, count }, onProgress));
    if (!answer.ok) {
      $("tiles-result").textContent = `${file.name}: ${answer.message}`;
      window.mtPages.tiles = { name: file.name, error: answer.message };
      return;
    }
    loaded = { file, tiles: answer.tiles, palette: answer.palette, warning: answer.warning };
    await draw();
    enable(true);
  }

  function savePng() {
    if (!loaded) return;
    $("sheet").toBlob((blob) => mtDownload(blob, `${baseName(loaded.file.name)}.png`), "image/png");
  }

  const kEndings = { gas: ".s", c: ".c", bin: ".md.bin" };  // bin: the Mega Drive layout

  async function convert(format) {
    if (!loaded) return;
    const answer = await mtWorker({ op: "convert", format, label: $("label").value.trim(), fileName: loaded.file.name });
    if (!answer.ok) {
      $("tiles-result").textContent = answer.message;
      return;
    }
    const name = baseName(loaded.file.name) + kEndings[format];
    mtDownload(new Blob([answer.bytes], { type: format === "bin" ? "application/octet-stream" : "text/plain" }), name);
  }

  $("tilefile").addEventListener("change", mtBusy(() => load($("tilefile").files[0])));
  $("count").addEventListener("change", mtBusy(() => load(loaded ? loaded.file : $("tilefile").files[0])));
  $("columns").addEventListener("input", mtBusy(draw));
  $("scale").addEventListener("input", mtBusy(draw));
  $("save-png").addEventListener("click", savePng);
  for (const format of ["gas", "c", "bin"]) $(`convert-${format}`).addEventListener("click", mtBusy(() => convert(format)));
  document.addEventListener("dragover", (event) => event.preventDefault());
  document.addEventListener("drop", mtBusy((event) => {
    event.preventDefault();
    const file = event.dataTransfer.files[0];
    return file ? load(file) : undefined;
  }));
})();
