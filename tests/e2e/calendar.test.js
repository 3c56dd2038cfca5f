"use strict";
// The calendar in Chromium: the real page served over HTTP, synced to a real qimu-server; one
// browser and one server for the file, a fresh browser context per test. The page's clock starts
// on Wednesday 4 March 2026, 10:20, and runs on from there.
const test = require("node:test");
const assert = require("node:assert");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { sharedApp, ownProblems } = require("../support/app");

const SHOTS = process.env.QIMU_SHOTS || fs.mkdtempSync(path.join(os.tmpdir(), "qimu-calendar-shots-"));
const NOW = new Date(2026, 2, 4, 10, 20);

const app = sharedApp();

async function openCalendar(t, { storage = {}, width, height } = {}) {
  const { page } = await app.open(t, { storage, width, height, toasts: true, clock: NOW });
  await page.evaluate(() => window.QM_SHELL.go("calendar"));
  await page.waitForSelector(".cal-main");
  return page;
}

async function serverTodos(page) {
  await page.waitForFunction(() => {
    const s = window.QM_STORE.syncState();
    return !s.pending && !s.pushing && s.ok;
  });
  return page.evaluate(async () => (await window.QM_CLOUD.pull()).data.todos);
}

const header = (page) => page.locator(".cal-date").textContent();

// A small week of tasks for the screenshots: tags, a completed one, markup, a long title.
const T = (id, title, date, extra = {}) => ({ id, title, date, time: "", tag: "", done: false, created: 1, ...extra });
const WEEK = [
  T("w1", "写周报", "2026-03-04", { time: "09:00", endTime: "10:30", tag: "工作" }),
  T("w2", "站会", "2026-03-04", { time: "09:30", tag: "工作" }),
  T("w3", "午饭 <b>不是粗体</b>", "2026-03-04", { time: "12:00", done: true }),
  T("w4", "看牙医", "2026-03-05", { time: "15:00", endTime: "16:00", tag: "生活" }),
  T("w5", "项目评审", "2026-03-06", { time: "11:00", endTime: "12:30", tag: "工作" }),
  T("w6", "很长的标题".repeat(30), "2026-03-02", { time: "10:00" }),
  T("w7", "买菜", "2026-03-04"), T("w8", "交房租", "2026-03-01"), T("w9", "读书", "2026-03-04", { tag: "学习" }),
  T("w10", "健身", "2026-03-04", { time: "18:00", tag: "生活" }),
];
const SEEDED = {
  qimu_payload_v1: JSON.stringify({ todos: WEEK, mine: { todoTags: ["工作", "生活", "学习"] } }),
  qimu_calendar_prefs: JSON.stringify({ colorMode: "tag" }),
  qimu_cloud_off: "1",
};

test("create a task by clicking the 14:00 row of the week view, then move it from its block", async (t) => {
  const page = await openCalendar(t);
  await page.locator(".cal-head [data-view='week']").click();
  assert.equal(await header(page), "2026-03-01 ~ 2026-03-07");
  // The first drawing scrolled the hour before now to the top: 09:00.
  assert.equal(await page.locator(".cal-canvas").evaluate((c) => c.scrollTop), (9 - 2) * 70);

  const column = page.locator(".cal-col[data-col='2026-03-05']");
  await column.click({ position: { x: 20, y: (14 - 2) * 70 + 30 } });
  const editor = page.locator(".modal.todo-editor");
  await editor.waitFor();
  assert.equal(await editor.locator("[data-pop='date']").textContent(), "2026-03-05");
  assert.equal(await editor.locator("[data-pop='time']").textContent(), "14:00");
  await editor.locator(".te-title").fill("评审会");
  await editor.locator("[data-act='ok']").click();
  const block = page.locator(".cal-block", { hasText: "评审会" });
  await block.waitFor();
  assert.deepEqual(await block.evaluate((b) => [b.style.top, b.style.height, b.closest(".cal-col").dataset.col]),
    ["840px", "35px", "2026-03-05"]);
  let saved = (await serverTodos(page)).find((x) => x.title === "评审会");
  assert.deepEqual([saved.date, saved.time], ["2026-03-05", "14:00"]);

  await block.click();
  await editor.waitFor();
  await editor.locator("[data-pop='time']").click();
  await page.locator(".pk-times [data-time='16:30']").click();
  await editor.locator("[data-act='ok']").click();
  await page.waitForFunction(() => {
    const b = [...document.querySelectorAll(".cal-block")].find((x) => x.textContent.includes("评审会"));
    return b && b.style.top === "1015px";
  });
  saved = (await serverTodos(page)).find((x) => x.title === "评审会");
  assert.equal(saved.time, "16:30");
  assert.deepEqual(ownProblems(page), []);
});

test("the pager, the view tabs, a sideways drag and a sideways wheel page through the calendar", async (t) => {
  const page = await openCalendar(t);
  assert.equal(await header(page), "2026-03");
  await page.locator(".cal-head [data-act='next']").click();
  assert.equal(await header(page), "2026-04");
  const grid = await page.locator(".cal-cells").boundingBox();
  const drag = async (dx) => {
    const y = grid.y + grid.height / 2;
    const x = grid.x + grid.width / 2;
    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.mouse.move(x + dx / 2, y + 5);
    await page.mouse.move(x + dx, y + 10);
    await page.mouse.up();
  };
  await drag(-200); // to the left: the next period
  assert.equal(await header(page), "2026-05");
  assert.equal(await page.evaluate(() => window.QM_MODULES.calendar.state.selected), "2026-05-01", "the drag selected no cell");
  await drag(200);
  await drag(200);
  assert.equal(await header(page), "2026-03");
  await drag(-40); // too short to turn the page (the click selects a day of the same month)
  assert.equal(await header(page), "2026-03");

  await page.locator(".cal-head [data-act='today']").click();
  await page.locator(".cal-head [data-view='threeDay']").click();
  assert.equal(await header(page), "2026-03-04");
  await page.mouse.move(grid.x + 300, grid.y + 200);
  await page.mouse.wheel(50, 0);
  await page.waitForFunction(() => document.querySelector(".cal-date").textContent === "2026-03-07");
  await page.locator(".cal-head [data-act='prev']").click();
  await page.locator(".cal-head [data-view='day']").click();
  assert.equal(await header(page), "2026-03-04");
  await page.locator(".cal-head [data-view='week']").click();
  assert.equal(await header(page), "2026-03-01 ~ 2026-03-07");
  assert.deepEqual(ownProblems(page), []);
});

test("keyboard alone: tabs, pager, day cells with the arrow keys, the settings panel", async (t) => {
  const page = await openCalendar(t, { storage: SEEDED });
  // The pager keeps the focus through its redraws: Enter twice goes two months on.
  await page.locator(".cal-head [data-act='next']").focus();
  await page.keyboard.press("Enter");
  await page.keyboard.press("Enter");
  assert.equal(await header(page), "2026-05");
  await page.keyboard.press("Shift+Tab"); // 今天
  await page.keyboard.press("Enter");
  assert.equal(await header(page), "2026-03");
  await page.locator(".cal-head [data-view='week']").focus();
  await page.keyboard.press("Enter");
  assert.equal(await page.evaluate(() => document.activeElement.dataset.view), "week");
  await page.keyboard.press("Tab"); // 月
  await page.keyboard.press("Enter");
  await page.locator(".cal-cells [data-day='2026-03-04']").focus();
  await page.keyboard.press("ArrowDown");
  assert.equal(await page.evaluate(() => document.activeElement.dataset.day), "2026-03-11");
  await page.keyboard.press("ArrowRight");
  assert.equal(await page.evaluate(() => window.QM_MODULES.calendar.state.selected), "2026-03-12");
  await page.locator(".cal-head [data-act='settings']").focus();
  await page.keyboard.press("Enter");
  await page.locator(".cal-panel").waitFor();
  const lunar = page.locator(".cal-panel [data-pref='showLunar']");
  await lunar.focus();
  await page.keyboard.press("Space");
  assert.equal(await lunar.evaluate((n) => n === document.activeElement && !n.checked), true, "focus stays on the switch");
  assert.equal(await page.evaluate(() => JSON.parse(localStorage.getItem("qimu_calendar_prefs")).showLunar), false);
  await page.keyboard.press("Escape");
  assert.equal(await page.locator(".cal-panel").count(), 0);
  assert.deepEqual(ownProblems(page), []);
});

test("export in the browser: a download of the visible screen as CSV", async (t) => {
  const page = await openCalendar(t, { storage: SEEDED });
  await page.locator(".cal-head [data-view='day']").click();
  const [download] = await Promise.all([page.waitForEvent("download"), page.locator(".cal-head [data-act='export']").click()]);
  assert.equal(download.suggestedFilename(), "qimu-calendar-2026-03-04.csv");
  const text = fs.readFileSync(await download.path(), "utf8");
  assert.equal(text, "\uFEFF" + [
    '"日期","时刻","标题","标签","状态"',
    '"2026-03-04","09:00","写周报","工作","未完成"',
    '"2026-03-04","09:30","站会","工作","未完成"',
    '"2026-03-04","12:00","午饭 <b>不是粗体</b>","","已完成"',
    '"2026-03-04","18:00","健身","生活","未完成"',
    '"2026-03-04","","买菜","","未完成"',
    '"2026-03-04","","读书","学习","未完成"',
  ].join("\r\n"));
  await page.waitForFunction(() => window.__toasts.includes("已导出 6 条"));
});

test("screenshots: month and week views, light and dark, and the smallest window with the largest text", async (t) => {
  const shots = [
    ["light", 1200, 800, 14], ["dark", 1200, 800, 14], ["light", 960, 640, 18], ["dark", 960, 640, 18],
  ];
  for (const [mode, width, height, fontSize] of shots) {
    const page = await openCalendar(t, {
      width, height,
      storage: { ...SEEDED, qimu_theme_mode: mode, qimu_settings_v1: JSON.stringify({ fontSize }) },
    });
    const name = `${mode}-${width}x${height}-${fontSize}px`;
    // Nothing spills sideways out of the window.
    const spill = () => page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
    await page.screenshot({ path: path.join(SHOTS, `calendar-month-${name}.png`) });
    assert.ok(await spill() <= 0, name);
    await page.locator(".cal-head [data-view='week']").click();
    await page.locator(".cal-block").first().waitFor();
    await page.screenshot({ path: path.join(SHOTS, `calendar-week-${name}.png`) });
    assert.ok(await spill() <= 0, name);
    assert.deepEqual(ownProblems(page), []);
  }
  t.diagnostic(`screenshots in ${SHOTS}`);
});
