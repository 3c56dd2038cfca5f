(function () {
  "use strict";

  // The one synced document: held in memory, mirrored in local storage, changed only through
  // `commit`, and kept in step with the server field by field. Nothing is uploaded before a cloud
  // base was pulled in the same attempt, and every upload carries every synced field.

  const FIELDS = window.QM_FIELDS;
  const SYNC_FIELDS = FIELDS.NAMES;

  const PAYLOAD_KEY = "qimu_payload_v1";
  const META_KEY = "qimu_sync_meta_v1";
  // Per dirty field, the value it had when it last matched the server (the merge base).
  const BASE_KEY = "qimu_sync_base_v1";
  const PUSH_DELAY_MS = 500;
  const PULL_EVERY_MS = 60000;

  const isObj = (v) => v !== null && typeof v === "object" && !Array.isArray(v);
  const has = (o, k) => Object.prototype.hasOwnProperty.call(o, k);

  const defaultOf = FIELDS.defaultOf;
  const defaults = FIELDS.defaults;

  // ---- local storage (a failure never stops the page: memory goes on, only the mirror is lost)

  function storage() {
    try {
      return window.localStorage || null;
    } catch (_) {
      return null; // storage switched off
    }
  }

  function readJson(key) {
    try {
      const text = storage().getItem(key);
      return text === null ? undefined : JSON.parse(text);
    } catch (_) {
      return undefined;
    }
  }

  let writeWarned = false;
  function writeJson(key, value) {
    try {
      return writeText(key, JSON.stringify(value));
    } catch (e) {
      console.warn("[store] cannot serialise", key, e);
      return false;
    }
  }

  function writeText(key, text) {
    try {
      storage().setItem(key, text);
      writeWarned = false;
      return true;
    } catch (e) {
      if (!writeWarned) console.warn("[store] local storage write failed", key, e);
      writeWarned = true;
      return false;
    }
  }

  function removeKey(key) {
    try {
      const s = storage();
      if (s.getItem(key) === null) return false;
      s.removeItem(key);
      return true;
    } catch (_) {
      return false;
    }
  }

  // ---- state

  let payload = loadPayload();
  let hydrated = false;
  let pushing = false;
  let baseTs = 0;
  let dirty = [];
  let bases = {};
  let lastSync = { at: 0, ok: false, reason: "", pending: false };
  const listeners = [];
  const syncListeners = [];
  // A per-field change counter tells a push which dirty fields were committed again after it
  // took its snapshot; those stay dirty.
  const revs = {};
  let revSeq = 0;
  // Bumped by reset and adoptIdentity: an attempt that started before drops its answer.
  let generation = 0;
  let pushTimer = null;

  loadMeta();
  window.setInterval(backgroundPull, PULL_EVERY_MS);

  function loadPayload() {
    const stored = readJson(PAYLOAD_KEY);
    return isObj(stored) ? { ...defaults(), ...stored } : defaults();
  }

  function loadMeta() {
    const meta = readJson(META_KEY);
    if (!isObj(meta)) return;
    baseTs = typeof meta.baseTs === "number" && Number.isFinite(meta.baseTs) ? meta.baseTs : 0;
    dirty = Array.isArray(meta.dirty) ? [...new Set(meta.dirty.filter((f) => FIELDS.has(f)))] : [];
    const stored = readJson(BASE_KEY);
    if (!isObj(stored)) return;
    for (const f of dirty) {
      const base = has(stored, f) ? decodeBase(stored[f], payload[f]) : undefined;
      if (base !== undefined) bases[f] = base;
    }
  }

  function saveMeta() {
    // "seeded" tells older readers that a meta record exists; nothing here needs it in memory.
    writeJson(META_KEY, { baseTs, dirty, seeded: true });
  }

  // A stored merge base is written against the mirror beside it: a list of records keeps only the
  // keys of its elements and the records that differ from the mirror's, so the base costs little
  // room. Records are never changed in place (actions copy what they edit): "differs" is a
  // reference test. Any other value is kept whole.
  function encodeBase(base, local) {
    const merge = window.QM_MERGE;
    if (!merge || !Array.isArray(base) || !Array.isArray(local)) return { value: base };
    const mine = new Map();
    for (const el of local) mine.set(merge.keyOf(el), el);
    const keys = [];
    const own = {};
    for (const el of base) {
      const k = merge.keyOf(el);
      keys.push(k);
      if (mine.get(k) !== el && k[0] === "#") own[k] = el;
    }
    return { keys, own };
  }

  /** The base back from its stored form, or undefined when it does not fit the mirror. */
  function decodeBase(stored, local) {
    const merge = window.QM_MERGE;
    if (!isObj(stored)) return undefined;
    if (has(stored, "value")) return stored.value;
    if (!merge || !Array.isArray(stored.keys) || !isObj(stored.own) || !Array.isArray(local)) return undefined;
    const mine = new Map();
    for (const el of local) mine.set(merge.keyOf(el), el);
    const out = [];
    try {
      for (const k of stored.keys) {
        if (has(stored.own, k)) out.push(stored.own[k]);
        else if (mine.has(k)) out.push(mine.get(k));
        else if (k[0] === "=") out.push(JSON.parse(k.slice(1))); // an element without id is its key
        else return undefined;
      }
    } catch (_) {
      return undefined;
    }
    return out;
  }

  let mirrorOk = true; // the stored mirror is the in-memory payload
  const encoded = new Map(); // field → its last encoded base, reused while base and value stay
  let storedBases = null; // the text last written, not written again

  function encodedBase(f) {
    const c = encoded.get(f);
    if (c && c.base === bases[f] && c.local === payload[f]) return c.text;
    const text = JSON.stringify(encodeBase(bases[f], payload[f]));
    encoded.set(f, { base: bases[f], local: payload[f], text });
    return text;
  }

  function saveBases() {
    const parts = [];
    for (const f of dirty) if (has(bases, f) && bases[f] !== undefined) parts.push(JSON.stringify(f) + ":" + encodedBase(f));
    const text = "{" + parts.join(",") + "}";
    if (mirrorOk && parts.length && text === storedBases) return;
    // A base that does not match the stored mirror would be worse than none (none merges as a
    // union): drop it when it cannot be written or the mirror is stale.
    storedBases = mirrorOk && parts.length && writeText(BASE_KEY, text) ? text : null;
    if (storedBases === null) dropBases();
    for (const f of encoded.keys()) if (!dirty.includes(f)) encoded.delete(f);
  }

  function dropBases() {
    storedBases = null;
    return removeKey(BASE_KEY);
  }

  /** Writes the mirror, the meta record and the merge bases; the bases give way to the mirror. */
  function persist() {
    mirrorOk = writeJson(PAYLOAD_KEY, payload);
    if (!mirrorOk && dropBases()) mirrorOk = writeJson(PAYLOAD_KEY, payload);
    saveMeta();
    saveBases();
  }

  // ---- notifications

  function call(list, value) {
    for (const fn of list.slice()) {
      try {
        fn(value);
      } catch (e) {
        console.error("[store] subscriber failed", e);
      }
    }
  }

  function notify() {
    call(listeners, payload);
  }

  function syncState() {
    return {
      hydrated, pushing, pending: lastSync.pending, at: lastSync.at, ok: lastSync.ok, reason: lastSync.reason,
    };
  }

  function notifySync() {
    call(syncListeners, syncState());
  }

  function subscribe(fn) {
    listeners.push(fn);
    return () => {
      const i = listeners.indexOf(fn);
      if (i >= 0) listeners.splice(i, 1);
    };
  }

  function onSync(fn) {
    syncListeners.push(fn);
    return () => {
      const i = syncListeners.indexOf(fn);
      if (i >= 0) syncListeners.splice(i, 1);
    };
  }

  // ---- reading and committing

  function read() {
    return payload;
  }

  function field(key) {
    const v = payload[key];
    return v === undefined || v === null ? defaultOf(key) : v;
  }

  function markDirty(f) {
    revs[f] = ++revSeq;
    if (dirty.includes(f)) return false;
    dirty.push(f);
    return true;
  }

  function commit(patch, opts) {
    if (!isObj(patch)) return;
    for (const key of Object.keys(patch)) {
      if (FIELDS.has(key) && markDirty(key)) bases[key] = payload[key];
    }
    payload = { ...payload, ...patch };
    persist();
    notify();
    if (!opts || opts.sync !== false) schedulePush();
  }

  // ---- the cloud session

  function session() {
    const c = window.QM_CLOUD;
    return c && typeof c.pull === "function" && typeof c.push === "function" ? c : null;
  }

  function configured(cloud) {
    try {
      return typeof cloud.isConfigured !== "function" || Boolean(cloud.isConfigured());
    } catch (_) {
      return false;
    }
  }

  function timeOf(v) {
    const n = typeof v === "string" && v.trim() !== "" ? Number(v) : v;
    return typeof n === "number" && Number.isFinite(n) ? n : null;
  }

  async function pullOnce(cloud) {
    try {
      const r = await cloud.pull();
      return r && r.ok ? r : null;
    } catch (e) {
      console.warn("[store] pull failed", e);
      return null;
    }
  }

  /** Replaces the payload with the server's data, keeping (merging) every dirty field. */
  function adoptServer(data) {
    const server = { ...defaults(), ...data };
    const next = { ...server };
    const merge = window.QM_MERGE;
    for (const f of dirty) {
      const base = has(bases, f) ? bases[f] : undefined;
      next[f] = FIELDS.isMerged(f) && merge ? merge.merge3(base, payload[f], server[f]) : payload[f];
      // A merge of two devices' additions keeps a newest-first log within its limit too.
      if (Array.isArray(next[f])) next[f] = next[f].slice(0, FIELDS.maxOf(f));
      // The server's value is the new base; an unchanged one keeps the old object, whose records
      // the local value shares (a small stored base).
      bases[f] = merge && merge.equal(server[f], base) ? base : server[f];
    }
    payload = next;
    persist();
    notify();
  }

  async function pullAndMerge(cloud) {
    if (!cloud) return false;
    const epoch = generation;
    const r = await pullOnce(cloud);
    if (!r || epoch !== generation) return false;
    const cloudTs = timeOf(r.updatedAt) || 0;
    // Read the dirty list and the local values only now: commits made while the pull was
    // outstanding are part of the merge.
    if (isObj(r.data) && cloudTs > baseTs) adoptServer(r.data);
    baseTs = cloudTs;
    hydrated = true;
    saveMeta();
    notifySync();
    return true;
  }

  // ---- pushing

  function cancelPush() {
    if (pushTimer !== null) window.clearTimeout(pushTimer);
    pushTimer = null;
    lastSync.pending = false;
  }

  function schedulePush() {
    if (pushTimer !== null) window.clearTimeout(pushTimer);
    lastSync.pending = true;
    notifySync();
    pushTimer = window.setTimeout(runScheduledPush, PUSH_DELAY_MS);
  }

  async function runScheduledPush() {
    pushTimer = null;
    const r = await flush();
    // Answers given before an attempt started still have to end the "pending" state.
    if (r.reason === "busy" || r.reason === "unavailable" || r.reason === "disabled") {
      if (pushTimer === null) lastSync.pending = false;
      if (r.reason !== "busy") Object.assign(lastSync, { at: Date.now(), ok: false, reason: r.reason });
      notifySync();
    }
  }

  function record(ok, reason) {
    Object.assign(lastSync, { at: Date.now(), ok, reason: ok ? "" : reason });
    return { ok, reason };
  }

  async function flush() {
    if (pushing) return { ok: false, reason: "busy" };
    const cloud = session();
    if (!cloud) return { ok: false, reason: "unavailable" };
    if (!configured(cloud)) return { ok: false, reason: "disabled" };
    const epoch = generation;
    pushing = true;
    cancelPush(); // this attempt takes care of what was scheduled
    notifySync();
    try {
      return await attempt(cloud, epoch);
    } catch (e) {
      return epoch === generation ? record(false, (e && e.message) || String(e)) : { ok: false, reason: "superseded" };
    } finally {
      if (epoch === generation) {
        pushing = false;
        notifySync();
      }
    }
  }

  async function attempt(cloud, epoch) {
    const wasHydrated = hydrated;
    if (!(await pullAndMerge(cloud))) {
      if (epoch !== generation) return { ok: false, reason: "superseded" };
      return record(false, wasHydrated ? "rebase-failed" : "no-base");
    }
    if (!dirty.length) return { ...record(true, ""), reason: "clean" };

    const snapshot = payload;
    const snapDirty = dirty.slice();
    const snapRevs = { ...revs };
    let r;
    try {
      r = await cloud.push(snapshot, Date.now());
    } catch (e) {
      r = { ok: false, error: (e && e.message) || String(e) };
    }
    if (epoch !== generation) return { ok: false, reason: "superseded" };
    if (!r || !r.ok) return record(false, (r && (r.error || r.reason)) || "push-failed");

    // The server's clock decides; the local one only when the receipt has no time.
    const ts = timeOf(r.updatedAt);
    baseTs = ts === null ? Date.now() : ts;
    dirty = dirty.filter((f) => !snapDirty.includes(f) || revs[f] !== snapRevs[f]);
    const nextBases = {};
    for (const f of dirty) nextBases[f] = snapshot[f]; // what the server holds now
    bases = nextBases;
    hydrated = true;
    saveMeta();
    saveBases();
    const result = record(true, "");
    if (dirty.length) schedulePush();
    return result;
  }

  async function hydrate(opts) {
    const cloud = session();
    if (!cloud) return false;
    if (hydrated && !(opts && opts.force)) return true;
    const ok = await pullAndMerge(cloud);
    if (ok && dirty.length) schedulePush();
    return ok;
  }

  function backgroundPull() {
    const cloud = session();
    if (!cloud || !configured(cloud) || !hydrated || pushing) return;
    hydrate({ force: true }).catch(() => {});
  }

  // ---- identity

  async function adoptIdentity() {
    const cloud = session();
    if (!cloud || !configured(cloud)) return false;
    // The old watermark and merge bases belong to another document; dirty marks stay. Without a
    // base, a dirty field merges as a union: the local records join the account's.
    cancelPush();
    generation++;
    pushing = false;
    hydrated = false;
    baseTs = 0;
    bases = {};
    saveMeta();
    saveBases();
    const epoch = generation;
    const r = await pullOnce(cloud);
    if (epoch !== generation) return false;
    if (!r) {
      Object.assign(lastSync, { at: Date.now(), ok: false, reason: "adopt-pull-failed", pending: dirty.length > 0 });
      notifySync();
      return false;
    }
    if (isObj(r.data)) {
      adoptServer(r.data);
    } else {
      // A new account: the whole local mirror becomes its first data.
      for (const f of SYNC_FIELDS) {
        markDirty(f);
        bases[f] = defaultOf(f);
      }
      saveBases();
    }
    baseTs = timeOf(r.updatedAt) || 0;
    hydrated = true;
    saveMeta();
    Object.assign(lastSync, { at: Date.now(), ok: true, reason: "", pending: dirty.length > 0 });
    notifySync();
    if (dirty.length) schedulePush();
    return true;
  }

  async function reset() {
    cancelPush();
    generation++;
    pushing = false;
    payload = defaults();
    hydrated = false;
    baseTs = 0;
    dirty = [];
    bases = {};
    lastSync = { at: 0, ok: false, reason: "", pending: false };
    removeKey(PAYLOAD_KEY);
    removeKey(META_KEY);
    dropBases();
    notify();
    notifySync();
  }

  window.QM_STORE = {
    SYNC_FIELDS,
    defaults,
    read,
    field,
    commit,
    subscribe,
    hydrate,
    flush,
    adoptIdentity,
    reset,
    isHydrated: () => hydrated,
    onSync,
    syncState,
  };
})();
