/* Periods of the statistics dashboard: the anchor of a period at an offset from today, the range
 * that contains an anchor, its label, and the buckets the charts count in. All local time; a
 * range or bucket is [start, end) in epoch milliseconds plus, for day-sized ones, its first and
 * last day as "YYYY-MM-DD" so that stored day strings compare as text. */
(function () {
  "use strict";

  const PERIODS = [
    { id: "day", pill: "日", prefix: "今日" },
    { id: "week", pill: "周", prefix: "本周" },
    { id: "month", pill: "月", prefix: "本月" },
    { id: "year", pill: "年", prefix: "今年" },
  ];
  const WEEKDAYS = ["周一", "周二", "周三", "周四", "周五", "周六", "周日"];

  const UI = () => window.QM_UI;
  const day = (y, m, d) => new Date(y, m, d);
  const mondayIndex = (date) => (date.getDay() + 6) % 7;

  /** Local midnight of the day that is `offset` periods of `kind` away from today's. */
  function statsAnchor(kind, offset, now = Date.now()) {
    const t = new Date(now);
    const [y, m, d] = [t.getFullYear(), t.getMonth(), t.getDate()];
    const k = Math.trunc(offset) || 0;
    if (kind === "day") return day(y, m, d + k);
    if (kind === "week") return day(y, m, d + 7 * k);
    if (kind === "month") return day(y, m + k, 1);
    return day(y + k, 0, 1);
  }

  /** A span of whole days from `first` through `last` (Dates at midnight). */
  function daySpan(first, last) {
    const end = day(last.getFullYear(), last.getMonth(), last.getDate() + 1);
    return { start: first.getTime(), end: end.getTime(), firstDay: UI().fmtDate(first), lastDay: UI().fmtDate(last) };
  }

  /** The whole range of `kind` containing the anchor; weeks run Monday to Sunday. */
  function statsRange(kind, anchor) {
    const a = new Date(anchor);
    const [y, m, d] = [a.getFullYear(), a.getMonth(), a.getDate()];
    if (kind === "day") return daySpan(day(y, m, d), day(y, m, d));
    if (kind === "week") {
      const monday = d - mondayIndex(a);
      return daySpan(day(y, m, monday), day(y, m, monday + 6));
    }
    if (kind === "month") return daySpan(day(y, m, 1), day(y, m + 1, 0));
    return daySpan(day(y, 0, 1), day(y, 11, 31));
  }

  /** ISO 8601 week of a date: the week holding its Thursday, numbered within that Thursday's year. */
  function isoWeek(date) {
    const a = new Date(date);
    const thursday = day(a.getFullYear(), a.getMonth(), a.getDate() - mondayIndex(a) + 3);
    const year = thursday.getFullYear();
    const dayOfYear = UI().daysBetween(day(year, 0, 1), thursday);
    return { year, week: Math.floor(dayOfYear / 7) + 1 };
  }

  function statsPeriodLabel(kind, anchor) {
    const a = new Date(anchor);
    const [y, m, d] = [a.getFullYear(), a.getMonth() + 1, a.getDate()];
    if (kind === "day") return `${y}年${m}月${d}日`;
    if (kind === "week") {
      const w = isoWeek(a);
      return `${w.year}年第${w.week}周`;
    }
    if (kind === "month") return `${y}年${m}月`;
    return `${y}年`;
  }

  function dayBuckets(first, count, labelOf, subOf) {
    const out = [];
    for (let i = 0; i < count; i++) {
      const d = day(first.getFullYear(), first.getMonth(), first.getDate() + i);
      out.push({ label: labelOf(d, i), sub: subOf ? subOf(d) : "", ...daySpan(d, d) });
    }
    return out;
  }

  function monthBuckets(year) {
    return Array.from({ length: 12 }, (_, i) => ({
      label: `${i + 1}月`, sub: "", ...daySpan(day(year, i, 1), day(year, i + 1, 0)),
    }));
  }

  /** The chart buckets of a range: hours of a day, days of a week or month, months of a year. */
  function trendBuckets(kind, anchor) {
    const a = new Date(anchor);
    const [y, m, d] = [a.getFullYear(), a.getMonth(), a.getDate()];
    if (kind === "day") {
      return Array.from({ length: 24 }, (_, h) => ({
        label: h % 6 === 0 ? String(h) : "",
        sub: "",
        start: new Date(y, m, d, h).getTime(),
        end: new Date(y, m, d, h + 1).getTime(),
      }));
    }
    if (kind === "week") {
      const pad2 = UI().pad2;
      return dayBuckets(day(y, m, d - mondayIndex(a)), 7, (_, i) => WEEKDAYS[i], (x) => `${pad2(x.getMonth() + 1)}.${pad2(x.getDate())}`);
    }
    if (kind === "month") {
      const days = day(y, m + 1, 0).getDate();
      return dayBuckets(day(y, m, 1), days, (x) => (x.getDate() === 1 || x.getDate() % 5 === 0 ? String(x.getDate()) : ""));
    }
    return monthBuckets(y);
  }

  /** As the trend buckets, but a day is one bucket: check-ins are days without a time. */
  function checkinBucketsOf(kind, anchor) {
    if (kind !== "day") return trendBuckets(kind, anchor);
    const a = new Date(anchor);
    const d = day(a.getFullYear(), a.getMonth(), a.getDate());
    return [{ label: statsPeriodLabel("day", d), sub: "", ...daySpan(d, d) }];
  }

  window.QM_STATS_PERIODS = { PERIODS, statsAnchor, statsRange, isoWeek, statsPeriodLabel, trendBuckets, checkinBucketsOf, monthBuckets };
})();
