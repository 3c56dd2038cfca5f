"use strict";
// Recycle bin: tabs, order and texts of what a tab lists, the confirmations, and restoring each
// kind through the real actions and store (the record comes back exactly as it was deleted).
const test = require("node:test");
const assert = require("node:assert/strict");
const { createPage, REGISTRY } = require("./harness");

const plain = (v) => JSON.parse(JSON.stringify(v));
const NOW = new Date(2026, 2, 4, 10).getTime();
const DAY = 86400000;
const SCRIPTS = [...REGISTRY, "data/fields.js", "data/merge.js", "data/mirror.js", "data/store.js", "kit/icons.js", "kit/ui/", "data/actions.js", "data/actions/", "modules/trash/rules.js"];

function open(fields) {
  const page = createPage({ now: NOW, scripts: SCRIPTS, storage: { qimu_payload_v1: JSON.stringify(fields) } });
  const w = page.window;
  return { page, R: w.QM_TRASH_RULES, A: w.QM_ACTIONS, S: w.QM_STORE, fmt: (t) => w.QM_UI.fmtDate(t) };
}

const entry = (id, kind, daysAgo, payload, extra = {}) => ({ id, kind, title: extra.title ?? id, deletedAt: daysAgo === null ? undefined : NOW - daysAgo * DAY, payload, ...extra });

const BIN = [
  entry("m1", "memo", 2, { id: "m", title: "笔记", body: "  第一行\n\n第二行\t 结尾  " }, { title: "" }),
  entry("t1", "todo", 1, { id: "t", title: "完成的", done: true }),
  entry("alien", "widget", 0, { id: "w" }),
  entry("q1", "quote", 3, { id: "q", text: "一句\n话" }, { title: "" }),
  entry("t2", "todo", null, { id: "u", title: "没有删除时间" }, { title: "" }),
  entry("g1", "goal", 5, { id: "g", name: "早起" }),
  entry("bad", "todo", 4, undefined),
  { kind: "todo", title: "没有 id" },
  "junk",
];

test("tabs: 全部 counts every entry, then the kinds that have entries in their fixed order", () => {
  const { page, R } = open({});
  assert.deepEqual(plain(R.tabs(BIN)), [
    { id: "all", name: "全部", count: 7 },
    { id: "todo", name: "待办", count: 3 },
    { id: "memo", name: "笔记", count: 1 },
    { id: "goal", name: "打卡", count: 1 },
    { id: "quote", name: "投稿", count: 1 },
  ]);
  assert.deepEqual(plain(R.tabs(null)), [{ id: "all", name: "全部", count: 0 }]);
  assert.deepEqual([R.selectedTab(BIN, "memo"), R.selectedTab(BIN, "birthday"), R.selectedTab([], "todo")], ["memo", "all", "all"]);
  page.close();
});

test("lists: newest deletion first, undated last, unknown kinds only counted; rows and cards with their texts", () => {
  const { page, R, fmt } = open({});
  const view = (tab) => plain(R.listed(BIN, tab).map((e) => R.view(e, fmt)));
  const all = view("all");
  assert.deepEqual(all.map((v) => v.id), ["t1", "m1", "q1", "bad", "g1", "t2"]);
  const byId = Object.fromEntries(all.map((v) => [v.id, v]));
  assert.deepEqual(byId.t1, { id: "t1", kind: "todo", card: false, title: "t1", summary: "", deleted: "删除时间 2026-03-03", badge: { text: "已完成", warn: false } });
  assert.deepEqual([byId.t2.title, byId.t2.deleted, byId.t2.badge], ["没有删除时间", "删除时间 --", { text: "未完成", warn: true }]);
  assert.deepEqual([byId.bad.title, byId.bad.badge.text], ["bad", "未完成"]);
  assert.deepEqual([byId.m1.card, byId.m1.title, byId.m1.summary], [true, "笔记", "第一行 第二行 结尾"]);
  assert.deepEqual([byId.q1.card, byId.q1.title, byId.q1.summary], [true, "一句\n话", "一句 话"]);
  assert.deepEqual(byId.g1.badge, { text: "打卡", warn: false });
  assert.deepEqual(view("todo").map((v) => v.id), ["t1", "bad", "t2"]);
  assert.equal(R.rowTitle({ kind: "todo" }), "(无标题)");
  page.close();
});

test("texts of the empty tab and the two confirmations; 清空 never reaches kinds outside the table", () => {
  const { page, R } = open({});
  assert.deepEqual(plain(R.emptyText("all")), { title: "回收站是空的", subtitle: "删除的内容会按类型保留 30 天，期间可以随时恢复" });
  assert.equal(R.emptyText("birthday").title, "回收站里没有生日");
  assert.deepEqual(plain(R.clearPrompt("all", 12)), { title: "清空回收站", body: "这批 12 条会被永久删除，无法恢复。", okLabel: "清空", danger: true });
  assert.deepEqual(plain(R.clearPrompt("memo", 1)).body, "这一栏 1 条会被永久删除，无法恢复。");
  assert.equal(R.clearPrompt("memo", 1).title, "清空笔记");
  assert.deepEqual(plain(R.purgePrompt({ title: "" })), { title: "彻底删除", body: "「(无标题)」将无法再恢复。", okLabel: "删除", danger: true });
  assert.deepEqual(plain(R.kindsToEmpty("all")), ["todo", "memo", "goal", "countdown", "birthday", "themeLine", "course", "quote"]);
  assert.deepEqual(plain(R.kindsToEmpty("memo")), ["memo"]);
  page.close();
});

test("restoring each kind puts the record back exactly as deleted, keys of other clients included", () => {
  const kinds = [
    ["todo", "todos", { id: "t", title: "任务", done: true, doneAt: 5, subtasks: [{ t: "子" }], members: ["u1"] }],
    ["memo", "memos", { id: "m", title: "笔记", body: "正文", created: 1, pinned: true, extra: 1 }],
    ["countdown", "countdowns", { id: "c", title: "纪念", date: "2020-01-01", calendar: "lunar", future: { a: 1 } }],
    ["birthday", "birthdays", { id: "b", person: "小明", date: "2000-02-02", lunar: false, phone: "1", zodiac: "龙" }],
    ["goal", "goals", { id: "g", name: "早起", checkins: ["2026-03-01"], checkinLogs: [], fission: { with: "u2" } }],
    ["themeLine", "themeLines", { id: "l", name: "旅程", status: "paused", start: "2026-01-01", milestones: [1] }],
    ["quote", "userQuotes", { id: "q", text: "一句话", author: "", at: 3, likes: 9 }],
  ];
  const { page, R, A, S } = open({
    todos: [{ id: "keep", title: "还在" }],
    trash: kinds.map(([kind, , payload], i) => entry("e" + i, kind, i + 1, payload)),
  });
  for (const [i, [kind, field, payload]] of kinds.entries()) {
    assert.equal(A.restoreTrash("e" + i), true, kind);
    assert.deepEqual(plain(S.field(field)[0]), payload, kind);
  }
  assert.equal(S.field("todos").length, 2);
  assert.deepEqual(plain(S.field("trash")), []);
  assert.equal(R.selectedTab(S.field("trash"), "quote"), "all", "the emptied tab falls back to 全部");
  page.close();
});

test("a course comes back into the timetable's items; a second restore and a payload-less entry fail", () => {
  const { page, A, S } = open({
    courses: { items: [], periodsPerDay: 8 },
    trash: [entry("c", "course", 1, { id: "k", name: "数学", weekday: 2, period: 7, span: 4 }), entry("x", "memo", 1, null), entry("y", "widget", 1, { id: "w" })],
  });
  assert.equal(A.restoreTrash("c"), true);
  assert.deepEqual(plain(S.field("courses").items.map((c) => [c.id, c.name, c.period, c.span])), [["k", "数学", 7, 2]]);
  assert.equal(A.restoreTrash("c"), false);
  assert.equal(A.restoreTrash("x"), false);
  assert.equal(A.restoreTrash("y"), false);
  assert.equal(S.field("trash").length, 2, "entries that cannot be restored stay in the bin");
  page.close();
});
