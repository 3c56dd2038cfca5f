"use strict";
// Theme lines and the trace in Chromium against a real qimu-server: start journeys through the
// dialog (keyboard only for one), change a status, delete one into the bin, and follow the trace;
// screenshots in light and dark mode and at 960 × 640 with 18 px text.
const test = require("node:test");
const assert = require("node:assert");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { sharedApp, serverDoc } = require("../support/app");

const SHOTS = process.env.QIMU_SHOTS || fs.mkdtempSync(path.join(os.tmpdir(), "qimu-themeline-shots-"));
const app = sharedApp();

test("journeys through the dialog, status buttons, deletion, and the trace leading back", async (t) => {
  const { page } = await app.open(t);
  await page.evaluate(() => window.QM_SHELL.go("themeline"));
  await page.locator(".tl .empty", { hasText: "还没有主题线" }).waitFor();

  // Keyboard only: the empty state's button, the name, Tab to a colour, Enter to confirm.
  await page.focus(".tl-empty [data-act=new]");
  await page.keyboard.press("Enter");
  await page.locator(".modal.tl-dialog").waitFor();
  await page.keyboard.type("栖木待办 0→1");
  await page.focus(".tl-choice[data-value='#EC4899']");
  await page.keyboard.press("Enter");
  await page.focus(".tl-f-desc");
  await page.keyboard.type("从零到一，做一个好用的待办");
  await page.screenshot({ path: path.join(SHOTS, "themeline-dialog.png") });
  await page.focus(".modal.tl-dialog [data-act=ok]");
  await page.keyboard.press("Enter");
  await page.locator(".tl-card", { hasText: "栖木待办 0→1" }).waitFor();

  await page.click(".main-actions .btn-primary");
  await page.fill(".tl-f-name", "学日语");
  await page.click(".tl-choice[data-value='📚']");
  await page.click(".tl-choice[data-value='学习']");
  await page.click(".modal.tl-dialog [data-act=ok]");
  await page.locator(".tl-card", { hasText: "学日语" }).waitFor();
  const lineId = await page.evaluate(() => window.QM_STORE.field("themeLines")[0].id);
  await page.evaluate((id) => window.QM_ACTIONS.addTodo({ title: "背五十音", themeLineId: id }), lineId);
  await page.locator(".tl-card:has-text('学日语') .tl-tag", { hasText: "1 项待办" }).waitFor();
  await page.screenshot({ path: path.join(SHOTS, "themeline-light.png") });
  await page.click("#tb-appearance");
  await page.screenshot({ path: path.join(SHOTS, "themeline-dark.png") });
  await page.click("#tb-appearance");

  await page.click(".tl-card:has-text('栖木待办') [data-status=done]");
  await page.locator(".tl-card", { hasText: "栖木待办" }).waitFor({ state: "detached" });
  await page.click(".tl-filter[data-filter=done]");
  await page.locator(".tl-card", { hasText: "栖木待办" }).waitFor();
  await page.click(".tl-filter[data-filter=active]");
  await page.click(".tl-card:has-text('学日语') [data-act=delete]");
  await page.locator(".tl .empty").waitFor();

  const doc = await serverDoc(page);
  assert.equal(doc.tlFilter, "active");
  assert.deepEqual(doc.themeLines.map((l) => [l.name, l.status, l.color]), [["栖木待办 0→1", "done", "#EC4899"]]);
  assert.equal(doc.trash[0].kind, "themeLine");
  assert.equal("themeLineId" in doc.todos[0], false);

  await page.evaluate(() => window.QM_SHELL.go("trace"));
  const rows = page.locator(".tr-row .tr-text");
  await rows.first().waitFor();
  assert.deepEqual(await rows.allTextContents(), ["完成了旅程「栖木待办 0→1」", "开启了新旅程「学日语」", "开启了新旅程「栖木待办 0→1」"]);
  assert.equal(await page.textContent(".tr-row .tr-time"), "刚刚");
  await page.screenshot({ path: path.join(SHOTS, "trace-light.png") });
  await page.click(".tr-row .tr-item.link");
  assert.equal(await page.evaluate(() => window.QM_SHELL.getCurrent()), "themeline");
  assert.deepEqual(page.problems.filter((p) => !p.startsWith("Failed to load resource")), []);
});

test("cards and the trace at 960 × 640 with 18 px text, in dark mode", async (t) => {
  const { page } = await app.open(t, { width: 960, height: 640, storage: { qimu_settings_v1: JSON.stringify({ fontSize: 18 }), qimu_theme_mode: "dark" } });
  await page.evaluate(() => {
    const A = window.QM_ACTIONS;
    A.addThemeLine({ name: "一段名字很长很长很长很长很长很长很长很长的旅程", description: "描述也很长，".repeat(12), icon: "🌱", color: "#10B981", category: "兴趣" });
    A.addThemeLine({ name: "健身", icon: "🏃", color: "not a colour" });
    A.toggleTodo(A.addTodo({ title: "写周报" }).id);
    A.addMemo("会议纪要", "");
    window.QM_SHELL.go("themeline");
  });
  await page.locator(".tl-card").nth(1).waitFor();
  const spill = () => page.evaluate(() => document.querySelector("#main-content").scrollWidth - document.querySelector("#main-content").clientWidth);
  assert.equal(await spill(), 0);
  await page.screenshot({ path: path.join(SHOTS, "themeline-small-dark.png") });
  await page.evaluate(() => window.QM_SHELL.go("trace"));
  await page.locator(".tr-row").nth(3).waitFor();
  assert.equal(await spill(), 0);
  await page.screenshot({ path: path.join(SHOTS, "trace-small-dark.png") });
});
