"use strict";
// The message center: reminders computed from the store at fixed clocks, notices as the server
// sends them, read state per device and the tabs.
const test = require("node:test");
const assert = require("node:assert");
const { createAppPage } = require("./harness");

// Wednesday 4 March 2026, 10:00.
const NOW = new Date(2026, 2, 4, 10, 0, 0).getTime();
const plain = (x) => JSON.parse(JSON.stringify(x));
const T = (id, title, date, time = "", extra = {}) => ({ id, title, date, time, done: false, created: 1, ...extra });

async function open({ todos = [], goals = [], read, now = NOW, notices } = {}) {
  const storage = { qimu_payload_v1: JSON.stringify({ todos, goals }) };
  if (read !== undefined) storage.qimu_read_messages = read;
  const page = await createAppPage({ now, storage });
  const w = page.window;
  if (notices !== undefined) {
    Object.assign(w.QM_CLOUD, { isConfigured: () => true, api: async () => (notices instanceof Error ? Promise.reject(notices) : notices) });
  }
  const $ = (s) => w.document.querySelector(s);
  const $$ = (s) => [...w.document.querySelectorAll(s)];
  w.QM_SHELL.go("messages");
  await page.clock.tickAsync(20);
  const click = async (node) => {
    node.dispatchEvent(new w.MouseEvent("click", { bubbles: true }));
    await page.clock.tickAsync(20);
  };
  return { page, w, $, $$, click, titles: () => $$(".msg-title").map((n) => n.textContent), R: w.QM_MESSAGES_RULES, U: w.QM_UI };
}

test("overdue schedule reminder at fixed clocks", async () => {
  const { R, U } = await open();
  const todos = [
    T("a", "昨晚的会", "2026-03-03", "18:00", { created: 5 }),
    T("b", "已完成", "2026-03-03", "18:00", { done: true }),
    T("c", "今天早上", "2026-03-04", "09:30"),
    T("d", "今天全天", "2026-03-04"),
    T("e", "今天晚上", "2026-03-04", "20:00"),
    T("f", "  上周没时刻 ", "2026-02-25", "", { created: 3 }),
    T("g", "去年", "2025-12-30", "", { created: 2 }),
    { title: "没有 id", date: "2026-03-01" },
    T("h", "坏日期", "2026-3-1"),
  ];
  const r = R.scheduleReminder(todos, NOW, U);
  assert.strictEqual(r.id, "local-schedule-2026-03-04");
  assert.strictEqual(r.summary, "往日预期的日程还有 4 个没完成");
  assert.deepStrictEqual(plain(r.content), ["昨日 昨晚的会", "今日 今天早上", "2025-12-30 去年", "02-25 上周没时刻"]);
  assert.strictEqual(r.timestamp, new Date(2026, 2, 4, 9, 30).getTime());
  assert.strictEqual(R.scheduleReminder([T("d", "今天全天", "2026-03-04")], NOW, U), null);
  // More than 20 lines are cut to 20; the count says all of them.
  const many = Array.from({ length: 25 }, (_, i) => T("m" + i, "任务" + i, "2026-03-02", "", { created: i }));
  const cut = R.scheduleReminder(many, NOW, U);
  assert.strictEqual(cut.content.length, 20);
  assert.strictEqual(cut.summary, "往日预期的日程还有 25 个没完成");
  assert.strictEqual(cut.content[0], "前日 任务0");
  // Tomorrow the same reminder has another id, so it counts as unread again.
  const tomorrow = R.scheduleReminder(todos, NOW + 86400000, U);
  assert.strictEqual(tomorrow.id, "local-schedule-2026-03-05");
  const h = R.habitReminder([{ id: "g1", name: "跑步", checkins: ["2026-03-04"] }, { id: "g2", name: " ", checkins: "x" }, { name: "无 id" }], NOW, U);
  assert.strictEqual(h.summary, "今天还有 1 个打卡没完成，加油");
  assert.deepStrictEqual(plain(h.content), ["已完成 · 跑步", "未完成 · 打卡目标"]);
  assert.strictEqual(R.habitReminder([{ id: "g1", checkins: ["2026-03-04"] }], NOW, U).summary, "今天的打卡都完成啦，明天继续");
  assert.strictEqual(R.habitReminder([], NOW, U), null);
});

test("notices: time stamps, types, dropped items, where they lead", async () => {
  const { R } = await open();
  const list = R.notices({ items: [
    { id: "n1", title: "<b>公告</b>", timestamp: "1790000000", content: ["一", " ", 3], route: "/pages/todo/index" },
    { id: 2, type: "weird", timestamp: "1790000000000" },
    { id: "n3", type: "habit", timestamp: "2026-03-01 08:00" },
    { id: "n4", timestamp: "明天" },
    { title: "无 id" },
  ] }, NOW);
  assert.deepStrictEqual(plain(list.map((m) => [m.id, m.type, m.timestamp])), [
    ["n1", "system", 1790000000000], ["2", "system", 1790000000000],
    ["n3", "habit", new Date(2026, 2, 1, 8, 0).getTime()], ["n4", "system", NOW],
  ]);
  assert.deepStrictEqual(plain(list[0].content), ["一"]);
  assert.deepStrictEqual(plain(R.target(list[0])), { id: "todo", name: "清单" });
  assert.strictEqual(R.target(list[1]), null);
  assert.deepStrictEqual(plain(R.target({ type: "schedule", route: "" })), { id: "calendar", name: "日历" });
  assert.deepStrictEqual(plain(R.notices({ ok: true, items: "no" }, NOW)), []);
  assert.strictEqual(R.readSet("{bad").size, 0);
  assert.deepStrictEqual([...R.readSet(JSON.stringify(["a", 1, null]))], ["a"]);
});

test("tabs, read state kept per device, the open message staying in 未读, redraw on store change", async () => {
  const v = await open({
    todos: [T("a", "昨晚的会", "2026-03-03", "18:00")],
    read: "not json",
    notices: { ok: true, items: [{ id: "n1", title: "<i>新版本</i>", summary: "更新说明", content: ["修复"], timestamp: NOW - 1000, route: "memo" }] },
  });
  assert.deepStrictEqual(v.titles(), ["日程提醒"], "pending shows only the reminders");
  await v.click(v.$("[data-tab=unread]"));
  assert.deepStrictEqual(v.titles(), ["<i>新版本</i>", "日程提醒"]);
  await v.click(v.$("[data-msg=n1]"));
  assert.deepStrictEqual(v.titles(), ["<i>新版本</i>", "日程提醒"], "the open message stays under the pointer");
  assert.match(v.$(".msg-detail").textContent, /栖木官方客服\s*2026-03-04 09:59[\s\S]*更新说明[\s\S]*修复[\s\S]*前往笔记/);
  assert.deepStrictEqual(JSON.parse(v.w.localStorage.getItem("qimu_read_messages")), ["n1"]);
  await v.click(v.$("[data-tab=read]"));
  assert.deepStrictEqual(v.titles(), ["<i>新版本</i>"]);
  await v.click(v.$("[data-tab=unread]"));
  assert.deepStrictEqual(v.titles(), ["日程提醒"]);
  // Completing the overdue task elsewhere removes the reminder at once.
  v.w.QM_ACTIONS.toggleTodo("a");
  await v.page.clock.tickAsync(20);
  assert.match(v.$(".msg-body").textContent, /暂无未读消息/);
  await v.click(v.$("[data-tab=pending]"));
  assert.match(v.$(".msg-body").textContent, /暂无待处理消息/);
});

test("a failed notice request leaves only the reminders and no error", async () => {
  const v = await open({ goals: [{ id: "g", name: "读书", checkins: [] }], notices: new Error("500") });
  await v.click(v.$("[data-tab=unread]"));
  assert.deepStrictEqual(v.titles(), ["今日打卡"]);
  assert.deepStrictEqual(v.page.errors, []);
});
