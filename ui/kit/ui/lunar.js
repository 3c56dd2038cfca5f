(function () {
  "use strict";
  // Lunar and holiday labels for calendar cells, through QM_LUNAR; each degrades to its fallback
  // when the lunar calendar is missing or fails.

  const { toDate } = window.QM_UI;
  const LUNAR_MONTH = ["正", "二", "三", "四", "五", "六", "七", "八", "九", "十", "冬", "腊"];
  const LUNAR_DAY = [
    "初一", "初二", "初三", "初四", "初五", "初六", "初七", "初八", "初九", "初十",
    "十一", "十二", "十三", "十四", "十五", "十六", "十七", "十八", "十九", "二十",
    "廿一", "廿二", "廿三", "廿四", "廿五", "廿六", "廿七", "廿八", "廿九", "三十",
  ];

  function withLunar(fallback, fn) {
    const L = window.QM_LUNAR;
    if (!L) return fallback;
    try {
      const out = fn(L);
      return out === undefined ? fallback : out;
    } catch (e) {
      console.warn("[ui] lunar", e);
      return fallback;
    }
  }

  function ymd(date) {
    const d = toDate(date);
    if (!d) throw new Error("invalid date");
    return [d.getFullYear(), d.getMonth() + 1, d.getDate(), d];
  }

  function monthText(ld) {
    return (ld.isLeap ? "闰" : "") + LUNAR_MONTH[ld.month - 1] + "月";
  }

  function lunarToSolar(year, month, day) {
    return withLunar(null, (L) => L.lunarToSolar(year, month, day) || null);
  }

  function lunarYearOf(date) {
    const d = toDate(date);
    const fallback = d ? d.getFullYear() : NaN;
    return withLunar(fallback, (L) => L.lunarYearOf(d));
  }

  function lunarMonthDayCn(month, day) {
    const m = Number(month);
    const d = Number(day);
    if (!Number.isInteger(m) || !Number.isInteger(d) || m < 1 || m > 12 || d < 1 || d > 30) return "";
    return LUNAR_MONTH[m - 1] + "月" + LUNAR_DAY[d - 1];
  }

  function festivalName(date) {
    return withLunar("", (L) => {
      const list = L.getDayFestivals(ymd(date)[3]) || [];
      const first = list[0];
      if (typeof first === "string") return first;
      return (first && first.name) || "";
    });
  }

  function termName(date) {
    return withLunar("", (L) => {
      const [y, m, d] = ymd(date);
      return L.getTerm(y, m, d) || "";
    });
  }

  function lunarOf(L, date) {
    const ld = L.solarToLunar(ymd(date)[3]);
    if (!ld || !(ld.month >= 1 && ld.month <= 12) || !(ld.day >= 1 && ld.day <= 30)) {
      throw new Error("no lunar date");
    }
    return ld;
  }

  function lunarDayLabel(date) {
    return withLunar("", (L) => {
      const ld = lunarOf(L, date);
      return ld.day === 1 ? monthText(ld) : LUNAR_DAY[ld.day - 1];
    });
  }

  function chineseDayLabel(date) {
    const special = festivalName(date) || termName(date);
    if (special) return special;
    return withLunar("", (L) => {
      const ld = lunarOf(L, date);
      return monthText(ld) + (ld.day === 1 ? "" : LUNAR_DAY[ld.day - 1]);
    });
  }

  function getCalendarBadge(date) {
    return withLunar({ text: "", level: "day" }, (L) => {
      const fest = festivalName(date);
      if (fest) return { text: fest, level: "festival" };
      const term = termName(date);
      if (term) return { text: term, level: "term" };
      const ld = lunarOf(L, date);
      if (ld.day === 1) return { text: monthText(ld), level: "month" };
      return { text: LUNAR_DAY[ld.day - 1], level: "day" };
    });
  }

  function dayLabelInfo(date) {
    const b = getCalendarBadge(date);
    return { text: b.text, purple: b.level === "festival" || b.level === "term" };
  }

  function holidayOf(date) {
    return withLunar(null, (L) => {
      const [y, m, d] = ymd(date);
      return L.getHoliday(y, m, d) || null;
    });
  }

  function restMark(date) {
    const h = holidayOf(date);
    if (!h) return null;
    return h.k === "班" ? "班" : "休";
  }

  Object.assign(window.QM_UI, {
    lunarToSolar, lunarYearOf, lunarMonthDayCn, festivalName, termName, lunarDayLabel,
    chineseDayLabel, getCalendarBadge, dayLabelInfo, holidayOf, restMark,
  });
})();
