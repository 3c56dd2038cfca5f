(function () {
  "use strict";

  // Term arithmetic of the timetable: week numbers counted from the term's first Monday, the
  // dates of a shown week, week expressions ("1-16双", "1,3,5") and the Chinese week numerals.
  // Every date is a local calendar day; a start date that does not parse counts as none.

  const U = () => window.QM_UI;
  const DIGITS = ["", "一", "二", "三", "四", "五", "六", "七", "八", "九"];

  const termStart = (table) => U().parseDate(table.startDate);

  /** The day `n` calendar days after `date`, at local midnight (daylight saving cannot shift it). */
  function addDays(date, n) {
    return new Date(date.getFullYear(), date.getMonth(), date.getDate() + n);
  }

  /** 1 = Monday … 7 = Sunday. */
  const isoWeekday = (date) => ((date.getDay() + 6) % 7) + 1;

  /** The Monday of the calendar week holding `date` (a Sunday belongs to the week before). */
  const mondayOf = (date) => addDays(U().dateOnly(date), 1 - isoWeekday(date));

  /** Term week of a day, or null before the term, after it or without a start date. */
  function weekOf(table, day) {
    const start = termStart(table);
    if (!start) return null;
    const diff = U().daysBetween(start, day);
    if (!(diff >= 0)) return null;
    const week = Math.floor(diff / 7) + 1;
    return week > table.totalWeeks ? null : week;
  }

  /** The week on screen: the user's choice while it lies in the term, else today's week or 1. */
  function currentWeek(table, override, today) {
    if (Number.isInteger(override) && override >= 1 && override <= table.totalWeeks) return override;
    return weekOf(table, today) || 1;
  }

  /** Monday … Sunday of a term week; without a start date, the calendar week of `today`. */
  function weekDates(table, week, today) {
    const start = termStart(table);
    const monday = start ? addDays(start, 7 * (week - 1)) : mondayOf(today);
    return Array.from({ length: 7 }, (_, i) => addDays(monday, i));
  }

  /** "9/1-9/7" for the week bar and the week sheet. */
  function slashRange(dates) {
    const md = (d) => `${d.getMonth() + 1}/${d.getDate()}`;
    return `${md(dates[0])}-${md(dates[6])}`;
  }

  /** "9月1日-9月7日" for the title's subtitle. */
  function cnRange(dates) {
    const md = (d) => `${d.getMonth() + 1}月${d.getDate()}日`;
    return `${md(dates[0])}-${md(dates[6])}`;
  }

  /** Chinese numeral of a week number: 三, 十三, 二十, 二十三; 0, negatives and 100+ as digits. */
  function cnNum(n) {
    if (!Number.isInteger(n) || n <= 0 || n >= 100) return String(n);
    if (n < 10) return DIGITS[n];
    const tens = Math.floor(n / 10);
    return (tens === 1 ? "" : DIGITS[tens]) + "十" + DIGITS[n % 10];
  }

  /**
   * Everything the title and the week bar say about the shown week. The next-week arrow works
   * only once a week has been chosen; while the view follows today it stays disabled.
   */
  function weekHeading(table, override, today) {
    const week = currentWeek(table, override, today);
    const dates = weekDates(table, week, today);
    const dated = !!termStart(table);
    const chosen = Number.isInteger(override) && override === week;
    return {
      week,
      dates,
      title: dated ? `课程表（第${cnNum(week)}周）` : "课程表",
      subtitle: cnRange(dates),
      bar: `${dated ? `第${cnNum(week)}周 · ` : "本周 · "}${slashRange(dates)}`,
      prev: week - 1 >= 1 ? week - 1 : null,
      next: chosen && week + 1 <= table.totalWeeks ? week + 1 : null,
    };
  }

  /** The start date as "2025.09.01" for the settings row, or "未设置". */
  function startDateText(table) {
    return termStart(table) ? table.startDate.replace(/-/g, ".") : "未设置";
  }

  /** The cells of the week sheet: "第N周" and, with a start date, the week's range. */
  function weekCells(table, today) {
    const dated = !!termStart(table);
    return Array.from({ length: table.totalWeeks }, (_, i) => ({
      week: i + 1,
      label: `第${i + 1}周`,
      range: dated ? slashRange(weekDates(table, i + 1, today)) : "",
    }));
  }

  // ---- week expressions

  const RANGE = /^(\d{1,3})\s*-\s*(\d{1,3})$/;
  const SINGLE = /^\d{1,3}$/;

  /** The parts of an expression as week numbers, or null when any part is invalid. */
  function parseWeeks(expr) {
    const weeks = new Set();
    for (const raw of expr.split(",")) {
      let part = raw.trim();
      if (!part) continue;
      let parity = null; // 0 = even weeks, 1 = odd weeks
      if (part.endsWith("双")) parity = 0;
      else if (part.endsWith("单")) parity = 1;
      if (parity !== null) part = part.slice(0, -1).trim();
      const fits = (w) => parity === null || w % 2 === parity;
      const range = RANGE.exec(part);
      if (range) {
        const a = Number(range[1]);
        const b = Number(range[2]);
        if (a < 1 || b < a) return null;
        for (let w = a; w <= b; w++) if (fits(w)) weeks.add(w);
      } else if (SINGLE.test(part)) {
        const n = Number(part);
        if (n < 1 || !fits(n)) return null;
        weeks.add(n);
      } else {
        return null;
      }
    }
    return weeks;
  }

  // Expressions repeat across items and redraws; other clients may sync long ones.
  const parsed = new Map();
  const PARSED_MAX = 500;

  /** The weeks of an expression, or null for every week (empty, invalid or an empty set). */
  function weeksSet(expr) {
    const text = typeof expr === "string" ? expr : "";
    if (parsed.has(text)) return parsed.get(text);
    const weeks = text.trim() ? parseWeeks(text) : null;
    const result = weeks && weeks.size ? weeks : null;
    if (parsed.size >= PARSED_MAX) parsed.clear();
    parsed.set(text, result);
    return result;
  }

  function inWeeks(expr, week) {
    const weeks = weeksSet(expr);
    return !weeks || weeks.has(week);
  }

  window.QM_COURSE_TERM = {
    termStart, addDays, isoWeekday, mondayOf, weekOf, currentWeek, weekDates, slashRange, cnRange,
    cnNum, weekHeading, startDateText, weekCells, weeksSet, inWeeks,
  };
})();
