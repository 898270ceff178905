// The editor page: runs misedit (misedit.js, misedit.wasm) in a folder in
// memory that holds its two files, keeps what it writes there in the
// browser's storage (IndexedDB) and offers each saved MISSION.MLX as a
// download.
//
// The files come from the storage when it has them, else from the demo
// block set and missions (demo/). After every pass of the editor the
// folder is compared with what was last kept: a file that is new or
// changed is stored (a save, the recovery file MISSION.MLX.unsaved, any
// other file the editor writes), one that is gone is removed from the
// storage, and a new MISSION.MLX is downloaded.
//
// For tests and measurements, window.misedit tells how the session goes:
// passes (main-loop passes so far), exitCode (null while running), ready
// (true once the first frame is shown), firstFrameMs (then, in ms after
// navigation), workMs (the editor's work in the recent passes), pendingWrites
// (storage writes not yet done), downloads, title and transcript.
"use strict";

(() => {
  const kFolder = "/misedit";
  const kBlocks = "BLOCKS.BIN";
  const kMissions = "MISSION.MLX";
  const kStore = "files";
  const kWorkKept = 1000;

  const session = {
    passes: 0,
    exitCode: null,
    ready: false,
    firstFrameMs: null,
    workMs: [],
    pendingWrites: 0,
    downloads: 0,
    title: document.title,
    unsaved: false,
    transcript: [],
  };
  window.misedit = session;

  const $ = (id) => document.getElementById(id);
  const status = (text) => { $("status").textContent = text; };

  // --- the browser's storage: one record per file, keyed by its name ---

  const database = new Promise((resolve, reject) => {
    const request = indexedDB.open("misedit", 1);
    request.onupgradeneeded = () => request.result.createObjectStore(kStore);
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });

  async function storedFiles() {
    const db = await database;
    return new Promise((resolve, reject) => {
      const files = new Map();
      const request = db.transaction(kStore).objectStore(kStore).openCursor();
      request.onsuccess = () => {
        const cursor = request.result;
        if (!cursor) return resolve(files);
        files.set(cursor.key, new Uint8Array(cursor.value));
        cursor.continue();
      };
      request.onerror = () => reject(request.error);
    });
  }

  // Stores (bytes) or removes (null) a file; writes finish in order.
  async function keep(name, bytes) {
    ++session.pendingWrites;
    try {
      const db = await database;
      await new Promise((resolve, reject) => {
        const tx = db.transaction(kStore, "readwrite");
        const store = tx.objectStore(kStore);
        if (bytes) {
          store.put(bytes, name);
        } else {
          store.delete(name);
        }
        tx.oncomplete = resolve;
        tx.onerror = () => reject(tx.error);
        tx.onabort = () => reject(tx.error);
      });
    } catch (error) {
      status(`Could not keep ${name} in the browser's storage: ${error}`);
      throw error;
    } finally {
      --session.pendingWrites;
    }
  }

  function download(name, bytes) {
    const url = URL.createObjectURL(new Blob([bytes], { type: "application/octet-stream" }));
    const link = document.createElement("a");
    link.href = url;
    link.download = name;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
    ++session.downloads;
  }

  // --- the editor's folder, watched after every pass ---

  let editor = null; // the running module
  const kept = new Map(); // name -> "node:mtime:size" of the version stored

  function stamp(FS, name) {
    const st = FS.stat(`${kFolder}/${name}`);
    return FS.isFile(st.mode) ? `${st.ino}:${st.mtime.getTime()}:${st.size}` : null;
  }

  function watchFolder() {
    const FS = editor.FS;
    const now = new Map();
    for (const name of FS.readdir(kFolder)) {
      if (name === "." || name === "..") continue;
      const s = stamp(FS, name);
      if (s !== null) now.set(name, s);
    }
    for (const [name, s] of now) {
      if (kept.get(name) === s) continue;
      kept.set(name, s);
      const bytes = FS.readFile(`${kFolder}/${name}`);
      keep(name, bytes).catch(() => {});
      if (name === kMissions) download(kMissions, bytes);
    }
    for (const name of [...kept.keys()]) {
      if (now.has(name)) continue;
      kept.delete(name);
      keep(name, null).catch(() => {});
    }
  }

  // --- the session ---

  function ended(code) {
    if (session.exitCode !== null) return;
    session.exitCode = code;
    try {
      watchFolder();
    } catch (error) {
      status(`Could not read the editor's folder: ${error}`);
    }
    $("exit-code").textContent = String(code);
    $("transcript").textContent = session.transcript.join("\n");
    $("ended").hidden = false;
    session.unsaved = false;
    status("The editor has ended.");
    $("again").focus();
    if (endedHook) endedHook();
  }
  let endedHook = null;

  const page = {
    endRequested: false,
    graphicsMode() {
      $("ended").hidden = true;
    },
    textMode() {},
    present() {
      if (session.ready) return;
      session.ready = true;
      session.firstFrameMs = performance.now();
      status("The editor is running: click the picture, then use the keys.");
    },
    title(text) {
      document.title = text;
      session.title = text;
      session.unsaved = text.startsWith("*");
    },
    console(text) {
      const line = text.replace(/\r\n/g, "\n");
      const view = $("console");
      view.textContent += line;
      view.hidden = false;
      session.transcript.push(line.replace(/\n$/, ""));
    },
    pass(workMs) {
      ++session.passes;
      session.workMs.push(workMs);
      if (session.workMs.length > kWorkKept) session.workMs.shift();
      watchFolder();
    },
  };

  async function demoFile(name) {
    const response = await fetch(`demo/${name}`, { credentials: "same-origin" });
    if (!response.ok) throw new Error(`demo/${name}: ${response.status} ${response.statusText}`);
    return new Uint8Array(await response.arrayBuffer());
  }

  // The demo files are fetched while the storage opens (they are small),
  // and used where the storage has no file of their name.
  async function filesToStart() {
    const demo = new Map([kBlocks, kMissions].map((name) => [name, demoFile(name)]));
    for (const pending of demo.values()) pending.catch(() => {});
    const files = await storedFiles();
    for (const [name, pending] of demo) {
      if (!files.has(name)) files.set(name, await pending);
    }
    return files;
  }

  async function start() {
    const [files, instance] = await Promise.all([
      filesToStart(),
      createMisedit({
        page,
        noInitialRun: true,
        print: (line) => session.transcript.push(line),
        printErr: (line) => session.transcript.push(line),
        onExit: (code) => ended(code),
      }),
    ]);
    editor = instance;
    const FS = instance.FS;
    FS.mkdir(kFolder);
    FS.chdir(kFolder);
    for (const [name, bytes] of files) {
      FS.writeFile(`${kFolder}/${name}`, bytes);
      kept.set(name, stamp(FS, name));
    }
    instance.callMain([]);
  }

  // --- opening files: the picker and dropping them on the page ---

  function roleOf(name) {
    const upper = name.toUpperCase();
    if (upper.endsWith(".MLX")) return kMissions;
    if (upper.endsWith(".BIN")) return kBlocks;
    return null;
  }

  // The session ends as a native one does when it is told to (its unsaved
  // changes go to MISSION.MLX.unsaved), the chosen files take the place of
  // the editor's, and the page starts anew on them.
  async function openFiles(list) {
    const chosen = new Map();
    const refused = [];
    for (const file of list) {
      const role = roleOf(file.name);
      if (role === null || chosen.has(role)) {
        refused.push(file.name);
        continue;
      }
      chosen.set(role, new Uint8Array(await file.arrayBuffer()));
    }
    if (chosen.size === 0) {
      status(`Nothing opened: ${refused.join(", ")} — choose a .bin block set and a .mlx mission file.`);
      return;
    }
    if (session.exitCode === null && editor) {
      await new Promise((resolve) => {
        endedHook = resolve;
        page.endRequested = true;
      });
    }
    while (session.pendingWrites > 0) await new Promise((resolve) => setTimeout(resolve, 10));
    for (const [name, bytes] of chosen) await keep(name, bytes);
    location.reload();
  }

  $("open-button").addEventListener("click", () => $("open").click());
  $("open").addEventListener("change", () => {
    const files = [...$("open").files];
    $("open").value = "";
    if (files.length > 0) openFiles(files);
  });
  document.addEventListener("dragover", (event) => {
    event.preventDefault();
    document.body.classList.add("dropping");
  });
  document.addEventListener("dragleave", (event) => {
    if (event.relatedTarget === null) document.body.classList.remove("dropping");
  });
  document.addEventListener("drop", (event) => {
    event.preventDefault();
    document.body.classList.remove("dropping");
    if (event.dataTransfer && event.dataTransfer.files.length > 0) openFiles([...event.dataTransfer.files]);
  });

  $("screen").addEventListener("contextmenu", (event) => event.preventDefault());

  $("again").addEventListener("click", async () => {
    while (session.pendingWrites > 0) await new Promise((resolve) => setTimeout(resolve, 10));
    location.reload();
  });

  // Closing the tab with unsaved changes asks first.
  window.addEventListener("beforeunload", (event) => {
    if (!session.unsaved || session.exitCode !== null) return;
    event.preventDefault();
    event.returnValue = "";
  });

  start().catch((error) => {
    status(`The editor could not start: ${error}`);
    session.transcript.push(String(error));
  });
})();
