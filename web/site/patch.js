// The patch page: check and apply a patch to a file, or make the patch
// between two files, in the worker (pages.js); the results are downloads.
//
// The patch to apply may be QUORVELT's, IPS or BPS (the worker tells them
// apart by their first bytes, as mtool does).
//
// For tests, window.mtPages.patch: the last check's {binfile, patch, format,
// state, valid, info} (the names of the files it checked) and the last create's
// message and times.
"use strict";

(() => {
  const $ = (id) => document.getElementById(id);
  const kMostBytes = 256 * 1024 * 1024;
  const page = (window.mtPages.patch = { check: null, created: null });

  const tooLarge = (file) => file.size > kMostBytes ? `${file.name}: more than 256 MiB, which this page does not take` : "";

  let checked = null;  // the files of the last check, and its answer

  function showApply() {
    const fits = checked && checked.answer.valid && (checked.answer.fits || $("anyway").checked);
    $("apply").disabled = !fits;
    $("anyway-label").hidden = !(checked && checked.answer.valid && !checked.answer.fits);
  }

  // `mtool patch check` as soon as both files are chosen.
  async function check() {
    const binfile = $("binfile").files[0];
    const patch = $("patch").files[0];
    checked = null;
    $("anyway").checked = false;
    $("apply-result").textContent = "";
    $("state").textContent = "";
    $("state-words").textContent = "";
    $("info").textContent = "";
    showApply();
    if (!binfile || !patch) return;
    const refusal = tooLarge(binfile) || tooLarge(patch);
    if (refusal) {
      $("apply-result").textContent = refusal;
      return;
    }
    const answer = await mtWithProgress($("progress"), (onProgress) =>
      mtWorker({ op: "check", binfile, patch, apply: false }, onProgress));
    if (!answer.ok) {
      $("apply-result").textContent = answer.message;
      return;
    }
    if ($("binfile").files[0] !== binfile || $("patch").files[0] !== patch) return;  // chosen again meanwhile
    checked = { binfile, patch, answer };
    $("info").textContent = answer.info;
    $("state").textContent = answer.valid ? answer.state : "invalid";
    $("state-words").textContent = answer.valid
      ? `(${answer.found}); result: ${answer.result}`
      : answer.format === "qvp" ? `QUORVELT would stop with exit ${answer.exit}` : "";
    page.check = {
      binfile: binfile.name, patch: patch.name, format: answer.format, state: $("state").textContent,
      valid: answer.valid, info: answer.info,
    };
    showApply();
  }

  async function apply() {
    if (!checked) return;
    const { binfile, patch } = checked;
    $("apply").disabled = true;
    const answer = await mtWithProgress($("progress"), (onProgress) =>
      mtWorker({ op: "check", binfile, patch, apply: true }, onProgress));
    showApply();
    if (!answer.ok || !answer.output) {
      $("apply-result").textContent = answer.message || "the patch was not applied";
      return;
    }
    mtDownload(answer.output, binfile.name);
    $("apply-result").textContent = `${binfile.name}: ${answer.result} (downloaded)`;
  }

  async function create() {
    const original = $("original").files[0];
    const modified = $("modified").files[0];
    if (!original || !modified) return;
    const refusal = tooLarge(original) || tooLarge(modified);
    if (refusal) {
      $("create-result").textContent = refusal;
      return;
    }
    if (modified.size < original.size) {
      $("create-result").textContent = `${modified.name}: ${modified.size} bytes, shorter than ${original.name} ` +
        `(${original.size} bytes); QUORVELT never shortens a file`;
      return;
    }
    $("create").disabled = true;
    $("create-result").textContent = "";
    const started = performance.now();
    const answer = await mtWithProgress($("progress"), (onProgress) =>
      mtWorker({ op: "create", original, modified }, onProgress));
    $("create").disabled = false;
    if (!answer.ok) {
      $("create-result").textContent = `${modified.name}: ${answer.message}`;
      return;
    }
    const name = `${modified.name}.patch`;
    mtDownload(new Blob([answer.patch], { type: "application/octet-stream" }), name);
    $("create-result").textContent = `${name}: ${answer.message}` +
      (answer.patch.length === 32 ? ` (${modified.name} is identical to ${original.name})` : "");
    // From both files chosen to the patch offered, and the worker's share.
    page.created = { message: answer.message, ms: performance.now() - started, workerMs: answer.ms };
  }

  $("binfile").addEventListener("change", mtBusy(check));
  $("patch").addEventListener("change", mtBusy(check));
  $("anyway").addEventListener("change", showApply);
  $("apply").addEventListener("click", mtBusy(apply));
  // Both files chosen: the patch is made and downloaded at once (the button
  // makes it again).
  const createReady = () => {
    const both = Boolean($("original").files[0] && $("modified").files[0]);
    $("create").disabled = !both;
    if (both) return create();
  };
  $("original").addEventListener("change", mtBusy(createReady));
  $("modified").addEventListener("change", mtBusy(createReady));
  $("create").addEventListener("click", mtBusy(create));
})();
