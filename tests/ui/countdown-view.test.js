"use strict";
// The anniversaries view in the real page (frame, store, actions, kit, popovers, pickers) in
// jsdom, at a fixed clock.
const test = require("node:test");
const assert = require("node:assert");
const { createAppPage } = require("./harness");

// Wednesday 4 March 2026, 10:00 local time.
const NOW = new Date(2026, 2, 4, 10, 0, 0).getTime();
const plain = (v) => JSON.parse(JSON.stringify(v));

async function open({ countdowns = [], birthdays = [] } = {}) {
  const page = await createAppPage({ now: NOW, storage: { qimu_payload_v1: JSON.stringify({ countdowns, birthdays }) } });
  const w = page.window;
  w.QM_SHELL.go("countdown");
  const $ = (sel) => w.document.querySelector(sel);
  const $$ = (sel) => [...w.document.querySelectorAll(sel)];
  const click = (node) => node.dispatchEvent(new w.MouseEvent("click", { bubbles: true, cancelable: true }));
  return {
    page, w, $, $$, click,
    toast: () => $("#toast").textContent,
    rows: () => $$(".cd-row").map((r) => [r.querySelector(".cd-title-text").textContent, r.querySelector(".cd-days").textContent.trim()]),
    row: (title) => $$(".cd-row").find((r) => r.querySelector(".cd-title-text").textContent === title),
    field: (name) => plain(w.QM_STORE.field(name)),
    async settle() {
      await page.clock.tickAsync(0);
      await page.clock.tickAsync(0);
    },
    type(input, value) {
      input.value = value;
      input.dispatchEvent(new w.Event("input", { bubbles: true }));
    },
  };
}

test("empty state, then the list with its headline, order and texts", async () => {
  const empty = await open();
  assert.strictEqual(empty.$(".main-title").textContent, "纪念日");
  assert.strictEqual(empty.$(".main-sub"), null);
  assert.match(empty.$(".main-body").textContent, /还没有纪念日\s*生日、周年、重要日子都可以记在这里/);
  empty.page.close();

  const v = await open({
    countdowns: [
      { id: "c1", title: "考研", date: "2026-02-22", repeat: "none", created: 1 },
      { id: "c2", title: "结婚纪念日", date: "2019-05-20", repeat: "yearly", pinned: true, remindDays: 3, remindTime: "20:00", created: 2 },
      { id: "c3", title: "坏日期", date: "2026-02-30", created: 3 },
      { id: "c4", title: "今天", date: "2020-03-04", repeat: "yearly", created: 4 },
    ],
    birthdays: [{ id: "b1", person: "妈妈生日", date: "1965-01-05", lunar: true, remind: true, phone: "13800138000", created: 5 }],
  });
  assert.strictEqual(v.$(".main-sub").textContent, "共 5 条");
  assert.deepStrictEqual(v.rows(), [
    ["结婚纪念日", "77天"], ["今天", "今天"], ["妈妈的生日", "343天"], ["考研", "10天前"], ["坏日期", "—"],
  ]);
  assert.ok(v.row("结婚纪念日").querySelector(".cd-pin"), "a pinned row shows its pin");
  assert.ok(v.row("考研").classList.contains("past"));
  assert.strictEqual(v.row("妈妈的生日").querySelector(".cd-avatar").textContent, "妈");
  assert.strictEqual(v.row("妈妈的生日").querySelector(".cd-phone").textContent, "13800138000");
  assert.strictEqual(v.row("妈妈的生日").querySelector(".cd-date").textContent, "农历正月初五 · 2027.02.10");
  assert.strictEqual(v.row("坏日期").querySelector(".cd-date").textContent, "2026-02-30");
  const head = v.$(".cd-head");
  assert.strictEqual(head.querySelector(".cd-head-days").textContent.trim(), "今天");
  assert.match(head.textContent, /今天[\s\S]*2026\.03\.04[\s\S]*不提醒/);
  assert.match(v.$(".main-body").textContent, /桌面端暂不提供提醒排期（需要原生通知能力），此处只记录与展示。/);
  v.page.close();
});

test("new lunar birthday through the editor: validation, type, calendar switch and the lunar date picker", async () => {
  const v = await open();
  v.click(v.$(".main-actions .btn"));
  const dialog = v.$(".modal.cd-editor");
  assert.strictEqual(dialog.querySelector(".modal-title").textContent, "新建记录");
  assert.strictEqual(dialog.querySelector(".cd-name-label").textContent, "名称");
  assert.ok(dialog.querySelector(".cd-note-input"), "anniversary fields first");

  v.click(dialog.querySelector("[data-act='ok']"));
  assert.strictEqual(v.toast(), "先把名称写上");
  dialog.querySelector(".cd-name").value = "小明";
  v.click(dialog.querySelector("[data-act='ok']"));
  assert.strictEqual(v.toast(), "请选择日期");
  assert.ok(v.$(".modal.cd-editor"), "the dialog stays open");

  v.click(dialog.querySelector("[data-seg='type'][data-index='1']"));
  assert.strictEqual(dialog.querySelector(".cd-name-label").textContent, "姓名");
  assert.strictEqual(dialog.querySelector(".cd-note-input"), null);
  v.type(dialog.querySelector(".cd-phone-input"), " 139 0000 ");
  v.click(dialog.querySelector("[data-seg='gender'][data-index='1']"));

  // A solar date first, then switched to the lunar calendar: the chosen day is carried over.
  v.click(dialog.querySelector("[data-pop='date']"));
  assert.strictEqual(v.$(".pk-cal .pk-cal-title").textContent, "2026.03");
  v.click(v.$(".pk-cal [data-month='-1']"));
  v.click(v.$(".pk-cal [data-day='2026-02-21']"));
  assert.strictEqual(dialog.querySelector("[data-pop='date']").textContent, "2026-02-21");
  v.click(dialog.querySelector("[data-seg='lunar'][data-index='1']"));
  assert.strictEqual(dialog.querySelector("[data-pop='date']").textContent, "2026-01-05");

  // The lunar picker opens on that day's month, marks it, and answers lunar dates.
  v.click(dialog.querySelector("[data-pop='date']"));
  assert.strictEqual(v.$(".pk-cal .pk-cal-title").textContent, "农历 2025年腊月");
  const on = v.$(".pk-cal .pk-day.on");
  assert.deepStrictEqual([on.dataset.day, on.dataset.value, on.querySelector(".pk-lunar").textContent], ["2026-02-21", "2026-01-05", "初五"]);
  v.click(v.$(".pk-cal [data-day='2026-02-22']"));
  assert.strictEqual(dialog.querySelector("[data-pop='date']").textContent, "2026-01-06");

  v.click(dialog.querySelector("[data-pop='remind']"));
  v.click([...v.$$(".dropdown-menu .dd-item")].find((r) => r.textContent === "提前 3 天"));
  assert.strictEqual(dialog.querySelector("[data-pop='remind']").textContent, "提前 3 天");
  v.click(dialog.querySelector("[data-act='ok']"));
  assert.strictEqual(v.toast(), "已创建");
  const [bd] = v.field("birthdays");
  assert.deepStrictEqual(
    [bd.person, bd.date, bd.lunar, bd.gender, bd.phone, bd.remind, bd.remindTime],
    ["小明", "2026-01-06", true, 1, "139 0000", true, "09:00"],
  );
  assert.deepStrictEqual(v.field("countdowns"), []);
  assert.deepStrictEqual(v.rows(), [["小明的生日", "344天"]]);
  v.page.close();
});

test("editing keeps lunar and pinned, clearing the note removes it; menu pins, deletes into the trash", async () => {
  const v = await open({
    countdowns: [
      { id: "c1", title: "在一起", date: "2019-08-15", calendar: "lunar", repeat: "yearly", pinned: true, note: "第一次见面", created: 1, theirs: 1 },
      { id: "c2", title: "入职", date: "2024-07-01", repeat: "yearly", created: 2 },
    ],
    birthdays: [{ id: "b1", person: "爸爸", date: "1960-10-01", created: 3 }],
  });
  v.click(v.row("在一起").querySelector("[data-act='edit']"));
  const dialog = v.$(".modal.cd-editor");
  assert.strictEqual(dialog.querySelector(".modal-title").textContent, "编辑记录");
  assert.match(dialog.textContent, /类型创建后不可更改（换类型请删掉重建）。/);
  assert.strictEqual(dialog.querySelector("[data-seg='lunar'].on").textContent, "农历");
  v.type(dialog.querySelector(".cd-note-input"), "  ");
  v.click(dialog.querySelector("[data-act='ok']"));
  assert.strictEqual(v.toast(), "已保存");
  assert.deepStrictEqual(v.field("countdowns")[0], {
    id: "c1", title: "在一起", date: "2019-08-15", calendar: "lunar", repeat: "yearly", pinned: true,
    remindDays: -1, remindTime: "09:00", created: 1, theirs: 1,
  });

  // Row menu of an anniversary: pin, then delete with its confirmation.
  v.click(v.row("入职").querySelector("[data-act='menu']"));
  assert.deepStrictEqual(v.$$(".dropdown-menu .dd-item").map((r) => r.textContent), ["编辑", "置顶", "删除"]);
  v.click(v.$$(".dropdown-menu .dd-item")[1]);
  assert.strictEqual(v.toast(), "已置顶");
  assert.strictEqual(v.field("countdowns")[1].pinned, true);

  v.click(v.row("入职").querySelector("[data-act='menu']"));
  assert.strictEqual(v.$$(".dropdown-menu .dd-item")[1].textContent, "取消置顶");
  v.click(v.$$(".dropdown-menu .dd-item")[2]);
  const ask = v.$(".modal.modal-confirm");
  assert.strictEqual(ask.querySelector(".modal-title").textContent, "删除记录");
  assert.match(ask.textContent, /「入职」会先进回收站，30 天内可以恢复。/);
  v.click(ask.querySelector("[data-act='ok']"));
  await v.settle();
  assert.strictEqual(v.toast(), "已删除");
  assert.deepStrictEqual(v.field("countdowns").map((c) => c.id), ["c1"]);
  assert.deepStrictEqual(v.field("trash").map((e) => [e.kind, e.title]), [["countdown", "入职"]]);

  // A birthday's menu has no pin; its deletion goes to the trash as a birthday.
  v.click(v.row("爸爸的生日").querySelector("[data-act='menu']"));
  assert.deepStrictEqual(v.$$(".dropdown-menu .dd-item").map((r) => r.textContent), ["编辑", "删除"]);
  v.click(v.$$(".dropdown-menu .dd-item")[1]);
  v.click(v.$(".modal.modal-confirm [data-act='ok']"));
  await v.settle();
  assert.deepStrictEqual(v.field("trash").map((e) => [e.kind, e.title]), [["birthday", "爸爸"], ["countdown", "入职"]]);

  // A record deleted while its editor is open (by another device) is not brought back by a save.
  v.click(v.row("在一起").querySelector("[data-act='edit']"));
  v.w.QM_ACTIONS.deleteRecord("anniversary", "c1");
  v.click(v.$(".modal.cd-editor [data-act='ok']"));
  assert.strictEqual(v.toast(), "这条记录已经不在了");
  assert.deepStrictEqual(v.field("countdowns"), []);
  assert.deepStrictEqual(v.page.errors, []);
  v.page.close();
});

test("long lists come in pages of a hundred rows", async () => {
  const countdowns = Array.from({ length: 250 }, (_, i) => ({ id: "c" + i, title: "纪念 " + i, date: "2026-05-01", repeat: "yearly", created: i }));
  const v = await open({ countdowns });
  assert.strictEqual(v.$$(".cd-row").length, 100);
  v.$("[data-act='more']").focus();
  v.click(v.$("[data-act='more']"));
  assert.strictEqual(v.$$(".cd-row").length, 200);
  assert.strictEqual(v.w.document.activeElement, v.$$(".cd-row")[100].querySelector("[data-act='edit']"), "the focus goes on to the first new row");
  assert.strictEqual(v.$("[data-act='more']").textContent, "显示更多（还有 50 条）");
  v.page.close();
});
