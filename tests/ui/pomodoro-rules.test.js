"use strict";
// The pomodoro's pure rules: preferences from their layers (with damaged values from other
// clients), the clock, minutes of a session, the synced object's new value, the pause records,
// the tasks offered for binding, and the statistics' ranges and metrics.
const test = require("node:test");
const assert = require("node:assert/strict");
const { createPage } = require("./harness");

const page = createPage({ scripts: ["data/fields.js", "lib/focus.js", "modules/pomodoro/rules.js", "modules/pomodoro/stats.js"] });
const R = page.window.QM_POMO_RULES;
const ST = page.window.QM_POMO_STATS;
const plain = (v) => JSON.parse(JSON.stringify(v));
const at = (y, m, d, h = 0, min = 0) => new Date(y, m - 1, d, h, min).getTime();
test.after(() => page.close());

test("preferences: defaults < synced object < local record; unusable values fall through", () => {
  const D = { focusMin: 25, shortBreakMin: 5, longBreakMin: 15, roundsPerLong: 4, focusPresets: [15, 25, 45, 60] };
  const cases = [
    ["nothing", null, null, D],
    ["synced", { focusMin: 45, roundsPerLong: 3, other: "kept elsewhere" }, null, { ...D, focusMin: 45, roundsPerLong: 3 }],
    ["local over synced", { focusMin: 45, shortBreakMin: 10 }, JSON.stringify({ focusMin: 30 }), { ...D, focusMin: 30, shortBreakMin: 10 }],
    ["unreadable local", { focusMin: 45 }, "{not json", { ...D, focusMin: 45 }],
    ["local not an object", { focusMin: 45 }, "[30]", { ...D, focusMin: 45 }],
    ["synced not an object", [1, 2], JSON.stringify({ longBreakMin: 20 }), { ...D, longBreakMin: 20 }],
    ["wrong types", { focusMin: "abc", shortBreakMin: null, longBreakMin: true, roundsPerLong: {} }, null, D],
    ["numeric text", { focusMin: "50" }, null, { ...D, focusMin: 50 }],
    ["huge and negative", { focusMin: 1e9, shortBreakMin: -5, roundsPerLong: 0 }, JSON.stringify({ longBreakMin: Infinity }), D],
    ["presets", { focusPresets: [10, "x", 20, -1] }, null, { ...D, focusPresets: [10, 20] }],
    ["presets not a list", { focusPresets: "15,25" }, JSON.stringify({ focusPresets: [] }), D],
  ];
  for (const [name, synced, local, expected] of cases) {
    assert.deepEqual(plain(R.buildPrefs(synced, local)), expected, name);
  }
});

test("the clock never wraps into hours; minutes round halves up", () => {
  const clock = [[0, "00:00"], [999, "00:00"], [1000, "00:01"], [59999, "00:59"], [60000, "01:00"],
    [3600000, "60:00"], [(125 * 60 + 7) * 1000 + 500, "125:07"], [-5000, "00:00"]];
  for (const [ms, text] of clock) assert.equal(R.clock(ms), text, String(ms));
  const minutes = [[29000, 0], [29999, 0], [30000, 1], [89999, 1], [90000, 2], [12 * 60000, 12]];
  for (const [ms, min] of minutes) assert.equal(R.roundMinutes(ms), min, String(ms));
});

test("the ring: a countdown fills once, the stopwatch turns once an hour", () => {
  assert.equal(R.ratio("focus", 0, 1500000), 0);
  assert.equal(R.ratio("focus", 750000, 1500000), 0.5);
  assert.equal(R.ratio("focus", 9e9, 1500000), 1);
  assert.equal(R.ratio("focus", 10, 0), 0);
  assert.equal(R.ratio("stopwatch", 1800000, 0), 0.5);
  assert.equal(R.ratio("stopwatch", 3600000, 0), 0, "a new turn at 60:00");
  assert.equal(R.ratio("stopwatch", 3600000 + 900000, 0), 0.25);
});

test("recording appends, keeps the newest 500 and every key of other clients", () => {
  const prefs = R.buildPrefs({ focusMin: 30 }, null);
  const sessions = Array.from({ length: 500 }, (_, i) => ({ id: "s" + i, at: i, min: 25, type: "focus" }));
  const before = { sessions, focusMin: 30, mobileTheme: "dark", focusPresets: [10] };
  const next = R.withSession(before, { id: "new", at: 9, min: 1, type: "break" }, prefs);
  assert.equal(next.sessions.length, 500);
  assert.equal(next.sessions[0].id, "s1", "the oldest is dropped");
  assert.equal(next.sessions[499].id, "new");
  assert.equal(next.mobileTheme, "dark");
  assert.deepEqual(plain(next.focusPresets), [15, 25, 45, 60], "the five preferences are written from the current ones");
  assert.equal(before.sessions.length, 500, "the stored object is not changed");

  for (const bad of [null, "text", [1], { sessions: "not a list", keep: 1 }]) {
    const out = plain(R.withSession(bad, { id: "a", at: 1, min: 3, type: "focus" }, prefs));
    assert.deepEqual(out.sessions, [{ id: "a", at: 1, min: 3, type: "focus" }], JSON.stringify(bad));
    if (bad && bad.keep) assert.equal(out.keep, 1);
  }
});

test("pause records: read defensively, an open pause is closed into the total", () => {
  assert.equal(R.pauseRecord("x"), null);
  assert.deepEqual(plain(R.pauseRecord({ pauseCount: "2", pauseMs: "abc", pauseAt: "soon", note: 1 })),
    { pauseCount: 2, pauseMs: 0, note: 1 });
  assert.deepEqual(plain(R.closePause({ pauseCount: 1, pauseMs: 500, pauseAt: 1000 }, 4000)), { pauseCount: 1, pauseMs: 3500 });
  assert.deepEqual(plain(R.closePause({ pauseCount: 0, pauseMs: 0 }, 4000)), { pauseCount: 0, pauseMs: 0 });
});

test("tasks to bind: unfinished, dated first by date, then newest; at most 40", () => {
  const todos = [
    { id: "undated-old", title: "a", done: false, created: 1 },
    { id: "done", title: "b", done: true, date: "2026-01-01" },
    { id: "late", title: "c", date: "2026-05-01", created: 5 },
    { id: "early-old", title: "d", date: "2026-03-01", created: 1 },
    { id: "early-new", title: "e", date: "2026-03-01", created: 9 },
    { id: "undated-new", title: "", created: 7 },
    { title: "no id" }, null, "x",
  ];
  assert.deepEqual(R.bindCandidates(todos).map((t) => t.id), ["early-new", "early-old", "late", "undated-new", "undated-old"]);
  assert.equal(R.bindCandidates(Array.from({ length: 60 }, (_, i) => ({ id: "t" + i }))).length, 40);
  assert.deepEqual(plain(R.bindCandidates("not a list")), []);
});

test("ranges: start, buckets and labels", () => {
  const anchor = at(2026, 3, 4, 15, 30);
  const cases = [
    ["日", at(2026, 3, 4), 3, 8, "00:00", "21:00"],
    ["三日", at(2026, 3, 2), 8, 9, "3.2 0h", "3.4 16h"],
    ["周", at(2026, 2, 26), 24, 7, "2.26", "3.4"],
    ["月", at(2026, 3, 1), 24, 31, "1日", "31日"],
  ];
  for (const [kind, start, hours, count, first, last] of cases) {
    const r = ST.range(kind, anchor);
    assert.deepEqual([r.start, r.bucket, r.count, r.labels[0], r.labels[count - 1]],
      [start, hours * 3600000, count, first, last], kind);
  }
  assert.equal(ST.range("月", at(2028, 2, 10)).count, 29, "a leap February");
});

test("moving a range back and forth", () => {
  const day = (ms) => { const d = new Date(ms); return `${d.getMonth() + 1}.${d.getDate()}`; };
  assert.equal(day(ST.shiftAnchor("月", at(2026, 5, 31), -1)), "4.30", "May to April");
  assert.equal(day(ST.shiftAnchor("月", at(2026, 3, 31), -1)), "2.28", "March to February");
  assert.equal(day(ST.shiftAnchor("月", at(2026, 12, 15), 1)), "1.15");
  assert.equal(day(ST.shiftAnchor("三日", at(2026, 3, 4), -1)), "3.1");
  assert.equal(day(ST.shiftAnchor("日", at(2026, 3, 1), -1)), "2.28");
  const week = at(2026, 3, 4);
  assert.equal(ST.shiftAnchor("周", ST.shiftAnchor("周", week, -1), 1), week, "back and forth is the same seven days");
  assert.equal(day(ST.shiftAnchor("周", week, -1)), "2.25");
});

test("metrics: other devices' sessions count, but not in the pause averages", () => {
  const s = (id, month, day, min, type = "focus") => ({ id, at: at(2026, month, day, 10), min, type });
  const sessions = [
    s("a", 3, 4, 25), s("b", 3, 3, 30), s("c", 3, 2, 10), // recorded here
    s("d", 3, 1, 25), s("e", 2, 28, "20"), // from another device: no local record, `min` as text
    s("f", 3, 4, 12, "break"), // the stopwatch: never counted
    s("old", 2, 20, 25), // before the range
    s("", 3, 4, 25), { at: at(2026, 3, 4, 11), min: 25, type: "focus" }, // no id: not read here
    null, "x",
  ];
  const local = {
    a: { pauseCount: 0, pauseMs: 0 },
    b: { pauseCount: 2, pauseMs: 30000 },
    c: { pauseCount: 1, pauseMs: 150000 },
    f: { pauseCount: 9, pauseMs: 9e6 },
  };
  const pomodoro = { sessions };
  const sum = ST.summary({ pomodoro, local, focusMin: 25, kind: "周", anchor: at(2026, 3, 4, 18) });
  assert.equal(sum.caption, "2.26 – 3.4");
  assert.deepEqual(plain(sum.metrics.map((m) => [m.label, m.value])), [
    ["番茄数", "5"], ["专注时长", "1h50m"], ["番茄完成率", "60%"],
    ["番茄专注率", "20%"], ["平均暂停次数", "1"], ["平均暂停时长", "1m"],
  ]);
  assert.deepEqual(plain(sum.counts), [0, 0, 1, 1, 1, 1, 1]);
  assert.deepEqual(plain(sum.minutes), [0, 0, 20, 25, 10, 30, 25]);

  const none = ST.summary({ pomodoro, local: {}, focusMin: 30, kind: "周", anchor: at(2026, 3, 4) });
  assert.equal(none.caption, "2.26 – 3.4 · 暂无本机暂停记录");
  assert.deepEqual(plain(none.metrics.map((m) => m.value)), ["5", "1h50m", "20%", "0%", "0", "0m"]);
  const empty = ST.summary({ pomodoro: { sessions: "not a list" }, local: "corrupt", focusMin: 25, kind: "日", anchor: at(2026, 3, 4) });
  assert.deepEqual(plain(empty.metrics.map((m) => m.value)), ["0", "0m", "0%", "0%", "0", "0m"]);
  assert.deepEqual(plain(ST.focusSessionsOf({ sessions: [{ id: 7, at: 5, min: 2, type: "focus" }] })), [{ id: "7", at: 5, min: 2 }],
    "a numeric id finds its pause record like a text one");
});
