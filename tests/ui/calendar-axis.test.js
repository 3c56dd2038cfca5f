"use strict";
// Time-axis geometry (blocks, hour marks, the current-time line, scrolling, the hour under a
// click) and the paging gestures.
const test = require("node:test");
const assert = require("node:assert");
const { createPage } = require("./harness");

const page = createPage({
  scripts: [
    "lib/lunar.js", "lib/tasks.js", "kit/icons.js", "kit/ui/",
    "modules/calendar/prefs.js", "modules/calendar/items.js", "modules/calendar/axis.js", "modules/calendar/gestures.js",
  ],
});
test.after(() => page.close());
const W = page.window;
const A = W.QM_CAL_AXIS;
const I = W.QM_CAL_ITEMS;
const DEFAULTS = W.QM_CAL_PREFS.DEFAULTS;
const prefs = (patch = {}) => ({ ...DEFAULTS, ...patch });
let seq = 0;
const entry = (time, endTime) => I.entryOf({ id: "e" + ++seq, title: "t", date: "2026-03-05", time, endTime });

test("blocks: top from the start, height from the duration with a 20 px floor, none off the axis", () => {
  const rows = [
    // time, end, prefs, block
    ["14:00", "14:05", {}, { top: 840, height: 20 }],
    ["14:00", undefined, { defaultMinutes: 120 }, { top: 840, height: 140 }],
    ["14:00", "13:00", {}, { top: 840, height: 35 }], // end before start: default duration
    ["14:30", "16:00", {}, { top: 875, height: 105 }],
    ["02:00", undefined, {}, { top: 0, height: 35 }],
    ["23:45", "23:59", { hourEnd: 24 }, { top: 1522.5, height: 20 }],
    ["01:00", undefined, {}, null], // before an axis that starts at 02:00
    ["22:00", undefined, { hourEnd: 22 }, null], // the end hour is excluded
    ["", undefined, {}, null], // untimed
  ];
  for (const [time, end, patch, want] of rows) assert.deepEqual(A.block(entry(time, end), prefs(patch)), want, `${time} ${JSON.stringify(patch)}`);
});

test("hour rows: labels from the first to the last hour, marks without duplicates or the row's own label", () => {
  const marks = (entries, patch) => Object.fromEntries(
    A.hourRows(entries, prefs(patch)).filter((r) => r.marks.length).map((r) => [r.label, r.marks]));
  // 14:00 for 120 minutes ends at 16:00, the 16:00 row's own label: no mark anywhere.
  assert.deepEqual(marks([entry("14:00")], { defaultMinutes: 120 }), {});
  assert.deepEqual(marks([entry("14:30"), entry("14:30", "14:50"), entry("14:50")], {}),
    { "14:00": ["14:30", "14:50"], "15:00": ["15:20"] }); // at most two; 15:00 equals its label
  // A task before the axis still marks the hour its end falls in.
  assert.deepEqual(marks([entry("01:00", "02:30"), entry("")], {}), { "02:00": ["02:30"] });
  // An end past midnight falls in no row.
  assert.deepEqual(marks([entry("23:30", "23:00")], { defaultMinutes: 90 }), { "23:00": ["23:30"] });
  const rows = A.hourRows([], prefs({ hourStart: 6, hourEnd: 22 }));
  assert.deepEqual([rows.length, rows[0].label, rows[15].label], [16, "06:00", "21:00"]);
});

test("the day view's empty hint counts every timed task, also one off the axis", () => {
  assert.equal(A.hasTimed([entry("")]), false);
  assert.equal(A.hasTimed([entry(""), entry("01:00")]), true);
});

test("current-time line, first scroll position and the hour under a click", () => {
  const P = W.QM_UI.parseDate;
  const at = (h, m) => new W.Date(2026, 2, 5, h, m);
  const week = ["2026-03-01", "2026-03-05", "2026-03-07"].map(P);
  assert.equal(A.nowLineTop(week, at(10, 30), prefs()), 595);
  assert.equal(A.nowLineTop([P("2026-03-06")], at(10, 30), prefs()), null); // today not shown
  assert.equal(A.nowLineTop(week, at(1, 59), prefs()), null); // before the axis
  assert.equal(A.nowLineTop(week, at(22, 0), prefs({ hourEnd: 22 })), null);

  assert.equal(A.firstScrollTop(at(10, 30), prefs()), 490); // 09:00 at the top
  assert.equal(A.firstScrollTop(at(2, 10), prefs()), 0);
  assert.equal(A.firstScrollTop(at(0, 10), prefs({ hourStart: 0 })), 0);

  const rows = [[0, 2], [69, 2], [840, 14], [909, 14], [-5, 2], [99999, 23]];
  for (const [y, hour] of rows) assert.equal(A.hourAt(y, prefs()), hour, `y ${y}`);
  assert.equal(A.hourAt(99999, prefs({ hourStart: 6, hourEnd: 22 })), 21);
});

test("wheel: sideways deltas add up within 300 ms and turn the page past 35 px", () => {
  const G = W.QM_CAL_GESTURES;
  const run = (events) => {
    const wheel = G.wheelTracker();
    return events.map(([dx, dy, t]) => wheel(dx, dy, t));
  };
  assert.deepEqual(run([[20, 0, 0], [20, 0, 100]]), [0, 1]); // 40 px: next period
  assert.deepEqual(run([[-20, 0, 0], [-20, 0, 100], [-20, 0, 150]]), [0, -1, 0]); // the sum restarts after a turn
  assert.deepEqual(run([[20, 0, 0], [20, 0, 400]]), [0, 0]); // a pause starts a new sum
  assert.deepEqual(run([[20, 0, 0], [5, 30, 50], [20, 0, 100]]), [0, 0, 0]); // a vertical event resets it
  assert.deepEqual(run([[30, 30, 0], [36, 0, 10]]), [0, 1]); // equal deltas are not sideways
  assert.deepEqual(run([[35, 0, 0]]), [0]); // the threshold itself is not enough
});

test("drag: more than 60 px and more sideways than up or down", () => {
  const rows = [[61, 0, -1], [-61, 10, 1], [60, 0, 0], [80, 80, 0], [80, -79, -1], [-200, 0, 1]];
  for (const [dx, dy, dir] of rows) assert.equal(W.QM_CAL_GESTURES.dragDirection(dx, dy), dir, `${dx},${dy}`);
});
