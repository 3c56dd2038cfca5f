/* The activity trace: which entries are shown, and each type's icon, colour and the module a row
 * opens (the modules declare their types in their manifests). Entries are written by this client's
 * actions and by other clients alike. */
(function () {
  "use strict";

  const OTHER = { icon: "circle", color: "#9AA1B2", module: "" };

  const { isObj } = window.QM_VALUES;
  const present = (v) => v !== undefined && v !== null && v !== "";

  function typeOf(type) {
    const t = window.QM_REGISTRY.traceTypes().find((x) => x.type === type);
    return t ? { icon: t.icon, color: t.color, module: t.id } : OTHER;
  }

  /**
   * The rows of the time line in stored order (newest first). An entry needs an id and a text; its
   * row opens the type's module only when that module is registered.
   */
  function rows(trace, modules) {
    const out = [];
    for (const e of Array.isArray(trace) ? trace : []) {
      if (!isObj(e) || !present(e.id) || typeof e.text !== "string" || !e.text) continue;
      const t = typeOf(e.type);
      const target = t.module && isObj(modules) && modules[t.module] ? t.module : "";
      out.push({ id: e.id, text: e.text, ts: typeof e.ts === "number" ? e.ts : 0, icon: t.icon, color: t.color, target });
    }
    return out;
  }

  window.QM_TRACE_RULES = { typeOf, rows };
})();
