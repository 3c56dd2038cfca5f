"use strict";
// The recycle bin in the real page (frame, store, actions, kit, popovers, dialogs) in jsdom.
const test = require("node:test");
const assert = require("node:assert/strict");
const { createAppPage } = require("./harness");

const NOW = new Date(2026, 2, 4, 10).getTime();
const DAY = 86400000;
const plain = (v) => JSON.parse(JSON.stringify(v));
const E = (id, kind, days, payload, title = id) => ({ id, kind, title, deletedAt: NOW - days * DAY, payload });

async function open(trash, extra = {}) {
  const page = await createAppPage({ now: NOW, storage: { qimu_payload_v1: JSON.stringify({ trash, ...extra }) } });
  const w = page.window;
  w.QM_SHELL.go("trash");
  const $ = (sel) => w.document.querySelector(sel);
  const $$ = (sel) => [...w.document.querySelectorAll(sel)];
  const click = (node) => node.dispatchEvent(new w.MouseEvent("click", { bubbles: true, cancelable: true }));
  const settle = () => new Promise((r) => setImmediate(r)); // lets a dialog's promise answer
  return {
    page, w, $, $$, click, settle, S: w.QM_STORE,
    tabs: () => $$(".tb-tab").map((t) => t.textContent.trim()),
    titles: () => $$(".tb-list .tb-title").map((t) => t.textContent),
    menu(id, pick) {
      click($(`[data-menu="${id}"]`));
      click([...w.document.querySelectorAll(".dropdown-menu .dd-item")].find((i) => i.textContent === pick));
    },
    async answer(ok) {
      await settle();
      click($(`.modal-confirm [data-act=${ok ? "ok" : "cancel"}]`));
      await settle();
    },
  };
}

test("tabs, rows and cards; restore, purge with confirmation, the tab falls back to 全部", async () => {
  const v = await open([
    E("t1", "todo", 1, { id: "t", title: "交房租", done: true, subtasks: [1] }),
    E("m1", "memo", 2, { id: "m", title: "会议", body: "第一行\n第二行" }),
    E("x1", "widget", 0, { id: "x" }),
  ], { todos: [] });
  assert.equal(v.$(".main-top").hidden, true, "the title row is empty");
  assert.deepEqual(v.tabs(), ["全部3", "待办1", "笔记1"]);
  assert.deepEqual(v.titles(), ["t1", "m1"]);
  assert.equal(v.$(".tb-row .tb-badge").textContent, "已完成");
  assert.equal(v.$(".tb-card .tb-sum").textContent, "第一行 第二行");

  v.click(v.$("[data-tab=todo]"));
  v.menu("t1", "恢复");
  assert.equal(v.$("#toast").textContent, "已恢复");
  assert.deepEqual(plain(v.S.field("todos")[0]), { id: "t", title: "交房租", done: true, subtasks: [1] });
  assert.equal(v.$(".tb-tab.on").dataset.tab, "all", "the emptied tab falls back to 全部");

  v.menu("m1", "彻底删除");
  await v.settle();
  assert.equal(v.$(".modal-confirm .confirm-text").textContent, "「m1」将无法再恢复。");
  await v.answer(false);
  assert.equal(v.S.field("trash").length, 2);
  v.menu("m1", "彻底删除");
  await v.answer(true);
  assert.equal(v.$("#toast").textContent, "已彻底删除");
  assert.deepEqual(plain(v.S.field("trash").map((e) => e.id)), ["x1"]);
  assert.match(v.$(".tb-panel .empty").textContent, /回收站是空的/);
  v.click(v.$("[data-act=clear]"));
  assert.equal(v.$("#toast").textContent, "这一栏已经是空的");
  v.page.close();
});

test("清空 on a kind removes that kind only; on 全部 every listed kind but not unknown ones", async () => {
  const v = await open([
    E("m1", "memo", 1, { id: "m" }), E("m2", "memo", 2, { id: "n" }), E("g1", "goal", 3, { id: "g", name: "早起" }),
    E("q1", "quote", 4, { id: "q", text: "一句" }), E("x1", "widget", 5, { id: "x" }),
  ]);
  assert.equal(v.$(".tb-list .tb-row .tb-badge").textContent, "打卡");
  v.click(v.$("[data-tab=memo]"));
  v.click(v.$("[data-act=clear]"));
  await v.settle();
  assert.equal(v.$(".modal-confirm .modal-title").textContent, "清空笔记");
  assert.equal(v.$(".modal-confirm .confirm-text").textContent, "这一栏 2 条会被永久删除，无法恢复。");
  await v.answer(true);
  assert.equal(v.$("#toast").textContent, "已清空");
  assert.deepEqual(plain(v.S.field("trash").map((e) => e.id)), ["g1", "q1", "x1"]);
  v.click(v.$("[data-act=clear]"));
  await v.settle();
  assert.equal(v.$(".modal-confirm .confirm-text").textContent, "这批 2 条会被永久删除，无法恢复。");
  await v.answer(true);
  assert.deepEqual(plain(v.S.field("trash").map((e) => e.id)), ["x1"]);
  v.page.close();
});

test("a long bin shows its first hundred entries and more on request", async () => {
  const v = await open(Array.from({ length: 150 }, (_, i) => E("e" + i, "todo", i / 10, { id: "p" + i, title: "任务" + i })));
  assert.equal(v.$$(".tb-row").length, 100);
  const more = v.$("[data-act=more]");
  assert.equal(more.textContent, "显示更多（还有 50 条）");
  v.click(more);
  assert.equal(v.$$(".tb-row").length, 150);
  assert.equal(v.$("[data-act=more]"), null);
  assert.equal(v.w.document.activeElement, v.$$(".tb-more")[100], "the focus goes to the first entry that appeared");
  v.page.close();
});
