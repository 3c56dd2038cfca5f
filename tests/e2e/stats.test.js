"use strict";
// The statistics dashboard in Chromium against a real qimu-server: an account seeded with two
// months of tasks, check-ins and focus sessions, read back from the server after a reload, in all
// four tabs and periods; screenshots in light and dark mode and at 960 × 640 with 18 px text.
const test = require("node:test");
const assert = require("node:assert");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { sharedApp, synced } = require("../support/app");

const SHOTS = process.env.QIMU_SHOTS || fs.mkdtempSync(path.join(os.tmpdir(), "qimu-stats-shots-"));
const app = sharedApp();

/**
 * Runs in the page (Wednesday 4 March 2026, 10:00 local): from 1 January to 4 March one task a
 * day, done on even days at 18:00, quadrant (day % 4) + 1; 早起 checked in daily since 20 February,
 * 喝水 on even days; one 25-minute focus session a day at 15:00 before today, 30 minutes today at
 * 09:00, and a stopwatch session that no statistic counts.
 */
function seed() {
  const { fmtDate } = window.QM_UI;
  const todos = [];
  const early = [];
  const water = [];
  const sessions = [];
  for (let d = new Date(2026, 0, 1); d <= new Date(2026, 2, 4); d.setDate(d.getDate() + 1)) {
    const day = fmtDate(d);
    const n = d.getDate();
    const done = n % 2 === 0;
    const t = { id: "t" + day, title: "任务 " + day, done, date: day, time: "", tag: "", note: "", q: (n % 4) + 1, created: d.getTime() };
    if (done) t.doneAt = new Date(d.getFullYear(), d.getMonth(), n, 18).getTime();
    todos.unshift(t);
    if (d >= new Date(2026, 1, 20)) early.push(day);
    if (done) water.push(day);
    const today = day === "2026-03-04";
    sessions.push({ id: "s" + day, type: "focus", at: new Date(d.getFullYear(), d.getMonth(), n, today ? 9 : 15).getTime(), min: today ? 30 : 25 });
  }
  sessions.push({ id: "sw", type: "break", at: new Date(2026, 2, 4, 8).getTime(), min: 40 });
  window.QM_ACTIONS.commit({
    todos,
    goals: [
      { id: "g1", name: "早起", emoji: "🌅", target: 30, checkins: early, created: 1 },
      { id: "g2", name: "喝水", emoji: "💧", target: 30, checkins: water, created: 2 },
    ],
    pomodoro: { sessions, focusMin: 25 },
  });
}

async function openStats(t, options) {
  const { page } = await app.open(t, options);
  await page.clock.setFixedTime(new Date(2026, 2, 4, 10));
  await page.reload();
  await page.waitForFunction(() => window.QM_STORE && window.QM_STORE.isHydrated());
  return page;
}

const cards = (page) => page.$$eval(".st-metric", (list) => list.map((c) => [c.querySelector(".st-metric-label").textContent, c.querySelector(".st-metric-value").textContent]));
const label = (page) => page.textContent(".st-label");

test("a seeded account's statistics in every tab and period, read back from the server", async (t) => {
  const page = await openStats(t, { width: 1200, height: 860 });
  await page.evaluate(seed);
  await synced(page);
  // A fresh page has only what the server sends back (the store's last save is written first, so
  // that nothing of it is left to write when the page goes).
  await page.evaluate(() => {
    window.QM_MIRROR.flush();
    Object.keys(localStorage).filter((k) => /^qimu_(payload|sync)_/.test(k)).forEach((k) => localStorage.removeItem(k));
  });
  await page.reload();
  await page.waitForFunction(() => window.QM_STORE.isHydrated() && window.QM_STORE.field("todos").length === 63);
  await page.click("#user-avatar");
  await page.click(".avatar-item[data-act=stats]");
  await page.waitForSelector(".st-metric");

  assert.equal(await label(page), "2026年第10周");
  assert.deepEqual(await cards(page), [["待办完成数", "2"], ["今日打卡率", "100%"], ["专注总时长", "26h20m"], ["累计完成率", "49%"]]);
  await page.screenshot({ path: path.join(SHOTS, "stats-overview-light.png") });

  const expected = {
    // tab → period pill → first card value, and the schedule/check-in/focus cards of the week
    overview: [["日", "2026年3月4日", "1"], ["月", "2026年3月", "2"], ["年", "2026年", "31"]],
  };
  for (const [pill, text, value] of expected.overview) {
    await page.click(`.st-pill:text-is("${pill}")`);
    assert.deepEqual([await label(page), (await cards(page))[0][1]], [text, value], pill);
  }
  await page.click('.st-nav [data-act="prev"]');
  assert.equal(await label(page), "2025年");
  assert.equal((await cards(page))[0][1], "0");
  assert.equal(await page.isDisabled('.st-nav [data-act="next"]'), false);
  await page.click('.st-nav [data-act="next"]');
  assert.equal(await page.isDisabled('.st-nav [data-act="next"]'), true);
  await page.click('.st-pill:text-is("周")');

  await page.click('.st-tab:text-is("日程")');
  assert.deepEqual(await cards(page), [["已完成", "2"], ["应完成", "3"], ["已逾期", "1"], ["完成率", "67%"]]);
  assert.deepEqual(await page.$$eval(".st-legend-list li", (l) => l.map((x) => x.textContent.replace(/\s+/g, ""))), ["重要且紧急1", "重要不紧急0", "紧急不重要1", "不重要不紧急1"]);
  await page.screenshot({ path: path.join(SHOTS, "stats-schedule-light.png") });

  await page.click('.st-tab:text-is("打卡")');
  assert.deepEqual(await cards(page), [["打卡率", "36%"], ["已打卡", "5"], ["目标数", "2"], ["最高连续", "13"]]);
  assert.deepEqual(await page.$$eval(".st-goal-num", (l) => l.map((x) => x.textContent)), ["3/7 天 · 43%", "2/7 天 · 29%"]);
  assert.equal(await page.getAttribute(".st-hc[data-tip^='2026-03-04']", "class"), "st-hc l4");
  await page.screenshot({ path: path.join(SHOTS, "stats-checkin-light.png"), fullPage: true });

  await page.click('.st-tab:text-is("专注")');
  assert.deepEqual(await cards(page), [["本周番茄数", "3"], ["专注时长", "1h20m"], ["番茄完成率", "100%"], ["专注率", "0%"], ["平均暂停次数", "0"], ["平均暂停时长", "0m"]]);
  // The tip of a chart follows the pointer and the keyboard.
  const chart = page.locator(".qc-line").nth(1);
  await chart.hover({ position: { x: 200, y: 100 } });
  assert.match(await chart.locator(".qc-tip").textContent(), /^周[一二三] .+ (25|30) 分钟$/);
  await chart.focus();
  await page.keyboard.press("Home");
  assert.equal(await chart.locator(".qc-tip").textContent(), "周一 03.02 25 分钟");
  await page.screenshot({ path: path.join(SHOTS, "stats-focus-light.png") });

  await page.click("#tb-appearance");
  for (const tab of ["总览", "打卡", "专注"]) {
    await page.click(`.st-tab:text-is("${tab}")`);
    await page.screenshot({ path: path.join(SHOTS, `stats-${tab}-dark.png`), fullPage: true });
  }
  assert.deepEqual(page.problems.filter((p) => !p.startsWith("Failed to load resource")), []);
});

test("an empty account: zeros, flat charts on 0–3, an empty donut; usable at 960 × 640 with 18 px text", async (t) => {
  const page = await openStats(t, { width: 960, height: 640, storage: { qimu_settings_v1: JSON.stringify({ fontSize: 18 }) } });
  await page.evaluate(() => window.QM_SHELL.go("stats"));
  await page.waitForSelector(".st-metric");
  assert.deepEqual((await cards(page)).map((c) => c[1]), ["0", "0%", "0m", "0%"]);
  assert.deepEqual(await page.locator(".qc-line").first().locator(".qc-axis[text-anchor=end]").allTextContents(), ["0", "1", "2", "3"]);
  await page.click('.st-tab:text-is("日程")');
  assert.equal(await page.locator(".qc-donut circle").count(), 1, "only the track");
  assert.equal(await page.textContent(".qc-donut .qc-center"), "0");
  // Nothing spills out sideways at the smallest window with the largest text.
  for (const tab of ["总览", "日程", "打卡", "专注"]) {
    await page.click(`.st-tab:text-is("${tab}")`);
    const spill = await page.evaluate(() => {
      const main = document.querySelector("#main-content");
      return main.scrollWidth - main.clientWidth;
    });
    assert.equal(spill, 0, tab);
    await page.screenshot({ path: path.join(SHOTS, `stats-small-${tab}.png`) });
  }
  // Keyboard only: Tab reaches the tabs, arrows switch them.
  await page.focus(".st-tab.on");
  await page.keyboard.press("ArrowRight");
  assert.equal(await page.textContent(".st-tab.on"), "总览");

  // With data, the heat map and the goal rows still fit; the lower half scrolled into view.
  await page.evaluate(seed);
  await page.click('.st-tab:text-is("打卡")');
  await page.focus(".st-heat");
  await page.keyboard.press("ArrowLeft");
  assert.equal(await page.textContent(".st-heat-tip"), "2026-02-25 · 1/2");
  assert.equal(await page.evaluate(() => document.querySelector("#main-content").scrollWidth - document.querySelector("#main-content").clientWidth), 0);
  await page.evaluate(() => document.querySelector(".st-heat").scrollIntoView());
  await page.screenshot({ path: path.join(SHOTS, "stats-small-打卡-heat.png") });
});
