(function () {
  "use strict";

  // What the week grid shows: the courses of a day in the shown week, their blocks over the
  // period rows, the free cells of add mode, colours and period texts. Items come normalised from
  // the write actions; periods synced as fractions by another client are read as whole periods.

  const T = () => window.QM_COURSE_TERM;

  const COLORS = ["#5B4BDB", "#EF4444", "#F59E0B", "#10B981", "#3B82F6", "#EC4899", "#8B5CF6", "#14B8A6"];
  const DEFAULT_COLOR = COLORS[0];
  const HIGHEST_PERIOD = 12;

  /** The highest first period a course may use in this table (never below 1). */
  const maxPeriod = (table) => Math.max(1, Math.min(table.periodsPerDay, HIGHEST_PERIOD));

  /** The item's colour when it is "#RRGGBB"; anything else (it lands in a style) is the default. */
  function colorOf(item) {
    return /^#[0-9a-f]{6}$/i.test(item.color) ? item.color : DEFAULT_COLOR;
  }

  /** First and last period of an item, as whole numbers. */
  function periodsOf(item) {
    const first = Math.max(1, Math.floor(item.period) || 1);
    const span = Math.max(1, Math.floor(item.span) || 1);
    return { first, last: first + span - 1 };
  }

  /** "3 节" or "3-4 节". */
  function periodText(item) {
    const { first, last } = periodsOf(item);
    return last > first ? `${first}-${last} 节` : `${first} 节`;
  }

  /** A statutory day off ("休") of the shared holiday table. */
  function isRestDay(date) {
    const h = window.QM_UI.holidayOf(date);
    return !!h && h.k === "休";
  }

  const skipsDay = (table, date) => table.skipHolidays && isRestDay(date);

  /** Courses on `date` in term week `week`, by first period (without a start date weeks are ignored). */
  function coursesAt(table, date, week) {
    if (skipsDay(table, date)) return [];
    const weekday = T().isoWeekday(date);
    const dated = !!T().termStart(table);
    return table.items
      .filter((c) => Math.floor(c.weekday) === weekday && (!dated || T().inWeeks(c.weeks, week)))
      .sort((a, b) => periodsOf(a).first - periodsOf(b).first);
  }

  /** The blocks of one day: every shown course that starts within `rows`, cut at the last row. */
  function dayBlocks(table, date, week) {
    const rows = table.periodsPerDay;
    return coursesAt(table, date, week)
      .map((item) => ({ item, ...periodsOf(item) }))
      .filter((b) => b.first <= rows)
      .map((b) => ({ ...b, last: Math.min(b.last, rows) }));
  }

  /** Periods of a day that no shown block covers: the plus buttons of add mode. */
  function freePeriods(blocks, rows) {
    const taken = new Set();
    for (const b of blocks) for (let p = b.first; p <= b.last; p++) taken.add(p);
    return Array.from({ length: rows }, (_, i) => i + 1).filter((p) => !taken.has(p));
  }

  /** Rows of the time axis: number, and the lesson times where the local table has that row. */
  function timeAxis(rows, lessons) {
    return Array.from({ length: rows }, (_, i) => ({ n: i + 1, ...(lessons[i] || { start: "", end: "" }) }));
  }

  window.QM_COURSE_GRID = {
    COLORS, DEFAULT_COLOR, maxPeriod, colorOf, periodsOf, periodText, isRestDay, skipsDay, coursesAt,
    dayBlocks, freePeriods, timeAxis,
  };
})();
