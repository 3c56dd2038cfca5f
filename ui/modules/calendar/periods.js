/* Which days each calendar view shows, how the pager moves through them, the header texts and
 * the day labels of cells and column heads. Weeks start on Sunday, as in the task list, whose
 * period rules (QM_TASKS) the day, week and month steps share. Days are local dates at midnight,
 * and day arithmetic goes through the date's components so that a daylight-saving day still
 * counts as one day. */
(function () {
  "use strict";

  const VIEWS = Object.freeze(["day", "threeDay", "week", "month"]);
  const SPAN = { day: 1, threeDay: 3 };
  const GRID_DAYS = 42;

  const U = () => window.QM_UI;

  const addDays = (date, n) => new Date(date.getFullYear(), date.getMonth(), date.getDate() + n);
  const sundayOf = (date) => addDays(date, -date.getDay());
  const run = (first, count) => Array.from({ length: count }, (_, i) => addDays(first, i));

  /** The 42 days of the month grid around `date`: from the Sunday on or before the 1st. */
  function monthGrid(date) {
    return run(sundayOf(new Date(date.getFullYear(), date.getMonth(), 1)), GRID_DAYS);
  }

  /** The days a view shows for the selected day (the month view: its whole grid). */
  function visibleDays(view, selected) {
    if (view === "month") return monthGrid(selected);
    if (view === "week") return run(U().parseDate(window.QM_TASKS.period("week", U().fmtDate(selected))[0]), 7);
    return run(selected, SPAN[view] || 1);
  }

  /** The day the pager selects: a month view goes to the 1st of the neighbouring month (so the
   * 31st never rolls over a short month); the others move by their own span. */
  function step(view, selected, dir) {
    if (view === "threeDay") return addDays(selected, 3 * dir);
    return U().parseDate(window.QM_TASKS.shiftAnchor(view, U().fmtDate(selected), dir));
  }

  function headerText(view, selected) {
    const fmt = U().fmtDate;
    if (view === "month") return fmt(selected).slice(0, 7);
    if (view === "week") {
      const sunday = sundayOf(selected);
      return fmt(sunday) + " ~ " + fmt(addDays(sunday, 6));
    }
    return fmt(selected);
  }

  /** Heading of the mini month, such as 2026.03. */
  function monthTitle(date) {
    return date.getFullYear() + "." + U().pad2(date.getMonth() + 1);
  }

  /** Whole weeks from the Sunday on or before 1 January of the date's own year, plus one; a
   * Sunday late in December therefore keeps counting the old year (第53周). */
  function weekNumber(date) {
    const first = sundayOf(new Date(date.getFullYear(), 0, 1));
    return Math.floor(U().daysBetween(first, date) / 7) + 1;
  }

  const HIGHLIGHTED = new Set(["festival", "term"]);

  /** Badge of a column head or mini-month cell: festivals and solar terms always, the ordinary
   * lunar text only when it is switched on. `level` is the kit's badge level, for styling. */
  function badge(date, showLunar) {
    const b = U().getCalendarBadge(date);
    const highlight = HIGHLIGHTED.has(b.level);
    return { text: highlight || showLunar ? b.text : "", level: b.level, highlight };
  }

  /** Sub-label of a month cell: like the badge, but in the Sunday column the week number takes
   * the place of an ordinary lunar text, whether or not lunar texts are shown. */
  function cellLabel(date, showLunar) {
    const b = badge(date, showLunar);
    if (b.highlight || date.getDay() !== 0) return b;
    return { text: "第" + weekNumber(date) + "周", level: "week", highlight: false };
  }

  window.QM_CAL_PERIODS = Object.freeze({
    VIEWS,
    addDays,
    sundayOf,
    monthGrid,
    visibleDays,
    step,
    headerText,
    monthTitle,
    weekNumber,
    badge,
    cellLabel,
  });
})();
