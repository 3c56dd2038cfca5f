"use strict";
// The course timetable in Chromium: the real page served over HTTP, synced to a real qimu-server;
// one browser and one server for the file, a fresh browser context per test.
const test = require("node:test");
const assert = require("node:assert");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { sharedApp, serverDoc, ownProblems } = require("../support/app");

const SHOTS = process.env.QIMU_SHOTS || fs.mkdtempSync(path.join(os.tmpdir(), "qimu-course-shots-"));
const DOCK = JSON.stringify(["todo", "course"]);

const app = sharedApp();

async function openCourse(t, options = {}) {
  const opened = await app.open(t, { ...options, storage: { qimu_dock_modules: DOCK, ...(options.storage || {}) } });
  await opened.page.locator(".dock-item[data-id='course']").click();
  await opened.page.locator(".course-grid").waitFor();
  return opened;
}

const modal = (page, title) => page.locator(".modal", { has: page.locator(".modal-title", { hasText: title }) });
const action = (page, label) => page.locator(".main-actions .btn", { hasText: label });

test("set the term, add a course with two slots, edit one, clear all into the server's trash", async (t) => {
  const { page } = await openCourse(t);
  // No grade yet: the grade dialog asks, with the built-in levels while the catalogue is missing.
  const grade = modal(page, "选择学级");
  await grade.waitFor();
  assert.deepEqual(await grade.locator("[data-level]").allTextContents(), ["小学", "初中", "高中", "大学", "研究生"]);
  await grade.locator("[data-level='senior']").click();
  await grade.locator("[data-year='2']").click();
  await page.waitForTimeout(200);
  await page.screenshot({ path: path.join(SHOTS, "course-grade.png") });
  await grade.locator("[data-act='ok']").click();
  await grade.waitFor({ state: "detached" });

  // The term: start date from the date prompt (moved to its Monday) and 18 weeks.
  await action(page, "设置").click();
  const settings = modal(page, "课程表设置");
  await settings.locator("[data-row='start']").click();
  const dayCell = page.locator(".qp-cal .pk-day:not(.dim)").first();
  const picked = await dayCell.getAttribute("data-day");
  await dayCell.click();
  const monday = await page.evaluate((d) => QM_UI.fmtDate(QM_COURSE_TERM.mondayOf(QM_UI.parseDate(d))), picked);
  await settings.locator("[data-row='start'] .course-set-v", { hasText: monday.replace(/-/g, ".") }).waitFor();
  await settings.locator("[data-row='weeks']").click();
  await page.locator(".qp-row", { hasText: /^\s*18周\s*$/ }).click();
  await settings.locator("[data-row='weeks'] .course-set-v", { hasText: "18周" }).waitFor();
  await page.waitForTimeout(200);
  await page.screenshot({ path: path.join(SHOTS, "course-settings.png") });
  await page.keyboard.press("Escape");
  await settings.waitFor({ state: "detached" });

  // A course with two slots, from the add-mode cell of Monday, period 1.
  await action(page, "添加").click();
  await page.locator(".course-add-cell[data-weekday='1'][data-period='1']").click();
  const form = modal(page, "添加课程");
  await form.locator(".cf-name").fill("高等数学");
  await form.locator(".cf-teacher").fill("王老师");
  await form.locator(".cf-room").fill("A101");
  await form.locator("[data-cf='add-slot']").click();
  const second = form.locator("[data-slot='1']");
  await second.locator("[data-day='3']").click();
  await second.locator("[data-cf='periods']").click();
  const periods = modal(page, "选择课时");
  await periods.locator("[data-start='3']").click();
  await periods.locator("[data-end='4']").click();
  await periods.locator("[data-act='ok']").click();
  assert.equal((await second.locator("[data-cf='periods']").textContent()).trim(), "第3节 到 第4节");
  await page.waitForTimeout(200);
  await page.screenshot({ path: path.join(SHOTS, "course-form.png") });
  await form.locator("[data-act='ok']").click();
  await form.waitFor({ state: "detached" });

  const blocks = page.locator(".course-block", { hasText: "高等数学" });
  await blocks.nth(1).waitFor();
  assert.equal(await blocks.count(), 2);
  assert.equal(await page.locator(".course-add-cell").count(), 0, "saving ended add mode");
  let doc = await serverDoc(page);
  assert.equal(doc.courses.startDate, monday);
  assert.equal(doc.courses.totalWeeks, 18);
  assert.deepEqual(doc.courses.items.map((c) => [c.name, c.teacher, c.room, c.weekday, c.period, c.span]),
    [["高等数学", "王老师", "A101", 1, 1, 1], ["高等数学", "王老师", "A101", 3, 3, 2]]);

  // Edit the Wednesday item only.
  await blocks.nth(1).click(); // Wednesday's

  const edit = modal(page, "编辑课程");
  await edit.locator(".cf-room").fill("B202");
  await edit.locator("[data-act='ok']").click();
  await page.locator(".course-block", { hasText: "B202" }).waitFor();
  await page.screenshot({ path: path.join(SHOTS, "course-light.png") });
  doc = await serverDoc(page);
  assert.deepEqual(doc.courses.items.map((c) => c.room), ["A101", "B202"]);

  // Clear everything: one trash entry per course, term and grade kept.
  await action(page, "设置").click();
  await settings.locator("[data-row='manage']").click();
  await page.locator(".qp-row", { hasText: "清空全部课程" }).click();
  await modal(page, "清空全部课程").locator("[data-act='ok']").click();
  await blocks.first().waitFor({ state: "detached" });
  doc = await serverDoc(page);
  assert.deepEqual(doc.courses.items, []);
  assert.deepEqual([doc.courses.grade, doc.courses.gradeYear, doc.courses.startDate], ["senior", 2, monday]);
  assert.deepEqual(doc.trash.filter((e) => e.kind === "course").map((e) => [e.title, e.payload.room]),
    [["高等数学", "B202"], ["高等数学", "A101"]]);
  assert.deepEqual(ownProblems(page), []);
});

test("dark, 960 × 640 at the largest text: fits the window, usable with the keyboard", async (t) => {
  const colors = ["#EF4444", "#10B981", "", "#3B82F6", "#EC4899", "#F59E0B", "#8B5CF6"];
  const items = ["高等数学", "大学英语（听说）", "<b>线性代数</b>", "程序设计基础与实践", "体育", "马克思主义基本原理概论", "物理实验"]
    .map((name, i) => ({ id: "c" + i, name, weekday: (i % 5) + 1, period: 1 + 2 * (i % 4), span: 2, room: i % 2 ? "" : "教" + (101 + i), color: colors[i], teacher: "", weeks: "" }));
  const { page } = await openCourse(t, {
    width: 960,
    height: 640,
    storage: {
      qimu_cloud_off: "1",
      qimu_theme_mode: "dark",
      qimu_settings_v1: JSON.stringify({ fontSize: 18 }),
      qimu_payload_v1: JSON.stringify({ courses: { startDate: "2025-09-01", grade: "college", gradeYear: 1, skipHolidays: true, items } }),
    },
  });
  await page.locator(".course-block").first().waitFor();
  assert.equal(await page.locator(".course-block b").count(), 0);
  await page.screenshot({ path: path.join(SHOTS, "course-dark-960.png") });
  const overflow = await page.evaluate(() => {
    const main = document.getElementById("main-content");
    return main.scrollWidth - main.clientWidth;
  });
  assert.ok(overflow <= 0, "no horizontal overflow: " + overflow);

  // Keyboard alone: the week label opens the week sheet, a course opens and Delete asks.
  await page.locator("[data-c='weeks']").focus();
  await page.keyboard.press("Enter");
  const sheet = page.locator(".course-week-sheet");
  await sheet.waitFor();
  await page.waitForTimeout(200);
  await page.screenshot({ path: path.join(SHOTS, "course-weeks-dark-960.png") });
  await page.keyboard.press("ArrowDown");
  await page.keyboard.press("Enter");
  await sheet.waitFor({ state: "detached" });
  await page.locator(".course-block").first().focus();
  await page.keyboard.press("Enter");
  await modal(page, "编辑课程").waitFor();
  await page.waitForTimeout(200);
  await page.screenshot({ path: path.join(SHOTS, "course-form-dark-960.png") });
  await page.keyboard.press("Escape");
  await page.locator(".course-block").first().focus();
  await page.keyboard.press("Delete");
  await modal(page, "删除课程").waitFor();
  await page.keyboard.press("Escape");

  await action(page, "设置").click();
  await modal(page, "课程表设置").locator("[data-row='lessons']").click();
  const lessons = modal(page, "上课时间段");
  await lessons.locator(".course-ltime").nth(3).fill("08:00");
  await lessons.locator(".course-lcheck", { hasText: "第 2 节的结束时间要晚于开始时间" }).waitFor();
  await page.waitForTimeout(200);
  await page.screenshot({ path: path.join(SHOTS, "course-lessons-dark-960.png") });
  assert.deepEqual(ownProblems(page), []);
});

test("grade levels from the server's catalogue replace the built-in list", async (t) => {
  // A scripted catalogue answer (this server does not serve the catalogue yet).
  const opened = await app.open(t, { storage: { qimu_dock_modules: DOCK } });
  const { page } = opened;
  let served = null;
  const answered = new Promise((resolve) => { served = resolve; });
  await page.route("**/api/catalog/grade-levels", async (route) => {
    await route.fulfill({
      contentType: "application/json",
      body: JSON.stringify({ ok: true, levels: [
        { key: "kid", label: "幼儿园", years: 3, image: "" }, { key: "", label: "无键" },
        { key: "night", label: "<i>夜校</i>", years: 0 },
      ] }),
    });
    served();
  });
  await page.locator(".dock-item[data-id='course']").click();
  await answered;
  const grade = modal(page, "选择学级");
  await grade.waitFor();
  // The dialog opened with the levels known at that moment; a new one shows the catalogue's.
  await page.keyboard.press("Escape");
  await action(page, "设置").click();
  await modal(page, "课程表设置").locator("[data-row='manage']").click();
  await page.locator(".qp-row", { hasText: "修改学级" }).click();
  await grade.waitFor();
  assert.deepEqual(await grade.locator("[data-level]").allTextContents(), ["幼儿园", "<i>夜校</i>"]);
  assert.deepEqual(await grade.locator("[data-year]").allTextContents(), ["1年级", "2年级", "3年级"]);
  await grade.locator("[data-level='night']").click();
  assert.deepEqual(await grade.locator("[data-year]").allTextContents(), ["1年级"]);
  assert.deepEqual(ownProblems(page), []);
});
