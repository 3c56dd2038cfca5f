"use strict";
// The timetable in the real page (frame, store, actions, kit, dialogs) in jsdom.
const test = require("node:test");
const assert = require("node:assert/strict");
const { createAppPage } = require("./harness");

// Tuesday 30 September 2025, 10:00: week 5 of a term from 2025-09-01; 10-01 … 10-05 are days off.
const NOW = new Date(2025, 8, 30, 10, 0, 0).getTime();
const TERM = { startDate: "2025-09-01", totalWeeks: 20, grade: "senior", gradeYear: 2 };
const settle = () => new Promise((resolve) => setImmediate(resolve));
/** The texts of an element's leaves, joined by single spaces. */
function text(node) {
  const leaves = [...node.querySelectorAll("*")].filter((e) => !e.children.length && e.textContent.trim());
  return (leaves.length ? leaves.map((e) => e.textContent) : [node.textContent]).map((t) => t.replace(/\s+/g, " ").trim()).join(" ");
}
const plain = (v) => JSON.parse(JSON.stringify(v));

async function open({ courses, storage = {}, now = NOW } = {}) {
  const payload = courses === undefined ? {} : { courses };
  const page = await createAppPage({ now, storage: { qimu_payload_v1: JSON.stringify(payload), ...storage } });
  const w = page.window;
  const $ = (sel) => w.document.querySelector(sel);
  const $$ = (sel) => [...w.document.querySelectorAll(sel)];
  const fire = (node, type, init = {}) => node.dispatchEvent(new w.MouseEvent(type, { bubbles: true, cancelable: true, ...init }));
  const app = {
    page, w, $, $$,
    click: (node) => fire(node, "click"),
    rightClick: (node) => fire(node, "contextmenu"),
    key: (node, key) => node.dispatchEvent(new w.KeyboardEvent("keydown", { key, bubbles: true, cancelable: true })),
    go() {
      w.QM_SHELL.go("course");
      page.clock.tick(100); // past the grade dialog's delay
    },
    table: () => w.QM_ACTIONS.courseTable(),
    toast: () => $("#toast").textContent,
    dialog: () => { const all = $$("#modal-root .modal"); return all[all.length - 1] || null; },
    dialogTitle: () => { const d = app.dialog(); return d ? d.querySelector(".modal-title").textContent : ""; },
    heads: () => $$(".course-head").map(text),
    blocks: () => $$(".course-block").map((b) => [b.querySelector(".course-block-name").textContent, b.style.gridColumn, b.style.gridRow]),
    ok: () => app.click(app.dialog().querySelector("[data-act='ok']")),
    cancel: () => app.click(app.dialog().querySelector("[data-act='cancel']")),
    async choose(label) {
      const row = [...app.dialog().querySelectorAll(".qp-row")].find((r) => r.querySelector(".qp-label").textContent === label);
      assert.ok(row, `a row "${label}"`);
      app.click(row);
      await settle();
    },
  };
  app.go();
  return app;
}

const item = (id, name, weekday, period, extra = {}) => ({ id, name, weekday, period, span: 1, teacher: "", room: "", weeks: "", color: "", ...extra });

test("the grid: title and week bar, holidays shown as 休 and skipped, blocks placed and coloured, markup literal", async () => {
  const items = [
    item("m", "<img src=x onerror=alert(1)>数学", 2, 1, { span: 2, room: "A101", color: "#EF4444" }),
    item("h", "国庆也有课", 3, 3),
    item("e", "英语", 2, 11, { span: 5, weeks: "1-20,".repeat(2000) }),
    item("o", "单周课", 2, 5, { weeks: "1-19单" }),
    item("x", "样式", 1, 6, { color: "#000;background:url(http://evil)" }),
  ];
  const app = await open({ courses: { ...TERM, skipHolidays: true, items }, storage: { qimu_course_periods: '["08:00-08:45","oops"]' } });
  assert.equal(app.dialogTitle(), "", "a table with a grade asks for none");
  assert.equal(text(app.$(".main-top")), "课程表（第五周） 9月29日-10月5日 添加 分享 设置");
  assert.equal(text(app.$(".course-weekbar")), "第五周 · 9/29-10/5");
  assert.deepEqual(app.heads(), ["周一 29", "周二 30", "周三 休", "周四 休", "周五 休", "周六 休", "周日 休"]);
  assert.ok(app.$(".course-head.today").textContent.includes("周二"));
  assert.deepEqual(plain(app.blocks()), [
    ["样式", "2", "7 / 8"], ["<img src=x onerror=alert(1)>数学", "3", "2 / 4"], ["单周课", "3", "6 / 7"], ["英语", "3", "12 / 14"],
  ]);
  assert.equal(app.$$(".course-block img").length, 0);
  const math = app.$('.course-block[data-id="m"]');
  assert.equal(math.title, "<img src=x onerror=alert(1)>数学（1-2 节）");
  assert.equal(math.style.getPropertyValue("--course-c"), "#EF4444");
  assert.equal(app.$('.course-block[data-id="x"]').style.getPropertyValue("--course-c"), "#5B4BDB");
  // A stored lesson-time list with a bad line gives way to the built-in table.
  assert.equal(text(app.$$(".course-axis")[0]), "1 08:00 08:45");
  assert.equal(text(app.$$(".course-axis")[11]), "12 21:45 22:30");
  assert.equal(app.$(".main-body").hasAttribute("data-custom-context-menu"), true);

  app.w.QM_ACTIONS.setCourseConfig({ skipHolidays: false });
  assert.equal(app.heads()[2], "周三 1", "the grid follows the store");
  assert.ok(app.blocks().some(([name]) => name === "国庆也有课"));
  assert.deepEqual(app.page.errors, []);
  app.page.close();
});

test("week navigation: back from today's week, forward once a week is chosen, the week sheet", async () => {
  const app = await open({ courses: { ...TERM, items: [item("o", "单周课", 1, 1, { weeks: "1-19单" })] } });
  const btn = (c) => app.$(`[data-c="${c}"]`);
  assert.equal(btn("next").disabled, true, "following today there is no next week");
  assert.deepEqual(app.blocks().map((b) => b[0]), ["单周课"]);
  app.click(btn("prev"));
  assert.equal(text(app.$(".course-weekbar")), "第四周 · 9/22-9/28");
  assert.deepEqual(app.blocks(), [], "an odd-week course is not in week 4");
  assert.equal(btn("next").disabled, false);
  assert.equal(app.w.document.activeElement, btn("prev"), "the focus stays on the arrow");

  app.click(btn("weeks"));
  assert.equal(app.dialogTitle(), "高中2年级上学期");
  assert.equal(app.dialog().querySelector(".qp-intro").textContent, "2025年");
  const cells = [...app.dialog().querySelectorAll(".qp-row")];
  assert.equal(cells.length, 20);
  assert.equal(text(cells[19]), "第20周 1/12-1/18");
  assert.ok(cells[3].classList.contains("on"));
  await app.choose("第20周");
  assert.equal(text(app.$(".main-title")), "课程表（第二十周）");
  assert.equal(btn("next").disabled, true, "no week after the last");

  // Leaving the module forgets the chosen week.
  app.w.QM_SHELL.go("todo");
  app.go();
  assert.equal(text(app.$(".main-title")), "课程表（第五周）");
  app.page.close();
});

test("add mode: plus cells in free periods; a cell beyond period 12 opens the form at 12; slots become items", async () => {
  const app = await open({ courses: { ...TERM, periodsPerDay: 20, items: [item("a", "已有", 1, 1, { span: 2 })] } });
  assert.equal(app.$$(".course-add-cell").length, 0);
  app.click(app.$(".main-actions .btn-primary"));
  assert.equal(text(app.$(".main-actions .btn")), "取消直加");
  assert.equal(app.$$(".course-add-cell").length, 7 * 20 - 2);
  assert.equal(app.$('.course-add-cell[data-weekday="1"][data-period="2"]'), null, "a covered cell has no plus");

  app.click(app.$('.course-add-cell[data-weekday="5"][data-period="15"]'));
  assert.equal(app.dialogTitle(), "添加课程");
  const form = app.dialog();
  assert.equal(text(form.querySelector("[data-cf='periods']")), "第12节 到 第12节");
  assert.equal(form.querySelector(".course-wd.on").textContent, "五");

  app.ok();
  assert.equal(app.toast(), "先给课程起个名字");
  assert.equal(app.w.document.activeElement, form.querySelector(".cf-name"));
  form.querySelector(".cf-name").value = "  物理  ";
  form.querySelector(".cf-room").value = "实验楼";
  app.click(form.querySelector("[data-cf='add-slot']"));
  app.click(form.querySelector("[data-cf='add-slot']"));
  app.click(form.querySelector('[data-slot="1"] [data-day="2"]'));
  app.click(form.querySelector('[data-slot="2"] [data-cf="weeks"]'));
  await app.choose("第1-20周（双）");
  assert.equal(text(form.querySelector('[data-slot="2"] [data-cf="weeks"]')), "第1-20双周");
  app.click(form.querySelector("[data-cf='color']"));
  await app.choose("#10B981");
  app.ok();
  await settle();

  const added = app.table().items.slice(1).map((c) => [c.name, c.room, c.color, c.weekday, c.period, c.weeks]);
  assert.deepEqual(plain(added), [["物理", "实验楼", "#10B981", 5, 12, ""], ["物理", "实验楼", "#10B981", 2, 12, ""], ["物理", "实验楼", "#10B981", 5, 12, "1-20双"]]);
  assert.equal(app.$$(".course-add-cell").length, 0, "saving ends add mode");
  assert.equal(app.w.document.activeElement.dataset.id, app.table().items[1].id, "the focus is on the new course");
  app.page.close();
});

test("right-click or Delete on a course asks, then moves it to the trash", async () => {
  const app = await open({ courses: { ...TERM, items: [item("a", "化学", 2, 1), item("b", "生物", 2, 3)] } });
  app.rightClick(app.$('.course-block[data-id="a"]'));
  assert.equal(app.dialogTitle(), "删除课程");
  assert.equal(app.dialog().querySelector(".modal-body").textContent.trim(), "确定删除「化学」吗？");
  app.cancel();
  await settle();
  assert.equal(app.table().items.length, 2);

  app.key(app.$('.course-block[data-id="b"]'), "Delete");
  app.ok();
  await settle();
  assert.equal(app.toast(), "已删除");
  assert.deepEqual(plain(app.table().items.map((c) => c.id)), ["a"]);
  const trash = app.w.QM_STORE.field("trash");
  assert.deepEqual([trash.length, trash[0].kind, trash[0].title, trash[0].payload.id], [1, "course", "生物", "b"]);
  app.page.close();
});

test("lesson-time editor: the validation line, the 20-row limit, saving refused until valid", async () => {
  const app = await open({ courses: TERM });
  app.click(app.$$(".main-actions .btn")[2]);
  assert.equal(app.dialogTitle(), "课程表设置");
  const row = (key) => app.dialog().querySelector(`[data-row="${key}"]`);
  assert.equal(text(row("lessons")), "上课时间 08:00 - 22:30 · 12 节");
  app.click(row("lessons"));
  assert.equal(app.dialogTitle(), "上课时间段");
  const editor = app.dialog();
  const times = () => [...editor.querySelectorAll(".course-ltime")];
  const type = (input, value) => {
    input.value = value;
    input.dispatchEvent(new app.w.Event("input", { bubbles: true }));
  };
  type(times()[3], "08:00"); // row 2 now ends before it starts
  type(times()[4], ""); // row 3: a cleared start reads 00:00, still valid
  type(times()[7], "10:00"); // row 4 ends at its start
  type(times()[9], "14:4"); // row 5's end does not parse
  assert.equal(editor.querySelector(".course-lcheck").textContent, "第 2、4、5 节的结束时间要晚于开始时间");
  assert.deepEqual(plain([...editor.querySelectorAll(".course-lrow.bad")].map((r) => r.dataset.row)), ["1", "3", "4"]);
  app.ok();
  assert.equal(app.dialogTitle(), "上课时间段", "saving is refused while a row is invalid");
  assert.equal(app.w.localStorage.getItem("qimu_course_periods"), null);

  app.click(editor.querySelector("[data-l='defaults']"));
  assert.equal(editor.querySelector(".course-lcheck").textContent, "");
  for (let i = 0; i < 8; i++) app.click(editor.querySelector("[data-l='add']"));
  assert.equal(editor.querySelectorAll(".course-lrow").length, 20);
  assert.deepEqual(plain(times().slice(24, 28).map((t) => t.value)), ["22:40", "23:25", "23:35", "00:20"]);
  app.click(editor.querySelector("[data-l='add']"));
  assert.equal(app.toast(), "一天最多排 20 节");
  app.click(editor.querySelector("[data-l='defaults']"));
  app.click(editor.querySelector("[data-l='add']"));
  app.click(editor.querySelector('[data-row="0"] [data-l="remove"]'));
  assert.equal(editor.querySelector('[data-row="0"] [data-l="remove"]').title, "删除第 1 节");
  app.ok();
  assert.equal(app.toast(), "作息已保存");
  assert.equal(JSON.parse(app.w.localStorage.getItem("qimu_course_periods")).length, 12);
  assert.equal(text(row("lessons")), "上课时间 08:55 - 23:25 · 12 节", "the settings row follows");
  assert.equal(text(app.$$(".course-axis")[0]), "1 08:55 09:40");
  app.page.close();
});

test("settings: rows follow the store; clearing all courses keeps term and grade", async () => {
  const app = await open({ courses: { ...TERM, items: [item("a", "化学", 2, 1), item("b", "生物", 2, 3)] } });
  app.click(app.$$(".main-actions .btn")[2]);
  const row = (key) => app.dialog().querySelector(`[data-row="${key}"]`);
  assert.deepEqual(["name", "start", "weeks", "periods", "manage"].map((k) => text(row(k))),
    ["课程表名称 高中2年级上学期", "开学日期 2025.09.01", "学期周期 20周", "每日上课节数 12节", "课程表管理 1个课表"]);

  app.click(row("start"));
  app.click(app.dialog().querySelector('[data-day="2025-09-10"]'));
  await settle();
  assert.equal(app.table().startDate, "2025-09-08", "a chosen day moves back to its Monday");
  assert.equal(text(row("start")), "开学日期 2025.09.08");

  app.click(row("periods"));
  await app.choose("8节");
  assert.equal(app.table().periodsPerDay, 8);
  assert.equal(app.$$(".course-axis").length, 8);

  const skip = row("skip-input");
  skip.checked = true;
  skip.dispatchEvent(new app.w.Event("change", { bubbles: true }));
  assert.equal(app.table().skipHolidays, true);

  app.click(row("manage"));
  assert.equal(app.dialog().querySelector(".qp-intro").textContent, "高中2年级上学期");
  await app.choose("清空全部课程");
  assert.equal(app.dialogTitle(), "清空全部课程");
  app.ok();
  await settle();
  assert.equal(app.toast(), "已清空全部课程");
  const t = app.table();
  assert.deepEqual([t.items.length, t.startDate, t.grade, t.gradeYear], [0, "2025-09-08", "senior", 2]);
  assert.deepEqual(plain(app.w.QM_STORE.field("trash")).map((e) => [e.kind, e.title]), [["course", "生物"], ["course", "化学"]]);
  app.page.close();
});

test("grade dialog: once per run when the table has none, never when it has one; confirming starts the term", async () => {
  const app = await open({ courses: { items: [] }, now: new Date(2026, 2, 8, 9).getTime() });
  assert.equal(app.dialogTitle(), "选择学级");
  const dialog = app.dialog();
  assert.equal(dialog.querySelector(".course-grade-preview").textContent, "小学1年级");
  app.click(dialog.querySelector('[data-year="5"]'));
  app.click(dialog.querySelector('[data-level="junior"]'));
  assert.equal(dialog.querySelector(".course-grade-preview").textContent, "初中3年级", "the year is lowered to the level's");
  assert.equal(dialog.querySelectorAll("[data-year]").length, 3);
  app.cancel();
  app.w.QM_SHELL.go("todo");
  app.go();
  assert.equal(app.dialogTitle(), "", "asked once per run");

  app.click(app.$$(".main-actions .btn")[2]);
  app.click(app.dialog().querySelector('[data-row="manage"]'));
  await app.choose("修改学级");
  assert.equal(app.$$("#modal-root .modal").length, 1, "the settings dialog closed");
  const grade = app.dialog();
  app.click(grade.querySelector('[data-level="college"]'));
  app.click(grade.querySelector('[data-year="2"]'));
  app.click(grade.querySelector("[data-g='name']"));
  const prompt = app.dialog();
  assert.equal(prompt.querySelector("input").placeholder, "例如：我的课表");
  prompt.querySelector("input").value = "  大二下  ";
  app.ok();
  await settle();
  assert.equal(grade.querySelector(".course-grade-preview").textContent, "大二下");
  app.ok();
  assert.equal(app.toast(), "已设置学级");
  const t = app.table();
  assert.deepEqual([t.grade, t.gradeYear, t.tableName, t.startDate], ["college", 2, "大二下", "2026-03-02"],
    "a Sunday's term starts on the Monday before");
  app.page.close();
});
