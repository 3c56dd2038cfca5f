(function () {
  "use strict";

  // Three-way merge of one synced value. `base` is what this device last saw on the server,
  // `local` what it holds now and `server` the newer copy just pulled. The server's value is the
  // starting point and this device's own changes since the base are laid over it, so two devices
  // that edit the same list between syncs both keep their records.
  //
  // - unchanged here → the server's value; unchanged there (or equal) → the local value;
  // - two objects → key by key; two lists → element by element, where an element is matched by
  //   its `id` (records) or, without one, by its content (day strings, tags);
  // - anything else → the local value (this device's edit is the later one).
  // A missing base (undefined) counts as "nothing": every local element is then this device's own.

  const { isObj } = window.QM_VALUES;
  const has = (o, k) => Object.prototype.hasOwnProperty.call(o, k);

  /** Deep equality of JSON values; an object key holding undefined counts as absent. */
  function equal(a, b) {
    if (a === b) return true;
    if (Array.isArray(a)) {
      if (!Array.isArray(b) || a.length !== b.length) return false;
      for (let i = 0; i < a.length; i++) if (!equal(a[i], b[i])) return false;
      return true;
    }
    if (!isObj(a) || !isObj(b)) return false;
    for (const k of Object.keys(a)) if (!equal(a[k], has(b, k) ? b[k] : undefined)) return false;
    for (const k of Object.keys(b)) if (!has(a, k) && b[k] !== undefined) return false;
    return true;
  }

  function keyOf(el) {
    if (isObj(el) && ((typeof el.id === "string" && el.id !== "") || typeof el.id === "number")) {
      return "#" + el.id;
    }
    return "=" + JSON.stringify(el);
  }

  function index(list) {
    const map = new Map();
    for (const el of list) {
      const k = keyOf(el);
      if (!map.has(k)) map.set(k, el);
    }
    return map;
  }

  function mergeObject(base, local, server) {
    const out = {};
    const put = (k, v) => {
      if (v !== undefined) Object.defineProperty(out, k, { value: v, enumerable: true, writable: true, configurable: true });
    };
    for (const k of Object.keys(server)) {
      put(k, merge3(has(base, k) ? base[k] : undefined, has(local, k) ? local[k] : undefined, server[k]));
    }
    for (const k of Object.keys(local)) {
      if (!has(server, k)) put(k, merge3(has(base, k) ? base[k] : undefined, local[k], undefined));
    }
    return out;
  }

  function mergeList(base, local, server) {
    const baseMap = index(base);
    const localMap = index(local);
    const kept = new Set(); // keys of server elements that stay in the result
    const result = [];
    for (const s of server) {
      const k = keyOf(s);
      if (!localMap.has(k)) {
        if (baseMap.has(k)) continue; // removed on this device
        result.push(s);
      } else {
        result.push(merge3(baseMap.get(k), localMap.get(k), s));
      }
      kept.add(k);
    }
    // Elements the server lacks: added here, or removed there but changed here. They keep their
    // place after their nearest local predecessor in the result, behind the server's own
    // additions there, so new records at the head of a newest-first list stay at the head and
    // appended ones stay at the end.
    const after = new Map(); // anchor key (null = head) → elements that follow it
    let anchor = null;
    for (const l of local) {
      const k = keyOf(l);
      if (kept.has(k)) {
        anchor = k;
        continue;
      }
      if (baseMap.has(k) && equal(baseMap.get(k), l)) continue; // the server removed it, untouched here
      if (!after.has(anchor)) after.set(anchor, []);
      after.get(anchor).push(l);
    }
    if (!after.size) return result;
    const out = after.get(null) || [];
    let pending = null;
    for (const el of result) {
      const k = keyOf(el);
      if (localMap.has(k)) {
        if (pending) out.push(...pending);
        pending = after.get(k) || null;
        after.delete(k); // a duplicated key gets its followers once
      }
      out.push(el);
    }
    if (pending) out.push(...pending);
    return out;
  }

  function merge3(base, local, server) {
    if (equal(local, base)) return server;
    if (equal(server, base) || equal(server, local)) return local;
    if (Array.isArray(local) && Array.isArray(server)) {
      return mergeList(Array.isArray(base) ? base : [], local, server);
    }
    if (isObj(local) && isObj(server)) return mergeObject(isObj(base) ? base : {}, local, server);
    return local;
  }

  window.QM_MERGE = { merge3, equal, keyOf };
})();
