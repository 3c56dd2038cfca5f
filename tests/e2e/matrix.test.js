"use strict";
// The priority matrix in Chromium: the real page served over HTTP, synced to a real qimu-server;
// one browser and one server for the file, a fresh browser context per test.
const test = require("node:test");
const assert = require("node:assert");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { sharedApp, serverDoc, ownProblems } = require("../support/app");

const SHOTS = process.env.QIMU_SHOTS || fs.mkdtempSync(path.join(os.tmpdir(), "qimu-matrix-shots-"));

const app = sharedApp();

async function openMatrix(t, options) {
  const opened = await app.open(t, options);
  await opened.page.locator(".dock-item[data-id='matrix']").click();
  await opened.page.locator(".mx-grid .mx-quad").first().waitFor();
  return opened;
}

const quad = (page, q) => page.locator(`.mx-quad[data-q="${q}"]`);
const row = (page, q, title) => quad(page, q).locator(".mx-row", { hasText: title });

test("quick add with the time picker, complete from a card, change a priority in the task editor", async (t) => {
  const { page } = await openMatrix(t, { toasts: true });
  const tomorrow = await page.evaluate(() => window.QM_UI.fmtDate(new Date(Date.now() + 86400000)));

  await page.fill(".mx-input", "写方案 <b>不加粗</b>");
  await page.locator("[data-act='chip-time']").click();
  const picker = page.locator(".mx-picker");
  await picker.waitFor();
  if (!(await picker.locator(`[data-day="${tomorrow}"]`).count())) await picker.locator("[data-month='1']").click();
  await picker.locator(`[data-day="${tomorrow}"]`).click();
  await picker.locator(".switch-track").click(); // the switch
  assert.ok(await picker.locator("[data-act='time-on']").isChecked());
  await picker.locator("[data-open='time']").click();
  await picker.locator("[data-pick='time'][data-value='09:30']").click();
  await picker.locator("[data-open='remind']").click();
  await picker.locator("[data-pick='remind'][data-value='提前15分钟']").click();
  await picker.locator("[data-open='repeat']").click();
  await page.waitForTimeout(200); // let the popover's fade-in finish
  await page.screenshot({ path: path.join(SHOTS, "matrix-picker.png") });
  await picker.locator("[data-pick='repeat'][data-value='每天']").click();
  await picker.locator("[data-act='ok']").click();
  await picker.waitFor({ state: "detached" });
  assert.equal((await page.locator("[data-act='chip-time']").textContent()).trim(), "时间：明天 09:30");
  assert.equal(await page.inputValue(".mx-input"), "写方案 <b>不加粗</b>", "choosing a chip keeps the typed title");
  await page.press(".mx-input", "Enter");
  const added = row(page, 2, "写方案");
  await added.waitFor();
  assert.equal(await added.locator("b").count(), 0);
  assert.equal(await added.locator(".mx-due").textContent(), "明天 09:30");
  assert.ok((await page.evaluate(() => window.__toasts)).includes("已添加 · 自动判定"));

  for (const text of ["整理笔记", "今天下午6点 交房租"]) {
    await page.fill(".mx-input", text);
    await page.press(".mx-input", "Enter");
  }
  await row(page, 4, "整理笔记").waitFor();
  await page.screenshot({ path: path.join(SHOTS, "matrix-light.png") });

  let doc = await serverDoc(page);
  const saved = doc.todos.find((x) => x.title === "写方案 <b>不加粗</b>");
  assert.deepEqual([saved.date, saved.time, saved.remindBefore, saved.repeat],
    [tomorrow, "09:30", 15, { interval: 1, unit: "day", mode: "weekday" }]);

  // complete it from its card
  await added.locator(".mx-check").click();
  await added.waitFor({ state: "detached" });
  // open another in the task editor and raise its priority: it moves to the first card
  await row(page, 4, "整理笔记").locator(".mx-row-main").click();
  const editor = page.locator(".modal.todo-editor");
  await editor.waitFor();
  await editor.locator("[data-pop='q']").click();
  await page.locator(".pk-prios [data-q='1']").click();
  await editor.locator("[data-act='ok']").click();
  await row(page, 1, "整理笔记").waitFor();
  assert.equal(await row(page, 4, "整理笔记").count(), 0);

  doc = await serverDoc(page);
  assert.equal(doc.todos.find((x) => x.id === saved.id).done, true);
  assert.equal(doc.todos.find((x) => x.title === "整理笔记").q, 1);
  assert.deepEqual(ownProblems(page), []);
});

test("dark, 960 × 640 at the largest text: fits the window, the picker stays inside, keyboard alone", async (t) => {
  const day = (n) => {
    const d = new Date(Date.now() + n * 86400000);
    return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
  };
  const todos = [];
  const titles = ["季度复盘材料", "<i>不是斜体</i> 的标题", "一个非常非常长的任务标题，长到在一格里放不下也要好好截断", "回邮件", "体检", "买菜"];
  for (let i = 0; i < 40; i++) {
    todos.push({
      id: "s" + i, title: titles[i % titles.length] + " " + i, done: i % 9 === 0, date: i % 4 ? day((i % 5) - 1) : "",
      time: i % 3 ? "" : "16:30", tag: ["", "工作", "生活·家务很多很多"][i % 3], q: i % 5 === 4 ? undefined : (i % 4) + 1, created: i,
    });
  }
  const { page } = await openMatrix(t, {
    width: 960,
    height: 640,
    toasts: true,
    storage: {
      qimu_cloud_off: "1",
      qimu_theme_mode: "dark",
      qimu_settings_v1: JSON.stringify({ fontSize: 18 }),
      qimu_payload_v1: JSON.stringify({ todos, mine: { todoTags: ["工作", "生活·家务很多很多"] } }),
    },
  });
  assert.equal(await page.locator(".mx-row i").count(), 0);
  await page.screenshot({ path: path.join(SHOTS, "matrix-dark-960.png") });
  const overflow = await page.evaluate(() => {
    const main = document.getElementById("main-content");
    return main.scrollWidth - main.clientWidth;
  });
  assert.ok(overflow <= 0, "no horizontal overflow: " + overflow);

  // keyboard alone: the time chip opens the picker on the month grid
  await page.locator(".mx-input").focus();
  await page.keyboard.type("键盘添加");
  await page.keyboard.press("Tab"); // send
  await page.keyboard.press("Tab"); // range
  await page.keyboard.press("Tab"); // filter
  await page.keyboard.press("Tab"); // time chip
  await page.keyboard.press("Enter");
  const picker = page.locator(".mx-picker");
  await picker.waitFor();
  await page.waitForTimeout(200);
  await page.screenshot({ path: path.join(SHOTS, "matrix-picker-dark-960.png") });
  const box = await page.evaluate(() => {
    const el = document.querySelector(".mx-picker");
    const r = el.getBoundingClientRect();
    return { top: r.top, bottom: r.bottom, inner: window.innerHeight, arrow: el.querySelector(".dd-arrow").hidden };
  });
  assert.ok(box.bottom <= box.inner - 10 + 0.5 && box.top >= 0, JSON.stringify(box));
  assert.equal(box.arrow, true, "moved up: the pointer is hidden");
  assert.ok(await page.evaluate(() => document.activeElement.classList.contains("pk-day")));
  await page.keyboard.press("ArrowRight"); // tomorrow
  await page.keyboard.press("Enter");
  await page.locator(".mx-picker [data-act='ok']").focus();
  await page.keyboard.press("Enter");
  await picker.waitFor({ state: "detached" });
  assert.equal((await page.locator("[data-act='chip-time']").textContent()).trim(), "时间：明天");
  assert.ok(await page.evaluate(() => document.activeElement.dataset.act === "chip-time"));
  await page.keyboard.press("Tab"); // priority chip
  await page.keyboard.press("Enter"); // the menu takes the focus on its first row
  await page.keyboard.press("Enter");
  assert.equal((await page.locator("[data-act='chip-q']").textContent()).trim(), "重要且紧急");
  await page.locator(".mx-input").focus();
  await page.keyboard.press("Enter");
  await row(page, 1, "键盘添加").waitFor();
  assert.ok((await page.evaluate(() => window.__toasts)).includes("已添加 · 重要且紧急"));

  // the filter panel opens from the keyboard; a choice list opens and picks
  await page.locator("[data-act='filter']").focus();
  await page.keyboard.press("Enter");
  const panel = page.locator(".mx-filters");
  await panel.waitFor();
  await panel.locator("[data-f='smartToday']").focus();
  await page.keyboard.press("Enter");
  await page.waitForTimeout(200);
  await page.screenshot({ path: path.join(SHOTS, "matrix-filters-dark-960.png") });
  await page.keyboard.press("ArrowDown");
  await page.keyboard.press("Enter");
  assert.equal(await panel.locator("[data-f='smartToday']").textContent(), "6小时");
  await page.keyboard.press("Escape");
  await panel.waitFor({ state: "detached" });
  assert.ok(await page.evaluate(() => document.activeElement.dataset.act === "filter"));
  assert.deepEqual(ownProblems(page), []);
});
