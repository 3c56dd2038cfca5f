(function () {
  "use strict";
  // Value checks every script makes of the synced document and of server answers, said once.

  /** A plain object: not null, not a list. */
  const isObj = (v) => v !== null && typeof v === "object" && !Array.isArray(v);

  /** The first character of a trimmed name (a whole character, never half of a pair), else `fallback`. */
  function initial(name, fallback = "") {
    return Array.from(typeof name === "string" ? name.trim() : "")[0] || fallback;
  }

  window.QM_VALUES = { isObj, initial };
})();
