"use strict";
// Export rules: candidate rows, every filter and sort, the selection and the table of the file.
process.env.TZ = "Asia/Shanghai";
const test = require("node:test");
const assert = require("node:assert/strict");
const { createPage } = require("./harness");

const plain = (v) => JSON.parse(JSON.stringify(v));
const NOW = new Date(2026, 2, 4, 10).getTime();

const T = (id, title, extra = {}) => ({ id, title, done: false, date: "", time: "", tag: "", note: "", ...extra });
const DATA = {
  todos: [
    T("t1", "写周报", { date: "2026-03-04", time: "09:00", tag: "工作", created: 3, q: 2 }),
    T("t2", "买菜", { date: "2026-03-04", time: "08:00", done: true, created: 5, note: "西红柿 Tomato" }),
    T("t3", "读书", { tag: " 生活 ", created: 4 }),
    T("t4", "", { date: "2026-02-01", tag: "工作", created: 1, q: 1, done: "yes" }),
    T("t5", "啊", { date: "2026-03-10", created: 2, q: 0 }),
    { title: "没有 id" },
  ],
  memos: [
    { id: "m1", title: "会议记录", body: "第一行\n\n  第二行 ", created: new Date(2026, 2, 1, 23, 30).getTime() },
    { id: "m2", title: "", body: "tomato", created: new Date(2026, 2, 3, 8).getTime() },
    { id: "m3", title: "没有时间" },
  ],
  countdowns: [
    { id: "c1", title: "结婚纪念日", date: "2020-05-20", note: "买花" },
    { id: "c2", title: "入职", date: "2026-03-01" },
  ],
};

function open() {
  const page = createPage({ now: NOW, scripts: ["kit/icons.js", "kit/ui/", "lib/tasks.js", "modules/exportdata/rules.js"] });
  const R = page.window.QM_EXPORT_RULES;
  const U = page.window.QM_UI;
  const rows = (patch) => R.filterRows(DATA, { ...R.FILTER_DEFAULTS, ...patch }, U.todayStr(), U.fmtDate);
  const keys = (patch) => plain(rows(patch).map((r) => r.key));
  return { page, R, rows, keys };
}

test("rows: tasks, notes and anniversaries with their columns, in export order", () => {
  const { page, rows } = open();
  const all = plain(rows({}));
  assert.deepEqual(all.map((r) => r.key), ["todo:t2", "todo:t3", "todo:t1", "todo:t5", "todo:t4", "memo:m2", "memo:m1", "memo:m3", "countdown:c2", "countdown:c1"]);
  const byKey = Object.fromEntries(all.map((r) => [r.key, r]));
  assert.deepEqual(byKey["todo:t2"], { key: "todo:t2", kind: "todo", title: "买菜", date: "2026-03-04", time: "08:00", status: "已完成", done: true, tag: "", note: "西红柿 Tomato" });
  assert.deepEqual([byKey["todo:t4"].title, byKey["todo:t4"].status], ["(无标题)", "未完成"], "only a true done is done");
  assert.deepEqual(byKey["memo:m1"], { key: "memo:m1", kind: "memo", title: "会议记录", date: "2026-03-01", time: "", status: "笔记", done: false, tag: "", note: "第一行 第二行" });
  assert.deepEqual([byKey["memo:m2"].title, byKey["memo:m3"].date], ["(无标题)", ""]);
  assert.deepEqual(byKey["countdown:c1"], { key: "countdown:c1", kind: "countdown", title: "结婚纪念日", date: "2020-05-20", time: "", status: "纪念日", done: false, tag: "", note: "买花" });
  page.close();
});

test("filters: completion, list and tag apply to tasks only; date range; keyword in title and notes", () => {
  const { page, keys } = open();
  const notesAndDays = ["memo:m2", "memo:m1", "memo:m3", "countdown:c2", "countdown:c1"];
  const cases = [
    [{ done: "done" }, ["todo:t2", ...notesAndDays]],
    [{ done: "undone", kind: "todo" }, ["todo:t3", "todo:t1", "todo:t5", "todo:t4"]],
    [{ list: "inbox", kind: "todo" }, ["todo:t2", "todo:t5"]],
    [{ list: "today", kind: "todo" }, ["todo:t2", "todo:t1"]],
    [{ tag: "生活", kind: "todo" }, ["todo:t3"]],
    // Only an end: undated rows go, dated ones up to that day stay.
    [{ to: "2026-03-01" }, ["todo:t4", "memo:m1", "countdown:c2", "countdown:c1"]],
    [{ from: "2026-03-02", to: "2026-03-04" }, ["todo:t2", "todo:t1", "memo:m2"]],
    [{ kw: "tomato" }, ["todo:t2", "memo:m2"]],
    [{ kw: "买花" }, ["countdown:c1"]],
    [{ kind: "memo" }, ["memo:m2", "memo:m1", "memo:m3"]],
    [{ kind: "countdown", kw: "入职" }, ["countdown:c2"]],
  ];
  for (const [f, expected] of cases) assert.deepEqual(keys(f), expected, JSON.stringify(f));
  page.close();
});

test("task sorts: newest first, by date and time with undated first, by Chinese title, by quadrant with none last", () => {
  const { page, keys } = open();
  const tasks = (sort) => keys({ sort, kind: "todo" });
  assert.deepEqual(tasks("manual"), ["todo:t2", "todo:t3", "todo:t1", "todo:t5", "todo:t4"]);
  assert.deepEqual(tasks("time"), ["todo:t3", "todo:t4", "todo:t2", "todo:t1", "todo:t5"]);
  assert.deepEqual(tasks("title"), ["todo:t4", "todo:t5", "todo:t3", "todo:t2", "todo:t1"], "(无标题), then by pinyin: 啊 a, 读 du, 买 mai, 写 xie");
  assert.deepEqual(tasks("priority"), ["todo:t4", "todo:t1", "todo:t2", "todo:t3", "todo:t5"]);
  page.close();
});

test("tags, range button text, file name and the table of the file", () => {
  const { page, R, rows } = open();
  assert.deepEqual(plain(R.tagOptions(DATA.todos)), ["工作", "生活"]);
  const labels = [[{}, "请选择"], [{ from: "2026-03-02" }, "03-02至结束"], [{ to: "2026-04-10" }, "开始至04-10"], [{ from: "2026-01-01", to: "2026-12-31" }, "01-01至12-31"]];
  for (const [f, text] of labels) assert.equal(R.rangeLabel(f), text);
  assert.equal(R.fileName("2026-03-04"), "qimu-export-2026-03-04.csv");
  const table = plain(R.table(rows({ kw: "o" })));
  assert.deepEqual(table, [
    ["类型", "标题", "日期", "时刻", "状态", "标签", "备注"],
    ["任务", "买菜", "2026-03-04", "08:00", "已完成", "", "西红柿 Tomato"],
    ["笔记", "(无标题)", "2026-03-03", "", "笔记", "", "tomato"],
  ]);
  page.close();
});

test("selection: all rows until touched, a click makes it explicit, 全选 toggles, keys survive the keyword", () => {
  const { page, R, rows } = open();
  const sel = R.newSelection();
  const list = rows({});
  const count = (l) => `${R.selectedRows(sel, l).length}/${l.length}`;
  assert.equal(count(list), "10/10");
  R.toggleRow(sel, list, "memo:m1");
  assert.equal(count(list), "9/10");
  const narrowed = rows({ kw: "会议" });
  assert.equal(count(narrowed), "0/1");
  R.toggleAll(sel, narrowed);
  assert.equal(count(narrowed), "1/1");
  assert.equal(count(list), "1/10", "全选 selects exactly the current rows");
  R.toggleAll(sel, narrowed);
  assert.equal(count(narrowed), "0/1", "全选 on a fully selected list empties it");
  assert.equal(R.selectedRows(sel, list).length, 0);
  R.toggleAll(sel, []);
  assert.equal(count(list), "0/10");
  page.close();
});
