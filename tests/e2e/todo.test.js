"use strict";
// The task list in Chromium: the real page served over HTTP, synced to a real qimu-server; one
// browser and one server for the file, a fresh browser context per test.
const test = require("node:test");
const assert = require("node:assert");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { sharedApp, serverDoc, ownProblems } = require("../support/app");

const SHOTS = process.env.QIMU_SHOTS || fs.mkdtempSync(path.join(os.tmpdir(), "qimu-todo-shots-"));

const app = sharedApp();

async function openApp(t) {
  const opened = await app.open(t);
  await opened.page.waitForSelector("#q-add");
  return opened;
}

test("quick add, complete, edit and delete a task", async (t) => {
  const { page } = await openApp(t);
  await page.fill("#q-add", "明天下午3点开会");
  await page.press("#q-add", "Enter");
  const card = page.locator(".todo-list .todo-card", { hasText: "开会" });
  await card.waitFor();
  assert.equal(await card.locator(".todo-card-title").textContent(), "开会");
  assert.equal(await card.locator(".todo-due").textContent(), "明天 15:00");
  assert.equal(await page.inputValue("#q-add"), "");
  // a few more cards, one with markup and a long note, for the screenshot
  for (const text of ["<b>不是粗体</b> 🎉 写周报", "今天下午5点 交房租", "读一本书"]) {
    await page.fill("#q-add", text);
    await page.press("#q-add", "Enter");
  }
  await page.locator(".todo-card", { hasText: "<b>不是粗体</b>" }).waitFor();
  assert.equal(await page.locator(".todo-card b").count(), 0);
  await page.screenshot({ path: path.join(SHOTS, "todo-list.png") });

  await card.locator(".todo-check").click();
  await page.locator(".todo-done-bar", { hasText: "已经完成(1)" }).click();
  const done = page.locator(".todo-done-list .todo-card", { hasText: "开会" });
  await done.waitFor();
  assert.equal(await page.locator(".todo-list .todo-card", { hasText: "开会" }).count(), 0);

  await done.locator(".todo-card-title").click();
  const editor = page.locator(".modal.todo-editor");
  await editor.waitFor();
  await editor.locator(".te-title").fill("开会（改）");
  await editor.locator("[data-pop='time']").click();
  await page.locator(".pk-times .pk-row.on").waitFor();
  await page.waitForTimeout(250); // let the popover's fade-in finish
  await page.screenshot({ path: path.join(SHOTS, "todo-editor.png") });
  await page.locator(".pk-times [data-time='16:30']").click();
  // the month grid turns its pages without closing, and a day closes it
  await editor.locator("[data-pop='date']").click();
  const cal = page.locator(".pk-cal");
  const month = await cal.locator(".pk-cal-title").textContent();
  await cal.locator("[data-month='1']").click();
  await cal.locator("[data-month='1']").click();
  assert.notEqual(await cal.locator(".pk-cal-title").textContent(), month);
  await cal.locator(".pk-day:not(.dim)", { hasText: /^15/ }).click();
  await cal.waitFor({ state: "detached" });
  assert.match(await editor.locator("[data-pop='date']").textContent(), /-15$/);
  await editor.locator("[data-act='ok']").click();
  await page.locator(".todo-done-list .todo-card", { hasText: "开会（改）" }).waitFor();

  let doc = await serverDoc(page);
  const saved = doc.todos.find((x) => x.title === "开会（改）");
  assert.equal(saved.time, "16:30");
  assert.equal(saved.done, true);

  await page.locator(".todo-done-list .todo-card", { hasText: "开会（改）" }).locator(".todo-plus").click();
  await page.locator(".modal.todo-editor .te-delete").click();
  await page.locator(".modal .confirm-text", { hasText: "「开会（改）」会先进回收站" }).waitFor();
  await page.locator(".modal [data-act='ok']").click();
  await page.locator(".todo-done-bar").waitFor({ state: "detached" });
  doc = await serverDoc(page);
  assert.equal(doc.todos.some((x) => x.id === saved.id), false);
  assert.equal(doc.trash[0].kind, "todo");
  assert.equal(doc.trash[0].payload.id, saved.id);
  assert.deepEqual(ownProblems(page), []);
});

test("create a project with a sub-project, rename it, delete it", async (t) => {
  const { page } = await openApp(t);
  const side = page.locator("#sub-sidebar");
  const row = (name) => side.locator(".todo-side-row.pj", { has: page.locator(".todo-side-name", { hasText: new RegExp("^" + name + "\\(") }) });

  await side.locator(".todo-side-new").click();
  await page.fill(".pj-name", "工作");
  await page.locator(".pj-icon").nth(4).click();
  await page.locator(".modal [data-act='ok']").click();
  await row("工作").waitFor();
  assert.equal(await page.locator(".todo-title").textContent(), "工作");
  await page.fill("#q-add", "整理需求");
  await page.press("#q-add", "Enter");
  await page.locator(".todo-card .todo-chip", { hasText: "工作" }).waitFor();

  await row("工作").hover();
  await row("工作").locator(".todo-side-more").click();
  await page.locator(".dropdown-menu .dd-item", { hasText: "添加子清单" }).click();
  assert.equal(await page.inputValue(".pj-parent"), "工作");
  await page.fill(".pj-name", "周报");
  await page.locator(".pj-swatch").nth(2).click();
  await page.waitForTimeout(250);
  await page.screenshot({ path: path.join(SHOTS, "todo-project-dialog.png") });
  await page.locator(".modal [data-act='ok']").click();
  await row("周报").waitFor();
  assert.ok(await row("周报").evaluate((n) => n.classList.contains("sub")));
  await page.screenshot({ path: path.join(SHOTS, "todo-projects.png") });

  await row("工作").hover();
  await row("工作").locator(".todo-side-more").click();
  await page.locator(".dropdown-menu .dd-item", { hasText: "编辑" }).click();
  await page.fill(".pj-name", "事业");
  await page.locator(".modal [data-act='ok']").click();
  await row("事业").waitFor();
  await row("事业").click(); // the new sub-project had become the scope
  assert.equal(await page.locator(".todo-card .todo-chip").textContent(), "事业");
  let doc = await serverDoc(page);
  assert.deepEqual(doc.mine.todoTags, ["事业", "周报"]);
  assert.equal(doc.mine.projectStyles["周报"].parent, "事业");
  assert.equal(doc.mine.projectStyles["事业"].icon, 4);

  await row("事业").hover();
  await row("事业").locator(".todo-side-more").click();
  await page.locator(".dropdown-menu .dd-item", { hasText: "删除项目" }).click();
  await page.locator(".modal .confirm-text", { hasText: "有 1 条任务挂在这个项目上" }).waitFor();
  await page.locator(".modal [data-act='ok']").click();
  await row("事业").waitFor({ state: "detached" });
  assert.equal(await page.locator(".todo-title").textContent(), "智能清单");
  assert.ok(!(await row("周报").evaluate((n) => n.classList.contains("sub"))));
  doc = await serverDoc(page);
  assert.deepEqual(doc.mine.todoTags, ["周报"]);
  assert.equal(doc.todos.find((x) => x.title === "整理需求").tag, "");
  assert.deepEqual(ownProblems(page), []);
});

test("a long list grows as the user scrolls; dark appearance", async (t) => {
  const todos = Array.from({ length: 500 }, (_, i) => ({
    id: "s" + i, title: i % 50 ? "任务 " + i : "很长的标题".repeat(40), done: false, date: "", time: "", tag: i % 2 ? "工作" : "",
    note: i % 3 ? "" : "第一行\n第二行\n第三行不该显示", created: i,
  }));
  const { page } = await app.open(t, {
    storage: {
      qimu_cloud_off: "1",
      qimu_theme_mode: "dark",
      qimu_payload_v1: JSON.stringify({ todos, mine: { todoTags: ["工作"] } }),
    },
  });
  await page.waitForSelector(".todo-card");
  const count = () => page.locator(".todo-list .todo-card").count();
  const first = await count();
  assert.ok(first < 500, "only the first cards are in the page");
  await page.screenshot({ path: path.join(SHOTS, "todo-dark.png") });
  for (let i = 0; i < 40 && (await count()) < 500; i++) {
    await page.locator(".todo-list > :last-child").scrollIntoViewIfNeeded();
    await page.waitForTimeout(50);
  }
  assert.equal(await count(), 500);
  // long titles wrap inside the card instead of widening the page
  const overflow = await page.evaluate(() => {
    const main = document.getElementById("main-content");
    return main.scrollWidth - main.clientWidth;
  });
  assert.ok(overflow <= 0, "no horizontal overflow: " + overflow);
  assert.deepEqual(ownProblems(page), []);
});
