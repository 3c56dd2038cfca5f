"use strict";
// The shared task rules without any view: due labels, overdue, periods, filters, counts, sorts.
const test = require("node:test");
const assert = require("node:assert");
const { createPage } = require("./harness");

// Wednesday 4 March 2026, 10:00:30 local time.
const NOW = new Date(2026, 2, 4, 10, 0, 30).getTime();
const T = (id, title, extra = {}) => ({ id, title, done: false, date: "", time: "", tag: "", note: "", created: 0, ...extra });

function rules(now = NOW) {
  const page = createPage({ now, scripts: ["kit/icons.js", "kit/ui/", "lib/tasks.js"] });
  return { page, R: page.window.QM_TASKS };
}

test("the five sort orders, ties in stored order", () => {
  const todos = [
    T("a", "张三", { created: 5, q: 2, tag: "乙", date: "2026-03-03" }),
    T("b", "阿姨", { created: 5, tag: "", date: "2026-04-10", time: "10:00" }), // tie on created with a
    T("c", "波波", { created: 9, q: 1, tag: "甲", date: "2026-03-05", time: "08:00" }),
    T("d", "阿姨", { created: 1, q: 0, tag: "乙" }), // same title as b
    T("e", "周末", { created: 3, q: 7, date: "bad-date!!", time: "09:00" }), // invalid date: none
    { title: "没有 id 的记录会被忽略" },
  ];
  const { page, R } = rules();
  const order = (sort) => R.sorted(todos, sort).map((t) => t.id).join("");
  assert.equal(order("manual"), "cabed");
  // due moments first (earliest first), then dated, then undated; next month 10:00 before yesterday
  assert.equal(order("time"), "cbade");
  // pinyin order: 阿 (a), 波 (bo), 张 (zhang), 周 (zhou); the tie (b, d) keeps the stored order
  assert.equal(order("title"), "bdcae");
  assert.equal(order("list"), "becad"); // no project first, then 甲 (jia) before 乙 (yi), then newest
  assert.equal(order("priority"), "cabed"); // 1, 2, then none (0, missing, invalid) by created
  page.close();
});

test("due labels and the overdue rule at fixed clocks", () => {
  const todos = [
    T("a", "今天无时刻", { date: "2026-03-04" }),
    T("b", "今天 10:00", { date: "2026-03-04", time: "10:00" }),
    T("c", "明天 15:00", { date: "2026-03-05", time: "15:00" }),
    T("d", "坏时刻", { date: "2026-03-03", time: "25:00" }),
    T("e", "坏日期", { date: "2026-02-31", time: "09:00" }),
    T("f", "完成的", { date: "2026-01-01", done: true, doneAt: 1 }),
    T("g", "明年", { date: "2027-01-02" }),
  ];
  const at = (now) => {
    const { page, R } = rules(now);
    const out = {};
    for (const t of todos) out[t.id] = [R.dueLabel(t), R.isOverdue(t)];
    page.close();
    return out;
  };
  const morning = at(new Date(2026, 2, 4, 9, 59).getTime());
  assert.deepEqual(morning, {
    a: ["今天", false], b: ["今天 10:00", false], c: ["明天 15:00", false], d: ["昨天", true],
    e: ["", false], f: ["1月1日", false], g: ["2027-01-02", false],
  });
  const later = at(new Date(2026, 2, 4, 10, 0, 1).getTime());
  assert.equal(later.b[1], true, "a timed task is overdue from its minute");
  assert.equal(later.a[1], false, "a date-only task is not overdue on its day");
  const tomorrow = at(new Date(2026, 2, 5, 0, 0).getTime());
  assert.deepEqual([tomorrow.a, tomorrow.c], [["昨天", true], ["今天 15:00", false]]);
});

test("periods start on Sunday and step by day, week and month; an undated task is in none", () => {
  const { page, R } = rules();
  const cases = [
    ["day", "2026-03-04", ["2026-03-04", "2026-03-04"], -1, "2026-03-03"],
    ["week", "2026-03-04", ["2026-03-01", "2026-03-07"], 1, "2026-03-11"],
    ["week", "2026-12-30", ["2026-12-27", "2027-01-02"], 1, "2027-01-06"],
    ["month", "2026-01-31", ["2026-01-01", "2026-01-31"], 1, "2026-02-01"],
    ["month", "2026-03-15", ["2026-03-01", "2026-03-31"], -1, "2026-02-01"],
  ];
  for (const [view, anchor, range, dir, next] of cases) {
    assert.deepEqual(R.period(view, anchor), range, `${view} ${anchor}`);
    assert.equal(R.shiftAnchor(view, anchor, dir), next, `${view} ${anchor} ${dir}`);
  }
  assert.equal(R.period("all", "2026-03-04"), null);
  assert.equal(R.period("week", null), null);
  assert.equal(R.inPeriod(T("u", "未排期"), ["2026-03-01", "2026-03-07"]), false);
  assert.equal(R.inPeriod(T("u", "未排期"), null), true);
  page.close();
});
