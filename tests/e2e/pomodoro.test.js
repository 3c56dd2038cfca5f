"use strict";
// The pomodoro in Chromium: the real page served over HTTP and synced to a real qimu-server, with
// the browser's clock under the test's control; one browser and one server for the file.
// QIMU_SHOTS=folder keeps the screenshots (light, dark, and 960 × 640 at the largest text size).
const test = require("node:test");
const assert = require("node:assert");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { sharedApp, serverDoc, ownProblems } = require("../support/app");

const SHOTS = process.env.QIMU_SHOTS || fs.mkdtempSync(path.join(os.tmpdir(), "qimu-pomodoro-shots-"));
const NOW = new Date(2026, 2, 4, 10, 0, 0);
const app = sharedApp();

/** The app with a controlled clock, switched to the pomodoro through its dock button. */
async function openPomodoro(t, options = {}) {
  const { page } = await app.open(t, { toasts: true, ...options });
  await page.clock.install({ time: NOW });
  await page.reload();
  await page.waitForSelector("#main-content .main-body > *");
  await page.click('.dock-item[data-id="pomodoro"]');
  await page.waitForSelector(".pomo-digits");
  return page;
}

test("a countdown runs out, is recorded and reaches the server", async (t) => {
  const page = await openPomodoro(t);
  await page.screenshot({ path: path.join(SHOTS, "pomodoro-timer.png") });
  await page.click("text=开始");
  await page.clock.runFor(12 * 60000);
  assert.equal(await page.textContent(".pomo-digits"), "13:00");
  await page.screenshot({ path: path.join(SHOTS, "pomodoro-running.png") });
  await page.clock.runFor(13 * 60000);
  await page.waitForFunction(() => window.__toasts.includes("番茄完成 · 25 分钟"));
  await page.clock.resume();
  const doc = await serverDoc(page);
  assert.deepEqual(doc.pomodoro.sessions.map((s) => [s.min, s.type]), [[25, "focus"]]);
  assert.strictEqual(doc.pomodoro.focusMin, 25);
  assert.deepEqual(ownProblems(page), []);
});

test("the settings popover works from the keyboard and keeps what it changes", async (t) => {
  const page = await openPomodoro(t);
  await page.focus('[data-act="settings"]');
  await page.keyboard.press("Enter");
  await page.waitForSelector(".pomo-set");
  await page.focus('.pomo-set-trigger[data-key="focusMin"]');
  await page.keyboard.press("Enter");
  assert.equal(await page.evaluate(() => document.activeElement.dataset.value), "25", "the list opens on the current value");
  await page.keyboard.press("Tab");
  await page.keyboard.press("Enter");
  await page.waitForFunction(() => window.__toasts.includes("已保存"));
  assert.equal(await page.textContent('.pomo-set-trigger[data-key="focusMin"]'), "30 分钟");
  assert.equal(await page.textContent(".pomo-digits"), "30:00");
  await page.screenshot({ path: path.join(SHOTS, "pomodoro-settings.png") });
  await page.keyboard.press("Escape");
  assert.equal(await page.locator(".pomo-set").count(), 0);
  assert.equal(await page.evaluate(() => document.activeElement.dataset.act), "settings", "focus back on the gear");
  await page.clock.resume();
  assert.strictEqual((await serverDoc(page)).pomodoro.focusMin, 30);
});

test("statistics in light and dark, and at 960 × 640 with the largest text", async (t) => {
  const at = (d, h) => new Date(2026, 2, d, h).getTime();
  const sessions = [];
  for (let d = 1; d <= 4; d++) for (let i = 0; i < d; i++) sessions.push({ id: `s${d}${i}`, at: at(d, 9 + i), min: 20 + 5 * i, type: "focus" });
  const local = { s40: { pauseCount: 0, pauseMs: 0 }, s41: { pauseCount: 2, pauseMs: 90000 } };
  const storage = {
    qimu_payload_v1: JSON.stringify({ pomodoro: { sessions } }),
    qimu_pomodoro_local: JSON.stringify(local),
    qimu_cloud_off: "1",
  };
  for (const shot of [
    { name: "pomodoro-stats-light.png", storage },
    { name: "pomodoro-stats-dark.png", storage: { ...storage, qimu_theme_mode: "dark" } },
    { name: "pomodoro-stats-960-18px.png", storage: { ...storage, qimu_settings_v1: JSON.stringify({ fontSize: 18 }) }, width: 960, height: 640 },
  ]) {
    const page = await openPomodoro(t, { storage: shot.storage, width: shot.width, height: shot.height });
    if (shot.width) await page.screenshot({ path: path.join(SHOTS, shot.name.replace("stats", "timer")) });
    await page.click('[data-act="stats"]');
    await page.waitForSelector(".pomo-chart");
    assert.equal(await page.textContent(".pomo-caption"), "2.26 – 3.4");
    assert.deepEqual(await page.locator(".pomo-card-value").allTextContents(), ["10", "4h10m", "60%", "10%", "1", "1m"]);
    // The tip of the bucket under the pointer.
    const chart = page.locator('.pomo-chart[data-chart="count"] .qc-line');
    const box = await chart.boundingBox();
    await chart.hover({ position: { x: box.width - 12, y: box.height / 2 } });
    assert.equal(await chart.locator(".qc-tip").textContent(), "3.4 4个");
    // Nothing spills out of the window.
    const overflow = await page.evaluate(() => {
      const body = document.getElementById("main-content");
      return [...body.querySelectorAll(".pomo *")].filter((el) => {
        const r = el.getBoundingClientRect();
        return r.width && (r.right > window.innerWidth + 1 || r.left < -1);
      }).map((el) => el.className.baseVal ?? el.className);
    });
    assert.deepEqual(overflow, [], shot.name);
    await page.screenshot({ path: path.join(SHOTS, shot.name) });
    assert.deepEqual(ownProblems(page), []);
  }
});
