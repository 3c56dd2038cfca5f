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

  const { isObj } = window.QM_VALUES;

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
      hostBusy: ((due.next !== null || due.job !== null) && bridge() !== null) || host.sending !== null || host.next !== null,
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
  // hurry: the page is being hidden or left, so a copy goes whole (or its pieces without pauses);
  // whole: the host takes a copy only whole (null: not known yet).
  // idle: who waits for the last write to be answered.
  const host = { sending: null, next: null, payload: null, timer: null, hurry: false, whole: null, idle: [] };
  // Handing text to the host costs the page time in proportion to its length, so a long copy
  // goes in pieces of this many characters, one a turn; the host joins them and writes the copy
  // once the last one is there.
  const PIECE_CHARS = 256 * 1024;

  function hostContents(parts) {
    return '{"format":' + FORMAT + ',"seq":' + parts.seq + ',"meta":' + (parts.meta || "null") +
      ',"bases":' + (parts.bases || "null") + ',"payload":' + (parts.payload || "null") + "}";
  }

  /** The text cut into pieces, never between the two halves of a character. */
  function piecesOf(text) {
    const pieces = [];
    for (let from = 0; from < text.length;) {
      let to = Math.min(from + PIECE_CHARS, text.length);
      const last = text.charCodeAt(to - 1);
      if (to < text.length && last >= 0xd800 && last <= 0xdbff) to--;
      pieces.push(text.slice(from, to));
      from = to;
    }
    return pieces;
  }

  const nextTurn = () => new Promise((resolve) => window.setTimeout(resolve, 0));

  /** Writes the host's copy: the answer of its last piece. */
  async function handOver(h, contents) {
    // On the way out one message is surest: nothing waits for an answer or another turn.
    if (contents.length <= PIECE_CHARS || host.whole || host.hurry) return h.invoke("mirror_write", { contents });
    const pieces = piecesOf(contents);
    const series = Date.now().toString(36) + Math.random().toString(36).slice(2, 8);
    const answers = [];
    for (let index = 0; index < pieces.length; index++) {
      const last = index === pieces.length - 1;
      answers.push(h.invoke("mirror_piece", { contents: pieces[index], series, index, last }));
      if (index === 0 && host.whole === null) {
        // A host that does not take pieces refuses the first one, and nothing is written.
        try {
          await answers[0];
          host.whole = false;
        } catch (e) {
          host.whole = true;
          return h.invoke("mirror_write", { contents });
        }
      }
      if (!last && !host.hurry) await nextTurn();
    }
    return (await Promise.all(answers)).at(-1);
  }

  function sendToHost() {
    const h = bridge();
    if (!h || host.sending !== null || host.next === null) return;
    const contents = host.next;
    host.next = null;
    host.sending = contents;
    Promise.resolve()
      .then(() => handOver(h, contents))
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
        else for (const resolve of host.idle.splice(0)) resolve();
        changed();
      });
  }

  /** Resolves once no write is waiting for the host or on its way (answered, or refused). */
  function hostIdle() {
    if (host.sending === null && host.next === null) return Promise.resolve();
    return new Promise((resolve) => host.idle.push(resolve));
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
  // The texts of a large document are made in steps (the store pauses between slices of a long
  // list); one turn takes this long at most, so the page stays responsive meanwhile.
  const TURN_MS = 8;
  // next: the save that is due; job: the save being made, written before the next one starts
  // (so a stream of commits cannot keep every save from finishing).
  const due = { next: null, job: null, timer: null };

  /**
   * Saves soon. `collect()` answers an iterator that makes the texts as they are when it starts:
   * it pauses between steps and returns { seq, payload, meta, bases } (null for a key that is to
   * be absent).
   */
  function save(collect) {
    due.next = collect;
    schedule(SAVE_DELAY_MS);
  }

  function schedule(ms) {
    if (due.timer === null) due.timer = window.setTimeout(turn, ms);
  }

  function turn() {
    due.timer = null;
    const end = performance.now() + TURN_MS;
    while (step() && performance.now() < end);
    if (due.job !== null || due.next !== null) schedule(0);
  }

  /** One step of the save being made, or the start of the one due; false when none is left. */
  function step() {
    if (due.job === null) {
      if (due.next === null) return false;
      due.job = due.next();
      due.next = null;
    }
    let r;
    try {
      r = due.job.next();
    } catch (e) {
      // A document that cannot be serialised: this save is dropped, the next one is tried.
      due.job = null;
      console.error("[mirror] the save could not be made", e);
      return true;
    }
    if (r.done) {
      due.job = null;
      write(r.value);
    }
    return true;
  }

  /** Writes the latest save now, if one is due. */
  function flush() {
    if (due.timer !== null) window.clearTimeout(due.timer);
    due.timer = null;
    if (due.next !== null) due.job = null; // superseded
    while (step());
  }

  // The page may end without another turn: what is due goes now, the host's copy included.
  function leave() {
    host.hurry = true;
    flush();
    if (host.timer !== null) {
      window.clearTimeout(host.timer);
      host.timer = null;
      sendToHost();
    }
  }
  // The host asks before it quits and waits for the answer (up to a bound): it is sent once the
  // last save has reached the host, the write that was on its way included.
  async function quitting() {
    leave();
    await hostIdle();
    await bridge().invoke("app_quit_ready", {});
  }
  {
    const h = bridge();
    if (h && h.event && typeof h.event.listen === "function") {
      h.event.listen("qm:quitting", () => {
        quitting().catch((e) => console.warn("[mirror] quit answer not sent", e));
      }).catch((e) => console.warn("[mirror] cannot hear the host quit", e));
    }
  }
  window.addEventListener("pagehide", leave);
  window.addEventListener("beforeunload", leave);
  document.addEventListener("visibilitychange", () => {
    if (document.visibilityState === "hidden") leave();
    else host.hurry = false;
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
