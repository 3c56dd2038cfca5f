"use strict";
// The calendar's days per view, the pager, header texts, week numbers and day labels. New York
// time: 8 March 2026 is a 23-hour day there, so day arithmetic done in milliseconds would show.
process.env.TZ = "America/New_York";
const test = require("node:test");
const assert = require("node:assert");
const { createPage } = require("./harness");

const page = createPage({
  scripts: ["lib/lunar.js", "lib/tasks.js", "kit/icons.js", "kit/ui/", "modules/calendar/periods.js"],
});
test.after(() => page.close());
const P = page.window.QM_CAL_PERIODS;
const U = page.window.QM_UI;
const D = (s) => U.parseDate(s);
const days = (list) => list.map((d) => U.fmtDate(d));

test("the January 2026 grid: 42 days from 28 December, week numbers 53 then 2", () => {
  const grid = P.monthGrid(D("2026-01-17"));
  assert.equal(grid.length, 42);
  assert.equal(U.fmtDate(grid[0]), "2025-12-28");
  assert.equal(U.fmtDate(grid[41]), "2026-02-07");
  const sundays = grid.filter((_, i) => i % 7 === 0).map((d) => P.cellLabel(d, true).text);
  assert.deepEqual(sundays.slice(0, 2), ["第53周", "第2周"]);
  assert.ok(grid.every((d, i) => d.getDay() === i % 7), "columns run Sunday to Saturday");
  // A month that starts on a Sunday starts its grid on the 1st.
  assert.equal(U.fmtDate(P.monthGrid(D("2026-02-20"))[0]), "2026-02-01");
});

test("week numbers count from the Sunday on or before 1 January of the date's own year", () => {
  const rows = [
    ["2025-12-28", 53], ["2026-01-01", 1], ["2026-01-03", 1], ["2026-01-04", 2],
    ["2026-03-08", 11], ["2026-03-15", 12], ["2026-12-27", 53], ["2023-01-01", 1], ["2023-12-31", 53],
  ];
  for (const [day, n] of rows) assert.equal(P.weekNumber(D(day)), n, day);
});

test("visible days per view across month, year and daylight-saving ends", () => {
  const rows = [
    ["day", "2026-03-08", ["2026-03-08"]],
    ["threeDay", "2026-01-31", ["2026-01-31", "2026-02-01", "2026-02-02"]],
    ["threeDay", "2025-12-30", ["2025-12-30", "2025-12-31", "2026-01-01"]],
    ["threeDay", "2026-03-07", ["2026-03-07", "2026-03-08", "2026-03-09"]],
    ["week", "2025-12-31", ["2025-12-28", "2025-12-29", "2025-12-30", "2025-12-31", "2026-01-01", "2026-01-02", "2026-01-03"]],
    ["week", "2026-03-14", ["2026-03-08", "2026-03-09", "2026-03-10", "2026-03-11", "2026-03-12", "2026-03-13", "2026-03-14"]],
  ];
  for (const [view, day, want] of rows) assert.deepEqual(days(P.visibleDays(view, D(day))), want, `${view} ${day}`);
  const month = days(P.visibleDays("month", D("2026-03-31")));
  assert.deepEqual([month.length, month[0], month[41]], [42, "2026-03-01", "2026-04-11"]);
});

test("the pager: months go to the 1st of the neighbouring month, other views by their span", () => {
  const rows = [
    ["month", "2026-01-31", 1, "2026-02-01"],
    ["month", "2026-03-31", -1, "2026-02-01"],
    ["month", "2025-12-15", 1, "2026-01-01"],
    ["month", "2026-01-01", -1, "2025-12-01"],
    ["week", "2025-12-29", 1, "2026-01-05"],
    ["threeDay", "2026-03-07", 1, "2026-03-10"],
    ["threeDay", "2026-01-01", -1, "2025-12-29"],
    ["day", "2026-03-08", 1, "2026-03-09"],
    ["day", "2026-03-09", -1, "2026-03-08"],
  ];
  for (const [view, day, dir, want] of rows) assert.equal(U.fmtDate(P.step(view, D(day), dir)), want, `${view} ${day} ${dir}`);
});

test("header texts per view", () => {
  const rows = [
    ["month", "2026-01-31", "2026-01"],
    ["week", "2025-12-31", "2025-12-28 ~ 2026-01-03"],
    ["threeDay", "2026-01-31", "2026-01-31"],
    ["day", "2026-03-08", "2026-03-08"],
  ];
  for (const [view, day, want] of rows) assert.equal(P.headerText(view, D(day)), want, view);
  assert.equal(P.monthTitle(D("2026-03-31")), "2026.03");
});

test("lunar texts off: festivals, terms and Sunday week numbers stay, ordinary lunar text goes", () => {
  const rows = [
    // day, label with lunar texts, label without
    ["2026-01-01", "元旦", "元旦"], // festival
    ["2026-03-08", "妇女节", "妇女节"], // a Sunday festival keeps its name over the week number
    ["2026-04-05", "清明", "清明"], // a Sunday solar term
    ["2026-01-04", "第2周", "第2周"], // an ordinary Sunday
    ["2026-01-06", "十八", ""], // an ordinary lunar day
    ["2026-03-19", "二月", ""], // the first day of a lunar month
  ];
  for (const [day, on, off] of rows) {
    assert.equal(P.cellLabel(D(day), true).text, on, `${day} on`);
    assert.equal(P.cellLabel(D(day), false).text, off, `${day} off`);
  }
  assert.equal(P.cellLabel(D("2026-01-01"), false).highlight, true);
  // Column heads and the mini month have no week numbers.
  assert.equal(P.badge(D("2026-01-04"), true).text, "十六");
  assert.equal(P.badge(D("2026-01-04"), false).text, "");
  assert.equal(P.badge(D("2026-04-05"), false).text, "清明");
});
