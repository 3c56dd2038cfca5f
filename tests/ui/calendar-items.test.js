"use strict";
// How the calendar reads task records: day items, bad records from other clients, the filter,
// tag colours and the export rows.
const test = require("node:test");
const assert = require("node:assert");
const { createPage } = require("./harness");

const page = createPage({
  scripts: [
    "lib/lunar.js", "lib/tasks.js", "kit/theme.js", "kit/icons.js", "kit/ui/",
    "modules/calendar/items.js", "modules/calendar/axis.js", "modules/calendar/export.js",
  ],
});
test.after(() => page.close());
const W = page.window;
const I = W.QM_CAL_ITEMS;

const T = (id, extra = {}) => ({ id, title: id, date: "2026-03-05", time: "", tag: "", done: false, created: 0, ...extra });
const ALL = { showDone: true };
const titles = (list) => list.map((e) => e.title);

test("day items: timed by start (ties in stored order), then untimed oldest first", () => {
  const todos = [
    T("late-untimed", { created: 5 }),
    T("14:00 first", { time: "14:00", created: 9 }),
    T("09:30", { time: "9:30" }),
    T("14:00 second", { time: "14:00", created: 1 }),
    T("old-untimed", { created: 1 }),
    T("no-created", { created: "soon" }),
    T("other day", { date: "2026-03-06", time: "08:00" }),
  ];
  const index = I.dayIndex(todos);
  assert.deepEqual(titles(I.dayItems(index, "2026-03-05", I.filterOf(ALL))),
    ["09:30", "14:00 first", "14:00 second", "no-created", "old-untimed", "late-untimed"]);
  assert.deepEqual(titles(I.dayItems(index, "2026-03-06", I.filterOf(ALL))), ["other day"]);
  assert.deepEqual(I.dayItems(index, "2026-03-07", I.filterOf(ALL)), []);
  // Grouped once per stored list: the same list gives the same index, a new list a new one.
  assert.strictEqual(I.dayIndex(todos), index);
  assert.notStrictEqual(I.dayIndex(todos.slice()), index);
});

test("records with wrong types from other clients are read, skipped or untimed, never changed", () => {
  const todos = [
    null, 42, "text",
    T(undefined), T(""), T("no-date", { date: "" }), T("bad-day", { date: "2026-02-31" }),
    T("number-day", { date: 20260305 }), T("short-day", { date: "2026-3-5" }),
    T("bad-time", { time: "25:00" }), T("word-time", { time: "下午" }), T("number-time", { time: 1400 }),
    T(7, { title: 12345, tag: ["x"], done: "yes" }),
    T("markup", { title: "<img src=x onerror=alert(1)>", tag: "  <b>工作</b> ", time: "10:00", endTime: "09:00" }),
  ];
  const before = JSON.stringify(todos);
  const items = I.dayItems(I.dayIndex(todos), "2026-03-05", I.filterOf(ALL));
  assert.deepEqual(items.map((e) => [e.id, e.title, e.start, e.tag, e.done]), [
    ["markup", "<img src=x onerror=alert(1)>", 600, "<b>工作</b>", false],
    ["bad-time", "bad-time", null, "", false],
    ["word-time", "word-time", null, "", false],
    ["number-time", "number-time", null, "", false],
    [7, "12345", null, "x", true],
  ]);
  assert.equal(JSON.stringify(todos), before);
  assert.deepEqual(I.dayIndex({ not: "a list" }), new W.Map());
});

test("durations: an end time later than the start counts, anything else gives the default", () => {
  const rows = [
    [{ time: "14:00", endTime: "15:30" }, 90],
    [{ time: "14:00", endTime: "14:05" }, 5],
    [{ time: "14:00", endTime: "13:00" }, 30], // end before start
    [{ time: "14:00", endTime: "14:00" }, 30],
    [{ time: "14:00", endTime: "later" }, 30],
    [{ time: "14:00" }, 30],
  ];
  for (const [fields, minutes] of rows) {
    assert.equal(I.duration(I.entryOf(T("d", fields)), 30), minutes, JSON.stringify(fields));
  }
});

test("the filter: completed tasks when shown, and only the selected tags (trimmed) when any", () => {
  const todos = [
    T("work", { tag: " 工作 " }), T("work done", { tag: "工作", done: true }), T("home", { tag: "家" }), T("untagged"),
  ];
  const index = I.dayIndex(todos);
  const shown = (prefs, tags) => titles(I.dayItems(index, "2026-03-05", I.filterOf(prefs, tags)));
  assert.deepEqual(shown({ showDone: true }, []), ["work", "work done", "home", "untagged"]);
  assert.deepEqual(shown({ showDone: false }, []), ["work", "home", "untagged"]);
  assert.deepEqual(shown({ showDone: true }, ["工作"]), ["work", "work done"]);
  assert.deepEqual(shown({ showDone: false }, ["工作", "家"]), ["work", "home"]);
});

test("tag colours: a 32-bit hash over UTF-16 units picks the accent", () => {
  // Reference hash in exact integers, for tags long enough to overflow a double's precision.
  const reference = (s) => {
    let h = 0n;
    for (const unit of s.trim().split("").map((c) => c.charCodeAt(0))) h = (h * 31n + BigInt(unit)) % 2n ** 32n;
    return Number(h % 10n);
  };
  const tags = ["abc", " abc ", "工作", "🎯 目标", "a very long project name that overflows 2^53"];
  for (const tag of tags) assert.equal(I.tagColorIndex(tag, 10), reference(tag), tag);
  assert.equal(I.tagColorIndex("abc", 10), 4);
  assert.equal(I.tagColor("abc"), "#C0A116"); // the fifth accent colour
});

test("tag panel names: stored project names, trimmed, without blanks, repeats or non-text", () => {
  assert.deepEqual(I.tagNames({ todoTags: [" 工作", "家", "", "工作 ", 3, null, "<i>x</i>"] }), ["工作", "家", "<i>x</i>"]);
  assert.deepEqual(I.tagNames({ todoTags: "工作" }), []);
  assert.deepEqual(I.tagNames(undefined), []);
});

test("export rows: header, then every filtered day item of the days in order", () => {
  const X = W.QM_CAL_EXPORT;
  const todos = [
    T("说 \"你好\"", { time: "9:05", tag: " 工作 " }), T("整理", { done: true, created: 2 }),
    T("隐藏", { done: true, date: "2026-03-06" }), T("次日", { date: "2026-03-06", time: "=1+1" }),
  ];
  const index = I.dayIndex(todos);
  const itemsOf = (day) => I.dayItems(index, day, I.filterOf({ showDone: false }));
  const days = ["2026-03-04", "2026-03-05", "2026-03-06"].map((s) => W.QM_UI.parseDate(s));
  assert.deepEqual(X.rows(days, itemsOf), [
    ["日期", "时刻", "标题", "标签", "状态"],
    ["2026-03-05", "09:05", "说 \"你好\"", "工作", "未完成"],
    ["2026-03-06", "", "次日", "", "未完成"],
  ]);
  assert.deepEqual(X.rows(days.slice(0, 1), itemsOf), [["日期", "时刻", "标题", "标签", "状态"]]);
  assert.equal(X.fileName(W.QM_UI.parseDate("2026-03-04")), "qimu-calendar-2026-03-04.csv");
});
