(function () {
  "use strict";

  // Every change of user data is one of the write actions (QM_ACTIONS), and each makes exactly one
  // commit. A record is edited by overlaying the changed keys on a copy, never rebuilt from the
  // keys known here: other clients keep data in the same records (sub-tasks, collaborators,
  // images...).
  //
  // This file holds what every writer shares: the commit (with the bin's expiry), record ids, the
  // trace, bin entries and the bin's own actions. The writers of each domain live in
  // data/actions/<domain>.js (or, for a domain only one module knows, in that module) and add
  // themselves to QM_ACTIONS; QM_ACTIONS_BASE is the toolbox they share, read by nothing else.

  const FIELDS = window.QM_FIELDS;
  const { isObj } = window.QM_VALUES;
  const TRASH_KEEP_MS = FIELDS.get("trash").maxAgeMs;
  const TRASH_MAX = FIELDS.maxOf("trash");
  const TRACE_MAX = FIELDS.maxOf("trace");

  const store = () => window.QM_STORE;
  const isNum = (v) => typeof v === "number" && Number.isFinite(v);
  const str = (v) => (v === undefined || v === null ? "" : String(v));
  const clamp = (n, lo, hi) => Math.min(hi, Math.max(lo, n));
  const now = () => Date.now();

  /** A list field as a list: anything else reads as empty before it is added to. */
  function list(key) {
    const v = store().field(key);
    return Array.isArray(v) ? v : [];
  }

  function obj(key) {
    const v = store().field(key);
    return isObj(v) ? v : {};
  }

  // A record without an id cannot be addressed: an id argument that is missing matches nothing.
  const hasId = (r, id) => isObj(r) && id !== undefined && id !== null && id !== "" && r.id === id;
  const findById = (key, id) => list(key).find((r) => hasId(r, id));

  /** Copy of `record` overlaid with `patch`; keys given null (or undefined) are removed. */
  function overlay(record, patch) {
    const out = { ...record, ...(isObj(patch) ? patch : {}) };
    for (const k of Object.keys(out)) if (out[k] === null || out[k] === undefined) delete out[k];
    return out;
  }

  function without(record, ...keys) {
    const out = { ...record };
    for (const k of keys) delete out[k];
    return out;
  }

  const replaceById = (items, id, fn) => items.map((r) => (hasId(r, id) ? fn(r) : r));
  const removeById = (items, id) => items.filter((r) => !hasId(r, id));

  /** Sets a key of a map whose keys are user text (a sentence may be "__proto__"). */
  function put(map, key, value) {
    Object.defineProperty(map, key, { value, enumerable: true, writable: true, configurable: true });
    return map;
  }

  function today() {
    return window.QM_UI.todayStr();
  }

  // ---- ids, trace, trash, commit

  // Four random characters leave a few-percent chance of a repeat among hundreds of ids made in
  // one millisecond (a batch import); ids already handed out in this millisecond are drawn again.
  let uidMs = -1;
  const uidsThisMs = new Set();
  function uid() {
    const ms = now();
    if (ms !== uidMs) {
      uidMs = ms;
      uidsThisMs.clear();
    }
    let id;
    do {
      id = ms.toString(36) + (Math.random().toString(36) + "0000").slice(2, 6);
    } while (uidsThisMs.has(id));
    uidsThisMs.add(id);
    return id;
  }

  function recordTrace(type, text, refId) {
    const entry = { id: uid(), ts: now(), type, text, refId: str(refId) };
    return [entry, ...list("trace")].slice(0, TRACE_MAX);
  }

  function trashEntry(kind, title, record) {
    return { id: uid(), kind, title: str(title), deletedAt: now(), payload: record };
  }

  /** The current trash list with new entries at the head (given oldest first), cut to the limit. */
  function withTrash(...entries) {
    return [...entries.reverse(), ...list("trash")].slice(0, TRASH_MAX);
  }

  function commit(patch, opts) {
    if (!isObj(patch)) return;
    const trash = list("trash");
    const t = now();
    const kept = trash.filter((e) => isObj(e) && isNum(e.deletedAt) && e.deletedAt > 0 && t - e.deletedAt < TRASH_KEEP_MS);
    const stored = store().field("trash");
    const pruned = kept.length !== trash.length || !Array.isArray(stored);
    const own = Object.prototype.hasOwnProperty.call(patch, "trash");
    store().commit(pruned && !own ? { ...patch, trash: kept } : patch, opts);
  }

  // ---- recycle bin

  // Kinds that are not put back at the head of a list bring their own way back (a course goes
  // into the timetable's items): kind → fn(payload, rest of the trash), set by their domain.
  const restorers = {};

  /** The list a bin kind is restored into, as its module's manifest declares it; "" for a kind
   * that is not restored into a list (a course goes back into the table) or that nobody declares. */
  function trashTarget(kind) {
    const bin = window.QM_REGISTRY.binKinds().find((k) => k.kind === kind);
    const field = bin ? FIELDS.get(bin.field) : null;
    return field && field.shape === "list" ? field.name : "";
  }

  function restoreTrash(entryId) {
    const trash = list("trash");
    const entry = trash.find((e) => hasId(e, entryId));
    if (!entry || !isObj(entry.payload)) return false;
    const rest = trash.filter((e) => e !== entry);
    if (Object.prototype.hasOwnProperty.call(restorers, entry.kind)) {
      restorers[entry.kind](entry.payload, rest);
      return true;
    }
    const target = trashTarget(entry.kind);
    if (!target) return false;
    const records = list(target);
    const present = records.some((r) => hasId(r, entry.payload.id));
    commit({ [target]: present ? records : [entry.payload, ...records], trash: rest });
    return true;
  }

  function purgeTrash(entryId) {
    const trash = list("trash");
    const rest = removeById(trash, entryId);
    if (rest.length === trash.length) return false;
    commit({ trash: rest });
    return true;
  }

  function emptyTrash(kinds) {
    const only = Array.isArray(kinds) && kinds.length ? kinds : null;
    commit({ trash: only ? list("trash").filter((e) => !(isObj(e) && only.includes(e.kind))) : [] });
  }

  window.QM_ACTIONS_BASE = {
    store, list, obj, hasId, findById, overlay, without, replaceById, removeById, put, str, isNum, clamp, now, today,
    commit, uid, recordTrace, trashEntry, withTrash, restorers,
  };

  window.QM_ACTIONS = {
    commit, uid, recordTrace,
    trashTarget, restoreTrash, purgeTrash, emptyTrash,
  };
})();
