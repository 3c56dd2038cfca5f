"use strict";
// Lunar conversions per second over 10 000 consecutive days, and the cost of one calendar month
// of 42 cells with every badge the month grid shows (lunar label, festivals, solar term, holiday).
//
//   node bench/lunar/bench.js
const fs = require("node:fs");
const path = require("node:path");
const vm = require("node:vm");

// Evaluated in this realm, as the page evaluates it: objects crossing realms would cost extra.
globalThis.window = globalThis;
vm.runInThisContext(fs.readFileSync(path.join(__dirname, "../../ui/lib/lunar.js"), "utf8"));
const L = window.QM_LUNAR;

const days = [];
for (let i = 0; i < 10000; i++) days.push(new Date(1995, 0, 1 + i));
const lunars = days.map((d) => L.solarToLunar(d)).filter((ld) => !ld.isLeap);

function rate(label, rounds, count, fn) {
  for (let i = 0; i < 3; i++) fn(); // warm up
  const t0 = process.hrtime.bigint();
  for (let r = 0; r < rounds; r++) fn();
  const secs = Number(process.hrtime.bigint() - t0) / 1e9;
  console.log(`${label}: ${Math.round((rounds * count) / secs).toLocaleString("en")} /s`);
}

let sink = 0;
rate("solarToLunar", 100, days.length, () => {
  for (const d of days) sink += L.solarToLunar(d).day;
});
rate("lunarToSolar", 100, lunars.length, () => {
  for (const ld of lunars) sink += L.lunarToSolar(ld.year, ld.month, ld.day).getDate();
});

// One month grid: 42 cells from the Sunday on or before the first of the month.
function monthCells(year, month) {
  const first = new Date(year, month - 1, 1);
  const out = [];
  for (let i = 0; i < 42; i++) {
    const d = new Date(year, month - 1, 1 - first.getDay() + i);
    const y = d.getFullYear();
    const m = d.getMonth() + 1;
    const day = d.getDate();
    const fest = L.getDayFestivals(d);
    out.push(fest.length ? fest[0].name : L.getTerm(y, m, day) || L.lunarLabel(L.solarToLunar(d)),
      L.getHoliday(y, m, day));
  }
  return out;
}
const months = [];
for (let i = 0; i < 240; i++) months.push([2010 + Math.floor(i / 12), (i % 12) + 1]);
for (const [y, m] of months) monthCells(y, m); // warm up
const t0 = process.hrtime.bigint();
const reps = 20;
for (let r = 0; r < reps; r++) for (const [y, m] of months) sink += monthCells(y, m).length;
const perMonth = Number(process.hrtime.bigint() - t0) / 1e3 / (reps * months.length);
console.log(`month of 42 cells with badges: ${perMonth.toFixed(1)} µs`);
if (sink === 0) console.log("");
