"use strict";
// The priority matrix's rules without a view: placement in the quadrants, the range filters, the
// order inside a quadrant, the preference record, the time picker's draft and the quick-add task.
const test = require("node:test");
const assert = require("node:assert");
const { createPage, BASE_SCRIPTS } = require("./harness");

// Wednesday 4 March 2026, 10:00:00 local time (1 March 2026 is a Sunday).
const NOW = new Date(2026, 2, 4, 10, 0, 0).getTime();
const T = (id, extra = {}) => ({ id, title: id, done: false, date: "", time: "", tag: "", created: 0, ...extra });

function page(now = NOW) {
  const p = createPage({ now, scripts: [...BASE_SCRIPTS, "modules/matrix/prefs.js", "modules/matrix/rules.js", "modules/matrix/draft.js"] });
  const w = p.window;
  return { p, w, R: w.QM_MATRIX_RULES, P: w.QM_MATRIX_PREFS, D: w.QM_MATRIX_DRAFT };
}

test("the quadrant of a task: its priority, else its due moment against the thresholds", () => {
  const { p, R, P } = page();
  const prefs = (patch) => P.normalize(patch);
  const cases = [
    // [task fields, prefs, quadrant]
    [{ date: "2026-03-04", time: "12:00" }, {}, 1], // two hours ahead, threshold 3 h
    [{ date: "2026-03-04", time: "12:00" }, { smartToday: 1 }, 3],
    [{ date: "2026-03-04", time: "13:00" }, {}, 1], // exactly the threshold: inclusive
    [{ date: "2026-03-04", time: "10:00" }, {}, 1], // now
    [{ date: "2026-03-04", time: "09:00" }, {}, 3], // an hour ago
    [{ date: "2026-03-04", time: "10:20" }, { smartToday: 0.25 }, 3], // a stored value not offered still works
    [{ date: "2026-03-04", time: "10:10" }, { smartToday: 0.25 }, 1],
    [{ date: "2026-03-05", time: "09:00" }, {}, 2], // tomorrow, window "今天" takes in tomorrow
    [{ date: "2026-03-06", time: "09:00" }, {}, 4],
    [{ date: "2026-03-06", time: "09:00" }, { smartOther: "明天" }, 2],
    [{ date: "2026-03-07", time: "09:00" }, { smartOther: "明天" }, 4], // in three days
    [{ date: "2026-03-07", time: "09:00" }, { smartOther: "本周" }, 2],
    [{ date: "2026-03-11", time: "09:00" }, { smartOther: "本周" }, 2], // seven days
    [{ date: "2026-03-12", time: "09:00" }, { smartOther: "本周" }, 4],
    [{ date: "2026-03-06", time: "09:00" }, { smartOther: "下个月" }, 4], // unknown window counts as 1 day
    [{ date: "2026-03-05", time: "09:00" }, { smartOther: "下个月" }, 2],
    [{ date: "2026-03-03", time: "18:00" }, { smartOther: "本周" }, 4], // yesterday with a time
    [{ date: "2026-03-04" }, {}, 4], // a date without a time
    [{}, {}, 4], // neither
    [{ date: "2026-02-31", time: "09:00" }, {}, 4], // no such day
    [{ date: "2026-03-04", time: "25:00" }, {}, 4], // no such time
    [{ date: "2026-03-04", time: "10:30", q: 3 }, {}, 3], // an explicit priority stays
    [{ date: "2026-03-20", q: 1 }, {}, 1],
    [{ q: "2" }, {}, 2], // read as a number
    [{ date: "2026-03-04", time: "11:00", q: 2.5 }, {}, 1], // not a quadrant: the time decides
    [{ date: "2026-03-04", time: "11:00", q: 9 }, {}, 1],
    [{ date: "2026-03-04", time: "11:00", q: "紧急" }, {}, 1],
    [{ q: 0 }, {}, 4],
  ];
  for (const [fields, patch, want] of cases) {
    assert.equal(R.quadrantOf(T("x", fields), prefs(patch), NOW), want, JSON.stringify([fields, patch]));
  }
  p.close();
});

test("the range filters on a Wednesday", () => {
  const { p, R } = page();
  const days = ["2026-03-01", "2026-03-03", "2026-03-04", "2026-03-05", "2026-03-06", "2026-03-07",
    "2026-03-08", "2026-03-10", "2026-03-31", "2026-04-02", "2026-04-03", "2026-12-31", "2025-12-31", "2027-01-01"];
  const todos = days.map((date) => T(date, { date })).concat([T("无日期"), T("坏日期", { date: "2026-13-01" })]);
  const pass = (range) => todos.filter((t) => R.inRange(t, range, NOW)).map((t) => t.id.slice(5));
  assert.deepEqual(pass("全部").length, todos.length);
  assert.deepEqual(pass("今天"), ["03-04"]);
  assert.deepEqual(pass("未来3天"), ["03-04", "03-05", "03-06"]);
  assert.deepEqual(pass("未来7天"), ["03-04", "03-05", "03-06", "03-07", "03-08", "03-10"]);
  // from today to Saturday: the Sunday to Tuesday just past are out
  assert.deepEqual(pass("本周"), ["03-04", "03-05", "03-06", "03-07"]);
  // the whole month, earlier days included
  assert.deepEqual(pass("本月"), ["03-01", "03-03", "03-04", "03-05", "03-06", "03-07", "03-08", "03-10", "03-31"]);
  assert.deepEqual(pass("未来30天"), ["03-04", "03-05", "03-06", "03-07", "03-08", "03-10", "03-31", "04-02"]);
  assert.deepEqual(pass("今年"), days.filter((d) => d.startsWith("2026")).map((d) => d.slice(5)));
  p.close();
});

test("columns: filters, and open tasks first, then by due moment, then newest created", () => {
  const { p, R, P } = page();
  const todos = [
    T("old", { q: 1, created: 1 }),
    T("new", { q: 1, created: 9 }),
    T("late", { q: 1, date: "2026-03-09", time: "18:00", created: 2 }),
    T("soon", { q: 1, date: "2026-03-04", time: "11:00", created: 3 }),
    T("dated", { q: 1, date: "2026-03-01", created: 5 }), // a date without time sorts by created
    T("done", { q: 1, done: true, date: "2026-03-04", time: "08:00", created: 99 }),
    T("work", { q: 2, tag: " 工作 ", date: "2026-03-05" }),
    T("life", { q: 2, tag: "生活" }),
    { title: "没有 id", q: 1 },
    null,
    "垃圾",
  ];
  const ids = (prefs) => R.columns(todos, P.normalize(prefs), NOW).map((c) => c.map((t) => t.id));
  assert.deepEqual(ids({}), [["soon", "late", "new", "dated", "old"], ["work", "life"], [], []]);
  assert.deepEqual(ids({ showDone: true })[0], ["soon", "late", "new", "dated", "old", "done"]);
  assert.deepEqual(ids({ dir: "工作" }), [[], ["work"], [], []]); // the trimmed tag
  assert.deepEqual(ids({ range: "今天", showDone: true }), [["soon", "done"], [], [], []]);
  assert.deepEqual(R.columns("not a list", P.normalize({}), NOW), [[], [], [], []]);
  p.close();
});

test("preferences: laid over the defaults; unreadable values give the defaults", () => {
  const { p, w, P } = page();
  const D = { range: "全部", showDone: false, dir: "", taskFilter: "all", smartToday: 3, smartOther: "今天" };
  const cases = [
    [null, D],
    ["{not json", D],
    ["[1,2]", D],
    ['"text"', D],
    ['{"range":"本周","showDone":true,"dir":" 工作 "}', { ...D, range: "本周", showDone: true, dir: "工作" }],
    ['{"range":"下辈子","showDone":"yes","dir":5,"taskFilter":"x"}', D],
    ['{"taskFilter":"mine","smartToday":"6","smartOther":"明天"}', { ...D, taskFilter: "mine", smartToday: 6, smartOther: "明天" }],
    // kept when it is a number (it still works in the rules), else the default
    ['{"smartToday":5,"smartOther":"下周"}', { ...D, smartToday: 5, smartOther: "下周" }],
    ['{"smartToday":"abc","smartOther":7}', D],
    ['{"smartToday":null}', D],
    ['{"smartToday":-1}', D],
    ['{"smartToday":true}', D],
  ];
  for (const [stored, want] of cases) {
    if (stored === null) w.localStorage.removeItem(P.KEY);
    else w.localStorage.setItem(P.KEY, stored);
    assert.deepEqual({ ...P.load() }, want, String(stored));
  }
  P.save({ range: "本月" });
  assert.deepEqual(JSON.parse(w.localStorage.getItem(P.KEY)), { ...D, range: "本月" });
  // a full or refused storage is not an error
  const setItem = w.Storage.prototype.setItem;
  w.Storage.prototype.setItem = () => { throw new Error("QuotaExceededError"); };
  const warn = w.console.warn;
  w.console.warn = () => {};
  assert.doesNotThrow(() => P.save({ range: "今年" }));
  w.Storage.prototype.setItem = setItem;
  w.console.warn = warn;
  p.close();
});

test("the time picker's confirmation: day, time, repetition and reminder", () => {
  const { p, D } = page();
  const base = { date: "2026-03-05", timeOn: true, time: "22:00", repeat: "不重复", remind: "准时" }; // a Thursday
  const cases = [
    [{}, { date: "2026-03-05", time: "22:00", repeat: null, remindBefore: 0 }],
    [{ timeOn: false }, { date: "2026-03-05", time: "", repeat: null, remindBefore: null }],
    [{ date: "" , repeat: "每天" }, { date: "", time: "", repeat: null, remindBefore: null }],
    [{ time: "" }, { date: "2026-03-05", time: "", repeat: null, remindBefore: null }],
    [{ remind: "提前1小时" }, { date: "2026-03-05", time: "22:00", repeat: null, remindBefore: 60 }],
    [{ repeat: "每天", remind: "提前5分钟" }, { date: "2026-03-05", time: "22:00", repeat: { interval: 1, unit: "day", mode: "weekday" }, remindBefore: 5 }],
    [{ repeat: "每周", timeOn: false }, { date: "2026-03-05", time: "", repeat: { interval: 1, unit: "week", mode: "weekday", weekdays: [4] }, remindBefore: null }],
  ];
  for (const [patch, want] of cases) assert.deepEqual(D.fromPicker({ ...base, ...patch }), want, JSON.stringify(patch));

  const rules = [
    ["不重复", null],
    ["每天", { interval: 1, unit: "day", mode: "weekday" }],
    ["工作日", { interval: 1, unit: "week", mode: "weekday", weekdays: [1, 2, 3, 4, 5] }],
    ["每周", { interval: 1, unit: "week", mode: "weekday", weekdays: [4] }],
    ["每月", { interval: 1, unit: "month", mode: "monthDay", monthDays: [5] }],
  ];
  for (const [label, want] of rules) assert.deepEqual(D.repeatRule(label, "2026-03-05"), want, label);
  assert.deepEqual(D.repeatRule("每周", "2026-03-08"), { interval: 1, unit: "week", mode: "weekday", weekdays: [0] }); // Sunday
  assert.deepEqual(D.repeatRule("每月", "2026-03-31").monthDays, [31]);
  assert.equal(D.repeatRule("每天", ""), null);
  assert.deepEqual(D.REMINDERS.map(([label]) => D.remindMinutes(label)), [0, 5, 15, 30, 60]);
  p.close();
});

test("the quick-add task from the line, the parser and the draft", () => {
  const { p, w, D } = page();
  const parse = (text) => w.QM_NLP.parse(text);
  const on = { nlpTime: true, nlpStrip: true, parse };
  const draft = (patch) => ({ ...D.empty(), ...patch });
  const repeat = D.repeatRule("每周", "2026-03-07");
  const cases = [
    // the picked day wins over the sentence's, the sentence's time fills the open time
    ["明天下午3点开会", draft({ q: 2, date: "2026-03-07" }), on, { title: "开会", date: "2026-03-07", time: "15:00", q: 2 }],
    ["明天下午3点开会", draft(), on, { title: "开会", date: "2026-03-05", time: "15:00" }],
    ["明天下午3点开会", draft({ date: "2026-03-07", time: "08:30" }), on, { title: "开会", date: "2026-03-07", time: "08:30" }],
    ["明天下午3点开会", draft(), { ...on, nlpStrip: false }, { title: "明天下午3点开会", date: "2026-03-05", time: "15:00" }],
    ["明天下午3点开会", draft(), { ...on, nlpTime: false }, { title: "明天下午3点开会", date: "", time: "" }],
    ["  写周报  ", draft({ tag: "工作" }), on, { title: "写周报", date: "", time: "", tag: "工作" }],
    // with no project chosen, the filtered project; a chosen one wins
    ["写周报", draft(), { ...on, dir: "生活" }, { title: "写周报", date: "", time: "", tag: "生活" }],
    ["写周报", draft({ tag: "工作" }), { ...on, dir: "生活" }, { title: "写周报", date: "", time: "", tag: "工作" }],
    // reminder only with a picked day and time; repetition as picked
    ["跑步", draft({ date: "2026-03-07", time: "07:00", remindBefore: 0, repeat }), on,
      { title: "跑步", date: "2026-03-07", time: "07:00", remindBefore: 0, repeat }],
    ["下午3点跑步", draft({ date: "2026-03-07", remindBefore: 15 }), on, { title: "跑步", date: "2026-03-07", time: "15:00" }],
    ["<b>粗</b>", draft({ q: "4" }), on, { title: "<b>粗</b>", date: "", time: "", q: 4 }],
  ];
  for (const [text, d, opts, want] of cases) assert.deepEqual(D.quickAddTask(text, d, opts), want, text + JSON.stringify(d));
  assert.equal(D.quickAddTask("   ", draft(), on), null);
  assert.equal(D.quickAddTask(undefined, draft(), on), null);

  assert.equal(D.addedToast(draft({ q: 2 })), "已添加 · 重要不紧急");
  assert.equal(D.addedToast(draft()), "已添加 · 自动判定");
  assert.deepEqual(D.editorDraft(draft({ date: "2026-03-07", time: "09:00", tag: "不用" }), 3, "工作"), { q: 3, date: "2026-03-07", time: "09:00", tag: "工作" });
  assert.deepEqual(D.editorDraft(draft({ time: "09:00" }), 0, ""), {});
  p.close();
});
