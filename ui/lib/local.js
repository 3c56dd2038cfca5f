(function () {
  "use strict";
  // This device's local storage (settings, view preferences, caches), read and written so that a
  // storage that is full, blocked or holds damaged text never breaks the caller: a read gives
  // nothing, a write answers false and is logged under the caller's tag.

  function storage() {
    return window.localStorage;
  }

  /** The stored text, or null when there is none or the storage cannot be read. */
  function text(key) {
    try {
      return storage().getItem(key);
    } catch (_) {
      return null;
    }
  }

  /** Stores text; false when the storage refused it. */
  function setText(key, value, tag) {
    try {
      storage().setItem(key, value);
      return true;
    } catch (e) {
      console.warn(`[${tag || "local"}] ${key} not stored`, e);
      return false;
    }
  }

  function remove(key) {
    try {
      storage().removeItem(key);
    } catch (_) {
      // unavailable storage holds nothing to remove
    }
  }

  /** The stored JSON value, or undefined when there is none or it cannot be read or parsed. */
  function json(key) {
    const raw = text(key);
    if (raw === null) return undefined;
    try {
      return JSON.parse(raw);
    } catch (_) {
      return undefined;
    }
  }

  /** Stores a value as JSON; false when the storage refused it. */
  function setJson(key, value, tag) {
    return setText(key, JSON.stringify(value), tag);
  }

  window.QM_LOCAL = { text, setText, remove, json, setJson };
})();
