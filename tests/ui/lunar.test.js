"use strict";
const test = require("node:test");
const assert = require("node:assert");
const { createPage } = require("./harness");

const page = createPage({ scripts: ["lib/lunar.js"] });
const L = page.window.QM_LUNAR;
test.after(() => page.close());

const ymd = (d) => d && `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
const lunar = (y, m, d) => L.solarToLunar(new Date(y, m - 1, d));
const names = (y, m, d) => L.getDayFestivals(new Date(y, m - 1, d)).map((f) => f.name);

test("year table: first day, length and leap month of the telling years", () => {
  const rows = [
    // year, first day, days, leap month, leap length
    [1900, "1900-01-31", 384, 8, 29], [2020, "2020-01-25", 384, 4, 29], [2023, "2023-01-22", 384, 2, 29],
    [2024, "2024-02-10", 354, 0, 0], [2025, "2025-01-29", 384, 6, 29], [2026, "2026-02-17", 354, 0, 0],
    [2027, "2027-02-06", 354, 0, 0], [2033, "2033-01-31", 384, 11, 29], [2050, "2050-01-23", 384, 3, 30],
    [2061, "2061-01-21", 384, 3, 29],
  ];
  for (const [year, first, days, leap, leapLen] of rows) {
    const start = L.lunarToSolar(year, 1, 1);
    assert.equal(ymd(start), first, `${year}`);
    const leapDays = new Map();
    let n = 0;
    for (const d = new Date(start); ; d.setDate(d.getDate() + 1), n++) {
      const ld = L.solarToLunar(d);
      if (!ld || ld.year !== year) break;
      if (ld.isLeap) leapDays.set(ld.month, (leapDays.get(ld.month) || 0) + 1);
    }
    assert.equal(n, days, `${year} length`);
    assert.deepEqual([...leapDays], leap ? [[leap, leapLen]] : [], `${year} leap`);
  }
});

test("solar-term table rows for 2025 and 2026 decode as published", () => {
  const days = (y) => Array.from({ length: 24 }, (_, i) => L.getTermDay(y, i + 1)).join(",");
  assert.equal(days(2026), "5,20,4,18,5,20,5,20,5,21,5,21,7,23,7,23,7,23,8,23,7,22,7,22");
  assert.deepEqual([2, 3, 4, 7, 24].map((n) => [n, L.getTermDay(2025, n)]), [[2, 20], [3, 3], [4, 18], [7, 4], [24, 21]]);
  assert.equal(L.getTerm(2026, 4, 5), "清明");
  assert.equal(L.getTerm(2026, 4, 4), null);
  assert.equal(L.getTerm(2026, 12, 22), "冬至");
  assert.equal(L.getTerm(2100, 12, L.getTermDay(2100, 24)), "冬至");
});

test("conversion edge cases", () => {
  assert.deepEqual(lunar(1900, 1, 31), { year: 1900, month: 1, day: 1, isLeap: false });
  assert.deepEqual(lunar(2024, 2, 10), { year: 2024, month: 1, day: 1, isLeap: false });
  assert.deepEqual(names(2024, 2, 10), ["春节"]);
  assert.deepEqual(lunar(2026, 2, 16), { year: 2025, month: 12, day: 29, isLeap: false });
  assert.equal(L.isChuXi(new Date(2026, 1, 16)), true);
  assert.equal(L.isChuXi(new Date(2026, 1, 15)), false);
  assert.equal(L.isChuXi(new Date(2024, 1, 9)), true); // a 29th in 2024 (腊月 of 2023 has 29 days)
  assert.deepEqual(lunar(2023, 2, 21), { year: 2023, month: 2, day: 2, isLeap: false });
  assert.deepEqual(names(2023, 2, 21), ["龙抬头"]);
  assert.deepEqual(lunar(2023, 3, 23), { year: 2023, month: 2, day: 2, isLeap: true });
  assert.deepEqual(names(2023, 3, 23), []);
  assert.equal(ymd(L.lunarToSolar(2025, 8, 15)), "2025-10-06");
  assert.deepEqual(names(2025, 10, 6), ["中秋节"]);
  assert.equal(L.lunarToSolar(2025, 8, 30), null); // 八月 of 2025 has 29 days
  assert.equal(ymd(L.lunarToSolar(2025, 6, 1)), "2025-06-25"); // regular 六月, not 闰六月
  assert.equal(ymd(L.lunarToSolar(2025, 7, 1)), "2025-08-23"); // after the leap month
  assert.equal(L.lunarYearOf(new Date(2026, 1, 16)), 2025);
  assert.equal(L.lunarYearOf(new Date(2026, 1, 17, 23, 59)), 2026);
  // The table's last day, and no answer beyond either end.
  assert.deepEqual(lunar(2062, 2, 8), { year: 2061, month: 12, day: 29, isLeap: false });
  assert.equal(L.isChuXi(new Date(2062, 1, 8)), true);
  assert.equal(lunar(2062, 2, 9), null);
  assert.deepEqual(names(2062, 10, 1), ["国庆节"]); // Gregorian festivals need no table
  assert.equal(lunar(1900, 1, 30), null);
  assert.equal(L.lunarToSolar(2062, 1, 1), null);
  assert.equal(L.lunarYearOf(new Date(1899, 11, 31)), null);
});

test("festivals: 除夕 first, majors before normals, none in a leap month", () => {
  // Both major: the lunar festival first.
  assert.deepEqual(L.getDayFestivals(new Date(2020, 9, 1)), [
    { name: "中秋节", type: "lunar", weight: "major" },
    { name: "国庆节", type: "solar", weight: "major" },
  ]);
  assert.deepEqual(names(2033, 10, 1), ["国庆节", "重阳节"]); // a major Gregorian festival moves ahead
  assert.deepEqual(names(2031, 1, 1), ["元旦", "腊八节"]);
  assert.deepEqual(names(2022, 9, 10), ["中秋节", "教师节"]);
  assert.deepEqual(names(2019, 3, 8), ["龙抬头", "妇女节"]); // both normal: lunar, then Gregorian
  assert.deepEqual(L.getDayFestivals(new Date(2037, 1, 14)), [
    { name: "除夕", type: "chuxi", weight: "major" },
    { name: "情人节", type: "solar", weight: "normal" },
  ]);
  // 闰六月 2025: its seventh day is not 七夕 (that is 2025-08-29, in the regular seventh month).
  assert.deepEqual(lunar(2025, 7, 31), { year: 2025, month: 6, day: 7, isLeap: true });
  assert.deepEqual(names(2025, 7, 31), []);
  assert.deepEqual(names(2025, 8, 29), ["七夕节"]);
  // 除夕 on a 30th, and right after a year with a leap eleventh month (2033).
  assert.deepEqual(lunar(2025, 1, 28), { year: 2024, month: 12, day: 29, isLeap: false });
  assert.deepEqual(lunar(2034, 2, 18), { year: 2033, month: 12, day: 30, isLeap: false });
  assert.equal(L.isChuXi(new Date(2034, 1, 18)), true);
  assert.equal(L.isChuXi(new Date(2034, 1, 17)), false);
});

test("holiday table 2025 and 2026", () => {
  assert.deepEqual(L.getHoliday(2026, 2, 14), { t: "班", k: "班" });
  assert.deepEqual(L.getHoliday(2026, 2, 23), { t: "春节", k: "休" });
  assert.equal(L.getHoliday(2026, 2, 24), null);
  assert.deepEqual(L.getHoliday(2025, 10, 6), { t: "中秋", k: "休" });
  assert.deepEqual(L.getHoliday(2025, 10, 8), { t: "国庆", k: "休" });
  assert.deepEqual(L.getHoliday(2025, 2, 4), { t: "春节", k: "休" });
  assert.deepEqual(L.getHoliday(2025, 6, 2), { t: "端午", k: "休" });
  const count = (y, k) => Object.values(L.HOLIDAYS[y]).filter((h) => h.k === k).length;
  assert.deepEqual([count(2025, "休"), count(2025, "班"), count(2026, "休"), count(2026, "班")], [28, 5, 33, 6]);
  for (let m = 1; m <= 12; m++) for (let d = 1; d <= 31; d++) assert.equal(L.getHoliday(2027, m, d), null);
});

test("labels and name tables", () => {
  assert.equal(L.lunarLabel({ year: 2025, month: 1, day: 1, isLeap: false }), "正月");
  assert.equal(L.lunarLabel({ year: 2025, month: 6, day: 1, isLeap: true }), "闰六月");
  assert.equal(L.lunarLabel({ year: 2025, month: 11, day: 1, isLeap: false }), "冬月");
  assert.equal(L.lunarLabel({ year: 2025, month: 6, day: 2, isLeap: true }), "初二");
  assert.equal(L.lunarLabel({ year: 2025, month: 6, day: 30, isLeap: false }), "三十");
  assert.equal(L.lunarFullText({ year: 2025, month: 8, day: 15, isLeap: false }), "八月十五");
  assert.equal(L.lunarFullText({ year: 2025, month: 6, day: 21, isLeap: true }), "闰六月廿一");
  assert.equal(L.lunarFullText({ year: 2025, month: 12, day: 20, isLeap: false }), "腊月二十");
  assert.equal(L.LUNAR_DAY_CN.length, 30);
  assert.equal(L.LUNAR_MONTH_FULL_CN.join(""), "正月二月三月四月五月六月七月八月九月十月冬月腊月");
  assert.equal(L.SOLAR_TERMS.length, 24);
  assert.equal(L.LUNAR_FESTIVALS["8-15"].name, "中秋节");
  assert.equal(L.SOLAR_FESTIVALS["10-1"].weight, "major");
  assert.throws(() => { L.HOLIDAYS[2026]["02-14"] = null; }, TypeError); // shared tables are frozen
});

test("bad input answers the nothing values and never throws", () => {
  const bad = [undefined, null, NaN, 0, "2026-02-16", {}, [], new Date(NaN), new Date(8.64e15 + 1),
    { getTime: () => NaN }, Symbol("x")];
  for (const v of bad) {
    assert.equal(L.solarToLunar(v), null);
    assert.equal(L.lunarYearOf(v), null);
    assert.equal(L.isChuXi(v), false);
    assert.deepEqual(L.getDayFestivals(v), []);
    assert.equal(L.lunarLabel(v), "");
    assert.equal(L.lunarFullText(v), "");
  }
  for (const args of [[1899, 12, 1], [2062, 1, 1], [2025, 0, 1], [2025, 13, 1], [2025, 1, 0], [2025, 1, 31],
    [2025, 1.5, 1], [NaN, 1, 1], ["2025", 1, 1], [2025, null, 1], [Infinity, 1, 1]]) {
    assert.equal(L.lunarToSolar(...args), null, JSON.stringify(args));
  }
  for (const args of [[2026, 0, 5], [2026, 13, 5], [1899, 1, 6], [2101, 1, 5], [NaN, 4, 5], [2026, "4", 5]]) {
    assert.equal(L.getTerm(...args), null);
  }
  for (const args of [[1899, 1], [2101, 1], [2026, 0], [2026, 25], [2026, 2.5], [NaN, 1], ["2026", 1]]) {
    assert.equal(L.getTermDay(...args), -1);
  }
  for (const args of [[2026, 0, 1], [2026, 13, 1], [2026, 2, 32], [2024, 1, 1], ["constructor", 1, 1], [NaN, 1, 1]]) {
    assert.equal(L.getHoliday(...args), null);
  }
  assert.equal(L.lunarLabel({ month: 13, day: 1 }), "");
  assert.equal(L.lunarLabel({ month: 1, day: 31 }), "");
  assert.equal(L.lunarFullText({ month: 0, day: 1 }), "");
});

test("time of day and daylight-saving time never move the lunar date", () => {
  const saved = process.env.TZ;
  try {
    // Shanghai kept daylight-saving time 1986–1991; São Paulo's began at midnight (2018-11-04
    // had no 00:00); New York for ordinary transitions.
    for (const [tz, from, to] of [["Asia/Shanghai", 1986, 1991], ["America/Sao_Paulo", 2018, 2019],
      ["America/New_York", 2024, 2025]]) {
      process.env.TZ = tz;
      const start = new Date(from, 0, 1);
      for (const d = new Date(start); d.getFullYear() <= to; d.setDate(d.getDate() + 1)) {
        const y = d.getFullYear();
        const m = d.getMonth();
        const day = d.getDate();
        const utc = new Date(Date.UTC(y, m, day)); // reference: the same calendar day read in UTC
        process.env.TZ = "UTC";
        const want = L.solarToLunar(utc);
        process.env.TZ = tz;
        for (const h of [0, 1, 12, 23]) {
          assert.deepEqual(L.solarToLunar(new Date(y, m, day, h, 59)), want, `${tz} ${y}-${m + 1}-${day} ${h}h`);
        }
        if (!want.isLeap) assert.equal(ymd(L.lunarToSolar(want.year, want.month, want.day)), ymd(new Date(y, m, day)));
      }
    }
  } finally {
    if (saved === undefined) delete process.env.TZ;
    else process.env.TZ = saved;
  }
});
