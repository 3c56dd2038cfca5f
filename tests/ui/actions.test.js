"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const { createDevice, createServer, clone, T0 } = require("./sync-double");

const DAY = 86400000;
const same = (actual, expected, message) => assert.deepEqual(clone(actual), clone(expected), message);

/** A device whose store starts from the given fields (as another client left them). */
function withData(fields, options = {}) {
  const storage = { qimu_payload_v1: JSON.stringify(fields) };
  return createDevice({ storage, ui: true, ...options });
}

test("ids: epoch milliseconds in base 36 and four base-36 characters, unique in a burst", () => {
  const { actions, page } = createDevice();
  const ids = new Set();
  for (let i = 0; i < 500; i++) ids.add(actions.uid());
  assert.equal(ids.size, 500);
  for (const id of ids) assert.match(id, new RegExp("^" + T0.toString(36) + "[0-9a-z]{4}$"));
  page.close();
});

test("tasks: foreign keys survive, null removes a key, completion and trace, deletion to the trash", () => {
  const foreign = { id: "t1", title: "手机上的", done: false, repeat: { interval: 1, unit: "day" }, subtasks: [{ t: "子" }], members: ["u9"], q: 2 };
  const dev = withData({ todos: [foreign] });
  const { actions, store } = dev;
  actions.updateTodo("t1", { q: null, note: "改了" });
  const t = store.field("todos")[0];
  same(t, { id: "t1", title: "手机上的", done: false, repeat: foreign.repeat, subtasks: foreign.subtasks, members: ["u9"], note: "改了" });

  actions.toggleTodo("t1");
  actions.toggleTodo("t1");
  assert.equal("doneAt" in store.field("todos")[0], false, "doneAt is absent while undone");
  actions.toggleTodo("t1");
  assert.equal(store.field("todos")[0].doneAt, T0);
  same(store.field("trace").map((e) => [e.type, e.text, e.refId]), [
    ["todo_done", "完成了待办「手机上的」", "t1"],
    ["todo_done", "完成了待办「手机上的」", "t1"],
  ]);

  actions.setTodoQuadrant("t1", 3);
  assert.equal(store.field("todos")[0].q, 3);
  actions.setTodoQuadrant("t1", 0);
  assert.equal("q" in store.field("todos")[0], false);

  const added = actions.addTodo({ title: "  新任务 ", q: 1, remindBefore: 5, id: "given", extra: { k: 1 } });
  same(added, { id: "given", title: "新任务", done: false, time: "", date: "", tag: "", note: "", created: T0, q: 1, remindBefore: 5, extra: { k: 1 } });
  assert.equal(store.field("todos")[0].id, "given", "new tasks go to the head");
  assert.equal(actions.addTodo({ title: "   " }), null);

  actions.deleteTodo("t1");
  same(store.field("todos").map((x) => x.id), ["given"]);
  const entry = store.field("trash")[0];
  same([entry.kind, entry.title, entry.deletedAt, entry.payload.subtasks], ["todo", "手机上的", T0, foreign.subtasks]);
  dev.page.close();
});

test("unknown ids: edits still commit the unchanged list (marking it dirty), the rest do nothing", () => {
  const dev = withData({ todos: [{ id: "a", title: "x" }], memos: [{ id: "m", title: "y" }] });
  const { actions, store } = dev;
  const commits = [];
  store.subscribe(() => commits.push(1));
  actions.updateTodo("nope", { title: "z" });
  actions.updateMemo("nope", { title: "z" });
  actions.toggleMemoPin("nope");
  assert.equal(commits.length, 3);
  same(JSON.parse(dev.stored("qimu_sync_meta_v1")).dirty, ["todos", "memos"]);
  for (const op of [() => actions.toggleTodo("nope"), () => actions.deleteTodo("nope"), () => actions.deleteMemo("nope"),
    () => actions.setThemeLineStatus("nope", "done"), () => actions.deleteThemeLine("nope"), () => actions.deleteUserQuote("nope")]) op();
  assert.equal(commits.length, 3);
  assert.equal(actions.deleteGoal("nope"), false);
  same(actions.toggleCheckin("nope"), { ok: false });
  dev.page.close();
});

test("list fields holding non-lists and records without ids are read as empty or skipped, never thrown on", () => {
  const dev = withData({ todos: { not: "a list" }, memos: "text", trash: 5, goals: [null, 3, { name: "无 id" }], mine: [] });
  const { actions, store } = dev;
  assert.ok(actions.addTodo({ title: "a" }));
  assert.ok(actions.addMemo("b"));
  actions.toggleTodo(undefined);
  assert.equal(actions.deleteGoal(undefined), false);
  actions.setTodoTags([" 工作 ", "", "  ", "生活"]);
  same(store.field("mine"), { todoTags: ["工作", "生活"] });
  same(store.field("trash"), [], "a non-list trash is pruned to an empty list");
  assert.equal(store.field("todos").length, 1);
  dev.page.close();
});

test("notes: pin toggles the key, pinning keeps updated, deletion goes to the trash", () => {
  const dev = withData({ memos: [{ id: "m1", title: "旧", body: "b", created: 1, updated: 7, other: "x" }] });
  const { actions, store } = dev;
  actions.toggleMemoPin("m1");
  same(store.field("memos")[0], { id: "m1", title: "旧", body: "b", created: 1, updated: 7, other: "x", pinned: true });
  actions.toggleMemoPin("m1");
  assert.equal("pinned" in store.field("memos")[0], false);
  actions.updateMemo("m1", { title: "新", updated: 9 });
  assert.equal(store.field("memos")[0].other, "x");
  const m = actions.addMemo(" 标题 ");
  same(m, { id: m.id, title: "标题", body: "", created: T0 });
  same(store.field("trace")[0], { id: store.field("trace")[0].id, ts: T0, type: "memo", text: "记了一条备忘录「标题」", refId: m.id });
  assert.equal(actions.addMemo(""), null);
  actions.deleteMemo("m1");
  assert.equal(store.field("trash")[0].kind, "memo");
  dev.page.close();
});

test("anniversaries: an edit restates the optional keys, lunar kept or dropped; birthdays overlay", () => {
  const dev = withData({});
  const { actions, store } = dev;
  const a = actions.addRecord("anniversary", { title: "农历生日", date: "1990-08-15", lunar: true, yearly: true, remindDays: 3, foo: 1 });
  same(a, { id: a.id, title: "农历生日", date: "1990-08-15", note: "", repeat: "yearly", pinned: false, created: T0, calendar: "lunar", remindDays: 3, remindTime: "09:00" });
  const plainOne = actions.addRecord("anniversary", { title: "普通", remindDays: -1 });
  assert.equal("remindDays" in plainOne, false);
  store.commit({ countdowns: store.field("countdowns").map((r) => (r.id === a.id ? { ...r, phoneSync: "x" } : r)) });
  actions.updateRecord("anniversary", a.id, { title: "改", calendar: "lunar", repeat: "yearly" });
  same(store.field("countdowns").find((r) => r.id === a.id),
    { id: a.id, title: "改", date: "1990-08-15", created: T0, phoneSync: "x", calendar: "lunar", repeat: "yearly" });
  actions.updateRecord("anniversary", a.id, { title: "改", note: null });
  const after = store.field("countdowns").find((r) => r.id === a.id);
  assert.equal("calendar" in after, false, "a patch without calendar makes it Gregorian");
  assert.equal("repeat" in after, false);
  actions.toggleCountdownPin(a.id);
  assert.equal(store.field("countdowns").find((r) => r.id === a.id).pinned, true);
  actions.toggleCountdownPin(a.id);
  assert.equal("pinned" in store.field("countdowns").find((r) => r.id === a.id), false);

  const b = actions.addRecord("birthday", { title: " 妈妈 ", date: "1960-01-02", lunar: 1, remind: 0 });
  same(b, { id: b.id, person: "妈妈", date: "1960-01-02", gender: 0, lunar: true, remind: false, remindTime: "09:00", phone: "", created: T0 });
  actions.updateRecord("birthday", b.id, { phone: "123", gender: null });
  same(store.field("birthdays")[0], { id: b.id, person: "妈妈", date: "1960-01-02", lunar: true, remind: false, remindTime: "09:00", phone: "123", created: T0 });
  assert.equal(store.field("countdowns").some((r) => r.id === b.id), false, "an update never moves a record between fields");
  actions.deleteRecord("birthday", b.id);
  actions.deleteRecord("anniversary", a.id);
  same(store.field("trash").map((e) => [e.kind, e.title]), [["countdown", "改"], ["birthday", "妈妈"]]);
  dev.page.close();
});

test("goals: target defaults and limits, check-in twice a day, logs keep the note and clear the photo", () => {
  const dev = withData({});
  const { actions, store } = dev;
  for (const [target, expected] of [[undefined, 30], [0, 30], ["x", 30], [-5, 1], [99999, 3650], ["12", 12]]) {
    assert.equal(actions.addGoal({ name: "g", target }).target, expected, String(target));
  }
  assert.equal(actions.addGoal({ name: " " }), null);
  const g = actions.addGoal({ name: "跑步", emoji: "🏃" });
  const today = dev.window.QM_UI.todayStr();
  same(actions.toggleCheckin(g.id), { ok: true, undone: false, date: today });
  same(actions.toggleCheckin(g.id), { ok: true, undone: true, date: today });
  same(store.field("goals")[0].checkins, []);
  same(store.field("trace").map((e) => e.text), ["打卡：跑步"]);

  assert.equal(actions.saveCheckinLog(g.id, "2026-3-4", "x", ""), false);
  assert.equal(actions.saveCheckinLog("nope", "2026-03-04", "x", ""), false);
  assert.equal(actions.saveCheckinLog(g.id, " 2026-03-05 ", "记", "/uploads/a.jpg"), true);
  assert.equal(actions.saveCheckinLog(g.id, "2026-03-01", "早", ""), true);
  assert.equal(actions.saveCheckinLog(g.id, "2026-03-05", null, ""), true);
  same(store.field("goals")[0].checkinLogs, [
    { date: "2026-03-01", note: "早", image: "" },
    { date: "2026-03-05", note: "记", image: "" },
  ]);
  same(store.field("goals")[0].checkins, [], "logs do not check in");
  assert.equal(actions.deleteGoal(g.id), true);
  assert.equal(store.field("trash")[0].kind, "goal");
  dev.page.close();
});

test("theme lines: deletion unlinks tasks and restoring brings the line back only", () => {
  const dev = withData({ todos: [{ id: "t1", title: "a", themeLineId: "L" }, { id: "t2", title: "b", themeLineId: "other" }] });
  const { actions, store } = dev;
  const line = actions.addThemeLine({ name: " 旅程 " });
  same(line, { id: line.id, name: "旅程", description: "", icon: "🚀", color: "#5B4BDB", category: "生活", status: "active", start: "", end: "", created: T0 });
  store.commit({ todos: store.field("todos").map((t) => (t.id === "t1" ? { ...t, themeLineId: line.id } : t)) });
  actions.setThemeLineStatus(line.id, "nope");
  actions.setThemeLineStatus(line.id, "done");
  actions.setThemeLineStatus(line.id, "done");
  same(store.field("trace").map((e) => e.type), ["tl_done", "tl_new"]);
  actions.deleteThemeLine(line.id);
  same(store.field("todos"), [{ id: "t1", title: "a" }, { id: "t2", title: "b", themeLineId: "other" }]);
  const entry = store.field("trash")[0];
  assert.equal(actions.restoreTrash(entry.id), true);
  assert.equal(store.field("themeLines")[0].id, line.id);
  assert.equal("themeLineId" in store.field("todos")[0], false);
  actions.setTlFilter("paused");
  actions.setTlFilter("bogus");
  assert.equal(store.field("tlFilter"), "paused");
  dev.page.close();
});

test("daily quote: likes count both ways without going negative, comments append, sentences edit whole", () => {
  const dev = withData({ quoteLikes: { 句子: 0, 其它: "x" }, quoteLiked: { 句子: true } });
  const { actions, store } = dev;
  actions.toggleQuoteLike("句子");
  same([store.field("quoteLikes").句子, "句子" in store.field("quoteLiked")], [0, false]);
  actions.toggleQuoteLike("句子");
  actions.toggleQuoteLike("其它");
  same(store.field("quoteLikes"), { 句子: 1, 其它: 1 });
  actions.toggleQuoteLike("__proto__");
  assert.equal(store.field("quoteLiked").__proto__, true);
  assert.equal(Object.getPrototypeOf(store.field("quoteLiked")), dev.window.Object.prototype);
  actions.toggleQuoteLike("");

  actions.addQuoteComment("句子", " 第一 ");
  actions.addQuoteComment("句子", "第二");
  actions.addQuoteComment("句子", "  ");
  same(store.field("quoteComments").句子.map((c) => c.text), ["第一", "第二"]);

  const q = actions.addUserQuote(" 我写的 ", "我");
  assert.equal(store.field("trace")[0].text, "投稿了每日一句");
  store.commit({ userQuotes: [{ ...store.field("userQuotes")[0], extra: 1 }] });
  assert.equal(actions.updateUserQuote(q.id, "  ", "x"), false);
  assert.equal(actions.updateUserQuote("nope", "t", "x"), false);
  assert.equal(actions.updateUserQuote(q.id, "改过", "他"), true);
  same(store.field("userQuotes")[0], { id: q.id, text: "改过", author: "他", at: T0 });
  actions.addUserQuote("一二三四五六七八九十一二三四五六七八九十多", "");
  actions.deleteUserQuote(store.field("userQuotes")[0].id);
  same([store.field("trash")[0].kind, store.field("trash")[0].title], ["quote", "一二三四五六七八九十一二三四五六七八九十…"]);
  same([store.field("trace")[0].text, store.field("trace")[0].refId], ["删掉了一条投稿", ""]);
  dev.page.close();
});

test("course table: normalised reads, the 100-course limit, periods kept inside the day, clear and restore", () => {
  const junk = { items: [{ id: "c1", name: "数学", period: 15, span: 30, weekday: 9, extra: 1 }, "bad"], periodsPerDay: 50, totalWeeks: 0, gradeYear: 20, foo: 1 };
  const dev = withData({ courses: junk });
  const { actions, store } = dev;
  same(actions.courseTable(), {
    startDate: "", totalWeeks: 20,
    items: [{ id: "c1", name: "数学", teacher: "", room: "", weekday: 7, period: 1, span: 12, weeks: "", color: "" }],
    tableName: "", grade: "", gradeYear: 12, periodsPerDay: 20, skipHolidays: false,
  });
  for (const bad of [null, [], "x"]) {
    store.commit({ courses: bad });
    same(actions.courseTable(), actions.defaultCourseTable());
  }
  actions.setCourseConfig({ periodsPerDay: 8, tableName: "高一", skipHolidays: true, gradeYear: -3 });
  same(actions.normalizeCourseItem({ name: " 物理 ", period: "7", span: 5, weekday: "x", id: "p" }),
    { id: "p", name: "物理", teacher: "", room: "", weekday: 1, period: 7, span: 2, weeks: "", color: "" });
  assert.equal(actions.addCourse({ name: "" }), null);
  for (let i = 0; i < 100; i++) assert.ok(actions.addCourse({ name: "课" + i, period: 1 }));
  assert.equal(actions.addCourse({ name: "第101门" }), null);
  const table = actions.courseTable();
  same([table.items.length, table.tableName, table.skipHolidays, table.gradeYear], [100, "高一", true, 0]);
  actions.updateCourse({ id: table.items[0].id, name: "改名", weekday: 3 });
  same(actions.courseTable().items[0].name, "改名");

  actions.setCourseTerm({ startDate: "2026-03-02", totalWeeks: 41 });
  same([actions.courseTable().startDate, actions.courseTable().totalWeeks], ["2026-03-02", 20]);
  actions.clearCourses();
  same(actions.courseTable().items, []);
  const trash = store.field("trash");
  same([trash.length, trash[0].title, trash[99].title], [100, "课99", "改名"]);
  assert.equal(actions.restoreTrash(trash[0].id), true);
  assert.equal(actions.restoreTrash(trash[0].id), false, "the entry is gone");
  same(actions.courseTable().items.map((c) => c.name), ["课99"]);
  assert.equal(actions.courseTable().tableName, "高一", "term and configuration are kept");
  dev.page.close();
});

test("recycle bin: restore once, no duplicate ids, kinds table, purge and empty by kind", () => {
  const dev = withData({ todos: [{ id: "dup", title: "还在" }] });
  const { actions, store } = dev;
  store.commit({
    trash: [
      { id: "e1", kind: "todo", title: "任务", deletedAt: T0 - DAY, payload: { id: "t9", title: "任务", sub: 1 } },
      { id: "e2", kind: "todo", title: "重复", deletedAt: T0 - DAY, payload: { id: "dup", title: "旧" } },
      { id: "e3", kind: "alien", title: "?", deletedAt: T0 - DAY, payload: { id: "z" } },
      { id: "e4", kind: "memo", title: "无", deletedAt: T0 - DAY },
      { id: "e5", kind: "memo", title: "备忘", deletedAt: T0 - DAY, payload: { id: "m" } },
    ],
  });
  same(["todo", "memo", "countdown", "birthday", "goal", "themeLine", "quote", "course", "x"].map(actions.trashTarget),
    ["todos", "memos", "countdowns", "birthdays", "goals", "themeLines", "userQuotes", "", ""]);
  assert.equal(actions.restoreTrash("e1"), true);
  assert.equal(actions.restoreTrash("e1"), false);
  same(store.field("todos").map((t) => t.id), ["t9", "dup"]);
  assert.equal(store.field("todos")[0].sub, 1);
  assert.equal(actions.restoreTrash("e2"), true);
  same(store.field("todos").map((t) => t.title), ["任务", "还在"]);
  assert.equal(actions.restoreTrash("e3"), false);
  assert.equal(actions.restoreTrash("e4"), false);
  assert.equal(actions.purgeTrash("e3"), true);
  assert.equal(actions.purgeTrash("e3"), false);
  actions.emptyTrash(["todo"]);
  same(store.field("trash").map((e) => e.id), ["e4", "e5"]);
  actions.emptyTrash([]);
  same(store.field("trash"), []);
  dev.page.close();
});

test("trash limits: 500 entries newest first, and entries 30 days old go with the next commit", () => {
  const old = (i, age) => ({ id: "o" + i, kind: "todo", title: "t", deletedAt: T0 - age, payload: { id: "p" + i } });
  const dev = withData({
    todos: Array.from({ length: 3 }, (_, i) => ({ id: "t" + i, title: "t" + i })),
    trash: [old(1, DAY), old(2, 30 * DAY), old(3, 30 * DAY - 1), { id: "o4", kind: "todo" }, old(5, 0), ...Array.from({ length: 600 }, (_, i) => old(100 + i, 2 * DAY))],
  });
  const { actions, store } = dev;
  actions.deleteTodo("t0");
  assert.equal(store.field("trash").length, 500, "an action that carries its own trash list wins and cuts to 500");
  assert.equal(store.field("trash")[0].payload.id, "t0");
  assert.ok(store.field("trash").some((e) => e.id === "o2"), "not pruned by a commit that carries the trash");
  actions.addTodo({ title: "任何提交" });
  const ids = store.field("trash").map((e) => e.id);
  assert.equal(ids.includes("o2"), false, "30 days old");
  assert.equal(ids.includes("o4"), false, "no deletedAt");
  assert.ok(ids.includes("o3") && ids.includes("o5"), "younger than 30 days");
  assert.equal(ids.length, 498);
  dev.page.close();
});

test("trace keeps at most 600 entries, newest first", () => {
  const dev = withData({ trace: Array.from({ length: 600 }, (_, i) => ({ id: "x" + i, ts: i, type: "memo", text: "", refId: "" })) });
  dev.actions.addMemo("最新");
  const trace = dev.store.field("trace");
  same([trace.length, trace[0].text, trace[599].id], [600, "记了一条备忘录「最新」", "x598"]);
  dev.page.close();
});

test("own invite code: computed from the session, stored once, claimed without waiting; silent without a session", async () => {
  const none = createDevice();
  assert.equal(none.actions.ensureInviteCode(), "");
  none.page.close();

  const server = createServer();
  const dev = createDevice({ server, storage: { qimu_payload_v1: JSON.stringify({ invite: { code: "OLD", count: 3, days: "x", extra: 1 } }) } });
  const commits = [];
  dev.store.subscribe(() => commits.push(1));
  const code = dev.actions.ensureInviteCode();
  assert.equal(code, "QIMU-U1XXXXXX");
  same(dev.store.field("invite"), { code, count: 3, days: 0 });
  assert.equal(dev.actions.ensureInviteCode(), code);
  assert.equal(commits.length, 1, "an unchanged code is not committed again");
  same(dev.cloud.claims[0], { method: "POST", path: "/invite/claim", body: { code } });
  dev.cloud.uid = "";
  assert.equal(dev.actions.ensureInviteCode(), "");
  await new Promise((r) => setImmediate(r)); // the rejected claim stays silent
  assert.equal(dev.page.errors.length, 0);
  dev.page.close();
});
