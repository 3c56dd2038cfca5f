"use strict";
// The lunar tables checked against an independent implementation (lunar-javascript, test-only):
// every Gregorian day the year table covers and every solar term 1900–2100.
const test = require("node:test");
const assert = require("node:assert");
const { Solar, Lunar, LunarMonth } = require("lunar-javascript");
const { createPage } = require("./harness");

const page = createPage({ scripts: ["lib/lunar.js"] });
const L = page.window.QM_LUNAR;
test.after(() => page.close());

// Kept disagreements with the library, each decided for the calendar the Purple Mountain
// Observatory published (its almanac reproduces the almanacs issued at the time, which before 1929
// were computed for Beijing local time). The library recomputes solar terms for UT+8 and lands on
// the other side of midnight in these cases. Format: [year, term, official day, library's day].
const OFFICIAL_TERMS = [
  [1912, "小雪", "11-23", "11-22"], // recomputed 22 Nov 23:48
  [1913, "秋分", "09-24", "09-23"], // recomputed 23 Sep 23:52
  [1917, "大雪", "12-07", "12-08"], // recomputed 8 Dec 00:01
  [1927, "白露", "09-08", "09-09"], // recomputed 9 Sep 00:05
  [1928, "夏至", "06-21", "06-22"], // recomputed 22 Jun 00:06
  [1979, "大寒", "01-21", "01-20"], // PMO: 21 Jan 00:00; recomputed 20 Jan 23:59:56
];
// No month disagrees: the library's historical corrections already give the published month
// starts of 1914 (10th month, 17 Nov), 1916 (New Year, 3 Feb) and 1920 (10th month, 10 Nov),
// where a UT+8 recomputation would give the next day. The future new moon of 29 Sep 2057 falls
// seconds after midnight; both the library and the table start the ninth month that day.

const pad = (n) => String(n).padStart(2, "0");

test("every day from 1900-01-31 to the table's end, 2062-02-08, converts as the library does", () => {
  const mismatches = [];
  const d = new Date(1900, 0, 31);
  let days = 0;
  let prevChuXi = false;
  const end = new Date(2062, 1, 9);
  while (d < end) {
    const y = d.getFullYear();
    const m = d.getMonth() + 1;
    const day = d.getDate();
    const o = Solar.fromYmd(y, m, day).getLunar();
    const want = { year: o.getYear(), month: Math.abs(o.getMonth()), day: o.getDay(), isLeap: o.getMonth() < 0 };
    const got = L.solarToLunar(d);
    if (!got || got.year !== want.year || got.month !== want.month || got.day !== want.day ||
        got.isLeap !== want.isLeap) {
      mismatches.push(`${y}-${pad(m)}-${pad(day)}: ${JSON.stringify(got)} vs ${JSON.stringify(want)}`);
    }
    // The way back, for every regular-month day (a leap-month date reads as the regular month).
    if (!want.isLeap) {
      const back = L.lunarToSolar(want.year, want.month, want.day);
      if (!back || back.getFullYear() !== y || back.getMonth() + 1 !== m || back.getDate() !== day) {
        mismatches.push(`lunarToSolar(${want.year}, ${want.month}, ${want.day}) gave ${back}`);
      }
    }
    // New Year's Eve is exactly the day before each lunar 1-1.
    const newYear = want.month === 1 && want.day === 1 && !want.isLeap;
    if (days > 0 && prevChuXi !== newYear) mismatches.push(`isChuXi of the day before ${y}-${pad(m)}-${pad(day)}`);
    prevChuXi = L.isChuXi(d);
    days++;
    d.setDate(d.getDate() + 1);
  }
  assert.equal(days, 59179);
  assert.equal(prevChuXi, true); // 2062-02-08, the table's last day
  assert.deepEqual(mismatches.slice(0, 20), []);
});

test("a 30th exists exactly in the regular months the library makes 30 days long", () => {
  for (let y = 1900; y <= 2061; y++) {
    for (let m = 1; m <= 12; m++) {
      const long = LunarMonth.fromYm(y, m).getDayCount() === 30;
      assert.equal(L.lunarToSolar(y, m, 30) !== null, long, `${y}-${m}`);
    }
  }
});

test("every solar term 1900–2100 falls on the library's day, except the published corrections", () => {
  const diffs = [];
  for (let y = 1900; y <= 2100; y++) {
    const table = Lunar.fromYmd(y, 6, 1).getJieQiTable();
    L.SOLAR_TERMS.forEach((name, i) => {
      let s = table[name];
      if (s.getYear() !== y) s = table[PINYIN[name]];
      const want = `${pad(s.getMonth())}-${pad(s.getDay())}`;
      const got = `${pad((i >> 1) + 1)}-${pad(L.getTermDay(y, i + 1))}`;
      if (got !== want) diffs.push([y, name, got, want]);
      assert.equal(L.getTerm(y, (i >> 1) + 1, L.getTermDay(y, i + 1)), name);
    });
  }
  assert.deepEqual(diffs, OFFICIAL_TERMS);
});

// The library names the terms that belong to the neighbouring year in pinyin (小寒 → XIAO_HAN).
const PINYIN = { 小寒: "XIAO_HAN", 大寒: "DA_HAN", 立春: "LI_CHUN", 雨水: "YU_SHUI", 惊蛰: "JING_ZHE",
  大雪: "DA_XUE", 冬至: "DONG_ZHI" };
