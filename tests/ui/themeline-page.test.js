"use strict";
// Theme lines and the trace in the real page (frame, store, actions, kit) in jsdom.
const test = require("node:test");
const assert = require("node:assert/strict");
const { createAppPage } = require("./harness");

const NOW = new Date(2026, 2, 4, 10).getTime();

async function open(fields, moduleId) {
  const page = await createAppPage({ now: NOW, storage: { qimu_payload_v1: JSON.stringify(fields) } });
  const w = page.window;
  w.QM_SHELL.go(moduleId);
  const $ = (sel) => w.document.querySelector(sel);
  const $$ = (sel) => [...w.document.querySelectorAll(sel)];
  const click = (node) => node.dispatchEvent(new w.MouseEvent("click", { bubbles: true, cancelable: true }));
  return { page, w, $, $$, click, S: w.QM_STORE, names: () => $$(".tl-card .tl-name").map((n) => n.textContent) };
}

test("journeys: the synced filter, status buttons, the linked count and deletion into the trash", async () => {
  const v = await open({
    themeLines: [
      { id: "a", name: "学日语", status: "active", color: "tomato", icon: "📚" },
      { id: "b", name: "搬家", status: "paused" },
    ],
    todos: [{ id: "t", title: "背单词", themeLineId: "a" }],
  }, "themeline");
  assert.deepEqual(v.names(), ["学日语"]);
  const card = v.$(".tl-card");
  assert.match(card.querySelector(".tl-ic").getAttribute("style"), /color:#5B4BDB/, "a colour name is drawn in the default colour");
  assert.deepEqual(v.$$(".tl-card .tl-tag").map((t) => t.textContent), ["生活", "进行中", "1 项待办"]);

  v.click(v.$("[data-filter=paused]"));
  assert.equal(v.S.field("tlFilter"), "paused");
  assert.deepEqual(v.names(), ["搬家"]);
  v.click(v.$(".tl-card [data-status=done]"));
  assert.equal(v.S.field("themeLines")[1].status, "done");
  assert.equal(v.S.field("trace")[0].type, "tl_done");
  assert.match(v.$(".empty").textContent, /还没有主题线/, "the empty state shows though other lines exist");
  assert.equal(v.w.document.activeElement, v.$("[data-filter=paused]"), "the focus goes back to the filter");

  v.click(v.$("[data-filter=active]"));
  v.click(v.$(".tl-card [data-act=delete]"));
  assert.deepEqual(v.names(), []);
  assert.equal(v.S.field("trash")[0].kind, "themeLine");
  assert.equal("themeLineId" in v.S.field("todos")[0], false);
  v.page.close();
});

test("new journey dialog: the name is required, the choices are kept, the line starts active", async () => {
  const v = await open({}, "themeline");
  v.click(v.$(".main-actions .btn-primary"));
  const dialog = v.$(".modal.tl-dialog");
  assert.equal(dialog.querySelector(".modal-title").textContent, "开启新旅程");
  assert.equal(v.w.document.activeElement, dialog.querySelector(".tl-f-name"));
  v.click(dialog.querySelector("[data-act=ok]"));
  assert.equal(v.$("#toast").textContent, "请填写旅程名称");
  assert.ok(v.$(".modal.tl-dialog"), "the dialog stays open");

  dialog.querySelector(".tl-f-name").value = "  跑一次马拉松 ";
  dialog.querySelector(".tl-f-desc").value = "十月";
  v.click(dialog.querySelector("[data-group=icon][data-value='🏃']"));
  v.click(dialog.querySelector("[data-group=category][data-value='兴趣']"));
  v.click(dialog.querySelector("[data-group=color][data-value='#14B8A6']"));
  assert.equal(dialog.querySelector("[data-group=category][aria-pressed=true]").dataset.value, "兴趣");
  v.click(dialog.querySelector("[data-act=ok]"));
  assert.equal(v.$(".modal.tl-dialog"), null);
  const line = v.S.field("themeLines")[0];
  assert.deepEqual([line.name, line.description, line.icon, line.category, line.color, line.status], ["跑一次马拉松", "十月", "🏃", "兴趣", "#14B8A6", "active"]);
  assert.deepEqual(v.names(), ["跑一次马拉松"]);
  v.page.close();
});

test("trace: rows in stored order with relative times; a row opens its module only when it is registered", async () => {
  const v = await open({
    trace: [
      { id: "1", ts: NOW - 5 * 60000, type: "todo_done", text: "完成了待办「写周报」" },
      { id: "2", ts: NOW - 2 * 86400000, type: "invite", text: "邀请了一位好友" },
      { id: "3", type: "memo" },
    ],
  }, "trace");
  // A build without the invitation module: its rows must stay inert.
  delete v.w.QM_MODULES.invite;
  v.w.QM_SHELL.go("todo");
  v.w.QM_SHELL.go("trace");
  assert.equal(v.$(".main-title").textContent, "途迹");
  const rows = v.$$(".tr-row");
  assert.deepEqual(rows.map((r) => [r.querySelector(".tr-text").textContent, r.querySelector(".tr-time").textContent]), [
    ["完成了待办「写周报」", "5 分钟前"], ["邀请了一位好友", "前日"],
  ]);
  assert.equal(rows[1].querySelector("button"), null, "the invitation module is not registered: the row is inert");
  v.click(rows[0].querySelector("button"));
  assert.equal(v.w.QM_SHELL.getCurrent(), "todo");
  v.S.commit({ trace: [] });
  v.w.QM_SHELL.go("trace");
  assert.match(v.$(".empty").textContent, /还没有旅程印迹/);
  v.page.close();
});
