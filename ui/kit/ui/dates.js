(function () {
  "use strict";
  // The day and clock formats stored in the synced document ("YYYY-MM-DD", "HH:mm", local,
  // zero-padded), weekdays, day differences and the relative labels.

  const DAY_MS = 86400000;
  const WEEK_CN = ["日", "一", "二", "三", "四", "五", "六"]; // indexed by Date#getDay
  const WEEK_FULL = ["周日", "周一", "周二", "周三", "周四", "周五", "周六"];

  function pad2(n) {
    return String(n).padStart(2, "0");
  }

  // Accepts a Date, a stored day string or epoch milliseconds; null when it is no valid date.
  function toDate(v) {
    if (v instanceof Date) return isNaN(v.getTime()) ? null : v;
    if (typeof v === "string") return parseDate(v);
    if (typeof v === "number" && isFinite(v)) return new Date(v);
    return null;
  }

  function fmtDate(date) {
    const d = toDate(date);
    if (!d) return "";
    return `${String(d.getFullYear()).padStart(4, "0")}-${pad2(d.getMonth() + 1)}-${pad2(d.getDate())}`;
  }

  function todayStr() {
    return fmtDate(new Date());
  }

  function dateOnly(date) {
    const d = toDate(date);
    if (!d) return null;
    const out = new Date(d.getTime());
    out.setHours(0, 0, 0, 0);
    return out;
  }

  function parseDate(text) {
    if (typeof text !== "string" || text.length !== 10) return null;
    const ys = text.slice(0, 4);
    const ms = text.slice(5, 7);
    const ds = text.slice(8, 10);
    if (!/^\d{4}$/.test(ys) || !/^\d{2}$/.test(ms) || !/^\d{2}$/.test(ds)) return null;
    const y = Number(ys);
    const m = Number(ms);
    const d = Number(ds);
    const out = new Date(2000, 0, 1);
    out.setFullYear(y, m - 1, d); // setFullYear keeps years below 100 as written
    out.setHours(0, 0, 0, 0);
    if (out.getFullYear() !== y || out.getMonth() !== m - 1 || out.getDate() !== d) return null;
    return out;
  }

  function fmtClock(date) {
    const d = toDate(date);
    if (!d) return "";
    return `${pad2(d.getHours())}:${pad2(d.getMinutes())}`;
  }

  function parseClock(text) {
    if (typeof text !== "string") return null;
    const m = /^(\d{1,2}):(\d{2})$/.exec(text.trim());
    if (!m) return null;
    const h = Number(m[1]);
    const min = Number(m[2]);
    if (h > 23 || min > 59) return null;
    return { h, m: min };
  }

  function weekdayCn(date) {
    const d = toDate(date);
    return d ? WEEK_CN[d.getDay()] : "";
  }

  function weekdayFull(date) {
    const d = toDate(date);
    return d ? WEEK_FULL[d.getDay()] : "";
  }

  function daysBetween(a, b) {
    const da = dateOnly(a);
    const db = dateOnly(b);
    if (!da || !db) return NaN;
    return Math.round((db.getTime() - da.getTime()) / DAY_MS);
  }

  const NEAR_DAYS = { "0": "今天", "1": "明天", "2": "后天", "-1": "昨天" };

  function futureDateLabel(date) {
    const d = toDate(date);
    if (!d) return "";
    const now = new Date();
    const n = daysBetween(now, d);
    if (NEAR_DAYS[n]) return NEAR_DAYS[n];
    const text = `${d.getMonth() + 1} 月 ${d.getDate()} 日 周${weekdayCn(d)}`;
    return d.getFullYear() === now.getFullYear() ? text : `${d.getFullYear()} 年 ${text}`;
  }

  function futureDateShort(date) {
    const d = toDate(date);
    if (!d) return "";
    const now = new Date();
    const n = daysBetween(now, d);
    if (NEAR_DAYS[n]) return NEAR_DAYS[n];
    return d.getFullYear() === now.getFullYear() ? `${d.getMonth() + 1}月${d.getDate()}日` : fmtDate(d);
  }

  function validStamp(ts) {
    const n = Number(ts);
    return ts !== null && ts !== undefined && ts !== "" && isFinite(n) && n > 0 ? n : 0;
  }

  function friendlyTime(timestamp) {
    const ts = validStamp(timestamp);
    if (!ts) return "";
    const now = new Date();
    const age = now.getTime() - ts;
    if (age < 60000) return "刚刚";
    if (age < 3600000) return `${Math.floor(age / 60000)} 分钟前`;
    if (age < DAY_MS) return `${Math.floor(age / 3600000)} 小时前`;
    const then = new Date(ts);
    const days = daysBetween(then, now);
    if (days === 0) return "今日";
    if (days === 1) return "昨日";
    if (days === 2) return "前日";
    const md = `${pad2(then.getMonth() + 1)}-${pad2(then.getDate())}`;
    return then.getFullYear() === now.getFullYear() ? md : `${then.getFullYear()}-${md}`;
  }

  function dotDate(date) {
    return fmtDate(date).replace(/-/g, ".");
  }

  function cnDate(timestamp) {
    const ts = validStamp(timestamp);
    if (!ts) return "";
    const d = new Date(ts);
    return `${d.getFullYear()}年${pad2(d.getMonth() + 1)}月${pad2(d.getDate())}日`;
  }

  function fmtDateTime(timestamp) {
    const ts = validStamp(timestamp);
    if (!ts) return "—";
    const d = new Date(ts);
    return `${fmtDate(d)} ${fmtClock(d)}`;
  }

  Object.assign(window.QM_UI, {
    toDate, pad2, fmtDate, todayStr, dateOnly, parseDate, fmtClock, parseClock, weekdayCn, weekdayFull,
    daysBetween, futureDateLabel, futureDateShort, friendlyTime, dotDate, cnDate, fmtDateTime,
  });
})();
