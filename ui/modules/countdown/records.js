/* Anniversaries and birthdays: both stored kinds read into one list record, the next (or only)
 * date each one falls on, the list order and the texts a row shows. Records come from every client
 * of the account, so any key may hold the wrong type; reading never throws and never changes the
 * stored record (edits go through the write actions, which keep unknown keys). */
(function () {
  "use strict";

  const UI = () => window.QM_UI;
  const { isObj } = window.QM_VALUES;
  const isNum = (v) => typeof v === "number" && Number.isFinite(v);
  const text = (v) => (typeof v === "string" ? v : isNum(v) ? String(v) : "");
  const hasId = (r) => isObj(r) && ((typeof r.id === "string" && r.id !== "") || isNum(r.id));
  const day = (v) => (typeof v === "string" ? v : "");
  const clock = (v) => (UI().parseClock(v) ? String(v).trim() : "09:00");

  /** One list record from a stored anniversary. */
  function fromAnniversary(r) {
    return {
      type: "anniversary",
      id: r.id,
      title: text(r.title),
      date: day(r.date),
      note: text(r.note),
      lunar: r.calendar === "lunar",
      yearly: r.repeat === "yearly",
      pinned: r.pinned === true,
      remindDays: isNum(r.remindDays) ? r.remindDays : -1,
      remindTime: clock(r.remindTime),
      gender: 0,
      phone: "",
      created: isNum(r.created) ? r.created : 0,
    };
  }

  /** One list record from a stored birthday (always yearly, never pinned). */
  function fromBirthday(r) {
    return {
      type: "birthday",
      id: r.id,
      title: text(r.person),
      date: day(r.date),
      note: "",
      lunar: r.lunar === true,
      yearly: true,
      pinned: false,
      remindDays: r.remind === true ? 0 : -1,
      remindTime: clock(r.remindTime),
      gender: [1, 2].includes(Number(r.gender)) ? Number(r.gender) : 0,
      phone: text(r.phone).trim(),
      created: isNum(r.created) ? r.created : 0,
    };
  }

  // Stored records are never changed in place (every action writes a copy), so what is read
  // from a stored object, and its days as of one day, stay right for that object: a redraw after
  // one edit reads and dates only the record that changed.
  const readCache = new WeakMap(); // stored object → list record
  const daysCache = new WeakMap(); // list record → { day, dated }

  function cached(raw, read) {
    let rec = readCache.get(raw);
    if (!rec) {
      rec = Object.freeze(read(raw));
      readCache.set(raw, rec);
    }
    return rec;
  }

  /** Both stored fields as list records (records without an id cannot be edited: skipped). */
  function records(countdowns, birthdays) {
    const list = (v) => (Array.isArray(v) ? v.filter(hasId) : []);
    return [
      ...list(countdowns).map((r) => cached(r, fromAnniversary)),
      ...list(birthdays).map((r) => cached(r, fromBirthday)),
    ];
  }

  /** [year, month, day] of a stored "YYYY-MM-DD" (the separators are not examined), or null. */
  function splitDate(s) {
    if (typeof s !== "string" || s.length !== 10) return null;
    const parts = [s.slice(0, 4), s.slice(5, 7), s.slice(8, 10)];
    if (!parts.every((p) => /^\d+$/.test(p))) return null;
    return parts.map(Number);
  }

  /** Month and day in a solar year; 29 February becomes 28 February in a common year. */
  function solarInYear(year, month, day) {
    const d = new Date(year, month - 1, day);
    if (d.getMonth() !== month - 1) d.setDate(0); // rolled into March: the month's last day
    return d;
  }

  /** The date a record falls on as seen from the local day `today` (a Date at any time of that
   *  day): the next occurrence for yearly records (today included), the date itself otherwise;
   *  null when the stored date does not give one. A lunar date is only ever read as lunar numbers
   *  (lunar month 2 may have a day 30), never checked as a solar date. */
  function effectiveDate(rec, today) {
    const ymd = splitDate(rec.date);
    if (!ymd) return null;
    const [Y, M, D] = ymd;
    const t = UI().dateOnly(today);
    if (!rec.lunar) {
      const own = UI().parseDate(rec.date);
      if (!own) return null;
      if (!rec.yearly) return own;
      const thisYear = solarInYear(t.getFullYear(), M, D);
      return thisYear < t ? solarInYear(t.getFullYear() + 1, M, D) : thisYear;
    }
    if (!rec.yearly) return UI().lunarToSolar(Y, M, D);
    // Rolled over by lunar year: in January, before the lunar new year, the coming first month
    // still belongs to the lunar year that began last winter.
    const y = UI().lunarYearOf(t);
    if (!Number.isInteger(y)) return null;
    for (const year of [y, y + 1]) {
      const d = UI().lunarToSolar(year, M, D);
      if (d && d >= t) return d;
    }
    return null;
  }

  /** Each record with its effective date `at` and its `days` from today (null without a date;
   *  positive in the future, 0 today, negative in the past). */
  function withDays(list, today) {
    const day = UI().fmtDate(today);
    return list.map((rec) => {
      const hit = daysCache.get(rec);
      if (hit && hit.day === day) return hit.dated;
      const at = effectiveDate(rec, today);
      const dated = Object.freeze({ ...rec, at, days: at ? UI().daysBetween(today, at) : null });
      daysCache.set(rec, { day, dated });
      return dated;
    });
  }

  // Pinned first; then dated before undated; coming days before past ones; the nearest coming
  // day first, the most recent past one first; ties by creation, oldest first.
  function compare(a, b) {
    if (a.pinned !== b.pinned) return a.pinned ? -1 : 1;
    const aNone = a.days === null;
    const bNone = b.days === null;
    if (aNone !== bNone) return aNone ? 1 : -1;
    if (!aNone) {
      const aPast = a.days < 0;
      const bPast = b.days < 0;
      if (aPast !== bPast) return aPast ? 1 : -1;
      if (a.days !== b.days) return aPast ? b.days - a.days : a.days - b.days;
    }
    return a.created - b.created;
  }

  /** The list order of records that carry `days` (a sorted copy). */
  function sortRecords(list) {
    return [...list].sort(compare);
  }

  /** The headline record among sorted records: the nearest day to come, else the most recent one
   *  passed; pinning plays no part; null when no record has a date. */
  function nearest(sorted) {
    let best = null;
    let bestKey = Infinity;
    for (const rec of sorted) {
      if (rec.days === null) continue;
      const key = rec.days >= 0 ? rec.days : 1000000 - rec.days;
      if (key < bestKey) {
        best = rec;
        bestKey = key;
      }
    }
    return best;
  }

  /** A birthday's name without a trailing "的生日" (or else "生日"). */
  function bareName(title) {
    const name = String(title || "").trim();
    if (name.endsWith("的生日")) return name.slice(0, -3).trim();
    if (name.endsWith("生日")) return name.slice(0, -2).trim();
    return name;
  }

  function displayTitle(rec) {
    return rec.type === "birthday" ? bareName(rec.title) + "的生日" : rec.title;
  }

  /** A birthday's avatar: the last character of the bare name (a whole emoji, never half of it). */
  function avatarChar(rec) {
    const chars = Array.from(bareName(rec.title));
    return chars.length ? chars[chars.length - 1] : "生";
  }

  function dateText(rec) {
    if (!rec.at) return rec.date || "日期无效";
    const dot = UI().dotDate(rec.at);
    if (!rec.lunar) return dot;
    const [, M, D] = splitDate(rec.date);
    return "农历" + UI().lunarMonthDayCn(M, D) + " · " + dot;
  }

  function remindLabel(days) {
    if (!(days >= 0)) return "不提醒";
    return days === 0 ? "当天" : `提前 ${days} 天`;
  }

  function remindText(rec) {
    return rec.remindDays < 0 ? "不提醒" : `${remindLabel(rec.remindDays)}（${rec.remindTime}）`;
  }

  /** The number and unit of a row ({ num: "今天", unit: "" } today, "—" without a date). */
  function rowDays(days) {
    if (days === null || days === undefined) return { num: "—", unit: "" };
    if (days === 0) return { num: "今天", unit: "" };
    return { num: String(Math.abs(days)), unit: days > 0 ? "天" : "天前" };
  }

  /** The number and unit of the headline card. */
  function headlineDays(days) {
    if (days === 0) return { num: "今天", unit: "" };
    return { num: String(Math.abs(days)), unit: days > 0 ? "天后" : "天前" };
  }

  window.QM_COUNTDOWN_RECORDS = Object.freeze({
    records, splitDate, effectiveDate, withDays, sortRecords, nearest,
    displayTitle, avatarChar, dateText, remindLabel, remindText, rowDays, headlineDays,
  });
})();
