// The browser's side of tools_web.cpp: the page's files read synchronously
// (FileReaderSync, in the worker), the result's blocks and the progress
// handed to the worker (Module.mtFiles, Module.mtSink, Module.mtProgress,
// set by tools-worker.js).
mergeInto(LibraryManager.library, {
  mt_read: function (file, pos, into, length) {
    const blob = Module.mtFiles[file];
    const end = Math.min(pos + length, blob.size);
    if (end <= pos) return 0;
    const bytes = new Uint8Array(new FileReaderSync().readAsArrayBuffer(blob.slice(pos, end)));
    HEAPU8.set(bytes, into);
    return bytes.length;
  },
  mt_sink: function (data, length) {
    Module.mtSink(HEAPU8.slice(data, data + length));
  },
  mt_progress: function (done, total) {
    Module.mtProgress(done, total);
  },
});
