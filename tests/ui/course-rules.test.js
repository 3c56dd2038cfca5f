"use strict";
// Timetable rules as tables: term weeks, week expressions, the courses of a day, grade names.
// In a time zone with daylight saving, so that week arithmetic across the change is checked.
process.env.TZ = "Europe/Berlin";
const test = require("node:test");
const assert = require("node:assert/strict");
const { createPage } = require("./harness");

const page = createPage({
  scripts: ["lib/lunar.js", "kit/icons.js", "kit/ui/",
    "modules/course/term.js", "modules/course/grid.js", "modules/course/grades.js"],
});
const { QM_COURSE_TERM: T, QM_COURSE_GRID: G, QM_COURSE_GRADES: R } = page.window;
test.after(() => page.close());

// Dates and structures cross the page boundary: dates are made in the page, results copied out.
const day = (s) => { const [y, m, d] = s.split("-").map(Number); return new page.window.Date(y, m - 1, d); };
const plain = (v) => JSON.parse(JSON.stringify(v));
const same = (actual, expected, message) => assert.deepEqual(plain(actual), expected, message);
const ymd = (d) => `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
const table = (over = {}) => ({
  startDate: "", totalWeeks: 20, items: [], tableName: "", grade: "", gradeYear: 0, periodsPerDay: 12,
  skipHolidays: false, ...over,
});
const item = (over) => ({ id: over.name, teacher: "", room: "", weekday: 1, period: 1, span: 1, weeks: "", color: "", ...over });
const TERM = table({ startDate: "2025-09-01" });

test("week number of a day counts whole weeks from the first Monday, inside the term only", () => {
  const cases = [
    ["2025-09-01", 1], ["2025-09-07", 1], ["2025-09-14", 2], ["2025-09-15", 3],
    ["2025-10-27", 9], // the Monday after the clocks went back
    ["2026-01-18", 20], ["2026-01-19", null], ["2025-08-31", null],
  ];
  for (const [d, week] of cases) assert.equal(T.weekOf(TERM, day(d)), week, d);
  for (const startDate of ["", "2025-13-01", "2025/9/1", "<b>"]) {
    assert.equal(T.weekOf(table({ startDate }), day("2025-09-15")), null, startDate);
  }
});

test("the shown week: a chosen week inside the term, else today's, else week 1", () => {
  const cases = [
    [null, "2025-09-15", 3], [5, "2025-09-15", 5], [21, "2025-09-15", 3], [0, "2025-09-15", 3],
    [2.5, "2025-09-15", 3], [null, "2026-02-01", 1], [null, "2025-08-01", 1],
  ];
  for (const [override, today, week] of cases) {
    assert.equal(T.currentWeek(TERM, override, day(today)), week, `${override} ${today}`);
  }
});

test("week heading: title, subtitle, bar label and the arrows", () => {
  const followToday = T.weekHeading(TERM, null, day("2025-09-15"));
  same(
    [followToday.title, followToday.subtitle, followToday.bar, followToday.prev, followToday.next],
    ["课程表（第三周）", "9月15日-9月21日", "第三周 · 9/15-9/21", 2, null],
    "following today the next-week arrow is disabled");
  const chosen = T.weekHeading(TERM, 20, day("2025-09-15"));
  same([chosen.title, chosen.bar, chosen.prev, chosen.next],
    ["课程表（第二十周）", "第二十周 · 1/12-1/18", 19, null]);
  assert.equal(T.weekHeading(TERM, 1, day("2025-09-15")).prev, null);
  assert.equal(T.weekHeading(TERM, 4, day("2025-09-15")).next, 5);

  // Without a start date: the calendar week of today, Sunday belonging to the week before.
  const undated = T.weekHeading(table(), null, day("2026-03-08"));
  same([undated.title, undated.bar, ymd(undated.dates[0]), ymd(undated.dates[6])],
    ["课程表", "本周 · 3/2-3/8", "2026-03-02", "2026-03-08"]);
});

test("Chinese week numerals", () => {
  const cases = [[1, "一"], [9, "九"], [10, "十"], [13, "十三"], [20, "二十"], [23, "二十三"], [40, "四十"], [0, "0"], [-2, "-2"]];
  for (const [n, text] of cases) assert.equal(T.cnNum(n), text, String(n));
});

test("week expressions: ranges, lists and parity; anything invalid means every week", () => {
  const weeks = (e) => { const s = T.weeksSet(e); return s && [...s]; };
  const cases = [
    ["1-16双", [2, 4, 6, 8, 10, 12, 14, 16]],
    ["3单", [3]],
    ["1-15单", [1, 3, 5, 7, 9, 11, 13, 15]],
    [" 1 , 3,,5 ", [1, 3, 5]],
    ["2 - 4, 10", [2, 3, 4, 10]],
    ["1-16 双", [2, 4, 6, 8, 10, 12, 14, 16]],
    ["", null], ["4单", null], ["1,x", null], ["17-3", null], ["0-3", null], ["0", null],
    ["1-3双,3双", null], ["1，3", null], ["1000", null], ["3-3双", null],
    ["<img src=x onerror=alert(1)>", null], ["1,".repeat(5000), [1]], [null, null], [42, null],
  ];
  for (const [e, set] of cases) same(weeks(e), set, String(e).slice(0, 20));
  assert.equal(T.inWeeks("1-16双", 3), false);
  assert.equal(T.inWeeks("4单", 4), true);
});

test("courses of a day: weekday, week expression, holidays skipped when asked, by period", () => {
  const items = [
    item({ name: "晚", weekday: 3, period: 9 }),
    item({ name: "早", weekday: 3, period: 1, weeks: "1-16双" }),
    item({ name: "周四", weekday: 4, period: 2 }),
  ];
  const names = (t, d, week) => G.coursesAt(t, day(d), week).map((c) => c.name);
  const term = table({ startDate: "2025-09-01", items });
  same(names(term, "2025-09-10", 2), ["早", "晚"]);
  same(names(term, "2025-09-17", 3), ["晚"], "odd week leaves the even-week course out");
  same(names(table({ items }), "2025-09-17", 3), ["早", "晚"], "without a start date weeks are ignored");
  // 2025-10-01 (a Wednesday) is a day off; 2026-02-14, a make-up working day, is not.
  assert.equal(G.isRestDay(day("2025-10-01")), true);
  assert.equal(G.isRestDay(day("2026-02-14")), false);
  same(names(term, "2025-10-01", 5), ["晚"]);
  same(names({ ...term, skipHolidays: true }, "2025-10-01", 5), []);
  same(names({ ...term, skipHolidays: true }, "2025-10-09", 6), ["周四"]);
});

test("day blocks: cut at the last row, free cells around them, fractional periods read whole", () => {
  const items = [
    item({ name: "a", period: 2, span: 3 }),
    item({ name: "b", period: 7, span: 12 }),
    item({ name: "c", period: 12, span: 1 }),
    item({ name: "d", period: 3.7, span: 1.5 }),
  ];
  const t = table({ items, periodsPerDay: 8 });
  const blocks = G.dayBlocks(t, day("2026-03-02"), 1);
  same(blocks.map((b) => [b.item.name, b.first, b.last]), [["a", 2, 4], ["d", 3, 3], ["b", 7, 8]]);
  same(G.freePeriods(blocks, 8), [1, 5, 6]);
  same([G.periodText(items[0]), G.periodText(items[2])], ["2-4 节", "12 节"]);
});

test("colours: only #RRGGBB reaches a style, anything else is the default", () => {
  const cases = [["#ef4444", "#ef4444"], ["", "#5B4BDB"], ["red", "#5B4BDB"], ["#fff", "#5B4BDB"],
    ["#123456;background:url(http://x)", "#5B4BDB"], [7, "#5B4BDB"]];
  for (const [color, shown] of cases) assert.equal(G.colorOf({ color }), shown, String(color));
});

test("table names: own name, else composed from level, year and the term half", () => {
  const L = R.BUILT_IN;
  const cases = [
    [{ tableName: "我的课" }, "我的课"],
    [{ grade: "senior", gradeYear: 2, startDate: "2025-09-01" }, "高中2年级上学期"],
    [{ grade: "senior", gradeYear: 2, startDate: "2026-02-23" }, "高中2年级下学期"],
    [{ grade: "senior", gradeYear: 2, startDate: "2026-07-31" }, "高中2年级下学期"],
    [{ grade: "college", gradeYear: 0, startDate: "2026-08-01" }, "大学1年级上学期"],
    [{ grade: "nope", gradeYear: 3 }, "我的3年级"],
    [{ startDate: "x" }, "我的1年级"],
  ];
  for (const [over, name] of cases) assert.equal(R.shownTableName(table(over), L), name, JSON.stringify(over));
});

test("grade catalogue: entries without key or label dropped, years made whole, junk answers null", () => {
  const levels = R.fromCatalogue({ ok: true, levels: [
    { key: "k1", label: "幼儿园", years: 3, image: "/img/k.png" },
    { key: "k2", label: "", years: 3 }, { label: "无键" }, null, "x",
    { key: "k3", label: "<b>夜校</b>", years: -2 }, { key: "k4", label: "长", years: 1e9 },
    { key: "k5", label: "半", years: "4" }, { key: "k1", label: "重复", years: 9 },
  ] });
  same(levels.map((l) => [l.key, l.label, l.years]),
    [["k1", "幼儿园", 3], ["k3", "<b>夜校</b>", 1], ["k4", "长", 12], ["k5", "半", 1]]);
  assert.equal(levels[0].image, "/img/k.png");
  for (const answer of [null, {}, { levels: "x" }, { levels: [{ key: "" }] }]) {
    assert.equal(R.fromCatalogue(answer), null, JSON.stringify(answer));
  }
});

test("grade dialog draft: starts from the table, the year lowered to the level's years", () => {
  const L = R.BUILT_IN;
  same(R.draftFrom(table(), L), { grade: "primary", gradeYear: 1, tableName: "" });
  same(R.draftFrom(table({ grade: "junior", gradeYear: 6, tableName: "T" }), L),
    { grade: "junior", gradeYear: 3, tableName: "T" });
  const draft = R.withLevel({ grade: "primary", gradeYear: 5, tableName: "" }, L, "college");
  assert.equal(draft.gradeYear, 4);
  assert.equal(R.preview(draft, L, "2025-09-01"), "大学4年级上学期");
  assert.equal(R.shouldAsk(table({ grade: "senior" }), false), false);
  assert.equal(R.shouldAsk(table(), true), false);
  assert.equal(R.shouldAsk(table(), false), true);
});
