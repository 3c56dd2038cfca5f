"use strict";
// Data export in Chromium (no desktop bridge, so the file is a download): filters, selection and
// the downloaded file byte for byte; screenshots in light and dark mode and at 960 × 640 with
// 18 px text.
const test = require("node:test");
const assert = require("node:assert");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { sharedApp } = require("../support/app");

const SHOTS = process.env.QIMU_SHOTS || fs.mkdtempSync(path.join(os.tmpdir(), "qimu-export-shots-"));
const app = sharedApp();

function seed() {
  const A = window.QM_ACTIONS;
  const today = window.QM_UI.todayStr();
  A.addTodo({ title: "=HYPERLINK(\"http://x\")", tag: "工作", date: today, time: "09:00" });
  A.addTodo({ title: '他说"好",然后', note: "第一行\n第二行", tag: "生活" });
  A.toggleTodo(A.addTodo({ title: "已经做完", date: "2026-01-05" }).id);
  A.addMemo("会议记录", "要点  一\n\n要点二");
  A.addRecord("anniversary", { title: "结婚纪念日", date: "2020-05-20", note: "买花", yearly: true });
}

test("filter, select and download the CSV file", async (t) => {
  const { page } = await app.open(t, { toasts: true });
  await page.evaluate(seed);
  await page.click("#user-avatar");
  await page.click(".avatar-item[data-act=export]");
  await page.locator(".ex-row").nth(4).waitFor();
  assert.equal(await page.textContent(".ex-count"), "5/5");
  await page.screenshot({ path: path.join(SHOTS, "export-light.png") });

  await page.click("[data-filter=tag]");
  assert.deepEqual(await page.locator(".dropdown-menu .dd-item").allTextContents(), ["全部标签", "工作", "生活"]);
  await page.locator(".dropdown-menu .dd-item", { hasText: /^生活$/ }).click();
  assert.equal(await page.textContent("#ex-v-tag"), "生活");
  assert.deepEqual(await page.locator(".ex-row-title").allTextContents(), ['他说"好",然后', "会议记录", "结婚纪念日"]);
  await page.click("[data-filter=tag]");
  await page.locator(".dropdown-menu .dd-item", { hasText: /^全部标签$/ }).click();

  await page.fill(".ex-kw", "要点");
  assert.equal(await page.textContent(".ex-count"), "1/1");
  assert.equal(await page.evaluate(() => document.activeElement.className), "input ex-kw", "typing keeps the field focused");
  await page.fill(".ex-kw", "");
  await page.click(".ex-row:has-text('已经做完')");
  assert.equal(await page.textContent(".ex-count"), "4/5");
  await page.click(".ex-row:has-text('会议记录')");
  assert.equal(await page.textContent(".ex-count"), "3/5");

  const [download] = await Promise.all([page.waitForEvent("download"), page.click("[data-act=export]")]);
  const today = await page.evaluate(() => window.QM_UI.todayStr());
  assert.equal(download.suggestedFilename(), `qimu-export-${today}.csv`);
  const file = path.join(fs.mkdtempSync(path.join(os.tmpdir(), "qimu-export-")), "out.csv");
  await download.saveAs(file);
  assert.equal(fs.readFileSync(file, "utf8"), "\uFEFF" + [
    '"类型","标题","日期","时刻","状态","标签","备注"',
    '"任务","他说""好"",然后","","","未完成","生活","第一行\n第二行"',
    '"任务","\'=HYPERLINK(""http://x"")","' + today + '","09:00","未完成","工作",""',
    '"纪念日","结婚纪念日","2020-05-20","","纪念日","","买花"',
  ].join("\r\n"));
  await page.waitForFunction(() => window.__toasts.includes("已导出 3 条"));

  await page.click("[data-act=all]");
  await page.click("[data-act=all]");
  assert.equal(await page.textContent(".ex-count"), "0/5");
  await page.click("[data-act=export]");
  await page.waitForFunction(() => window.__toasts.includes("先勾选要导出的数据"));
  await page.click("#tb-appearance");
  await page.click("[data-act=range]");
  await page.locator(".ex-range .ex-from").waitFor();
  await page.screenshot({ path: path.join(SHOTS, "export-dark-range.png") });
  assert.deepEqual(page.problems.filter((p) => !p.startsWith("Failed to load resource")), []);
});

test("the form and the list at 960 × 640 with 18 px text; the keyboard reaches every filter", async (t) => {
  const { page } = await app.open(t, { width: 960, height: 640, storage: { qimu_settings_v1: JSON.stringify({ fontSize: 18 }) } });
  await page.evaluate(seed);
  await page.evaluate(() => window.QM_SHELL.go("exportdata"));
  await page.locator(".ex-row").nth(4).waitFor();
  assert.equal(await page.evaluate(() => document.querySelector("#main-content").scrollWidth - document.querySelector("#main-content").clientWidth), 0);
  await page.screenshot({ path: path.join(SHOTS, "export-small.png") });
  await page.focus("[data-filter=kind]");
  await page.keyboard.press("Enter");
  await page.locator(".dropdown-menu").waitFor(); // the focus is on the chosen row, 全部
  await page.keyboard.press("ArrowDown");
  await page.keyboard.press("ArrowDown");
  await page.keyboard.press("Enter");
  assert.equal(await page.textContent("#ex-v-kind"), "笔记");
  assert.deepEqual(await page.locator(".ex-row-title").allTextContents(), ["会议记录"]);
  await page.focus(".ex-row");
  await page.keyboard.press("Space");
  assert.equal(await page.getAttribute(".ex-row", "aria-checked"), "false");
});
