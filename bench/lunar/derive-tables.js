"use strict";
// Derives the year table and the solar-term table of ui/lib/lunar.js from the lunar-javascript
// library and prints them as source. The library follows the published Chinese calendar for the
// months (its pre-1960 correction tables reproduce the historical almanacs), but its solar-term
// table is a modern recomputation; where that differs from the dates the Purple Mountain
// Observatory published, the published date is applied below. tests/ui/lunar-oracle.test.js
// checks the result day by day and lists the same disagreements.
//
//   node bench/lunar/derive-tables.js > /tmp/tables.js
const { LunarYear, Lunar } = require("lunar-javascript");

const TERM_NAMES = ["小寒", "大寒", "立春", "雨水", "惊蛰", "春分", "清明", "谷雨", "立夏", "小满", "芒种", "夏至",
  "小暑", "大暑", "立秋", "处暑", "白露", "秋分", "寒露", "霜降", "立冬", "小雪", "大雪", "冬至"];
// The library's table names the terms around the year's edges in pinyin when they belong to the
// neighbouring year.
const EDGE_KEYS = { 小寒: "XIAO_HAN", 大寒: "DA_HAN", 立春: "LI_CHUN", 雨水: "YU_SHUI", 惊蛰: "JING_ZHE",
  大雪: "DA_XUE", 冬至: "DONG_ZHI" };

// Published (official) term days where the library's recomputation lands on the other side of
// midnight: [year, term number 1-24, day of month].
const OFFICIAL_TERM_DAYS = [
  [1912, 22, 23], // 小雪: 1912 almanac (Beijing time); recomputed 22 Nov 23:48 UT+8
  [1913, 18, 24], // 秋分: 1913 almanac; recomputed 23 Sep 23:52
  [1917, 23, 7], //  大雪: 1917 almanac; recomputed 8 Dec 00:01
  [1927, 17, 8], //  白露: 1927 almanac; recomputed 9 Sep 00:05
  [1928, 12, 21], // 夏至: 1928 almanac; recomputed 22 Jun 00:06
  [1979, 2, 21], //  大寒: PMO almanac gives 21 Jan 00:00; recomputed 20 Jan 23:59:56
];

function yearEntry(y) {
  let v = 0;
  for (const m of LunarYear.fromYear(y).getMonths()) {
    if (m.getYear() !== y) continue;
    const n = m.getMonth();
    if (n < 0) v |= -n | (m.getDayCount() === 30 ? 1 << 16 : 0);
    else if (m.getDayCount() === 30) v |= 1 << (16 - n);
  }
  return v;
}

function termDays(y) {
  const table = Lunar.fromYmd(y, 6, 1).getJieQiTable();
  return TERM_NAMES.map((name, i) => {
    let s = table[name];
    if (s.getYear() !== y) s = table[EDGE_KEYS[name]];
    if (!s || s.getYear() !== y || s.getMonth() !== (i >> 1) + 1) throw new Error(`no ${name} in ${y}`);
    return s.getDay();
  });
}

function termEntry(days) {
  let out = "";
  for (let g = 0; g < 6; g++) {
    const [a, b, c, d] = days.slice(g * 4, g * 4 + 4);
    const dec = `${a}${String(b).padStart(2, "0")}${c}${String(d).padStart(2, "0")}`;
    out += Number(dec).toString(16).padStart(5, "0");
  }
  return out;
}

const years = [];
for (let y = 1900; y <= 2061; y++) years.push("0x" + yearEntry(y).toString(16).padStart(5, "0"));
const terms = [];
for (let y = 1900; y <= 2100; y++) {
  const days = termDays(y);
  for (const [yy, n, day] of OFFICIAL_TERM_DAYS) if (yy === y) days[n - 1] = day;
  terms.push(JSON.stringify(termEntry(days)));
}
const rows = (list, per) => {
  const out = [];
  for (let i = 0; i < list.length; i += per) out.push("    " + list.slice(i, i + per).join(", ") + ",");
  return out.join("\n");
};
console.log("  const YEAR_INFO = [\n" + rows(years, 10) + "\n  ];");
console.log("  const TERM_INFO = [\n" + rows(terms, 3) + "\n  ];");
