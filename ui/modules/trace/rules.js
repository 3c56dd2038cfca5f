/* The activity trace: which entries are shown, and each type's icon, colour and the module a row
 * opens. Entries are written by this client's actions and by other clients alike. */
(function () {
  "use strict";

  const TYPES = {
    todo_done: { icon: "checkCircle", color: "#5B4BDB", module: "todo" },
    tl_new: { icon: "route", color: "#8B5CF6", module: "themeline" },
    tl_done: { icon: "flag", color: "#10B981", module: "themeline" },
    checkin: { icon: "fire", color: "#F59E0B", module: "checkin" },
    memo: { icon: "note", color: "#3B82F6", module: "memo" },
    quote: { icon: "quote", color: "#EC4899", module: "quote" },
    invite: { icon: "userPlus", color: "#14B8A6", module: "invite" },
  };
  const OTHER = { icon: "circle", color: "#9AA1B2", module: "" };

  const isObj = (v) => v !== null && typeof v === "object" && !Array.isArray(v);
  const present = (v) => v !== undefined && v !== null && v !== "";

  function typeOf(type) {
    return typeof type === "string" && Object.prototype.hasOwnProperty.call(TYPES, type) ? TYPES[type] : OTHER;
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

  window.QM_TRACE_RULES = { TYPES, typeOf, rows };
})();
