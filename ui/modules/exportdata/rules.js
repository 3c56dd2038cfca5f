/* Data export rules: the candidate rows of tasks, notes and anniversaries, the filters and sort
 * orders, the selection (every row counts as selected until the user touches it), and the table
 * that becomes the CSV file. No DOM here; the CSV text itself is written by the shared CSV helper. */
(function () {
  "use strict";

  const FILTER_DEFAULTS = { done: "all", list: "all", from: "", to: "", tag: "all", sort: "manual", kind: "all", kw: "" };
  const OPTIONS = {
    done: [["all", "全部"], ["undone", "未完成"], ["done", "已完成"]],
    list: [["all", "全部"], ["inbox", "任务箱"], ["today", "今天要做的事"]],
    sort: [["manual", "手动排序"], ["time", "时间排序"], ["title", "标题排序"], ["priority", "优先级排序"]],
    kind: [["all", "全部"], ["todo", "任务"], ["memo", "笔记"], ["countdown", "纪念日"]],
  };
  const KIND_NAMES = { todo: "任务", memo: "笔记", countdown: "纪念日" };
  const HEADER = ["类型", "标题", "日期", "时刻", "状态", "标签", "备注"];
  const UNTITLED = "(无标题)";

  const { isObj } = window.QM_VALUES;
  const present = (v) => v !== undefined && v !== null && v !== "";
  const str = (v) => (typeof v === "string" ? v : v === undefined || v === null ? "" : String(v));
  const records = (v) => (Array.isArray(v) ? v.filter((r) => isObj(r) && present(r.id)) : []);
  const oneLine = (s) => str(s).replace(/\s+/g, " ").trim();
  const lower = (s) => str(s).toLowerCase();
  let collator = null;
  const collate = (a, b) => (collator || (collator = new Intl.Collator("zh-Hans-CN"))).compare(a, b);

  /** Every distinct non-empty trimmed tag of the tasks, in Chinese collation. */
  function tagOptions(todos) {
    const tags = new Set();
    for (const t of records(todos)) {
      const tag = str(t.tag).trim();
      if (tag) tags.add(tag);
    }
    return [...tags].sort(collate);
  }

  /** The button text of the time range: "请选择", or "MM-DD至MM-DD" with "开始"/"结束" for an open end. */
  function rangeLabel(f) {
    if (!f.from && !f.to) return "请选择";
    return `${f.from ? f.from.slice(5) : "开始"}至${f.to ? f.to.slice(5) : "结束"}`;
  }

  function dateTest(f, date) {
    if (!f.from && !f.to) return true;
    if (!date) return false;
    return !(f.from && date < f.from) && !(f.to && date > f.to);
  }

  const keywordTest = (kw, ...texts) => !kw || texts.some((t) => lower(t).includes(kw));

  function taskRow(t) {
    const done = t.done === true;
    return {
      key: "todo:" + t.id, kind: "todo", title: str(t.title) || UNTITLED, date: str(t.date), time: str(t.time),
      status: done ? "已完成" : "未完成", done, tag: str(t.tag), note: str(t.note),
    };
  }

  function memoRow(m, fmtDate) {
    const created = typeof m.created === "number" && m.created > 0 ? m.created : 0;
    return {
      key: "memo:" + m.id, kind: "memo", title: str(m.title) || UNTITLED, date: created ? fmtDate(created) : "", time: "",
      status: "笔记", done: false, tag: "", note: oneLine(m.body),
    };
  }

  function countdownRow(c) {
    return {
      key: "countdown:" + c.id, kind: "countdown", title: str(c.title) || UNTITLED, date: str(c.date), time: "",
      status: "纪念日", done: false, tag: "", note: str(c.note),
    };
  }

  const quadrant = (t) => window.QM_TASKS.quadrant(t.q) || 9;
  const created = (t) => (typeof t.created === "number" ? t.created : 0);
  const cmpText = (a, b) => (a < b ? -1 : a > b ? 1 : 0);
  const when = (x) => x.row.date + " " + x.row.time;
  const TASK_ORDER = {
    manual: (a, b) => created(b.src) - created(a.src),
    time: (a, b) => cmpText(when(a), when(b)),
    title: (a, b) => collate(a.row.title, b.row.title),
    priority: (a, b) => quadrant(a.src) - quadrant(b.src),
  };
  const byDateDesc = (a, b) => cmpText(b.date, a.date);

  /**
   * The rows the filters keep, in export order: tasks (by the chosen sort), then notes, then
   * anniversaries (each by date, newest first). `data` holds `todos`, `memos` and `countdowns`.
   */
  function filterRows(data, f, today, fmtDate) {
    const kw = lower(str(f.kw).trim());
    const wants = (kind) => f.kind === "all" || f.kind === kind || !KIND_NAMES[f.kind];
    const tasks = [];
    if (wants("todo")) {
      for (const t of records(data.todos)) {
        const row = taskRow(t);
        if (f.done === "done" && !row.done) continue;
        if (f.done === "undone" && row.done) continue;
        if (f.list === "inbox" && str(t.tag).trim()) continue;
        if (f.list === "today" && row.date !== today) continue;
        if (f.tag !== "all" && str(t.tag).trim() !== f.tag) continue;
        if (!dateTest(f, row.date) || !keywordTest(kw, t.title, t.note)) continue;
        tasks.push({ row, src: t });
      }
      tasks.sort(TASK_ORDER[f.sort] || TASK_ORDER.manual);
    }
    const memos = wants("memo")
      ? records(data.memos).map((m) => ({ m, row: memoRow(m, fmtDate) }))
        .filter(({ m, row }) => dateTest(f, row.date) && keywordTest(kw, m.title, m.body)).map((x) => x.row).sort(byDateDesc)
      : [];
    const countdowns = wants("countdown")
      ? records(data.countdowns).filter((c) => dateTest(f, str(c.date)) && keywordTest(kw, c.title, c.note)).map(countdownRow).sort(byDateDesc)
      : [];
    return [...tasks.map((x) => x.row), ...memos, ...countdowns];
  }

  // ---- selection: { touched, picked }; untouched means every row is selected

  function newSelection() {
    return { touched: false, picked: new Set() };
  }

  const isSelected = (sel, row) => !sel.touched || sel.picked.has(row.key);
  const selectedRows = (sel, rows) => rows.filter((r) => isSelected(sel, r));

  /** A click on a row: the first one turns "all selected" into an explicit set, then toggles the row. */
  function toggleRow(sel, rows, key) {
    if (!sel.touched) {
      sel.picked = new Set(rows.map((r) => r.key));
      sel.touched = true;
    }
    if (sel.picked.has(key)) sel.picked.delete(key);
    else sel.picked.add(key);
  }

  /** "全选": empties a fully selected list, otherwise selects exactly the current rows. */
  function toggleAll(sel, rows) {
    const all = rows.length > 0 && rows.every((r) => isSelected(sel, r));
    sel.touched = true;
    sel.picked = all ? new Set() : new Set(rows.map((r) => r.key));
  }

  // ---- the file

  function fileName(today) {
    return `qimu-export-${today}.csv`;
  }

  /** The header and one line per row, as the cells of the CSV file. */
  function table(rows) {
    return [HEADER, ...rows.map((r) => [KIND_NAMES[r.kind], r.title, r.date, r.time, r.status, r.tag, r.note])];
  }

  window.QM_EXPORT_RULES = {
    FILTER_DEFAULTS, OPTIONS, HEADER, tagOptions, rangeLabel, filterRows,
    newSelection, isSelected, selectedRows, toggleRow, toggleAll, fileName, table,
  };
})();
