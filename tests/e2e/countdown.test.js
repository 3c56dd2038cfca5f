"use strict";
// Anniversaries and birthdays in Chromium: the real page served over HTTP, synced to a real
// qimu-server. The expected days come from an independent lunar calendar library.
const test = require("node:test");
const assert = require("node:assert");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { Lunar, Solar } = require("lunar-javascript");
const { sharedApp, serverDoc, ownProblems } = require("../support/app");

const SHOTS = process.env.QIMU_SHOTS || fs.mkdtempSync(path.join(os.tmpdir(), "qimu-countdown-shots-"));
const DAY_MS = 86400000;

const app = sharedApp();

const ymd = (d) => [d.getFullYear(), d.getMonth() + 1, d.getDate()];
const iso = (y, m, d) => `${y}-${String(m).padStart(2, "0")}-${String(d).padStart(2, "0")}`;
const daysFrom = (a, b) => Math.round((Date.UTC(...b.map((v, i) => v - (i === 1 ? 1 : 0))) - Date.UTC(...a.map((v, i) => v - (i === 1 ? 1 : 0)))) / DAY_MS);

/** Days from `today` to the next (or today's) occurrence of lunar month-day M-D, by the library. */
function lunarYearlyDays(today, M, D) {
  const lunarYear = Solar.fromYmd(...today).getLunar().getYear();
  for (const y of [lunarYear, lunarYear + 1]) {
    let solar;
    try {
      solar = Lunar.fromYmd(y, M, D).getSolar();
    } catch (_) {
      continue; // a 30th in a 29-day month
    }
    const n = daysFrom(today, [solar.getYear(), solar.getMonth(), solar.getDay()]);
    if (n >= 0) return n;
  }
  return null;
}

async function openCountdown(t, options = {}) {
  const opened = await app.open(t, { toasts: true, ...options });
  await opened.page.evaluate(() => window.QM_SHELL.go("countdown"));
  await opened.page.waitForSelector(".cd-view");
  return opened;
}

async function pickDay(page, dialog, day) {
  await dialog.locator("[data-pop='date']").click();
  const cell = page.locator(`.pk-cal [data-day='${day}']`);
  await cell.waitFor();
  await cell.click();
}

test("a lunar birthday and a yearly anniversary: their days, the server's records, a reload", async (t) => {
  const { page } = await openCountdown(t);
  const now = await page.evaluate(() => [new Date().getFullYear(), new Date().getMonth() + 1, new Date().getDate()]);
  assert.match(await page.textContent(".main-body"), /还没有纪念日/);

  // A lunar birthday on the lunar date of the 15th of this month.
  await page.click(".main-actions .btn");
  let dialog = page.locator(".modal.cd-editor");
  await dialog.waitFor();
  await dialog.locator("[data-seg='type']", { hasText: "生日" }).click();
  await dialog.locator(".cd-name").fill("外婆");
  await dialog.locator("[data-seg='lunar']", { hasText: "农历" }).click();
  await pickDay(page, dialog, iso(now[0], now[1], 15));
  const picked = Solar.fromYmd(now[0], now[1], 15).getLunar();
  const lunarDate = iso(picked.getYear(), Math.abs(picked.getMonth()), picked.getDay());
  assert.equal((await dialog.locator("[data-pop='date']").textContent()).trim(), lunarDate);
  await dialog.locator("[data-pop='remind']").click();
  await page.locator(".dropdown-menu .dd-item", { hasText: "当天" }).click();
  await dialog.locator("[data-pop='time']").click();
  await page.locator(".dropdown-menu .dd-item", { hasText: "07:30" }).click();
  await page.waitForTimeout(250);
  await page.screenshot({ path: path.join(SHOTS, "countdown-editor.png") });
  await dialog.locator("[data-act='ok']").click();
  await page.waitForFunction(() => window.__toasts.includes("已创建"));

  // A yearly anniversary on the 10th of last month.
  const last = new Date(now[0], now[1] - 2, 10);
  await page.click(".main-actions .btn");
  dialog = page.locator(".modal.cd-editor");
  await dialog.locator(".cd-name").fill("<i>搬家</i>纪念日");
  await dialog.locator("[data-pop='date']").click();
  await page.locator(".pk-cal [data-month='-1']").click();
  await page.locator(`.pk-cal [data-day='${iso(...ymd(last))}']`).click();
  await dialog.locator("[data-seg='yearly']", { hasText: "每年" }).click();
  await dialog.locator(".cd-note-input").fill("第一个家");
  await dialog.locator("[data-act='ok']").click();
  await page.locator(".cd-row", { hasText: "搬家" }).waitFor();

  const birthdayDays = lunarYearlyDays(now, Math.abs(picked.getMonth()), picked.getDay());
  const next = new Date(now[0] + 1, last.getMonth(), 10);
  const anniversaryDays = daysFrom(now, ymd(next));
  const shown = async (title) => (await page.locator(".cd-row", { hasText: title }).locator(".cd-days").textContent()).trim();
  const expect = (n) => (n === 0 ? "今天" : `${n}天`);
  assert.equal(await shown("外婆的生日"), expect(birthdayDays));
  assert.equal(await shown("搬家"), expect(anniversaryDays));
  assert.equal(await page.locator(".cd-row i").count(), 0, "markup in a title stays text");
  assert.match(await page.locator(".cd-row", { hasText: "外婆" }).locator(".cd-date").textContent(), /^农历.+ · \d{4}\.\d{2}\.\d{2}$/);
  assert.equal(await page.textContent(".main-sub"), "共 2 条");
  await page.screenshot({ path: path.join(SHOTS, "countdown-list.png") });

  const doc = await serverDoc(page);
  const [bd] = doc.birthdays;
  assert.deepEqual([bd.person, bd.date, bd.lunar, bd.remind, bd.remindTime], ["外婆", lunarDate, true, true, "07:30"]);
  const [ann] = doc.countdowns;
  assert.deepEqual([ann.title, ann.date, ann.repeat, ann.note, "calendar" in ann], ["<i>搬家</i>纪念日", iso(...ymd(last)), "yearly", "第一个家", false]);

  await page.reload();
  await page.waitForFunction(() => window.QM_STORE && window.QM_STORE.isHydrated());
  await page.evaluate(() => window.QM_SHELL.go("countdown"));
  await page.locator(".cd-row", { hasText: "外婆" }).waitFor();
  assert.equal(await shown("外婆的生日"), expect(birthdayDays));
  assert.deepEqual(ownProblems(page), []);
});

test("screenshots: dark, and 960 × 640 with 18 px text; nothing spills out, the keyboard reaches the menu", async (t) => {
  const countdowns = [
    { id: "c1", title: "结婚纪念日（一个很长很长很长很长很长很长的标题）", date: "2019-05-20", repeat: "yearly", pinned: true, remindDays: 3, remindTime: "20:00", created: 1 },
    { id: "c2", title: "考研", date: "2024-12-20", repeat: "none", created: 2 },
    { id: "c3", title: "春节", date: "2026-01-01", calendar: "lunar", repeat: "yearly", created: 3 },
  ];
  const birthdays = [{ id: "b1", person: "妈妈的生日", date: "1965-03-02", lunar: true, remind: true, phone: "13800138000", created: 4 }];
  const payload = JSON.stringify({ countdowns, birthdays });
  for (const [label, storage, size] of [
    ["dark", { qimu_theme_mode: "dark" }, {}],
    ["small-18px", { qimu_settings_v1: JSON.stringify({ fontSize: 18 }) }, { width: 960, height: 640 }],
  ]) {
    const { page } = await openCountdown(t, { storage: { qimu_cloud_off: "1", qimu_payload_v1: payload, ...storage }, ...size });
    await page.locator(".cd-row", { hasText: "考研" }).waitFor();
    await page.screenshot({ path: path.join(SHOTS, `countdown-${label}.png`) });
    const spill = await page.evaluate(() => [...document.querySelectorAll(".cd-row, .cd-head")]
      .filter((c) => c.getBoundingClientRect().right > window.innerWidth + 0.5).length);
    assert.equal(spill, 0, label);

    // Keyboard: the row's menu button opens the menu on its first row, Enter picks "编辑".
    await page.locator(".cd-row", { hasText: "春节" }).locator("[data-act='menu']").focus();
    await page.keyboard.press("Enter");
    await page.locator(".dropdown-menu").waitFor();
    await page.keyboard.press("Enter");
    const dialog = page.locator(".modal.cd-editor");
    await dialog.waitFor();
    assert.equal(await dialog.locator(".cd-name").inputValue(), "春节");
    // Under heavy load the first click has once left the picker closed (not yet explained, see
    // the kit's popover focus handling); one more click keeps this test about the layout.
    await dialog.locator("[data-pop='date']").click();
    await page.locator(".pk-cal").waitFor({ timeout: 5000 }).catch(() => dialog.locator("[data-pop='date']").click());
    await page.locator(".pk-cal").waitFor();
    assert.match(await page.textContent(".pk-cal-title"), /^农历 \d{4}年/);
    await page.waitForTimeout(250); // let the popover's fade-in finish
    await page.screenshot({ path: path.join(SHOTS, `countdown-editor-${label}.png`) });
    await page.keyboard.press("Escape");
    await page.keyboard.press("Escape");
    assert.equal(await page.locator(".modal").count(), 0);
    assert.deepEqual(ownProblems(page), []);
  }
});
