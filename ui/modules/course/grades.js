(function () {
  "use strict";

  // Grade levels (school stage and years) and the names of the timetable. The levels come from
  // the server's catalogue; the built-in list holds until a valid one arrives.

  const BUILT_IN = [
    { key: "primary", label: "小学", icon: "", image: "", years: 6 },
    { key: "junior", label: "初中", icon: "", image: "", years: 3 },
    { key: "senior", label: "高中", icon: "", image: "", years: 3 },
    { key: "college", label: "大学", icon: "", image: "", years: 4 },
    { key: "graduate", label: "研究生", icon: "", image: "", years: 3 },
  ];
  // A grade year is stored as 0 … 12, so no level offers more years than that.
  const MAX_YEARS = 12;

  const text = (v) => (typeof v === "string" ? v.trim() : "");

  /** The catalogue's levels, cleaned; null when the answer holds no usable level. */
  function fromCatalogue(answer) {
    const raw = answer && Array.isArray(answer.levels) ? answer.levels : [];
    const seen = new Set();
    const levels = [];
    for (const l of raw) {
      if (!l || typeof l !== "object") continue;
      const key = text(l.key);
      const label = text(l.label);
      if (!key || !label || seen.has(key)) continue;
      seen.add(key);
      const years = typeof l.years === "number" && l.years >= 1 ? Math.min(Math.floor(l.years), MAX_YEARS) : 1;
      levels.push({ key, label, icon: text(l.icon), image: text(l.image), years });
    }
    return levels.length ? levels : null;
  }

  /** Asks the server for the levels: the cleaned list, or null on any failure. */
  async function fetchLevels() {
    const answer = await window.QM_ENDPOINTS.grades();
    return answer && answer.ok === true ? fromCatalogue(answer) : null;
  }

  const levelOf = (levels, key) => levels.find((l) => l.key === key) || null;

  /** "高中2年级上学期": the term half follows the start month (February to July: 下学期). */
  function composeTableName(label, year, startDate) {
    const start = window.QM_UI.parseDate(startDate);
    let half = "";
    if (start) half = start.getMonth() >= 1 && start.getMonth() <= 6 ? "下学期" : "上学期";
    return `${label}${year}年级${half}`;
  }

  /** The name shown for a table: its own name, else one composed from grade and term. */
  function shownTableName(table, levels) {
    if (table.tableName) return table.tableName;
    const level = levelOf(levels, table.grade);
    return composeTableName(level ? level.label : "我的", table.gradeYear || 1, table.startDate);
  }

  // ---- the grade dialog's working copy

  /** Starting values: the table's level (or the first), its year within that level, its name. */
  function draftFrom(table, levels) {
    const level = levelOf(levels, table.grade) || levels[0];
    return { grade: level.key, gradeYear: Math.min(table.gradeYear || 1, level.years), tableName: table.tableName };
  }

  /** Another level; the year is lowered when the new level has fewer years. */
  function withLevel(draft, levels, key) {
    const level = levelOf(levels, key);
    if (!level) return draft;
    return { ...draft, grade: key, gradeYear: Math.min(draft.gradeYear, level.years) };
  }

  /** The preview line of the dialog. */
  function preview(draft, levels, startDate) {
    if (draft.tableName) return draft.tableName;
    const level = levelOf(levels, draft.grade);
    return composeTableName(level ? level.label : "我的", draft.gradeYear, startDate);
  }

  /** The first automatic visit asks for a grade once per run, only while the table has none. */
  const shouldAsk = (table, askedThisRun) => !table.grade && !askedThisRun;

  window.QM_COURSE_GRADES = {
    BUILT_IN, fromCatalogue, fetchLevels, levelOf, composeTableName, shownTableName, draftFrom,
    withLevel, preview, shouldAsk,
  };
})();
