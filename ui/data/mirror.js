(function () {
  "use strict";
  // Where the synced document is kept on this machine between runs. Local storage is the fast
  // path, but WebKit refuses more than 5 MiB per origin (Chinese text counts two bytes a
  // character) and writes it to disk whenever it likes. In the desktop app the host therefore
  // keeps a durable copy in a file, written atomically and answered once it is on disk.
  //
  // Every save carries a sequence number (in the sync record). Local storage holds a consistent
  // set (document, sync record, merge bases): when a part does not fit, the older set stays. At
  // start the host's copy is read and the newer of the two is taken. A copy that cannot be read
  // is never taken: the reason is kept for the frame to show.
  //
  // A commit never waits for its save: the store hands over a function that makes the texts, and
  // they are made and written a moment later, once for a burst of commits, after the page has
  // drawn the change. Whatever needs the save done first flushes it: the page being hidden or
  // left, an upload naming the save's write id (the store), tests reading the stored copy.

  const PAYLOAD_KEY = "qimu_payload_v1";
  const META_KEY = "qimu_sync_meta_v1";
  const BASE_KEY = "qimu_sync_base_v1";
  const FORMAT = 1;

  const isObj = (v) => v !== null && typeof v === "object" && !Array.isArray(v);

  function storage() {
    try {
      return window.localStorage || null;
    } catch (_) {
      return null; // storage switched off
    }
  }

  function getText(key) {
    try {
      return storage().getItem(key);
    } catch (_) {
      return null;
    }
  }

  function parse(text) {
    if (typeof text !== "string") return undefined;
    try {
      return JSON.parse(text);
    } catch (_) {
      return undefined;
    }
  }

  // What local storage holds now, as this page last wrote or read it (undefined: unknown, and
  // rewritten by the next save).
  const written = new Map();
  let tooLarge = 0; // length of a document text the storage refused; longer ones are not tried
  let warned = false;

  function setText(key, text) {
    if (written.get(key) === text) return true;
    try {
      if (text === null) storage().removeItem(key);
      else storage().setItem(key, text);
      written.set(key, text);
      warned = false;
      return true;
    } catch (e) {
      written.delete(key);
      if (!warned) console.warn("[mirror] local storage write failed", key, e && e.name);
      warned = true;
      return false;
    }
  }

  // ---- status -------------------------------------------------------------------------------

  const status = { local: true, host: null, hostError: "" };
  const listeners = [];

  function changed() {
    for (const fn of listeners.slice()) {
      try {
        fn(state());
      } catch (e) {
        console.error("[mirror] listener failed", e);
      }
    }
  }

  /** local: the last save reached local storage whole; host: null without a host, else its last answer. */
  function state() {
    const hostSaved = status.host === true;
    const hostWaiting = host.sending !== null && status.host !== false;
    return {
      local: status.local,
      host: status.host,
      hostError: status.hostError,
      // Neither copy holds the last change, and none is on its way.
      unsaved: !status.local && !hostSaved && !hostWaiting,
      // A save is still on its way to the host (or not yet made).
      hostBusy: (due.collect !== null && bridge() !== null) || host.sending !== null || host.next !== null,
    };
  }

  function onChange(fn) {
    listeners.push(fn);
    return () => {
      const i = listeners.indexOf(fn);
      if (i >= 0) listeners.splice(i, 1);
    };
  }

  // ---- the host's copy ----------------------------------------------------------------------

  function bridge() {
    const h = window.QM_HOST;
    return h && typeof h.invoke === "function" ? h : null;
  }

  // At most one write travels to the host at a time; later saves replace the one waiting. A save
  // that changed only the sync record goes a little later, with whatever follows it: the
  // document's changes are what must be on disk at once.
  const LATER_MS = 2000;
  const host = { sending: null, next: null, payload: null, timer: null };

  function hostContents(parts) {
    return '{"format":' + FORMAT + ',"seq":' + parts.seq + ',"meta":' + (parts.meta || "null") +
      ',"bases":' + (parts.bases || "null") + ',"payload":' + (parts.payload || "null") + "}";
  }

  function sendToHost() {
    const h = bridge();
    if (!h || host.sending !== null || host.next === null) return;
    const contents = host.next;
    host.next = null;
    host.sending = contents;
    Promise.resolve()
      .then(() => h.invoke("mirror_write", { contents }))
      .then(() => {
        status.host = true;
        status.hostError = "";
      }, (e) => {
        const why = typeof e === "string" ? e : (e && e.message) || String(e);
        if (status.hostError !== why) console.warn("[mirror] host copy not written", why);
        status.host = false;
        status.hostError = why;
      })
      .then(() => {
        host.sending = null;
        if (host.next !== null) sendToHost();
        changed();
      });
  }

  function saveToHost(parts) {
    if (!bridge()) return;
    host.next = hostContents(parts);
    const urgent = parts.payload !== host.payload;
    host.payload = parts.payload;
    if (urgent) {
      window.clearTimeout(host.timer);
      host.timer = null;
      // Sent at the end of this turn: a burst of commits in one handler travels once.
      Promise.resolve().then(sendToHost);
    } else if (host.timer === null) {
      host.timer = window.setTimeout(() => {
        host.timer = null;
        sendToHost();
      }, LATER_MS);
    }
  }

  // ---- saving -------------------------------------------------------------------------------

  function saveLocal(parts) {
    if (!storage()) return false;
    const text = parts.payload;
    if (text !== null && written.get(PAYLOAD_KEY) !== text && tooLarge && text.length >= tooLarge) return false;
    // Merge bases give way to the document they belong to.
    if (!setText(PAYLOAD_KEY, text) && !(getText(BASE_KEY) !== null && setText(BASE_KEY, null) && setText(PAYLOAD_KEY, text))) {
      // The older set stays whole (document, record and bases of one save).
      if (text !== null) tooLarge = text.length;
      return false;
    }
    if (text !== null && text.length < tooLarge) tooLarge = 0;
    // Bases that were not written with this document would not match it: none is better (a dirty
    // field then merges as a union).
    if (!setText(META_KEY, parts.meta)) {
      setText(BASE_KEY, null);
      return false;
    }
    if (!setText(BASE_KEY, parts.bases)) setText(BASE_KEY, null);
    return true;
  }

  function write(parts) {
    const local = saveLocal(parts);
    saveToHost(parts);
    const before = state();
    status.local = local;
    const after = state();
    if (before.local !== after.local || before.unsaved !== after.unsaved) changed();
  }

  // Long enough for the page to draw the change first; short, as nothing is kept until it runs.
  const SAVE_DELAY_MS = 50;
  const due = { collect: null, timer: null };

  /** Saves soon: `collect()` → { seq, payload, meta, bases } (texts, null for a key that is to be absent). */
  function save(collect) {
    due.collect = collect;
    if (due.timer === null) due.timer = window.setTimeout(flush, SAVE_DELAY_MS);
  }

  /** Writes the save that is due now, if any. */
  function flush() {
    if (due.timer !== null) window.clearTimeout(due.timer);
    due.timer = null;
    const collect = due.collect;
    if (collect === null) return;
    due.collect = null;
    write(collect());
  }

  // The page may end without another turn.
  window.addEventListener("pagehide", flush);
  window.addEventListener("beforeunload", flush);
  document.addEventListener("visibilitychange", () => {
    if (document.visibilityState === "hidden") flush();
  });

  // ---- loading ------------------------------------------------------------------------------

  /** What local storage holds: { seq, payload, meta, bases } (parsed values, or undefined). */
  function readLocal() {
    const texts = {};
    for (const key of [PAYLOAD_KEY, META_KEY, BASE_KEY]) {
      texts[key] = getText(key);
      written.set(key, texts[key]);
    }
    const meta = parse(texts[META_KEY]);
    const seq = isObj(meta) && typeof meta.seq === "number" ? meta.seq : 0;
    return {
      seq,
      payload: parse(texts[PAYLOAD_KEY]),
      meta,
      bases: parse(texts[BASE_KEY]),
    };
  }

  const hasHost = () => !!bridge();

  /** The host's copy: { copy: {seq, payload, meta, bases} | null } or { error }. Never rejects. */
  async function readHost() {
    const h = bridge();
    if (!h) return { copy: null };
    let answer;
    try {
      answer = await h.invoke("mirror_read", {});
    } catch (e) {
      return { error: typeof e === "string" ? e : (e && e.message) || String(e) };
    }
    if (answer === null || answer === undefined) return { copy: null };
    const copy = isObj(answer) ? parse(answer.contents) : undefined;
    if (!isObj(copy) || typeof copy.format !== "number" || typeof copy.seq !== "number") {
      return { error: "本机副本已损坏：内容无法识别" };
    }
    if (copy.format > FORMAT) return { error: "本机副本来自更新的版本（格式 " + copy.format + "）" };
    // A copy of a reset holds no document; any other must hold one, or it is not taken.
    if (!(isObj(copy.payload) || (copy.payload === null && copy.meta === null))) {
      return { error: "本机副本已损坏：没有数据" };
    }
    return { copy: { seq: copy.seq, payload: copy.payload, meta: copy.meta, bases: copy.bases } };
  }

  window.QM_MIRROR = { readLocal, readHost, hasHost, save, flush, state, onChange };
})();
