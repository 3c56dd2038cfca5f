(function () {
  "use strict";

  // The one synced document: held in memory, kept on this machine (QM_MIRROR), changed only
  // through `commit`, and kept in step with the server field by field. Nothing is uploaded before
  // a cloud base was pulled in the same attempt, and every upload carries every synced field.
  //
  // Uploads are conditional: each names the server version it was merged against and carries an
  // id of its own. A refused upload (another device wrote in between) is merged again and retried;
  // an upload whose answer was lost is recognised by its id on the next pull.

  const FIELDS = window.QM_FIELDS;
  const MIRROR = window.QM_MIRROR;
  const SYNC_FIELDS = FIELDS.NAMES;

  const PUSH_DELAY_MS = 500;
  const PULL_EVERY_MS = 60000;
  // A refused upload is merged and tried again this many times in one attempt, waiting a little
  // longer each time (with jitter, so that devices that collided do not collide again).
  const CONFLICT_TRIES = 5;
  const CONFLICT_WAIT_MS = 250;
  const CONFLICT_REASON = "云端正被其他设备写入，稍后自动重试";
  const OWN_WRITES = 8; // ids of this device's latest uploads that a pull is checked against
  const OWN_SNAPSHOTS = 3; // of those, the documents kept in memory

  const { isObj } = window.QM_VALUES;
  const has = (o, k) => Object.prototype.hasOwnProperty.call(o, k);
  const merger = () => window.QM_MERGE;

  const defaultOf = FIELDS.defaultOf;
  const defaults = FIELDS.defaults;

  // ---- state

  let payload = defaults();
  let hydrated = false;
  let pushing = false;
  let baseTs = 0;
  let dirty = [];
  let bases = {}; // per dirty field, the value it had when it last matched the server (the merge base)
  let seq = 0; // sequence number of the last save on this machine
  let writes = []; // ids of this device's latest uploads, newest first
  // Upload id → the document it carried, for uploads whose outcome this device has not learnt
  // yet (answer lost, no pull since). Older ones are dropped: a merge base older than what the
  // last pull or answer told would turn other devices' edits since then into conflicts.
  const snapshots = new Map();
  let sending = null; // id of the upload whose answer is awaited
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
  let problem = ""; // why the copy on this machine could not be read at start
  // Fields committed before the copy on this machine was loaded, and the document they started from.
  let early = new Set();
  let earlyBase = null;

  const local = MIRROR.readLocal();
  load(local);
  // The host's copy may be newer: local storage may have refused the last saves, and WebKit
  // writes it to disk when it likes, so a killed process can leave an older, complete set there.
  // Sync waits for the host's answer, and commits made meanwhile are kept in memory, then laid
  // over whichever copy is newer and saved.
  let isReady = !MIRROR.hasHost();
  const ready = isReady ? Promise.resolve() : MIRROR.readHost().then(fromHost).catch((e) => {
    console.error("[store] loading the copy on this machine failed", e);
  }).then(() => {
    isReady = true;
    if (early.size) save();
    early = new Set();
    earlyBase = null;
  });
  MIRROR.onChange(notifySync);
  window.setInterval(backgroundPull, PULL_EVERY_MS);

  // ---- loading and saving

  function load(copy) {
    payload = isObj(copy.payload) ? { ...defaults(), ...copy.payload } : defaults();
    seq = copy.seq || 0;
    baseTs = 0;
    dirty = [];
    bases = {};
    writes = [];
    const meta = copy.meta;
    if (!isObj(meta)) return;
    baseTs = typeof meta.baseTs === "number" && Number.isFinite(meta.baseTs) ? meta.baseTs : 0;
    dirty = Array.isArray(meta.dirty) ? [...new Set(meta.dirty.filter((f) => FIELDS.has(f)))] : [];
    writes = Array.isArray(meta.writes) ? meta.writes.filter((id) => typeof id === "string").slice(0, OWN_WRITES) : [];
    if (!isObj(copy.bases)) return;
    for (const f of dirty) {
      const base = has(copy.bases, f) ? decodeBase(copy.bases[f], payload[f]) : undefined;
      if (base !== undefined) bases[f] = base;
    }
  }

  function fromHost(result) {
    if (result.error) {
      problem = result.error;
      console.warn("[store] the copy on this machine was not used:", result.error);
    }
    const copy = result.copy;
    if (!copy || copy.seq <= seq) return;
    // A commit's patch holds whole fields computed from the older copy: what it changed is
    // merged into the newer copy's fields as another device's changes would be.
    const mine = payload;
    load(copy);
    const merge = merger();
    const patch = {};
    for (const f of early) {
      patch[f] = FIELDS.isMerged(f) && merge ? merge.merge3(earlyBase[f], mine[f], payload[f]) : mine[f];
    }
    if (early.size) apply(patch);
    notify();
    notifySync();
  }

  // A stored merge base is written against the mirror beside it: a list of records keeps only the
  // keys of its elements and the records that differ from the mirror's, so the base costs little
  // room. Records are never changed in place (actions copy what they edit): "differs" is a
  // reference test. Any other value is kept whole.
  function encodeBase(base, value) {
    const merge = merger();
    if (!merge || !Array.isArray(base) || !Array.isArray(value)) return { value: base };
    const mine = new Map();
    for (const el of value) mine.set(merge.keyOf(el), el);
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
  function decodeBase(stored, value) {
    const merge = merger();
    if (!isObj(stored)) return undefined;
    if (has(stored, "value")) return stored.value;
    if (!merge || !Array.isArray(stored.keys) || !isObj(stored.own) || !Array.isArray(value)) return undefined;
    const mine = new Map();
    for (const el of value) mine.set(merge.keyOf(el), el);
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

  // Texts of the last save, reused while their values stay the same object: a commit that
  // changes one field does not serialise the merge bases again, and a save of the sync record
  // alone does not serialise the document.
  const texts = { payload: null, payloadOf: null, bases: new Map() };
  // A long list is serialised in slices of this many elements, with a pause after each: saving a
  // large document never holds the page for long (QM_MIRROR decides where to take the pauses).
  const SLICE = 1000;

  /**
   * JSON.stringify(payload), pausing between slices of long lists. Texts are joined with `+`,
   * which links them without copying (one copy when the text is used, not one per join).
   */
  function* payloadText() {
    const doc = payload;
    if (texts.payloadOf !== doc) {
      let out = "";
      for (const [key, value] of Object.entries(doc)) {
        let text;
        if (Array.isArray(value) && value.length > SLICE) {
          text = "[";
          for (let i = 0; i < value.length; i += SLICE) {
            text += (i ? "," : "") + JSON.stringify(value.slice(i, i + SLICE)).slice(1, -1);
            yield;
          }
          text += "]";
        } else {
          text = JSON.stringify(value);
        }
        if (text !== undefined) out += (out ? "," : "") + JSON.stringify(key) + ":" + text;
      }
      texts.payload = "{" + out + "}";
      texts.payloadOf = doc;
    }
    return texts.payload;
  }

  function basesText() {
    const parts = [];
    for (const f of dirty) {
      if (!has(bases, f) || bases[f] === undefined) continue;
      const c = texts.bases.get(f);
      let text;
      if (c && c.base === bases[f] && c.value === payload[f]) text = c.text;
      else {
        text = JSON.stringify(encodeBase(bases[f], payload[f]));
        texts.bases.set(f, { base: bases[f], value: payload[f], text });
      }
      parts.push(JSON.stringify(f) + ":" + text);
    }
    for (const f of texts.bases.keys()) if (!dirty.includes(f)) texts.bases.delete(f);
    return parts.length ? "{" + parts.join(",") + "}" : null;
  }

  let savedEmpty = false;

  /**
   * Saves document, sync record and merge bases as they are when the save is made (a moment
   * later, QM_MIRROR); `empty` saves the state of a reset (no keys) at once: the data of an
   * account that was left does not stay on this machine.
   */
  function save(empty) {
    savedEmpty = empty === true;
    MIRROR.save(saveTexts);
    if (savedEmpty) MIRROR.flush();
  }

  /** The texts of a save, of the state when it starts (records are replaced, never edited). */
  function* saveTexts() {
    seq = Math.max(seq + 1, Date.now());
    if (savedEmpty) return { seq, payload: null, meta: null, bases: null };
    // "seeded" tells older readers that a meta record exists; nothing here needs it in memory.
    const meta = JSON.stringify({ baseTs, dirty, seeded: true, seq, writes });
    const bases = basesText();
    return { seq, payload: yield* payloadText(), meta, bases };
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
      // Neither local storage nor the host's copy holds the last change.
      unsaved: MIRROR.state().unsaved,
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

  function clean(f) {
    dirty = dirty.filter((d) => d !== f);
    delete bases[f];
  }

  function apply(patch) {
    for (const key of Object.keys(patch)) {
      if (FIELDS.has(key) && markDirty(key)) bases[key] = payload[key];
    }
    payload = { ...payload, ...patch };
  }

  function commit(patch, opts) {
    if (!isObj(patch)) return;
    if (!isReady) {
      if (!early.size) earlyBase = payload;
      for (const k of Object.keys(patch)) if (FIELDS.has(k)) early.add(k);
    }
    apply(patch);
    if (isReady) save();
    notify();
    if (!opts || opts.sync !== false) schedulePush();
  }

  /** How many records hold changes the server has not received (a field without records counts once). */
  function unsyncedCount() {
    const merge = merger();
    let n = 0;
    for (const f of dirty) {
      const base = bases[f];
      const value = payload[f];
      if (merge && Array.isArray(value) && Array.isArray(base)) {
        const before = new Map(base.map((el) => [merge.keyOf(el), el]));
        for (const el of value) {
          const k = merge.keyOf(el);
          if (!before.has(k) || !merge.equal(before.get(k), el)) n++;
          before.delete(k);
        }
        n += before.size; // removed here
      } else if (Array.isArray(value) && base === undefined) {
        n += value.length;
      } else if (!merge || !merge.equal(base, value)) {
        n++;
      }
    }
    return n;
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

  /**
   * The merge base the server's document implies when it holds an upload of this device whose
   * answer was lost: "server" when it is that upload, the uploaded document when other devices
   * wrote over it since, null when none of this device's uploads is in it.
   */
  function ownBase(r) {
    if (typeof r.writeId === "string" && writes.includes(r.writeId)) return "server";
    const landed = Array.isArray(r.writeIds) ? r.writeIds.find((id) => snapshots.has(id)) : undefined;
    return landed ? snapshots.get(landed) : null;
  }

  /**
   * An upload whose answer was lost may have landed before the server's list of recent writes
   * begins. A record with an id that such an upload carried, that the base lacks and that the
   * server holds can only have reached the server from this device: its uploaded copy joins the
   * base, so that deleting it here meanwhile is not undone and other devices' edits of it win.
   */
  function withSent(base, sent, server) {
    const merge = merger();
    if (!merge || !Array.isArray(server) || (base !== undefined && !Array.isArray(base))) return base;
    const known = new Set((base || []).map(merge.keyOf));
    const held = new Set(server.map(merge.keyOf));
    const added = [];
    for (const list of sent) {
      for (const el of Array.isArray(list) ? list : []) {
        const k = merge.keyOf(el);
        if (k[0] === "#" && held.has(k) && !known.has(k)) {
          known.add(k);
          added.push(el);
        }
      }
    }
    return added.length ? [...(base || []), ...added] : base;
  }

  /**
   * Replaces the payload with the server's data, keeping (merging) every dirty field. `own`: what
   * ownBase found; `unsure`: documents of uploads whose outcome is unknown.
   */
  function adoptServer(data, own, unsure = []) {
    const server = { ...defaults(), ...data };
    const next = { ...server };
    const merge = merger();
    for (const f of dirty.slice()) {
      let base = has(bases, f) ? bases[f] : undefined;
      if (own === "server") base = server[f];
      else if (own) base = own[f];
      else if (unsure.length) base = withSent(base, unsure.map((doc) => doc[f]), server[f]);
      next[f] = FIELDS.isMerged(f) && merge ? merge.merge3(base, payload[f], server[f]) : payload[f];
      // A merge of two devices' additions keeps a newest-first log within its limit too.
      if (Array.isArray(next[f])) next[f] = next[f].slice(0, FIELDS.maxOf(f));
      // A field that now equals the server's copy has nothing left to upload.
      if (merge && merge.equal(next[f], server[f])) {
        next[f] = server[f];
        clean(f);
        continue;
      }
      // The server's value is the new base; an unchanged one keeps the old object, whose records
      // the local value shares (a small stored base).
      bases[f] = merge && merge.equal(server[f], base) ? base : server[f];
    }
    payload = next;
    notify();
  }

  async function pullAndMerge(cloud) {
    if (!cloud) return false;
    if (!isReady) await ready;
    const epoch = generation;
    const settled = [...snapshots.keys()].filter((id) => id !== sending);
    const r = await pullOnce(cloud);
    if (!r || epoch !== generation) return false;
    const cloudTs = timeOf(r.updatedAt) || 0;
    // Read the dirty list and the local values only now: commits made while the pull was
    // outstanding are part of the merge.
    const newer = isObj(r.data) && cloudTs > baseTs;
    if (newer) {
      const own = ownBase(r);
      adoptServer(r.data, own, own ? [] : settled.map((id) => snapshots.get(id)).filter(Boolean));
    }
    for (const id of settled) snapshots.delete(id);
    if (newer || baseTs !== cloudTs) {
      baseTs = cloudTs;
      save();
    }
    hydrated = true;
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

  function randomId() {
    const bytes = new Uint8Array(8);
    if (window.crypto && window.crypto.getRandomValues) window.crypto.getRandomValues(bytes);
    else for (let i = 0; i < bytes.length; i++) bytes[i] = Math.floor(Math.random() * 256);
    return Date.now().toString(36) + "-" + Array.from(bytes, (b) => (b % 36).toString(36)).join("");
  }

  /** Notes an upload before it leaves, so that it is recognised even when its answer never comes. */
  function rememberWrite(id, snapshot) {
    writes = [id, ...writes].slice(0, OWN_WRITES);
    snapshots.set(id, snapshot);
    for (const old of [...snapshots.keys()].slice(0, Math.max(0, snapshots.size - OWN_SNAPSHOTS))) snapshots.delete(old);
    save();
    MIRROR.flush(); // the id is kept before the upload leaves
  }

  const wait = (ms) => new Promise((resolve) => window.setTimeout(resolve, ms));

  async function attempt(cloud, epoch) {
    const wasHydrated = hydrated;
    for (let round = 1; ; round++) {
      if (!(await pullAndMerge(cloud))) {
        if (epoch !== generation) return { ok: false, reason: "superseded" };
        return record(false, wasHydrated ? "rebase-failed" : "no-base");
      }
      if (!dirty.length) return { ...record(true, ""), reason: "clean" };

      const snapshot = payload;
      const snapDirty = dirty.slice();
      const snapRevs = { ...revs };
      const writeId = randomId();
      rememberWrite(writeId, snapshot);
      let r;
      sending = writeId;
      try {
        r = await cloud.push(snapshot, Date.now(), { baseUpdatedAt: baseTs, writeId });
      } catch (e) {
        r = { ok: false, error: (e && e.message) || String(e) };
      } finally {
        if (sending === writeId) sending = null;
      }
      if (epoch !== generation) return { ok: false, reason: "superseded" };
      // Refused or stored: either way its outcome is known.
      if (r && (r.conflict || r.ok)) snapshots.delete(writeId);
      if (r && r.conflict) {
        // Another device wrote since the pull: merge its document and try again.
        if (round >= CONFLICT_TRIES) return record(false, CONFLICT_REASON);
        await wait(CONFLICT_WAIT_MS * 2 ** (round - 1) * (0.5 + Math.random()));
        if (epoch !== generation) return { ok: false, reason: "superseded" };
        continue;
      }
      if (!r || !r.ok) return record(false, (r && (r.error || r.reason)) || "push-failed");

      // Uploads before this one did not land after the pull (this one would have been refused).
      snapshots.clear();
      // The server's clock decides; the local one only when the receipt has no time.
      const ts = timeOf(r.updatedAt);
      baseTs = ts === null ? Date.now() : ts;
      dirty = dirty.filter((f) => !snapDirty.includes(f) || revs[f] !== snapRevs[f]);
      const nextBases = {};
      for (const f of dirty) nextBases[f] = snapshot[f]; // what the server holds now
      bases = nextBases;
      hydrated = true;
      save();
      const result = record(true, "");
      if (dirty.length) schedulePush();
      return result;
    }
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

  /**
   * The merge base of a field changed on this device before a sign-in: its blank value, shaped
   * like the local one (keys the local value lacks are left out, so they count as unchanged).
   * Only what this device changed from the defaults is then laid over the account's values.
   */
  function blankBase(blank, value) {
    if (!isObj(blank) || !isObj(value)) return blank;
    const out = {};
    for (const k of Object.keys(blank)) if (has(value, k)) out[k] = blankBase(blank[k], value[k]);
    return out;
  }

  async function adoptIdentity() {
    const cloud = session();
    if (!cloud || !configured(cloud)) return false;
    if (!isReady) await ready;
    // The old watermark, merge bases and uploads belong to another document; dirty marks stay.
    cancelPush();
    generation++;
    pushing = false;
    hydrated = false;
    baseTs = 0;
    writes = [];
    snapshots.clear();
    bases = {};
    for (const f of dirty) bases[f] = blankBase(FIELDS.blankOf(f), payload[f]);
    save();
    const epoch = generation;
    const r = await pullOnce(cloud);
    if (epoch !== generation) return false;
    if (!r) {
      Object.assign(lastSync, { at: Date.now(), ok: false, reason: "adopt-pull-failed", pending: dirty.length > 0 });
      notifySync();
      return false;
    }
    if (isObj(r.data)) {
      adoptServer(r.data, null);
    } else {
      // A new account: the whole local mirror becomes its first data.
      for (const f of SYNC_FIELDS) {
        markDirty(f);
        bases[f] = defaultOf(f);
      }
    }
    baseTs = timeOf(r.updatedAt) || 0;
    hydrated = true;
    save();
    Object.assign(lastSync, { at: Date.now(), ok: true, reason: "", pending: dirty.length > 0 });
    notifySync();
    if (dirty.length) schedulePush();
    return true;
  }

  async function reset() {
    if (!isReady) await ready;
    cancelPush();
    generation++;
    pushing = false;
    payload = defaults();
    hydrated = false;
    baseTs = 0;
    dirty = [];
    bases = {};
    writes = [];
    snapshots.clear();
    lastSync = { at: 0, ok: false, reason: "", pending: false };
    save(true);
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
    unsyncedCount,
    /** Settles once the copy on this machine is loaded (at once when local storage is current). */
    ready: () => ready,
    /** Why the copy on this machine could not be read at start, or "". */
    loadProblem: () => problem,
  };
})();
