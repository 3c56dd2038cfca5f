"use strict";
// The calendar preferences: any stored value reads back complete and in range, and the time-axis
// range stays a range whichever end the user changes.
const test = require("node:test");
const assert = require("node:assert");
const { createPage } = require("./harness");

const page = createPage({ scripts: ["modules/calendar/prefs.js"] });
test.after(() => page.close());
const W = page.window;
const P = W.QM_CAL_PREFS;
const D = { ...P.DEFAULTS };
const plain = (o) => JSON.parse(JSON.stringify(o));

test("stored values are laid over the defaults, then clamped or replaced", () => {
  const rows = [
    [undefined, D],
    [null, D],
    ["garbage", D],
    [[1, 2], D],
    [{ hourStart: 6, hourEnd: 22, defaultMinutes: 60, colorMode: "tag", showLunar: false },
      { ...D, hourStart: 6, hourEnd: 22, defaultMinutes: 60, colorMode: "tag", showLunar: false }],
    [{ hourStart: 30 }, { ...D, hourStart: 23, hourEnd: 24 }],
    [{ hourStart: -4, hourEnd: 0 }, { ...D, hourStart: 0, hourEnd: 1 }],
    [{ hourStart: 6, hourEnd: 3 }, { ...D, hourStart: 6, hourEnd: 7 }],
    [{ hourStart: "8", hourEnd: "x" }, { ...D, hourStart: 0, hourEnd: 24 }], // non-numbers
    [{ hourStart: null, hourEnd: 99 }, { ...D, hourStart: 0, hourEnd: 24 }],
    [{ hourStart: 2.6 }, { ...D, hourStart: 3 }],
    [{ defaultMinutes: 1 }, { ...D, defaultMinutes: 5 }],
    [{ defaultMinutes: 10000 }, { ...D, defaultMinutes: 480 }],
    [{ defaultMinutes: "45" }, { ...D, defaultMinutes: 30 }],
    [{ colorMode: "purple", taskFilter: "mine", showDone: "no", doneColor: 1, highlightToday: null },
      { ...D, taskFilter: "mine" }],
    [{ other: 1, __proto__: { hourStart: 9 } }, D],
  ];
  for (const [stored, want] of rows) assert.deepEqual(plain(P.normalize(stored)), want, JSON.stringify(stored));
});

test("load and save through local storage; unreadable text gives the defaults", () => {
  W.localStorage.setItem("qimu_calendar_prefs", "{not json");
  assert.deepEqual(plain(P.load()), D);
  W.localStorage.setItem("qimu_calendar_prefs", "{\"hourStart\":6}");
  assert.equal(P.load().hourStart, 6);
  P.save({ ...D, hourEnd: 22, junk: 1 });
  assert.deepEqual(JSON.parse(W.localStorage.getItem("qimu_calendar_prefs")), { ...D, hourEnd: 22 });
  P.save({ ...D, showLunar: false });
  assert.equal(P.load().showLunar, false);
});

test("axis range: a start at or after the end pushes the end, an end at or before the start pulls the start", () => {
  const rows = [
    ["start", [22, 24], 6, [6, 24]],
    ["end", [22, 24], 22, [21, 22]],
    ["start", [6, 22], 22, [22, 23]],
    ["start", [2, 24], 23, [23, 24]],
    ["end", [6, 24], 6, [5, 6]],
    ["end", [0, 24], 22, [0, 22]],
  ];
  for (const [which, [hourStart, hourEnd], hour, want] of rows) {
    const before = { ...D, hourStart, hourEnd };
    const after = which === "start" ? P.withHourStart(before, hour) : P.withHourEnd(before, hour);
    assert.deepEqual([after.hourStart, after.hourEnd], want, `${which} ${hour} from ${hourStart}-${hourEnd}`);
  }
});

test("choice lists offer a stored value that is not one of the fixed options", () => {
  assert.deepEqual(P.choices(P.START_HOURS, 2), [0, 2, 6]);
  assert.deepEqual(P.choices(P.START_HOURS, 4), [0, 2, 4, 6]);
  assert.deepEqual(P.choices(P.END_HOURS, 23), [22, 23, 24]);
  assert.deepEqual(P.choices(P.DURATIONS, 45), [15, 30, 45, 60, 120]);
  assert.deepEqual(P.choices(P.DURATIONS, 480), [15, 30, 60, 120, 480]);
});
