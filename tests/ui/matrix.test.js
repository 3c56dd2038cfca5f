"use strict";
// The priority matrix in the real page (frame, store, actions, kit, popovers, parser, task
// editor) in jsdom, at a fixed clock.
const test = require("node:test");
const assert = require("node:assert");
const { createAppPage } = require("./harness");

// Wednesday 4 March 2026, 10:00 local time.
const NOW = new Date(2026, 2, 4, 10, 0, 0).getTime();
const T = (id, title, extra = {}) => ({ id, title, done: false, date: "", time: "", tag: "", note: "", created: 0, ...extra });
const MINE = { todoTags: ["工作", "生活"] };

async function open({ todos = [], mine = MINE, prefs, storage = {} } = {}) {
  const store = { qimu_payload_v1: JSON.stringify({ todos, mine }), ...storage };
  if (prefs !== undefined) store.qimu_quadrant_prefs = typeof prefs === "string" ? prefs : JSON.stringify(prefs);
  const page = await createAppPage({ now: NOW, storage: store });
  const w = page.window;
  w.QM_SHELL.go("matrix");
  const $ = (sel) => w.document.querySelector(sel);
  const $$ = (sel) => [...w.document.querySelectorAll(sel)];
  const click = (node) => {
    assert.ok(node, "a node to click");
    node.dispatchEvent(new w.MouseEvent("click", { bubbles: true, cancelable: true }));
  };
  const v = {
    page, w, $, $$, click,
    todos: () => w.QM_STORE.field("todos"),
    toast: () => $("#toast").textContent,
    /** Titles per quadrant, Ⅰ to Ⅳ. */
    quads: () => [1, 2, 3, 4].map((q) => $$(`.mx-quad[data-q="${q}"] .mx-row-title`).map((n) => n.textContent)),
    chips: () => ["time", "q", "tag"].map((k) => $(`[data-act="chip-${k}"]`).textContent.trim()),
    row: (id) => $$(".mx-row").find((r) => r.dataset.id === id),
    key(node, key, extra = {}) {
      node.dispatchEvent(new w.KeyboardEvent("keydown", { key, bubbles: true, cancelable: true, ...extra }));
    },
    add(text) {
      const input = $(".mx-input");
      input.value = text;
      v.key(input, "Enter");
    },
    menuPick(label) {
      click($$(".dropdown-menu .dd-item").find((n) => n.querySelector(".dd-label").textContent === label));
    },
    close() {
      page.close();
    },
  };
  return v;
}

const WORLD = [
  T("a", "两小时后", { date: "2026-03-04", time: "12:00", created: 1 }),
  T("b", "一小时前", { date: "2026-03-04", time: "09:00", created: 2 }),
  T("c", "明天九点", { date: "2026-03-05", time: "09:00", created: 3, tag: "工作" }),
  T("d", "三天后", { date: "2026-03-07", time: "09:00", created: 4 }),
  T("e", "昨天有时刻", { date: "2026-03-03", time: "18:00", created: 5 }),
  T("f", "只有日期", { date: "2026-03-04", created: 6 }),
  T("g", "什么都没有", { created: 7 }),
  T("h", "<img src=x onerror=alert(1)>委托", { date: "2026-03-20", q: 3, created: 8, tag: "<b>p</b>" }),
  T("i", "已完成", { q: 1, done: true, doneAt: 5, created: 9 }),
  T("j", "字符串优先级", { q: "2", created: 10 }),
  T("k", "小数优先级", { q: 1.5, created: 11 }),
];

test("four cards: placement, order, counts, labels, empty text and literal markup", async () => {
  const v = await open({ todos: WORLD });
  assert.equal(v.$(".mx-title").textContent, "四象限");
  assert.ok(v.$(".main-top").hidden, "the frame's title row is hidden");
  assert.deepEqual(v.quads(), [
    ["两小时后"],
    ["明天九点", "字符串优先级"],
    ["一小时前", "<img src=x onerror=alert(1)>委托"],
    ["昨天有时刻", "三天后", "小数优先级", "什么都没有", "只有日期"], // due moments first, then newest created
  ]);
  assert.equal(v.$(".mx-quad img"), null);
  const heads = v.$$(".mx-quad-head").map((h) => [h.querySelector(".mx-num").textContent, h.querySelector(".mx-quad-name").textContent,
    h.querySelector(".mx-quad-count").textContent, h.querySelector(".mx-quad-add").title]);
  assert.deepEqual(heads, [
    ["Ⅰ", "重要且紧急", "1", "在这一格新建任务"], ["Ⅱ", "重要不紧急", "2", "在这一格新建任务"],
    ["Ⅲ", "紧急不重要", "2", "在这一格新建任务"], ["Ⅳ", "不重要不紧急", "5", "在这一格新建任务"],
  ]);
  const c = v.row("c");
  assert.deepEqual([c.querySelector(".mx-tag").textContent, c.querySelector(".mx-due").textContent], ["工作", "明天 09:00"]);
  assert.equal(v.row("h").querySelector(".mx-tag").textContent, "<b>p</b>");
  assert.equal(v.row("f").querySelector(".mx-due").textContent, "今天");
  assert.equal(v.row("g").querySelector(".mx-due"), null);
  assert.equal(v.row("a").querySelector(".mx-check").title, "切换完成");

  // the range "今天" leaves the first and third cards; the others show the empty text
  v.click(v.$('[data-act="range"]'));
  assert.deepEqual(v.$$(".dropdown-menu .dd-item.active").map((n) => n.textContent), ["全部"]);
  v.menuPick("今天");
  assert.equal(v.$(".mx-range").textContent, "今天");
  assert.deepEqual(v.quads(), [["两小时后"], [], ["一小时前"], ["只有日期"]]);
  assert.equal(v.$('.mx-quad[data-q="2"] .mx-empty').textContent, "这一格是空的，点右上角 + 加一条");
  assert.equal(JSON.parse(v.w.localStorage.getItem("qimu_quadrant_prefs")).range, "今天");
  v.close();
});

test("rows: the check toggles, the rest of the row opens the task editor, a priority change moves it", async () => {
  const v = await open({ todos: WORLD });
  v.row("a").querySelector(".mx-check").focus();
  v.click(v.row("a").querySelector(".mx-check"));
  assert.equal(v.todos().find((t) => t.id === "a").done, true);
  assert.equal(v.row("a"), undefined, "completed tasks are hidden");
  assert.equal(v.w.document.activeElement, v.$('.mx-quad[data-q="1"] .mx-quad-add'), "the focus stays in the card");

  v.click(v.row("d").querySelector(".mx-due"));
  const editor = v.$(".modal.todo-editor");
  assert.equal(v.$(".modal-title").textContent, "编辑任务");
  v.click(editor.querySelector("[data-pop='q']"));
  v.click(v.$(".pk-prios [data-q='1']"));
  v.click(editor.querySelector("[data-act='ok']"));
  assert.deepEqual(v.quads()[0], ["三天后"]);

  // showDone lists the completed task after the open ones
  v.click(v.$('[data-act="filter"]'));
  v.click(v.$('.mx-filters [data-f="showDone"]'));
  assert.deepEqual(v.quads()[0], ["三天后", "两小时后", "已完成"]);
  assert.ok(v.row("i").classList.contains("done"));
  assert.equal(v.row("i").querySelector(".mx-check").getAttribute("aria-pressed"), "true");
  v.close();
});

test("quick add: the picked day wins over the sentence, its time fills in, priority chip, toast, draft reset", async () => {
  const v = await open();
  const input = v.$(".mx-input");
  input.value = "明天下午3点开会"; // typed before the chips: choosing values keeps it
  v.click(v.$('[data-act="chip-q"]'));
  v.menuPick("重要不紧急");
  v.click(v.$('[data-act="chip-time"]'));
  v.click(v.$('.mx-picker [data-day="2026-03-07"]'));
  v.click(v.$('.mx-picker [data-act="ok"]'));
  assert.equal(v.$(".mx-picker"), null);
  assert.deepEqual(v.chips(), ["时间：3月7日", "重要不紧急", "标签"]);
  assert.ok(v.$('[data-act="chip-q"]').classList.contains("on"));
  assert.equal(v.$(".mx-input"), input);
  assert.equal(input.value, "明天下午3点开会");

  v.key(input, "Enter", { isComposing: true }); // an input method's Enter adds nothing
  assert.equal(v.todos().length, 0);
  v.key(input, "Enter");
  const t = v.todos()[0];
  assert.deepEqual([t.title, t.date, t.time, t.q, t.tag], ["开会", "2026-03-07", "15:00", 2, ""]);
  assert.ok(!("remindBefore" in t) && !("repeat" in t));
  assert.equal(v.toast(), "已添加 · 重要不紧急");
  assert.deepEqual(v.chips(), ["时间", "优先级", "标签"], "the draft is reset");
  assert.equal(input.value, "");
  assert.equal(v.w.document.activeElement, v.$(".mx-input"));
  assert.deepEqual(v.quads()[1], ["开会"]);

  // nothing chosen: the matrix places it; the priority picked twice is cleared
  v.click(v.$('[data-act="chip-q"]'));
  v.menuPick("紧急不重要");
  v.click(v.$('[data-act="chip-q"]'));
  assert.deepEqual(v.$$(".dropdown-menu .dd-item.active").map((n) => n.querySelector(".dd-label").textContent), ["紧急不重要"]);
  v.menuPick("紧急不重要");
  assert.equal(v.chips()[1], "优先级");
  v.add("今天11点 <b>写</b>");
  assert.deepEqual([v.todos()[0].title, v.todos()[0].time, v.toast()], ["<b>写</b>", "11:00", "已添加 · 自动判定"]);
  assert.deepEqual(v.quads()[0], ["<b>写</b>"]);
  v.close();
});

test("time picker: month grid with lunar days, time switch, 48 times, repetition, reminder, cancel, kept state", async () => {
  const v = await open();
  const chip = v.$('[data-act="chip-time"]');
  v.click(chip);
  const pick = () => v.$(".mx-picker");
  const cells = v.$$(".mx-picker .pk-day");
  assert.equal(cells.length, 42);
  assert.equal(cells[0].dataset.day, "2026-03-01"); // the Sunday on or before the first
  assert.equal(v.$(".mx-picker .pk-cal-title").textContent, "2026.03");
  assert.deepEqual(v.$$(".mx-picker .pk-cal-week span").map((n) => n.textContent).join(""), "日一二三四五六");
  // lunar labels: 2026-03-04 is 正月十六, 2026-03-19 the first day of the second month
  const label = (day) => v.$(`.mx-picker [data-day="${day}"] .pk-lunar`).textContent;
  assert.deepEqual([label("2026-03-04"), label("2026-03-19")], ["十六", "二月"]);
  assert.ok(v.$('.mx-picker [data-day="2026-03-04"]').classList.contains("today"));
  assert.ok(v.$('.mx-picker [data-day="2026-02-28"]') === null && cells[41].classList.contains("dim"));

  // the time list needs the switch; it starts at 22:00
  const timeBtn = () => pick().querySelector('[data-open="time"]');
  assert.equal(timeBtn().textContent.trim(), "22:00");
  assert.ok(timeBtn().disabled);
  v.click(v.$('.mx-picker [data-day="2026-03-05"]')); // a Thursday; the panel stays open
  assert.ok(v.$('.mx-picker [data-day="2026-03-05"]').classList.contains("on"));
  const sw = pick().querySelector('[data-act="time-on"]');
  sw.checked = true;
  sw.dispatchEvent(new v.w.Event("change", { bubbles: true }));
  assert.equal(timeBtn().disabled, false);
  v.click(timeBtn());
  const times = v.$$(".mx-picker [data-pick='time']").map((n) => n.textContent);
  assert.deepEqual([times.length, times[0], times[1], times[47]], [48, "00:00", "00:30", "23:30"]);
  v.click(v.$(".mx-picker [data-pick='time'][data-value='08:30']"));
  v.click(pick().querySelector('[data-open="repeat"]'));
  assert.deepEqual(v.$$(".mx-picker [data-pick='repeat']").map((n) => n.textContent), ["不重复", "每天", "工作日", "每周", "每月"]);
  v.click(v.$(".mx-picker [data-pick='repeat'][data-value='每周']"));
  v.click(pick().querySelector('[data-open="remind"]'));
  assert.deepEqual(v.$$(".mx-picker [data-pick='remind']").map((n) => n.textContent),
    ["准时", "提前5分钟", "提前15分钟", "提前30分钟", "提前1小时"]);
  // a click elsewhere in the panel closes the small list
  v.click(pick().querySelector(".mx-pick-label"));
  assert.equal(v.$(".mx-picker .mx-pick-list"), null);
  v.click(pick().querySelector('[data-act="ok"]'));
  assert.deepEqual(v.chips()[0], "时间：明天 08:30");

  v.add("晨跑");
  let t = v.todos()[0];
  assert.deepEqual([t.date, t.time, t.remindBefore, t.repeat],
    ["2026-03-05", "08:30", 0, { interval: 1, unit: "week", mode: "weekday", weekdays: [4] }]);

  // the picker keeps its state after the quick add; "取消" changes nothing
  v.click(chip);
  assert.ok(v.$('.mx-picker [data-day="2026-03-05"]').classList.contains("on"));
  assert.equal(timeBtn().textContent.trim(), "08:30");
  v.click(pick().querySelector('[data-act="clear-time"]'));
  assert.equal(timeBtn().textContent.trim(), "选择时间");
  v.click(pick().querySelector('[data-act="cancel"]'));
  assert.equal(pick(), null);
  assert.equal(v.chips()[0], "时间");
  assert.equal(v.w.document.activeElement, chip);
  // a picked day without a time stores no reminder
  v.click(chip);
  assert.equal(timeBtn().textContent.trim(), "08:30", "the cancelled changes are gone");
  v.click(pick().querySelector('[data-act="clear-time"]'));
  v.click(v.$(".mx-picker [data-month='1']"));
  assert.equal(v.$(".mx-picker .pk-cal-title").textContent, "2026.04");
  v.click(pick().querySelector('[data-act="ok"]'));
  v.add("无时刻");
  t = v.todos()[0];
  assert.deepEqual([t.date, t.time, "remindBefore" in t], ["2026-03-05", "", false]);
  v.click(chip);
  assert.equal(v.$(".mx-picker .pk-cal-title").textContent, "2026.04", "the shown month is kept");
  v.close();
});

test("filter panel: switch, project, task filter, thresholds; quick add and + take the filtered project", async () => {
  const todos = [
    T("a", "工作两小时后", { date: "2026-03-04", time: "12:00", tag: "工作" }),
    T("b", "生活三天后", { date: "2026-03-07", time: "09:00", tag: "生活" }),
  ];
  const v = await open({ todos, prefs: { smartToday: 5, smartOther: "下周" } });
  const funnel = v.$('[data-act="filter"]');
  v.click(funnel);
  const panel = () => v.$(".mx-filters");
  const trigger = (key) => panel().querySelector(`[data-f="${key}"]`);
  const options = () => [...panel().querySelectorAll(".mx-f-opt")].map((o) => o.textContent.trim() + (o.classList.contains("on") ? "*" : "") + (o.disabled ? "!" : ""));
  assert.deepEqual([...panel().querySelectorAll(".mx-f-label")].map((n) => n.textContent),
    ["显示“已完成”任务", "所属目录", "任务过滤", "今日紧急智能判定", "非今日紧急智能判定"]);
  // stored thresholds that are not offered still work but mark no choice
  v.click(trigger("smartToday"));
  assert.deepEqual(options(), ["1小时", "2小时", "3小时", "6小时", "12小时"]);
  v.click(trigger("taskFilter"));
  assert.deepEqual(options(), ["所有人的任务*", "仅我的任务!"]);
  v.click(panel().querySelector(".mx-f-opt[disabled]"));
  assert.ok(panel().querySelector(".mx-f-list"), "a disabled choice does nothing");
  v.click(trigger("smartToday"));
  v.click([...panel().querySelectorAll(".mx-f-opt")].find((o) => o.textContent === "1小时"));
  assert.deepEqual(v.quads(), [[], [], ["工作两小时后"], ["生活三天后"]]);
  assert.ok(panel(), "the panel stays open after a change");
  assert.equal(v.w.document.activeElement, trigger("smartToday"));
  v.click(trigger("smartOther"));
  v.click([...panel().querySelectorAll(".mx-f-opt")].find((o) => o.textContent === "本周"));
  assert.deepEqual(v.quads(), [[], ["生活三天后"], ["工作两小时后"], []]);
  v.click(trigger("dir"));
  assert.deepEqual(options(), ["智能清单*", "工作", "生活"]);
  v.click([...panel().querySelectorAll(".mx-f-opt")].find((o) => o.textContent === "工作"));
  assert.equal(trigger("dir").textContent.trim(), "工作");
  assert.deepEqual(v.quads(), [[], [], ["工作两小时后"], []]);
  assert.deepEqual(JSON.parse(v.w.localStorage.getItem("qimu_quadrant_prefs")),
    { range: "全部", showDone: false, dir: "工作", taskFilter: "all", smartToday: 1, smartOther: "本周" });
  v.key(v.w.document, "Escape");
  assert.equal(panel(), null);

  // with the project filter and no tag chip, a quick add gets that project and stays in sight
  v.add("整理需求");
  assert.equal(v.todos()[0].tag, "工作");
  assert.deepEqual(v.quads()[3], ["整理需求"]);
  // a chosen tag wins
  v.click(v.$('[data-act="chip-tag"]'));
  assert.deepEqual(v.$$(".dropdown-menu .dd-label").map((n) => n.textContent), ["默认（不指定）", "工作", "生活"]);
  v.menuPick("生活");
  assert.equal(v.chips()[2], "生活");
  v.add("买菜");
  assert.equal(v.todos()[0].tag, "生活");

  // "+" opens the new-task editor with the quadrant, the project and the draft's day
  v.click(v.$('[data-act="chip-time"]'));
  v.click(v.$('.mx-picker [data-day="2026-03-09"]'));
  v.click(v.$('.mx-picker [data-act="ok"]'));
  v.click(v.$('.mx-quad[data-q="2"] .mx-quad-add'));
  const editor = v.$(".modal.todo-editor");
  assert.equal(v.$(".modal-title").textContent, "新建任务");
  assert.deepEqual([editor.querySelector("[data-pop='date']").textContent, editor.querySelector(".te-tag").value,
    editor.querySelector("[data-pop='q']").textContent.trim()], ["2026-03-09", "工作", "重要不紧急（计划做）"]);
  v.click(editor.querySelector("[data-act='cancel']"));

  // without the task module the editor cannot open
  delete v.w.QM_MODULES.todo;
  v.click(v.$('.mx-quad[data-q="1"] .mx-quad-add'));
  assert.equal(v.toast(), "新建弹窗不可用");
  v.w.QM_UI.toast("");
  v.add("");
  assert.equal(v.toast(), "新建弹窗不可用");
  v.close();
});

test("unreadable preferences give the defaults; leaving the module resets the draft, not the picker", async () => {
  const v = await open({ todos: WORLD, prefs: "{broken" });
  assert.equal(v.$(".mx-range").textContent, "全部");
  assert.equal(v.quads()[0].length, 1);
  v.click(v.$('[data-act="chip-tag"]'));
  v.menuPick("工作");
  v.click(v.$('[data-act="chip-time"]'));
  v.click(v.$('.mx-picker [data-day="2026-03-10"]'));
  v.click(v.$('.mx-picker [data-act="ok"]'));
  v.w.QM_SHELL.go("todo");
  v.w.QM_SHELL.go("matrix");
  assert.deepEqual(v.chips(), ["时间", "优先级", "标签"]);
  v.click(v.$('[data-act="chip-time"]'));
  assert.ok(v.$('.mx-picker [data-day="2026-03-10"]').classList.contains("on"));
  v.close();
});

test("many tasks: cards show a page at a time; a redraw keeps the scroll positions", async () => {
  const todos = [];
  for (let i = 0; i < 130; i++) todos.push(T("n" + i, "第 " + i + " 条", { q: 4, created: i }));
  const v = await open({ todos });
  const list = () => v.$('.mx-quad-list[data-q="4"]');
  assert.equal(list().querySelectorAll(".mx-row").length, 30);
  assert.equal(list().querySelector(".mx-more").textContent, "显示更多（还有 100 条）");
  v.click(list().querySelector(".mx-more"));
  assert.equal(list().querySelectorAll(".mx-row").length, 60);
  list().scrollTop = 400;
  const kept = v.row("n100");
  kept.querySelector(".mx-row-main").focus();
  v.w.QM_ACTIONS.addTodo({ title: "同步来的", q: 1 });
  assert.equal(list().scrollTop, 400);
  assert.equal(list().querySelectorAll(".mx-row").length, 60, "the shown rows are kept across redraws");
  assert.equal(v.row("n100"), kept, "an unchanged row stays in the page");
  assert.equal(v.w.document.activeElement, kept.querySelector(".mx-row-main"));
  assert.equal(v.quads()[0][0], "同步来的");
  // a changed row is drawn again; a completed one hands the focus to its neighbour
  v.w.QM_ACTIONS.updateTodo("n100", { title: "改过" });
  assert.notEqual(v.row("n100"), kept);
  assert.equal(v.row("n100").querySelector(".mx-row-title").textContent, "改过");
  v.row("n129").querySelector(".mx-check").focus();
  v.click(v.row("n129").querySelector(".mx-check"));
  assert.equal(v.w.document.activeElement, v.row("n128").querySelector(".mx-check"));
  v.close();
});
