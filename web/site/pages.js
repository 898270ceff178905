// What the patch page and the tile page share: the worker that does their
// work (tools-worker.js), a progress bar, downloads, and window.mtPages for
// tests (busy: requests not yet answered; downloads: {name, size} of each
// download offered).
// Every handler of the pages runs through mtBusy, so that busy is 0 only
// once the page shows what it did.
"use strict";

window.mtPages = { busy: 0, downloads: [], lastDownload: null };

const mtWorker = (() => {
  const worker = new Worker("tools-worker.js");
  const waiting = new Map();
  let next = 1;
  worker.onmessage = (event) => {
    const answer = event.data;
    const request = waiting.get(answer.id);
    if (!request) return;
    if (answer.progress !== undefined) {
      request.onProgress(answer.progress);
      return;
    }
    waiting.delete(answer.id);
    request.resolve(answer);
  };
  worker.onerror = (event) => {
    for (const request of waiting.values()) request.resolve({ ok: false, message: event.message || "the worker failed" });
    waiting.clear();
  };
  // Sends a request; resolves to the answer. onProgress(percent) in between.
  return (request, onProgress = () => {}) =>
    new Promise((resolve) => {
      const id = next++;
      waiting.set(id, { resolve, onProgress });
      worker.postMessage({ id, ...request });
    });
})();

// The handler `work`, counted in mtPages.busy while it runs.
function mtBusy(work) {
  return async (...args) => {
    window.mtPages.busy += 1;
    try {
      await work(...args);
    } catch (error) {
      console.error(error);
    } finally {
      window.mtPages.busy -= 1;
    }
  };
}

// A progress bar (<progress>) shown while `work` runs.
async function mtWithProgress(bar, work) {
  bar.value = 0;
  bar.hidden = false;
  try {
    return await work((percent) => { bar.value = percent; });
  } finally {
    bar.hidden = true;
  }
}

// Offers `blob` as a download named `name`, and keeps it for tests.
function mtDownload(blob, name) {
  const link = document.createElement("a");
  link.href = URL.createObjectURL(blob);
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  window.mtPages.downloads.push({ name, size: blob.size });
  window.mtPages.lastDownload = blob;
  setTimeout(() => URL.revokeObjectURL(link.href), 60000);
}
