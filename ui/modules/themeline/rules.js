/* Theme lines (journeys): statuses and their colours, which lines a filter shows, the card's
 * values, the count of unfinished linked tasks, and the new-journey form. Lines come from other
 * clients too: unknown statuses and colours are drawn as the fallbacks say, never thrown on. */
(function () {
  "use strict";

  const STATUSES = [
    { id: "active", label: "进行中", color: "#5B4BDB" },
    { id: "done", label: "已完成", color: "#10B981" },
    { id: "paused", label: "已暂停", color: "#F59E0B" },
    { id: "archived", label: "已归档", color: "#9AA1B2" },
  ];
  const DEFAULT_COLOR = "#5B4BDB";
  const ICONS = ["🚀", "🧭", "📚", "💼", "🏃", "🎨", "🌱", "🌟"];
  const CATEGORIES = ["生活", "工作", "学习", "兴趣"];
  const COLORS = ["#5B4BDB", "#EF4444", "#F59E0B", "#10B981", "#3B82F6", "#EC4899", "#8B5CF6", "#14B8A6"];
  const NAME_MAX = 30;
  const DESCRIPTION_MAX = 200;

  const { isObj } = window.QM_VALUES;
  const present = (v) => v !== undefined && v !== null && v !== "";
  const text = (v) => (typeof v === "string" ? v : "");

  /** The stored filter when it is one of the four statuses, else "active". */
  function filterOf(tlFilter) {
    return STATUSES.some((s) => s.id === tlFilter) ? tlFilter : "active";
  }

  /** A line's status for filtering: a missing one counts as "active"; an unknown one stays as it is. */
  function statusIdOf(line) {
    const s = line.status;
    return s === undefined || s === null || s === "" ? "active" : s;
  }

  /** Label and colour of a line's status tag: an unknown status reads "进行中" in the archived grey. */
  function statusTag(line) {
    const id = statusIdOf(line);
    const known = STATUSES.find((s) => s.id === id);
    return known ? { id, label: known.label, color: known.color } : { id, label: "进行中", color: STATUSES[3].color };
  }

  function lineColor(line) {
    return window.QM_COLOR.isHex(line.color) ? line.color : DEFAULT_COLOR;
  }

  /** Unfinished tasks per theme line id. */
  function linkedCounts(todos) {
    const counts = new Map();
    for (const t of Array.isArray(todos) ? todos : []) {
      if (!isObj(t) || t.done === true || !present(t.themeLineId)) continue;
      counts.set(t.themeLineId, (counts.get(t.themeLineId) || 0) + 1);
    }
    return counts;
  }

  /** The cards the filter shows, in stored order. Lines without an id cannot be acted on and are left out. */
  function visibleCards(lines, todos, tlFilter) {
    const filter = filterOf(tlFilter);
    const counts = linkedCounts(todos);
    const out = [];
    for (const line of Array.isArray(lines) ? lines : []) {
      if (!isObj(line) || !present(line.id) || statusIdOf(line) !== filter) continue;
      const color = lineColor(line);
      const n = counts.get(line.id) || 0;
      out.push({
        id: line.id,
        name: text(line.name) || "未命名旅程",
        description: text(line.description).trim(),
        emoji: text(line.icon) || ICONS[0],
        color,
        category: text(line.category) || "生活",
        status: statusTag(line),
        linked: `${n} 项待办`,
      });
    }
    return out;
  }

  /** The new-journey form as the action's patch, or the toast that keeps the dialog open. */
  function journeyPatch(form) {
    const name = text(form.name).trim().slice(0, NAME_MAX);
    if (!name) return { ok: false, error: "请填写旅程名称" };
    const pick = (value, choices) => (choices.includes(value) ? value : choices[0]);
    return {
      ok: true,
      patch: {
        name,
        description: text(form.description).trim().slice(0, DESCRIPTION_MAX),
        icon: pick(form.icon, ICONS),
        color: pick(form.color, COLORS),
        category: pick(form.category, CATEGORIES),
      },
    };
  }

  window.QM_THEMELINE_RULES = {
    STATUSES, ICONS, CATEGORIES, COLORS, DEFAULT_COLOR, NAME_MAX, DESCRIPTION_MAX,
    filterOf, statusTag, lineColor, linkedCounts, visibleCards, journeyPatch,
  };
})();
