(function () {
  "use strict";

  // The lesson-time table of this machine (not synced): when each period starts and ends. Stored
  // as lines such as "08:00-08:45"; a stored list is used only when every line is valid, so a
  // half-broken list never shifts the time axis. Also the rules of the lesson-time editor.

  const KEY = "qimu_course_periods";
  const MAX_ROWS = 20;
  const DEFAULT_LINES = [
    "08:00-08:45", "08:55-09:40", "10:00-10:45", "10:55-11:40", "14:00-14:45", "14:55-15:40",
    "16:00-16:45", "16:55-17:40", "19:00-19:45", "19:55-20:40", "20:50-21:35", "21:45-22:30",
  ];

  const U = () => window.QM_UI;
  const minutes = (c) => c.h * 60 + c.m;
  const clockText = (mins) => {
    const m = ((mins % 1440) + 1440) % 1440; // hours wrap past midnight
    return `${U().pad2(Math.floor(m / 60))}:${U().pad2(m % 60)}`;
  };

  /** A row { start, end } of a stored line, or null when the line is not valid. */
  function parseLine(line) {
    if (typeof line !== "string") return null;
    const dash = line.indexOf("-");
    if (dash <= 0) return null;
    const start = U().parseClock(line.slice(0, dash));
    const end = U().parseClock(line.slice(dash + 1));
    if (!start || !end || minutes(end) <= minutes(start)) return null;
    return { start: clockText(minutes(start)), end: clockText(minutes(end)) };
  }

  const defaults = () => DEFAULT_LINES.map(parseLine);

  /** The rows in use: the stored list when all of it is valid, else the built-in table. */
  function load() {
    const lines = window.QM_LOCAL.json(KEY);
    if (!Array.isArray(lines) || lines.length < 1 || lines.length > MAX_ROWS) return defaults();
    const rows = lines.map(parseLine);
    return rows.every(Boolean) ? rows : defaults();
  }

  /** Stores the editor's rows; answers { ok } or { ok: false, error }. */
  function save(rows) {
    if (invalidRows(rows).length || rows.length < 1 || rows.length > MAX_ROWS) {
      return { ok: false, error: "上课时间还有错误" };
    }
    const clean = rows.map((r) => parseLine(`${r.start}-${r.end}`));
    if (!window.QM_LOCAL.setJson(KEY, clean.map((r) => `${r.start}-${r.end}`), "course")) {
      return { ok: false, error: "保存失败：本机存储不可用" };
    }
    return { ok: true };
  }

  /** "08:00 - 22:30 · 12 节" for the settings row. */
  function summary(rows) {
    if (!rows.length) return "点击设置";
    return `${rows[0].start} - ${rows[rows.length - 1].end} · ${rows.length} 节`;
  }

  // ---- editor

  /** 1-based numbers of the rows whose times do not parse or end no later than they start. */
  function invalidRows(rows) {
    const out = [];
    rows.forEach((r, i) => {
      const start = U().parseClock(r.start);
      const end = U().parseClock(r.end);
      if (!start || !end || minutes(end) <= minutes(start)) out.push(i + 1);
    });
    return out;
  }

  /** The line under the editor naming the invalid rows, or "" when all are valid. */
  function validationLine(rows) {
    const bad = invalidRows(rows);
    return bad.length ? `第 ${bad.join("、")} 节的结束时间要晚于开始时间` : "";
  }

  /** A cleared time field reads as midnight. */
  const fieldValue = (text) => (String(text || "").trim() ? String(text).trim() : "00:00");

  /** Appends a 45-minute row 10 minutes after the last one: { ok, rows } or { ok: false, error }. */
  function addRow(rows) {
    if (rows.length >= MAX_ROWS) return { ok: false, error: "一天最多排 20 节" };
    const lastEnd = rows.length ? U().parseClock(rows[rows.length - 1].end) : null;
    const start = lastEnd ? minutes(lastEnd) + 10 : 8 * 60 + 10;
    return { ok: true, rows: [...rows, { start: clockText(start), end: clockText(start + 45) }] };
  }

  const removeRow = (rows, index) => (rows.length > 1 ? rows.filter((_, i) => i !== index) : rows);

  window.QM_COURSE_PERIODS = {
    KEY, MAX_ROWS, parseLine, defaults, load, save, summary, invalidRows, validationLine, fieldValue,
    addRow, removeRow,
  };
})();
