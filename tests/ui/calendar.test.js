"use strict";
// The calendar in the real page (frame, store, kit, popovers, the task list's editor) in jsdom.
const test = require("node:test");
const assert = require("node:assert");
const { createAppPage } = require("./harness");

// Wednesday 4 March 2026, 10:20 local time.
const NOW = new Date(2026, 2, 4, 10, 20).getTime();

const T = (id, title, extra = {}) => ({ id, title, done: false, date: "2026-03-04", time: "", tag: "", created: 0, ...extra });

async function open({ todos = [], mine = {}, prefs } = {}) {
  const storage = { qimu_payload_v1: JSON.stringify({ todos, mine }) };
  if (prefs !== undefined) storage.qimu_calendar_prefs = typeof prefs === "string" ? prefs : JSON.stringify(prefs);
  const page = await createAppPage({ now: NOW, storage });
  const w = page.window;
  const mod = w.QM_MODULES.calendar;
  const $ = (sel) => w.document.querySelector(sel);
  const $$ = (sel) => [...w.document.querySelectorAll(sel)];
  const click = (node, init = {}) => node.dispatchEvent(new w.MouseEvent("click", { bubbles: true, cancelable: true, ...init }));
  const act = (name) => click($(`.cal-head [data-act='${name}']`));
  const change = (node, value) => {
    if (node.type === "checkbox") node.checked = value;
    else node.value = String(value);
    node.dispatchEvent(new w.Event("change", { bubbles: true }));
  };
  w.QM_SHELL.go("calendar");
  return {
    page, w, mod, $, $$, click, act, change,
    header: () => $(".cal-date").textContent,
    cell: (day) => $(`.cal-cells [data-day='${day}']`),
    bars: (day) => [...$(`.cal-cells [data-day='${day}']`).querySelectorAll(".cal-bar")].map((b) => b.textContent),
    toast: () => $("#toast").textContent,
    todos: () => JSON.stringify(w.QM_STORE.field("todos")),
    stored: () => JSON.parse(w.localStorage.getItem("qimu_calendar_prefs")),
    view(key) { click($(`.cal-head [data-view='${key}']`)); },
  };
}

test("month view: the grid, its cells and their bars; bad records never break it or get written", async () => {
  const long = "长".repeat(500);
  const todos = [
    T("a", "写周报", { time: "09:00" }), T("b", "<img src=x onerror=alert(1)>", { tag: "<b>工作</b>" }), T("c", long),
    T("d", "四"), T("e", "五"), T("f", "站会", { time: "08:30" }), T("l", long, { date: "2026-03-05" }),
    T("g", "坏日期", { date: "2026-02-31" }), T("h", "数字日期", { date: 20260304 }), { title: "没有 id" },
    T("i", "月底", { date: "2026-04-04" }), null,
  ];
  const c = await open({ todos });
  const before = c.todos();
  assert.equal(c.$(".main-top").hidden, true, "the frame's title row is hidden");
  assert.equal(c.header(), "2026-03");
  const cells = c.$$(".cal-cells .cal-cell");
  assert.equal(cells.length, 42);
  assert.deepEqual([cells[0].dataset.day, cells[41].dataset.day], ["2026-03-01", "2026-04-11"]);
  const today = c.cell("2026-03-04");
  assert.ok(today.classList.contains("sel") && today.classList.contains("today"));
  assert.equal(today.getAttribute("aria-pressed"), "true");
  assert.equal(today.title, "2026-03-04 正月十六");
  // Timed first, then untimed in stored order; three bars and the rest counted.
  assert.deepEqual(c.bars("2026-03-04"), ["站会", "写周报", "<img src=x onerror=alert(1)>"]);
  assert.equal(today.querySelector(".cal-more").textContent, "还有 3 条…");
  assert.equal(c.$$(".cal-cells img, .cal-cells b").length, 0, "titles and tags are text");
  assert.ok(c.cell("2026-04-04").classList.contains("dim"));
  assert.equal(c.cell("2026-04-04").querySelector(".cal-mark").textContent, "休");
  assert.deepEqual(c.bars("2026-04-04"), ["月底"]);
  assert.equal(c.cell("2026-03-01").querySelector(".cal-sub").textContent, "第10周");
  // A long title is cut by the style only: the bar keeps it whole, and as its tooltip.
  const longBar = c.cell("2026-03-05").querySelector(".cal-bar");
  assert.deepEqual([longBar.textContent, longBar.title], [long, long]);

  // Drawing and navigating write nothing to the tasks.
  c.click(c.cell("2026-04-04"));
  assert.equal(c.header(), "2026-04");
  assert.equal(c.mod.state.selected, "2026-04-04");
  c.view("week");
  c.view("day");
  c.act("today");
  assert.equal(c.todos(), before);
  assert.deepEqual(c.page.errors, []);
  c.page.close();
});

test("pager, tabs and 今天: the header follows, months go to the 1st", async () => {
  const c = await open();
  c.mod.state.selected = "2026-01-31";
  c.w.QM_SHELL.go("calendar");
  const steps = [
    [null, "2026-01", "2026-01-31"],
    ["next", "2026-02", "2026-02-01"],
    ["prev", "2026-01", "2026-01-01"],
    ["prev", "2025-12", "2025-12-01"],
    ["week", "2025-11-30 ~ 2025-12-06", "2025-12-01"],
    ["next", "2025-12-07 ~ 2025-12-13", "2025-12-08"],
    ["threeDay", "2025-12-08", "2025-12-08"],
    ["next", "2025-12-11", "2025-12-11"],
    ["day", "2025-12-11", "2025-12-11"],
    ["prev", "2025-12-10", "2025-12-10"],
    ["today", "2026-03-04", "2026-03-04"],
    ["month", "2026-03", "2026-03-04"],
  ];
  for (const [step, header, selected] of steps) {
    if (step === "next" || step === "prev" || step === "today") c.act(step);
    else if (step) c.view(step);
    assert.equal(c.header(), header, `after ${step}`);
    assert.equal(c.mod.state.selected, selected, `after ${step}`);
  }
  // The view and the day survive leaving the module.
  c.view("week");
  c.w.QM_SHELL.go("todo");
  c.w.QM_SHELL.go("calendar");
  assert.equal(c.header(), "2026-03-01 ~ 2026-03-07");
  c.page.close();
});

test("time axis: blocks, marks, the red dot, the current-time line and the empty-day hint", async () => {
  const todos = [
    T("a", "会议", { time: "14:00" }), T("b", "短", { time: "14:00", endTime: "14:05" }),
    T("c", "倒挂", { time: "09:10", endTime: "08:00", done: true }), T("d", "太早", { time: "01:00" }),
    T("e", "无时刻"), T("f", "明天", { date: "2026-03-05", time: "16:30", endTime: "18:00" }),
  ];
  const c = await open({ todos, prefs: { defaultMinutes: 120 } });
  c.view("week");
  const block = (id) => c.$(`.cal-block[data-id='${id}']`);
  assert.deepEqual([block("a").style.top, block("a").style.height], ["840px", "140px"]);
  assert.deepEqual([block("b").style.top, block("b").style.height], ["840px", "20px"]);
  assert.equal(block("c").style.height, "140px", "an end before the start gives the default duration");
  assert.equal(block("d"), null, "before the axis");
  assert.equal(block("a").title, "14:00 会议");
  assert.ok(block("a").querySelector(".cal-dot") && !block("c").querySelector(".cal-dot"));
  assert.ok(block("c").classList.contains("done"));
  assert.equal(c.$$(".cal-col[data-col='2026-03-04'] .cal-block").map((b) => b.dataset.id).join(), "c,a,b");
  const marks = Object.fromEntries(c.$$(".cal-hour").map((h) => [h.querySelector(".cal-hour-label").textContent,
    [...h.querySelectorAll(".cal-hour-mark")].map((m) => m.textContent)]).filter(([, m]) => m.length));
  // 01:00 (before the axis) ends at 03:00 and 14:00 at 16:00: both equal a row's own label.
  assert.deepEqual(marks, { "09:00": ["09:10"], "11:00": ["11:10"], "14:00": ["14:05"], "16:00": ["16:30"] });
  assert.equal(Math.round(parseFloat(c.$(".cal-now").style.top)), 583); // (10:20 − 02:00) × 70
  assert.equal(c.$(".cal-heads .today").dataset.day, "2026-03-04");
  assert.equal(c.$(".cal-empty"), null, "only the day view has the hint");

  c.view("day");
  assert.equal(c.$(".cal-empty"), null, "a task at 01:00 still counts as a timed task");
  c.act("next");
  assert.equal(c.$(".cal-empty"), null);
  c.act("next");
  assert.equal(c.$(".cal-empty").textContent, "这一天还没有安排");
  assert.equal(c.$(".cal-now"), null, "today is not shown");
  c.page.close();
});

test("clicks on the axis: a column opens the new-task editor at that hour, a block the task's editor", async () => {
  const c = await open({ todos: [T("a", "会议", { time: "09:00" })] });
  c.view("week");
  c.click(c.$(".cal-col[data-col='2026-03-06']"), { clientY: 14 * 70 - 2 * 70 + 35 });
  assert.equal(c.mod.state.selected, "2026-03-06");
  let editor = c.$(".modal.todo-editor");
  assert.ok(editor, "the editor is open");
  assert.equal(editor.querySelector("[data-pop='date']").textContent, "2026-03-06");
  assert.equal(editor.querySelector("[data-pop='time']").textContent, "14:00");
  c.click(editor.querySelector("[data-act='cancel']"));

  c.click(c.$(".cal-col[data-col='2026-03-05']"), { clientY: 99999 });
  editor = c.$(".modal.todo-editor");
  assert.equal(editor.querySelector("[data-pop='time']").textContent, "23:00", "clamped to the last hour");
  c.click(editor.querySelector("[data-act='cancel']"));

  c.click(c.$(".cal-block[data-id='a'] .cal-block-title"));
  editor = c.$(".modal.todo-editor");
  assert.equal(editor.querySelector(".te-title").value, "会议");
  c.click(editor.querySelector("[data-act='cancel']"));

  c.act("new");
  editor = c.$(".modal.todo-editor");
  assert.deepEqual([editor.querySelector("[data-pop='date']").textContent, editor.querySelector("[data-pop='time']").textContent],
    ["2026-03-05", "选择时刻"]);
  c.click(editor.querySelector("[data-act='cancel']"));

  // Without the task list's editor, creation explains itself.
  delete c.w.QM_MODULES.todo;
  c.act("new");
  assert.equal(c.toast(), "清单模块未就绪");
  c.page.close();
});

test("settings panel: every change is saved at once, the axis range stays a range", async () => {
  const c = await open({ todos: [T("a", "做完了", { done: true, tag: "abc" }), T("b", "abc 的事", { tag: "abc" })], prefs: { hourStart: 22, hourEnd: 24 } });
  c.act("settings");
  const pref = (key) => c.$(`.cal-panel [data-pref='${key}']`);
  const options = (key) => [...pref(key).options].map((o) => o.textContent);
  assert.deepEqual(options("hourStart"), ["00:00", "02:00", "06:00", "22:00"]);
  assert.deepEqual(options("hourEnd"), ["22:00", "24:00"]);
  assert.deepEqual(options("defaultMinutes"), ["15 分钟", "30 分钟", "60 分钟", "120 分钟"]);
  assert.equal(c.$(".cal-panel [data-pref='taskFilter'] option[value='mine']").disabled, true);

  c.change(pref("hourEnd"), 22);
  assert.deepEqual([c.stored().hourStart, c.stored().hourEnd], [21, 22]);
  assert.equal(pref("hourStart").value, "21", "the panel shows the moved start");
  assert.ok(c.$(".cal-panel"), "the panel stays open for the next change");
  c.change(pref("hourEnd"), 24);
  c.change(pref("hourStart"), 6);
  assert.deepEqual([c.stored().hourStart, c.stored().hourEnd], [6, 24]);
  c.change(pref("hourEnd"), 22);

  c.change(pref("showDone"), false);
  assert.deepEqual(c.bars("2026-03-04"), ["abc 的事"]);
  c.change(pref("showDone"), true);
  c.change(pref("doneColor"), true);
  assert.ok(c.$(".cal-bar.done-ok"));
  c.change(pref("highlightToday"), false);
  assert.ok(!c.cell("2026-03-04").classList.contains("today"));
  c.change(pref("showLunar"), false);
  assert.equal(c.cell("2026-03-04").querySelector(".cal-sub").textContent, "");
  assert.equal(c.cell("2026-03-05").querySelector(".cal-sub").textContent, "惊蛰");
  assert.equal(c.cell("2026-03-08").querySelector(".cal-sub").textContent, "妇女节");
  assert.equal(c.cell("2026-03-15").querySelector(".cal-sub").textContent, "第12周");

  c.click(c.$(".cal-panel [data-act='color-mode'][data-mode='tag']"));
  assert.equal(c.$(".cal-panel"), null, "choosing the colour closes the panel");
  assert.equal(c.stored().colorMode, "tag");
  assert.equal(c.$(".cal-bar:not(.done-ok)").style.getPropertyValue("--tag"), "#C0A116");
  assert.deepEqual(c.stored(), {
    colorMode: "tag", taskFilter: "all", showDone: true, doneColor: true, hourStart: 6, hourEnd: 22,
    highlightToday: false, showLunar: false, defaultMinutes: 30,
  });
  c.page.close();
});

test("corrupt or out-of-range stored preferences are clamped and the calendar draws", async () => {
  const rows = [
    // stored text, first and last hour row, block height of a 00:30 task without an end
    ["{oops", "02:00", "23:00", null],
    ["[]", "02:00", "23:00", null],
    [JSON.stringify({ hourStart: "x", hourEnd: 99, defaultMinutes: -5, colorMode: 7 }), "00:00", "23:00", "20px"],
    [JSON.stringify({ hourStart: 0, hourEnd: 0, defaultMinutes: 9999 }), "00:00", "00:00", "560px"],
  ];
  for (const [prefs, first, last, height] of rows) {
    const c = await open({ todos: [T("a", "会议", { time: "00:30" })], prefs });
    c.view("day");
    const hours = c.$$(".cal-hour-label").map((n) => n.textContent);
    assert.deepEqual([hours[0], hours[hours.length - 1]], [first, last], prefs);
    const block = c.$(".cal-block[data-id='a']");
    assert.equal(block ? block.style.height : null, height, prefs);
    assert.deepEqual(c.page.errors, []);
    c.page.close();
  }
});

test("tag panel: chips toggle the filter, 清空 clears it, no projects gives the hint", async () => {
  const todos = [T("a", "工作的事", { tag: " 工作 " }), T("b", "生活的事", { tag: "生活" }), T("c", "没标签")];
  const c = await open({ todos, mine: { todoTags: ["工作", "生活", "<i>x</i>"] } });
  c.act("tags");
  const chips = () => c.$$(".cal-panel .cal-chip").map((n) => n.textContent);
  assert.deepEqual(chips(), ["工作", "生活", "<i>x</i>"]);
  c.click(c.$(".cal-panel [data-tag='工作']"));
  assert.equal(c.$(".cal-head [data-act='tags']").textContent.trim(), "标签(1)");
  assert.deepEqual(c.bars("2026-03-04"), ["工作的事"]);
  assert.ok(c.$(".cal-panel"), "the panel stays open");
  assert.equal(c.$(".cal-panel [data-tag='工作']").getAttribute("aria-pressed"), "true");
  c.click(c.$(".cal-panel [data-tag='生活']"));
  assert.deepEqual(c.bars("2026-03-04"), ["工作的事", "生活的事"]);
  c.click(c.$(".cal-panel [data-act='tags-clear']"));
  assert.equal(c.$(".cal-head [data-act='tags']").textContent.trim(), "标签");
  assert.deepEqual(c.bars("2026-03-04"), ["工作的事", "生活的事", "没标签"]);
  c.page.close();

  const bare = await open();
  bare.act("tags");
  assert.equal(bare.$(".cal-panel").textContent.includes("还没有标签，先去「清单」的二级侧栏添加"), true);
  bare.act("smart");
  const rows = bare.$$(".dropdown-menu .dd-item");
  assert.deepEqual(rows.map((r) => [r.textContent, r.classList.contains("disabled"), r.title]), [
    ["全部", false, ""], ["未完成", true, "日历筛选待「日历配置」页做完再开放"], ["已完成", true, "日历筛选待「日历配置」页做完再开放"],
  ]);
  bare.page.close();
});

test("export: the visible screen as CSV through the save dialog; an empty screen says so", async () => {
  const todos = [
    T("a", "说 \"你好\"", { time: "9:05", tag: "工作" }), T("b", "=HYPERLINK(\"x\")", { done: true, created: 2 }),
    T("c", "下周", { date: "2026-03-09" }), T("d", "上月", { date: "2026-02-28" }),
  ];
  const c = await open({ todos });
  const writes = [];
  c.w.QM_HOST = {
    dialog: { save: async (o) => { writes.push(["dialog", o.defaultPath]); return "/home/u/cal.csv"; } },
    invoke: async (cmd, args) => { writes.push([cmd, args.path, args.contents]); return null; },
  };
  const settle = () => new Promise((r) => setImmediate(r));
  c.view("week");
  c.act("export");
  await settle();
  assert.deepEqual(writes.slice(0, 2).map((w) => w.slice(0, 2)), [["dialog", "qimu-calendar-2026-03-04.csv"], ["write_export_file", "/home/u/cal.csv"]]);
  assert.equal(writes[1][2], "\uFEFF" + [
    '"日期","时刻","标题","标签","状态"',
    '"2026-03-04","09:05","说 ""你好""","工作","未完成"',
    '"2026-03-04","","\'=HYPERLINK(""x"")","","已完成"',
  ].join("\r\n"));
  assert.equal(c.toast(), "已导出 2 条");

  c.act("next");
  c.act("export");
  await settle();
  assert.equal(writes.length, 4);
  assert.equal(c.toast(), "已导出 1 条");
  c.act("next");
  c.act("export");
  await settle();
  assert.equal(c.toast(), "这一屏没有可导出的日程");
  assert.equal(writes.length, 4, "nothing written");
  c.page.close();
});
