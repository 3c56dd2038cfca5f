"use strict";
// The recycle bin in Chromium against a real qimu-server: a task, a note and a goal deleted, then
// restored through the bin's menus, found again on the server after a reload; screenshots in light
// and dark mode and at 960 × 640 with 18 px text.
const test = require("node:test");
const assert = require("node:assert");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { sharedApp, synced, serverDoc } = require("../support/app");

const SHOTS = process.env.QIMU_SHOTS || fs.mkdtempSync(path.join(os.tmpdir(), "qimu-trash-shots-"));
const app = sharedApp();

async function restore(page, title) {
  const row = page.locator(".tb-list > li", { has: page.locator(".tb-title", { hasText: title }) });
  await row.locator(".tb-more").click();
  await page.locator(".dropdown-menu .dd-item", { hasText: "恢复" }).click();
  await row.waitFor({ state: "detached" });
}

test("delete a task, a note and a goal; restore them from the bin; the server has them back", async (t) => {
  const { page } = await app.open(t, { toasts: true });
  const ids = await page.evaluate(() => {
    const A = window.QM_ACTIONS;
    const task = A.addTodo({ title: "交房租", date: "2026-03-31", subtasks: [{ title: "转账" }] });
    A.toggleTodo(task.id);
    const memo = A.addMemo("会议记录", "第一行\n\n  第二行   第三行");
    const goal = A.addGoal({ name: "早起", emoji: "🌅" });
    // Keys only another client knows must come back too.
    A.commit({ goals: window.QM_STORE.field("goals").map((g) => ({ ...g, fission: { with: "u2" } })) });
    A.deleteTodo(task.id);
    A.deleteMemo(memo.id);
    A.deleteGoal(goal.id);
    return { task: task.id, memo: memo.id, goal: goal.id };
  });
  let doc = await serverDoc(page);
  assert.deepEqual(doc.trash.map((e) => e.kind), ["goal", "memo", "todo"]);
  assert.deepEqual([doc.todos.length, doc.memos.length, doc.goals.length], [0, 0, 0]);

  await page.click("#user-avatar");
  await page.click(".avatar-item[data-act=trash]");
  await page.waitForSelector(".tb-list");
  assert.deepEqual(await page.locator(".tb-tab").allTextContents(), ["全部3", "待办1", "笔记1", "打卡1"]);
  assert.equal(await page.textContent(".tb-row:has-text('交房租') .tb-badge"), "已完成");
  assert.equal(await page.textContent(".tb-card .tb-sum"), "第一行 第二行 第三行");
  await page.screenshot({ path: path.join(SHOTS, "trash-light.png") });
  await page.click("#tb-appearance");
  await page.screenshot({ path: path.join(SHOTS, "trash-dark.png") });

  await page.click(".tb-tab[data-tab=todo]");
  await restore(page, "交房租");
  assert.equal(await page.getAttribute(".tb-tab.on", "data-tab"), "all", "the emptied tab falls back to 全部");
  await restore(page, "会议记录");
  // Keyboard only for the last one: the menu button opens the menu on its first row, Enter picks it.
  await page.focus(".tb-more");
  await page.keyboard.press("Enter");
  await page.locator(".dropdown-menu").waitFor();
  await page.keyboard.press("Enter");
  await page.locator(".tb-panel .empty").waitFor();
  assert.deepEqual(await page.evaluate(() => window.__toasts.filter((x) => x === "已恢复").length), 3);

  await synced(page);
  // Only the server's copy: the store's last save is written first, so nothing is left to write.
  await page.evaluate(() => {
    window.QM_MIRROR.flush();
    Object.keys(localStorage).filter((k) => /^qimu_(payload|sync)_/.test(k)).forEach((k) => localStorage.removeItem(k));
  });
  await page.reload();
  await page.waitForFunction(() => window.QM_STORE.isHydrated() && window.QM_STORE.field("todos").length === 1);
  doc = await page.evaluate(async () => (await window.QM_CLOUD.pull()).data);
  assert.deepEqual(doc.trash, []);
  assert.deepEqual([doc.todos[0].id, doc.todos[0].done, doc.todos[0].subtasks], [ids.task, true, [{ title: "转账" }]]);
  assert.equal(doc.memos[0].id, ids.memo);
  assert.deepEqual([doc.goals[0].id, doc.goals[0].fission], [ids.goal, { with: "u2" }]);
  assert.deepEqual(page.problems.filter((p) => !p.startsWith("Failed to load resource")), []);
});

test("empty a tab with confirmation at 960 × 640 with 18 px text", async (t) => {
  const { page } = await app.open(t, { width: 960, height: 640, storage: { qimu_settings_v1: JSON.stringify({ fontSize: 18 }) } });
  await page.evaluate(() => {
    const A = window.QM_ACTIONS;
    for (let i = 0; i < 6; i++) A.deleteTodo(A.addTodo({ title: "一个名字很长很长很长很长很长很长很长很长很长很长的任务 " + i }).id);
    A.deleteMemo(A.addMemo("笔记", "正文").id);
    window.QM_SHELL.go("trash");
  });
  await page.waitForSelector(".tb-list");
  assert.equal(await page.evaluate(() => document.querySelector("#main-content").scrollWidth - document.querySelector("#main-content").clientWidth), 0);
  await page.screenshot({ path: path.join(SHOTS, "trash-small.png") });
  await page.click(".tb-tab[data-tab=todo]");
  await page.click("[data-act=clear]");
  assert.equal(await page.textContent(".modal-confirm .confirm-text"), "这一栏 6 条会被永久删除，无法恢复。");
  await page.screenshot({ path: path.join(SHOTS, "trash-clear-dialog.png") });
  await page.click(".modal-confirm [data-act=ok]");
  await page.waitForFunction(() => window.QM_STORE.field("trash").length === 1);
  assert.equal(await page.getAttribute(".tb-tab.on", "data-tab"), "all");
  assert.deepEqual(await page.locator(".tb-tab").allTextContents(), ["全部1", "笔记1"]);
});
