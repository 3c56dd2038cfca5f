(function () {
  "use strict";
  // The rules of tasks that every view shares (the task list, the calendar, the priority matrix,
  // the floating ball, statistics): the due moment and label, overdue, priority quadrants, the
  // scope, period, keyword and tag filters, the counts and the sort orders. Pure: records in,
  // answers out; nothing here draws or writes.
  //
  // Speed with many tasks: values derived from a task (canonical day, due moment, search text) are
  // cached per record object, which the write actions never change in place; a sorted list is
  // cached per stored list and sort mode.

  const PRIORITIES = Object.freeze([
    { q: 0, label: "未分类", color: "" },
    { q: 1, label: "重要且紧急（马上做）", color: "#EF4444" },
    { q: 2, label: "重要不紧急（计划做）", color: "#F59E0B" },
    { q: 3, label: "紧急不重要（委托做）", color: "#10B981" },
    { q: 4, label: "不重要不紧急（少做）", color: "#3B82F6" },
  ].map((p) => Object.freeze(p)));
  const SORTS = Object.freeze([
    ["manual", "手动排序"], ["time", "时间排序"], ["title", "标题排序"], ["list", "清单排序"], ["priority", "优先级排序"],
  ]);

  const U = () => window.QM_UI;
  const str = (v) => (typeof v === "string" ? v : v === null || v === undefined ? "" : String(v));
  const addDays = (date, n) => new Date(date.getFullYear(), date.getMonth(), date.getDate() + n);

  /** Priority quadrant 1–4, or 0 for none (absent, 0 or anything else). */
  function quadrant(v) {
    const q = Number(v);
    return Number.isInteger(q) && q >= 1 && q <= 4 ? q : 0;
  }

  /** The tasks of a stored list that can be addressed: objects with an id. */
  function records(list) {
    return Array.isArray(list) ? list.filter((t) => t && typeof t === "object" && t.id) : [];
  }

  // ---- derived values, cached per record object ----

  const derived = new WeakMap();

  /**
   * info(task) → { day, due, hm, project, q, created, hay }: `day` the canonical "YYYY-MM-DD" of a
   * valid date (else ""), `due` the epoch ms of date and time when both parse (else null), `hm`
   * its "HH:mm", `project` the trimmed tag, `q` the quadrant, `hay` the lower-case search text.
   */
  function info(t) {
    let d = derived.get(t);
    if (d) return d;
    const ui = U();
    const date = typeof t.date === "string" ? ui.parseDate(t.date) : null;
    const clock = date && typeof t.time === "string" ? ui.parseClock(t.time) : null;
    let due = null;
    let hm = "";
    if (clock) {
      const at = new Date(date.getFullYear(), date.getMonth(), date.getDate(), clock.h, clock.m);
      due = at.getTime();
      hm = ui.fmtClock(at);
    }
    d = {
      day: date ? ui.fmtDate(date) : "",
      due,
      hm,
      project: str(t.tag).trim(),
      q: quadrant(t.q),
      created: Number(t.created) || 0,
      hay: (str(t.title) + "\n" + str(t.note) + "\n" + str(t.tag)).toLowerCase(),
    };
    derived.set(t, d);
    return d;
  }

  /** "明天 15:00" with a due moment, "明天" with a date only, "" without a date. */
  function dueLabel(t) {
    const d = info(t);
    const ui = U();
    if (d.due !== null) return ui.futureDateShort(new Date(d.due)) + " " + d.hm;
    if (d.day) return ui.futureDateShort(ui.parseDate(d.day));
    return "";
  }

  /** Never when done; with a due moment, once it has passed; with a date only, from the next day. */
  function isOverdue(t, now) {
    if (t.done) return false;
    const at = now === undefined ? Date.now() : Number(now);
    const d = info(t);
    if (d.due !== null) return d.due < at;
    return !!d.day && d.day < U().fmtDate(new Date(at));
  }

  // ---- periods (weeks start on Sunday) ----

  /** [first, last] day strings of the period of `view` ("day", "week", "month") around the
   * anchor day, or null for "all" or no anchor. */
  function period(view, anchor) {
    const a = anchor ? U().parseDate(anchor) : null;
    if (view === "all" || !a) return null;
    const fmt = U().fmtDate;
    if (view === "day") return [fmt(a), fmt(a)];
    if (view === "week") {
      const start = addDays(a, -a.getDay());
      return [fmt(start), fmt(addDays(start, 6))];
    }
    return [fmt(new Date(a.getFullYear(), a.getMonth(), 1)), fmt(new Date(a.getFullYear(), a.getMonth() + 1, 0))];
  }

  /** The anchor moved one step back (dir −1) or on (+1): a day, seven days, or to the first of
   * the previous or next month. */
  function shiftAnchor(view, anchor, dir) {
    const a = U().parseDate(anchor);
    if (!a) return anchor;
    let next;
    if (view === "day") next = addDays(a, dir);
    else if (view === "week") next = addDays(a, 7 * dir);
    else next = new Date(a.getFullYear(), a.getMonth() + dir, 1);
    return U().fmtDate(next);
  }

  /** An undated task belongs to no period; otherwise its day lies within, both ends included. */
  function inPeriod(t, range) {
    if (!range) return true;
    const day = info(t).day;
    return !!day && day >= range[0] && day <= range[1];
  }

  // ---- filters ----

  /** `all`, `inbox` (no project), `today` (the date string is today's), `tag:<name>` (exactly
   * that project; its sub-projects' tasks are not included). */
  function inScope(t, scope, today) {
    if (scope === "inbox") return !info(t).project;
    if (scope === "today") return t.date === today;
    if (typeof scope === "string" && scope.startsWith("tag:")) return info(t).project === scope.slice(4);
    return true;
  }

  // The conditions shared by the open list and the completed list: period, keyword, tag filter.
  function sharedFilter(view) {
    const range = period(view.view, view.anchor);
    const kw = str(view.keyword).toLowerCase();
    const tag = str(view.tagFilter);
    return (t) => {
      if (!inPeriod(t, range)) return false;
      const d = info(t);
      if (kw && !d.hay.includes(kw)) return false;
      return !(tag && d.project !== tag);
    };
  }

  // ---- sorting ----

  let collator = null;
  const zh = () => collator || (collator = new Intl.Collator("zh"));
  let sortCache = { src: null, mode: "", list: [] };

  function comparer(mode) {
    const byCreated = (x, y) => y.d.created - x.d.created;
    if (mode === "time") {
      return (x, y) => {
        if (x.d.due !== null && y.d.due !== null) return x.d.due - y.d.due;
        if (x.d.due !== null) return -1;
        if (y.d.due !== null) return 1;
        const a = x.d.day || "9999";
        const b = y.d.day || "9999";
        return a < b ? -1 : a > b ? 1 : 0;
      };
    }
    if (mode === "title") return (x, y) => zh().compare(x.title, y.title);
    if (mode === "list") return (x, y) => zh().compare(x.d.project, y.d.project) || byCreated(x, y);
    if (mode === "priority") return (x, y) => (x.d.q || 9) - (y.d.q || 9) || byCreated(x, y);
    return byCreated;
  }

  /** The addressable tasks of a stored list in a sort mode; ties keep the stored order. */
  function sorted(list, mode) {
    if (sortCache.src === list && sortCache.mode === mode) return sortCache.list;
    const rows = records(list).map((t) => ({ t, d: info(t), title: str(t.title) }));
    rows.sort(comparer(mode)); // stable
    sortCache = { src: list, mode, list: rows.map((r) => r.t) };
    return sortCache.list;
  }

  // ---- the lists of the task views ----

  /**
   * visible(list, view, today) → the open tasks a view shows, in its sort order. `view`:
   * { scope, view, anchor, keyword, tagFilter, sort } as the task list keeps them.
   */
  function visible(list, view, today) {
    const shared = sharedFilter(view);
    const day = today || U().todayStr();
    return sorted(list, view.sort).filter((t) => !t.done && inScope(t, view.scope, day) && shared(t));
  }

  /** The done tasks matching period, keyword and tag filter whatever the scope, newest
   * completion first (`doneAt`, else `created`). */
  function completed(list, view) {
    const shared = sharedFilter(view);
    const at = (t) => Number(t.doneAt) || info(t).created;
    return records(list).filter((t) => t.done && shared(t)).sort((a, b) => at(b) - at(a));
  }

  /** Open tasks over the whole list: { all, inbox, today, tags: Map(project → count) }. */
  function counts(list, today) {
    const c = { all: 0, inbox: 0, today: 0, tags: new Map() };
    const day = today || U().todayStr();
    for (const t of records(list)) {
      if (t.done) continue;
      const d = info(t);
      c.all++;
      if (!d.project) c.inbox++;
      else c.tags.set(d.project, (c.tags.get(d.project) || 0) + 1);
      if (t.date === day) c.today++;
    }
    return c;
  }

  window.QM_TASKS = {
    PRIORITIES, SORTS,
    quadrant, records, info, dueLabel, isOverdue,
    period, shiftAnchor, inPeriod, inScope,
    sorted, visible, completed, counts,
  };
})();
