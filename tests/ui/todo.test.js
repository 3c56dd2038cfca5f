"use strict";
// The task list in the real page (frame, store, actions, kit, popovers, settings, parser) in jsdom.
const test = require("node:test");
const assert = require("node:assert");
const { createAppPage } = require("./harness");

// Wednesday 4 March 2026, 10:00:30 local time (the parser's worked examples use the same moment).
const NOW = new Date(2026, 2, 4, 10, 0, 30).getTime();

// The whole page with its frame, which mounts the task list at start.
async function open({ todos = [], mine = {}, settings, now = NOW } = {}) {
  const storage = { qimu_payload_v1: JSON.stringify({ todos, mine }) };
  if (settings) storage.qimu_settings_v1 = JSON.stringify(settings);
  const page = await createAppPage({ now, storage });
  const w = page.window;
  const mod = w.QM_MODULES.todo;
  const $ = (sel) => w.document.querySelector(sel);
  const $$ = (sel) => [...w.document.querySelectorAll(sel)];
  const click = (node) => node.dispatchEvent(new w.MouseEvent("click", { bubbles: true, cancelable: true }));
  return {
    page, w, mod, $, $$, click,
    todos: () => w.QM_STORE.field("todos"),
    cards: () => $$(".todo-list .todo-card").map((c) => c.querySelector(".todo-card-title > span:last-child").textContent),
    toast: () => $("#toast").textContent,
    type(input, value) {
      input.value = value;
      input.dispatchEvent(new w.Event("input", { bubbles: true }));
    },
    enter(input) {
      input.dispatchEvent(new w.KeyboardEvent("keydown", { key: "Enter", bubbles: true, cancelable: true }));
    },
    quickAdd(text) {
      const input = $("#q-add");
      input.value = text;
      this.enter(input);
    },
    set(patch) {
      Object.assign(mod.state, patch);
      w.QM_SHELL.go("todo");
    },
  };
}

const T = (id, title, extra = {}) => ({ id, title, done: false, date: "", time: "", tag: "", note: "", created: 0, ...extra });

// A small world: created increases with the id number, so "manual" lists newest first.
const WORLD = [
  T("t1", "写周报", { date: "2026-03-04", tag: "工作", created: 1 }),
  T("t2", "买菜", { date: "2026-03-05", time: "18:00", created: 2, note: "西红柿" }),
  T("t3", "体检", { date: "2026-03-01", tag: "生活", created: 3 }),
  T("t4", "读书", { created: 4, tag: "生活" }),
  T("t5", "交房租", { date: "2026-03-31", created: 5, tag: "工作·子" }),
  T("t6", "已做完", { date: "2026-03-04", done: true, doneAt: 50, created: 6, tag: "工作" }),
  T("t7", "旧的完成", { done: true, created: 7 }),
  T("t8", "下月会议", { date: "2026-04-02", time: "10:00", created: 8 }),
  { title: "没有 id 的记录会被忽略", date: "2026-03-04" },
];
const MINE = { todoTags: ["工作", "生活", "工作·子"], projectStyles: { "工作·子": { parent: "工作" } } };

test("visible list: scope × period × keyword × tag filter", async () => {
  const v = await open({ todos: WORLD, mine: MINE });
  const cases = [
    [{}, ["下月会议", "交房租", "读书", "体检", "买菜", "写周报"]],
    [{ scope: "inbox" }, ["下月会议", "买菜"]],
    [{ scope: "today" }, ["写周报"]],
    [{ scope: "tag:工作" }, ["写周报"]], // sub-project tasks are not included
    [{ scope: "tag:工作·子" }, ["交房租"]],
    [{ view: "day", anchor: "2026-03-05" }, ["买菜"]],
    // week of Wed 4 March: Sunday 1 March to Saturday 7 March, both ends included
    [{ view: "week", anchor: "2026-03-04" }, ["体检", "买菜", "写周报"]],
    [{ view: "month", anchor: "2026-03-20" }, ["交房租", "体检", "买菜", "写周报"]],
    [{ view: "month", anchor: "2026-04-01", scope: "inbox" }, ["下月会议"]],
    [{ keyword: "西红" }, ["买菜"]], // the note
    [{ keyword: "工作" }, ["交房租", "写周报"]], // the tag, case-insensitive substring
    [{ tagFilter: "生活" }, ["读书", "体检"]],
    [{ tagFilter: "生活", view: "week", anchor: "2026-03-04" }, ["体检"]],
    [{ scope: "today", keyword: "周报", tagFilter: "工作" }, ["写周报"]],
    [{ scope: "today", tagFilter: "生活" }, []],
  ];
  for (const [patch, want] of cases) {
    v.set({ scope: "all", view: "all", anchor: null, keyword: "", tagFilter: "", sort: "manual", ...patch });
    assert.deepEqual(v.cards(), want, JSON.stringify(patch));
    assert.deepEqual(v.w.QM_TODO_SCOPE.count, want.length, "ball count equals the cards " + JSON.stringify(patch));
  }
  const labels = [["all", "智能清单"], ["inbox", "任务箱"], ["today", "今天要做的事"], ["tag:工作·子", "工作·子"]];
  for (const [scope, label] of labels) {
    v.set({ scope, view: "all", keyword: "", tagFilter: "" });
    assert.deepEqual([v.w.QM_TODO_SCOPE.key, v.w.QM_TODO_SCOPE.label], [scope, label]);
  }
  v.page.close();
});

test("keyword matching ignores letter case", async () => {
  const v = await open({ todos: [T("a", "Review PR"), T("b", "lunch")] });
  v.set({ keyword: "pr" });
  assert.deepEqual(v.cards(), ["Review PR"]);
  v.page.close();
});

test("cards show markup, long text and emoji literally; the overdue pill is marked", async () => {
  const evil = "<img src=x onerror=alert(1)>🎉" + "长".repeat(500);
  const v = await open({ todos: [T("x", evil, { note: "<b>粗</b>\n第二行", tag: "<i>p</i>", date: "2026-03-01" })] });
  const card = v.$(".todo-card");
  assert.equal(card.querySelector("img"), null);
  assert.equal(card.querySelector(".todo-card-title span").textContent, evil);
  assert.equal(card.querySelector(".todo-card-note").textContent, "<b>粗</b>\n第二行");
  assert.equal(card.querySelector(".todo-chip").textContent, "<i>p</i>");
  assert.ok(card.querySelector(".todo-due").classList.contains("overdue"));
  // states are spelled out, "false" included: an empty value would read as no state at all
  assert.equal(card.querySelector(".todo-check").getAttribute("aria-checked"), "false");
  assert.deepEqual(v.$$(".todo-tab").map((b) => b.getAttribute("aria-pressed")), ["true", "false", "false", "false"]);
  v.page.close();
});

test("sidebar counts ignore period, keyword and tag filter; nested projects; a tag without a project", async () => {
  const todos = WORLD.concat([T("z", "孤儿标签", { tag: "  不存在的项目 ", date: "2026-03-04" })]);
  const mine = {
    todoTags: ["工作", "生活", "工作·子", "孤儿"],
    projectStyles: { "工作·子": { parent: "工作" }, 孤儿: { parent: "早删了" }, 生活: { icon: 5, color: "#FF6464", members: [{ uid: "u1", name: "甲" }, { uid: "u2" }] } },
  };
  const v = await open({ todos, mine });
  v.set({ view: "day", anchor: "2026-03-09", keyword: "zzz", tagFilter: "生活" });
  const rows = v.$$(".todo-side-row").map((r) => [r.querySelector(".todo-side-name").textContent, r.classList.contains("sub")]);
  assert.deepEqual(rows, [
    ["智能清单(7)", false], ["任务箱(2)", false], ["今天要做的事(2)", false],
    ["工作(1)", false], ["工作·子(1)", true], ["生活(2)", false], ["孤儿(0)", false],
  ]);
  const life = v.$$(".todo-side-row")[5];
  assert.equal(life.querySelector(".todo-share").getAttribute("title"), "2 位协作者");
  assert.match(life.querySelector(".todo-side-ic").getAttribute("style"), /#FF6464/);
  // the task keeps its unknown tag: it counts under no project and shows its chip
  v.set({ view: "all", keyword: "孤儿", tagFilter: "" });
  assert.equal(v.$(".todo-chip").textContent, "不存在的项目");
  // clicking a row sets the scope, keeping view and keyword
  v.click(v.$$(".todo-side-row")[1]);
  assert.equal(v.mod.state.scope, "inbox");
  assert.equal(v.mod.state.keyword, "孤儿");
  assert.ok(v.$$(".todo-side-row")[1].classList.contains("on"));
  // the heading collapses the project rows
  v.click(v.$(".todo-side-head"));
  assert.equal(v.$$(".todo-side-row.pj").length, 0);
  assert.equal(v.$(".todo-side-head").getAttribute("aria-expanded"), "false");
  v.click(v.$(".todo-side-head"));
  assert.equal(v.$$(".todo-side-row.pj").length, 4);
  assert.equal(v.$(".todo-side-head").getAttribute("aria-expanded"), "true");
  v.page.close();
});

test("completed section: every scope, newest completion first, toggled open", async () => {
  const todos = [
    T("a", "甲完成", { done: true, doneAt: 100, tag: "工作" }),
    T("b", "乙完成", { done: true, created: 300 }), // no doneAt: created counts
    T("c", "丙完成", { done: true, doneAt: 200, tag: "生活" }),
    T("d", "未完成", { tag: "工作" }),
  ];
  const v = await open({ todos, mine: { todoTags: ["工作", "生活"] } });
  v.set({ scope: "tag:工作" });
  assert.equal(v.$(".todo-done-bar span").textContent, "已经完成(3)");
  assert.ok(v.$(".todo-done-list").hidden);
  assert.equal(v.$$(".todo-done-list .todo-card").length, 0);
  v.click(v.$(".todo-done-bar"));
  const done = v.$$(".todo-done-list .todo-card").map((c) => c.dataset.id).join("");
  assert.equal(done, "bca");
  v.set({ tagFilter: "生活" });
  assert.equal(v.$(".todo-done-bar span").textContent, "已经完成(1)");
  v.set({ tagFilter: "", keyword: "没有这个" });
  assert.equal(v.$(".todo-done-bar"), null, "no bar without completed tasks");
  v.page.close();
});

test("completing a task plays the completion sound only when it becomes done", async () => {
  const v = await open({ todos: [T("a", "任务")] });
  const played = [];
  v.w.QM_SETTINGS.trigger = (k) => played.push(k);
  v.click(v.$(".todo-card .todo-check"));
  assert.equal(v.todos()[0].done, true);
  assert.equal(typeof v.todos()[0].doneAt, "number");
  assert.deepEqual(v.cards(), []);
  v.click(v.$(".todo-done-bar"));
  v.click(v.$(".todo-done-list .todo-check"));
  assert.equal(v.todos()[0].done, false);
  assert.deepEqual(played, ["done"]);
  v.page.close();
});

test("quick add: parser, scope and view defaults, project, toast, no double add", async () => {
  const v = await open({ mine: { todoTags: ["工作"] } });
  v.set({ scope: "today" });
  v.quickAdd("明天下午3点开会");
  let t = v.todos()[0];
  assert.deepEqual([t.title, t.date, t.time, t.tag], ["开会", "2026-03-05", "15:00", ""]);
  assert.equal(v.toast(), "已添加：2026-03-05 15:00");
  assert.equal(v.$("#q-add").value, "");
  assert.equal(v.w.document.activeElement, v.$("#q-add"));
  // a second Enter (a repeated key) finds the input empty and adds nothing
  v.enter(v.$("#q-add"));
  assert.equal(v.todos().length, 1);
  assert.ok(v.$(".modal"), "an empty Enter opens the full editor");
  v.click(v.$(".modal [data-act='cancel']"));

  v.quickAdd("扫地"); // scope today, no date word: today
  assert.deepEqual([v.todos()[0].date, v.toast()], ["2026-03-04", "已添加"]);

  // week view moved one week ahead: the task takes the anchor and stays visible
  v.set({ scope: "all", view: "week", anchor: "2026-03-04" });
  v.click(v.$("[data-act='next']"));
  assert.equal(v.mod.state.anchor, "2026-03-11");
  v.quickAdd("下周的事");
  assert.equal(v.todos()[0].date, "2026-03-11");
  assert.deepEqual(v.cards(), ["下周的事"]);

  // month view adds no date: the task disappears from the month list
  v.click(v.$("[data-view='month']"));
  v.quickAdd("不定期的事");
  assert.equal(v.todos()[0].date, "");
  assert.ok(!v.cards().includes("不定期的事"));

  // a project scope, else the tag filter, gives the project
  v.set({ view: "all", scope: "tag:工作" });
  v.quickAdd("项目任务");
  assert.equal(v.todos()[0].tag, "工作");
  v.set({ scope: "all", tagFilter: "工作" });
  v.quickAdd("过滤任务");
  assert.equal(v.todos()[0].tag, "工作");
  // an input method's Enter confirms the composition and adds nothing
  v.$("#q-add").value = "kaihui";
  v.$("#q-add").dispatchEvent(new v.w.KeyboardEvent("keydown", { key: "Enter", isComposing: true, bubbles: true }));
  assert.equal(v.todos()[0].title, "过滤任务");
  v.page.close();
});

test("quick add follows the parser settings", async () => {
  const off = await open({ settings: { nlpTime: false } });
  off.quickAdd("明天下午3点开会");
  assert.deepEqual([off.todos()[0].title, off.todos()[0].date, off.toast()], ["明天下午3点开会", "", "已添加"]);
  off.page.close();
  const keep = await open({ settings: { nlpStrip: false } });
  keep.quickAdd("明天下午3点开会");
  assert.deepEqual([keep.todos()[0].title, keep.todos()[0].date, keep.todos()[0].time], ["明天下午3点开会", "2026-03-05", "15:00"]);
  keep.page.close();
});

test("period navigation and navigator texts", async () => {
  const v = await open();
  const text = () => v.$(".todo-nav-text").textContent;
  assert.equal(v.$(".todo-nav"), null, "no navigator in the all view");
  v.click(v.$("[data-view='day']"));
  assert.equal(text(), "今天");
  v.click(v.$("[data-act='next']"));
  assert.equal(text(), "明天");
  v.click(v.$("[data-act='next']"));
  v.click(v.$("[data-act='next']"));
  assert.equal(text(), "3 月 7 日 周六");
  v.click(v.$("[data-view='day']")); // the active tab does nothing
  assert.equal(v.mod.state.anchor, "2026-03-07");
  v.click(v.$("[data-view='week']"));
  assert.equal(text(), "2026.03.01 — 03.07");
  v.set({ anchor: "2026-12-30" });
  assert.equal(text(), "2026.12.27 — 2027.01.02");
  v.click(v.$("[data-view='month']"));
  assert.equal(text(), "2026 年 3 月");
  v.set({ anchor: "2026-01-31" });
  v.click(v.$("[data-act='next']"));
  assert.equal(v.mod.state.anchor, "2026-02-01");
  v.click(v.$("[data-act='prev']"));
  v.click(v.$("[data-act='prev']"));
  assert.equal(text(), "2025 年 12 月");
  v.click(v.$("[data-view='all']"));
  assert.equal(v.mod.state.anchor, null);
  v.page.close();
});

test("empty states", async () => {
  const v = await open();
  const empty = () => [v.$(".todo-list .empty-title").textContent, v.$(".todo-list .empty").textContent.includes("在上面输入框敲一句")];
  assert.deepEqual(empty(), ["这里还没有任务", true]);
  v.click(v.$("[data-view='day']"));
  assert.deepEqual(empty(), ["这一天还没有安排", false]);
  v.click(v.$("[data-view='week']"));
  assert.deepEqual(empty(), ["这个时间段还没有安排", false]);
  v.page.close();
});

test("search box: opens empty, filters per keystroke without redrawing itself, closes when emptied", async () => {
  const v = await open({ todos: [T("a", "苹果"), T("b", "香蕉")] });
  v.click(v.$("[data-act='search']"));
  const box = v.$(".todo-search-input");
  assert.equal(v.w.document.activeElement, box);
  assert.deepEqual(v.cards().length, 2);
  box.value = "苹";
  box.setSelectionRange(1, 1);
  box.dispatchEvent(new v.w.Event("input", { bubbles: true }));
  assert.deepEqual(v.cards(), ["苹果"]);
  assert.equal(v.$(".todo-search-input"), box, "the same input keeps focus and caret");
  assert.equal(box.selectionStart, 1);
  // the search button clears a set keyword and closes the box
  v.click(v.$("[data-act='search']"));
  assert.equal(v.$(".todo-search-input"), null);
  assert.deepEqual(v.cards().length, 2);
  // pinyin being composed does not filter; the composed text does
  v.click(v.$("[data-act='search']"));
  const ime = v.$(".todo-search-input");
  ime.value = "xiang";
  ime.dispatchEvent(new v.w.InputEvent("input", { bubbles: true, isComposing: true }));
  assert.deepEqual(v.cards().length, 2);
  ime.value = "香";
  ime.dispatchEvent(new v.w.CompositionEvent("compositionend", { bubbles: true, data: "香" }));
  assert.deepEqual(v.cards(), ["香蕉"]);
  v.click(v.$("[data-act='search-clear']"));
  assert.equal(v.$(".todo-search-input"), null);
  // deleting the whole keyword closes the box too
  v.click(v.$("[data-act='search']"));
  v.type(v.$(".todo-search-input"), "香");
  v.type(v.$(".todo-search-input"), "");
  assert.equal(v.$(".todo-search-input"), null);
  v.page.close();
});

test("sort and tag popovers", async () => {
  const v = await open({ todos: [T("a", "乙", { created: 2 }), T("b", "甲", { created: 1, tag: "工作·子" })], mine: MINE });
  v.click(v.$("[data-act='sort']"));
  const rows = v.$$(".dropdown-menu .dd-item");
  assert.deepEqual(rows.map((r) => r.textContent.trim()), ["手动排序", "时间排序", "标题排序", "清单排序", "优先级排序"]);
  v.click(rows[2]);
  assert.equal(v.toast(), "标题排序");
  assert.equal(v.$("[data-act='sort']").textContent.trim(), "标题排序");
  assert.deepEqual(v.cards(), ["甲", "乙"]);
  v.click(v.$("[data-act='tags']"));
  const tags = v.$$(".dropdown-menu .dd-item");
  assert.deepEqual(tags.map((r) => r.textContent.trim()), ["全部标签", "工作", "生活", "工作·子"]);
  v.click(tags[3]);
  assert.equal(v.mod.state.tagFilter, "工作·子");
  assert.deepEqual(v.cards(), ["甲"]);
  assert.equal(v.$("[data-act='tags']").textContent.trim(), "工作·子");
  v.page.close();
});

test("list paging: only the first cards are in the page, more follow on demand", async () => {
  const many = Array.from({ length: 1000 }, (_, i) => T("k" + i, "任务 " + i, { created: i }));
  const v = await open({ todos: many });
  assert.equal(v.$$(".todo-list .todo-card").length, 60);
  assert.equal(v.w.QM_TODO_SCOPE.count, 1000);
  assert.equal(v.$(".todo-more-btn").textContent, "显示更多（还有 940 条）");
  v.click(v.$(".todo-more-btn"));
  assert.equal(v.$$(".todo-list .todo-card").length, 120);
  // a store change keeps how far the user has scrolled, and the cards that did not change
  const second = v.$$(".todo-list .todo-card")[1];
  v.click(v.$(".todo-card .todo-check"));
  const cards = v.$$(".todo-list .todo-card");
  assert.equal(cards.length, 120);
  assert.equal(cards[0], second, "unchanged cards are kept, not redrawn");
  assert.equal(cards[0].dataset.id, "k998");
  assert.equal(cards[119].dataset.id, "k879");
  assert.equal(v.$$(".todo-list > *").length, 121, "the cards and one more button");
  v.page.close();
});

function editor(v) {
  const m = v.$(".modal.todo-editor");
  return {
    node: m,
    field: (sel) => m.querySelector(sel),
    pick: (kind) => v.click(m.querySelector(`[data-pop='${kind}']`)),
    ok: () => v.click(m.querySelector("[data-act='ok']")),
    text: (kind) => m.querySelector(`[data-pop='${kind}']`).textContent.trim(),
  };
}

test("editor: mobile keys survive, priority 0 removes q, invalid stored values count as absent", async () => {
  const mobile = T("m", "手机端的任务", {
    date: "2026-03-06", time: "9:05", q: 2, tag: "工作", note: "备注",
    remindBefore: 15, repeat: { interval: 1, unit: "day", mode: "weekday" }, subtasks: [{ t: "子" }],
    members: [{ uid: "u" }], images: ["/uploads/a.jpg"], endTime: "10:00",
  });
  const v = await open({ todos: [mobile, T("bad", "坏数据", { date: "2026/3/6x", time: "99:99" })] });
  v.click(v.$(".todo-card[data-id='m'] .todo-card-title"));
  let e = editor(v);
  assert.equal(v.$(".modal-title").textContent, "编辑任务");
  assert.match(e.node.textContent, /提醒、重复、子任务、协作成员、配图等本批暂未在桌面端提供，保存时会原样保留。/);
  assert.deepEqual([e.text("date"), e.text("time"), e.text("q")], ["2026-03-06", "09:05", "重要不紧急（计划做）"]);
  e.pick("q");
  v.click(v.$(".pk-prios [data-q='0']"));
  assert.equal(e.text("q"), "未分类");
  e.field(".te-title").value = "  改过的标题  ";
  e.field(".te-tag").value = " 新标签 ";
  e.ok();
  const saved = v.todos().find((t) => t.id === "m");
  const { q, ...rest } = mobile;
  assert.equal(q, 2);
  assert.deepEqual(saved, { ...rest, title: "改过的标题", time: "09:05", tag: "新标签" });
  assert.ok(!("q" in saved));
  assert.equal(v.toast(), "已保存");
  assert.deepEqual(v.w.QM_STORE.field("mine").todoTags || [], [], "a typed tag creates no project");

  v.mod.edit("bad");
  e = editor(v);
  assert.deepEqual([e.text("date"), e.text("time")], ["选择日期", "选择时刻"]);
  v.click(e.node.querySelector("[data-act='cancel']"));
  v.page.close();
});

test("choosing a project clears a tag filter: its tasks show, and a task added there stays in sight", async () => {
  const v = await open({
    todos: [T("w", "写周报", { tag: "工作" }), T("r", "读书", { tag: "生活" })],
    mine: { todoTags: ["工作", "生活"] },
  });
  v.set({ scope: "all", tagFilter: "生活" });
  assert.deepEqual(v.cards(), ["读书"]);
  v.click(v.$(".todo-side-row[data-scope='tag:工作']"));
  assert.equal(v.mod.state.tagFilter, "");
  assert.deepEqual(v.cards(), ["写周报"]);
  v.quickAdd("开会");
  assert.equal(v.toast(), "已添加");
  assert.deepEqual(v.cards().sort(), ["写周报", "开会"].sort());
  v.page.close();
});

test("editor: unreadable stored date and time are kept; a task deleted meanwhile is offered as a new one", async () => {
  const v = await open({ todos: [T("bad", "坏数据", { date: "2026/3/6x", time: "99:99" }), T("gone", "将被删除", { note: "旧备注" })] });
  v.mod.edit("bad");
  let e = editor(v);
  e.field(".te-title").value = "改了标题";
  e.ok();
  const bad = v.todos().find((t) => t.id === "bad");
  assert.deepEqual([bad.title, bad.date, bad.time], ["改了标题", "2026/3/6x", "99:99"]);

  // A date can be cleared (and its time with it); the button shows only while there is one.
  v.w.QM_ACTIONS.updateTodo("bad", { date: "2026-03-06", time: "09:00" });
  v.mod.edit("bad");
  e = editor(v);
  const clear = e.field("[data-clear='date']");
  assert.equal(clear.hidden, false);
  v.click(clear);
  assert.equal(clear.hidden, true);
  assert.deepEqual([e.text("date"), e.text("time")], ["选择日期", "选择时刻"]);
  e.ok();
  const cleared = v.todos().find((t) => t.id === "bad");
  assert.deepEqual([cleared.date, cleared.time], ["", ""]);

  for (const keep of [false, true]) {
    v.mod.edit("gone");
    e = editor(v);
    e.field(".te-title").value = keep ? "另存的修改" : "放弃的修改";
    v.w.QM_ACTIONS.deleteTodo("gone"); // another device's deletion arrives while the editor is open
    v.$("#toast").textContent = "";
    e.ok();
    await new Promise((r) => setImmediate(r));
    assert.notEqual(v.toast(), "已保存");
    const ask = v.$(".modal");
    assert.equal(ask.querySelector(".modal-title").textContent, "任务已被删除");
    v.click(ask.querySelector(keep ? "[data-act='ok']" : ".modal-foot [data-act='cancel']"));
    await new Promise((r) => setImmediate(r));
    const titles = v.todos().map((t) => t.title);
    assert.equal(titles.includes("另存的修改"), keep);
    assert.equal(titles.includes("放弃的修改"), false);
    if (keep) {
      const copy = v.todos().find((t) => t.title === "另存的修改");
      assert.notEqual(copy.id, "gone");
      assert.equal(copy.note, "旧备注", "the task's other keys come along");
      assert.equal(v.toast(), "已另存为新任务");
    }
    v.w.QM_ACTIONS.addTodo(T("gone", "将被删除", { note: "旧备注" }));
  }
  v.page.close();
});

test("editor: new task, time without date sets today, date popover, empty title refused", async () => {
  const v = await open();
  v.mod.create({});
  let e = editor(v);
  assert.equal(v.$(".modal-title").textContent, "新建任务");
  assert.equal(e.node.querySelector(".te-delete"), null);
  e.pick("time");
  const slots = v.$$(".pk-times [data-time]");
  assert.equal(slots.length, 49);
  assert.deepEqual([slots[0].textContent, slots[1].textContent, slots[48].textContent], ["清除时刻", "00:00", "23:30"]);
  v.click(slots.find((s) => s.dataset.time === "15:30"));
  assert.deepEqual([e.text("date"), e.text("time")], ["2026-03-04", "15:30"]);
  // one popover at a time; its trigger toggles it; Escape closes the popover, not the dialog
  e.pick("q");
  assert.ok(v.$(".pk-prios"));
  e.pick("date");
  assert.equal(v.$(".pk-prios"), null);
  e.pick("date");
  assert.equal(v.$(".pk-cal"), null);
  e.pick("date");
  v.w.document.dispatchEvent(new v.w.KeyboardEvent("keydown", { key: "Escape", bubbles: true, cancelable: true }));
  assert.equal(v.$(".pk-cal"), null);
  assert.ok(v.$(".modal.todo-editor"));
  e.pick("date");
  const cal = v.$(".pk-cal");
  assert.equal(cal.querySelector(".pk-cal-title").textContent, "2026.03");
  const days = [...cal.querySelectorAll(".pk-day")];
  assert.equal(days.length, 42);
  assert.equal(days[0].dataset.day, "2026-03-01"); // 1 March 2026 is a Sunday
  assert.ok(cal.querySelector("[data-day='2026-03-04']").classList.contains("on"));
  v.click(cal.querySelector("[data-month='1']"));
  assert.equal(cal.querySelector(".pk-cal-title").textContent, "2026.04");
  assert.equal(cal.querySelectorAll(".pk-day")[0].dataset.day, "2026-03-29");
  assert.ok(cal.querySelector("[data-day='2026-03-29']").classList.contains("dim"));
  v.click(cal.querySelector("[data-day='2026-04-10']"));
  assert.equal(v.$(".pk-cal"), null, "a day closes the popover");
  assert.equal(e.text("date"), "2026-04-10");
  e.ok();
  assert.equal(v.toast(), "先写点什么吧");
  assert.ok(v.$(".modal.todo-editor"), "the dialog stays open");
  assert.equal(v.$(".todo-editor .field-error").textContent, "先写点什么吧", "told at the field too");
  assert.equal(v.w.document.activeElement, e.field(".te-title"));
  e.field(".te-title").value = "新任务";
  e.ok();
  const t = v.todos()[0];
  assert.deepEqual([t.title, t.date, t.time, "q" in t], ["新任务", "2026-04-10", "15:30", false]);
  assert.equal(v.toast(), "已创建");

  // create(draft) from the calendar or the matrix
  v.mod.create({ date: "2026-03-09", time: "08:00", q: 3, tag: "工作" });
  e = editor(v);
  assert.deepEqual([e.text("date"), e.text("time"), e.text("q"), e.field(".te-tag").value, e.field(".te-title").value],
    ["2026-03-09", "08:00", "紧急不重要（委托做）", "工作", ""]);
  e.field(".te-title").value = "来自日历";
  e.ok();
  assert.equal(v.todos()[0].q, 3);
  v.page.close();
});

test("editor: delete asks, then moves the task to the recycle bin", async () => {
  const v = await open({ todos: [T("d", "<要删的>", { subtasks: [1] })] });
  v.mod.edit("d");
  v.click(v.$(".te-delete"));
  assert.equal(v.$(".todo-editor"), null, "the editor closes first");
  assert.equal(v.$(".modal-title").textContent, "删除任务");
  assert.equal(v.$(".confirm-text").textContent, "「<要删的>」会先进回收站，30 天内可以恢复。");
  v.click(v.$(".modal [data-act='ok']"));
  await new Promise((r) => setImmediate(r));
  assert.deepEqual(v.todos(), []);
  const trash = v.w.QM_STORE.field("trash");
  assert.equal(trash[0].kind, "todo");
  assert.deepEqual(trash[0].payload.subtasks, [1]);
  assert.equal(v.toast(), "已删除");
  v.page.close();
});

test("the view state survives a module switch; nothing of the list runs while another module is mounted", async () => {
  const v = await open({ todos: [T("a", "甲")] });
  v.w.QM_MODULES.blank = { mount(body) { body.innerHTML = "<p class='blank'>空</p>"; } };
  v.set({ scope: "inbox", sort: "title", view: "week", anchor: "2026-03-04" });
  v.w.QM_SHELL.go("blank");
  v.w.QM_ACTIONS.addTodo({ title: "切走时加的" });
  assert.ok(v.$(".blank"), "no redraw over the other module");
  assert.equal(v.$(".todo-view"), null);
  v.w.QM_SHELL.go("todo");
  assert.deepEqual([v.mod.state.scope, v.mod.state.sort, v.mod.state.view], ["inbox", "title", "week"]);
  assert.ok(v.$(".todo-tab.on").textContent === "周");
  v.page.close();
});

test("keyboard: Enter on a focused card opens its editor once, also after a re-mount", async () => {
  const v = await open({ todos: [T("a", "甲")] });
  v.set({});
  const card = v.$(".todo-card");
  card.focus();
  card.dispatchEvent(new v.w.KeyboardEvent("keydown", { key: "Enter", bubbles: true, cancelable: true }));
  assert.equal(v.$$(".modal.todo-editor").length, 1);
  assert.equal(v.$(".te-title").value, "甲");
  v.page.close();
});

test("a store change while a \"···\" menu is open: isOpen() follows the page, Escape passes on", async () => {
  const v = await open({ todos: [T("a", "甲")] });
  const heard = [];
  v.w.addEventListener("keydown", (e) => heard.push(e.key));
  v.click(v.$(".todo-side-row .todo-side-more"));
  assert.ok(v.w.QM_DD.isOpen());
  v.w.QM_ACTIONS.addTodo({ title: "别的设备同步来的" }); // the sidebar redraws its counts
  assert.equal(v.w.QM_DD.isOpen(), !!v.$(".dropdown-menu"));
  v.w.document.body.dispatchEvent(new v.w.KeyboardEvent("keydown", { key: "Escape", bubbles: true, cancelable: true }));
  assert.deepEqual(heard, ["Escape"]);
  v.page.close();
});
