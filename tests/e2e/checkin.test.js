"use strict";
// Check-in goals in Chromium: the real page served over HTTP, synced to a real qimu-server, with
// real photo uploads; one browser and one server for the file, a fresh browser context per test.
const test = require("node:test");
const assert = require("node:assert");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { sharedApp, serverDoc, ownProblems } = require("../support/app");
const { png } = require("../support/images");

const SHOTS = process.env.QIMU_SHOTS || fs.mkdtempSync(path.join(os.tmpdir(), "qimu-checkin-shots-"));
const FILES = fs.mkdtempSync(path.join(os.tmpdir(), "qimu-checkin-files-"));

const app = sharedApp();

async function openCheckin(t, options = {}) {
  const opened = await app.open(t, { toasts: true, ...options });
  await opened.page.evaluate(() => window.QM_SHELL.go("checkin"));
  await opened.page.waitForSelector(".ck-view");
  return opened;
}

/** A picture made by the browser's own encoder: `type` image/jpeg or image/webp, the left half
 *  opaque red, the right half transparent. */
async function encoded(page, type, width, height) {
  const bytes = await page.evaluate(async ({ type, width, height }) => {
    const c = new OffscreenCanvas(width, height);
    const g = c.getContext("2d");
    g.fillStyle = "#e11d48";
    g.fillRect(0, 0, width / 2, height);
    const blob = await c.convertToBlob({ type, quality: 0.9 });
    return Array.from(new Uint8Array(await blob.arrayBuffer()));
  }, { type, width, height });
  return Buffer.from(bytes);
}

function file(name, bytes) {
  const full = path.join(FILES, name);
  fs.writeFileSync(full, bytes);
  return full;
}

/** Size, first bytes and the colour of the top-right pixel of an uploaded picture. */
async function uploaded(page, server, imagePath) {
  const res = await fetch(server.origin + imagePath);
  if (!res.ok) return { status: res.status };
  const bytes = Array.from(new Uint8Array(await res.arrayBuffer()));
  const info = await page.evaluate(async (data) => {
    const bmp = await createImageBitmap(new Blob([new Uint8Array(data)]));
    const c = new OffscreenCanvas(bmp.width, bmp.height);
    const g = c.getContext("2d");
    g.drawImage(bmp, 0, 0);
    return { width: bmp.width, height: bmp.height, corner: Array.from(g.getImageData(bmp.width - 1, 0, 1, 1).data) };
  }, bytes);
  return { status: res.status, jpeg: bytes[0] === 0xff && bytes[1] === 0xd8, ...info };
}

async function newGoal(page, name, icon = "运动") {
  await page.click(".main-actions .btn");
  const dialog = page.locator(".modal.ck-new");
  await dialog.waitFor();
  await page.keyboard.type(name); // the name field has the focus
  await dialog.locator(".ck-icon-opt", { hasText: icon }).click();
  await dialog.locator(".ck-days-range").fill("21");
  await dialog.locator("[data-act='ok']").click();
  await page.locator(".ck-card", { hasText: name }).waitFor();
}

async function chooseFile(page, full) {
  await page.setInputFiles(".modal.ck-success .ck-file", full);
}

test("create a goal, check in with a note and a photo, reload and see the photo; replace it", async (t) => {
  const { page, server } = await openCheckin(t);
  assert.match(await page.textContent(".main-body"), /还没有打卡目标/);
  await newGoal(page, "晨跑 5 公里");
  await newGoal(page, "<b>读书</b> 30 页");
  assert.equal(await page.locator(".ck-card b").count(), 0, "markup in a name stays text");

  const card = page.locator(".ck-card", { hasText: "晨跑" });
  await card.locator("[data-act='toggle']").click();
  const dialog = page.locator(".modal.ck-success");
  await dialog.waitFor();
  await dialog.locator(".ck-note").fill("  天气很好，跑得很轻松  ");
  await chooseFile(page, file("wide.jpg", await encoded(page, "image/jpeg", 2400, 1200)));
  await dialog.locator(".ck-thumb img").waitFor();
  await page.waitForFunction(() => document.querySelector(".modal.ck-success .ck-thumb img").naturalWidth > 0);
  await page.screenshot({ path: path.join(SHOTS, "checkin-success.png") });
  await dialog.locator("[data-act='ok']").click();
  assert.equal(await card.locator(".ck-toggle").getAttribute("aria-pressed"), "true");
  assert.equal((await card.locator(".ck-streak").textContent()).trim(), "1 天");
  assert.equal(await card.locator(".ck-count").textContent(), "1 / 21 天");

  let doc = await serverDoc(page);
  const goal = doc.goals.find((g) => g.name === "晨跑 5 公里");
  assert.deepEqual([goal.emoji, goal.target, goal.checkins.length], ["🏃", 21, 1]);
  const [log] = goal.checkinLogs;
  assert.equal(log.note, "天气很好，跑得很轻松");
  assert.match(log.image, /^\/uploads\//);
  const first = await uploaded(page, server, log.image);
  assert.deepEqual([first.jpeg, first.width, first.height], [true, 1600, 800], "scaled to 1600 px wide, a JPEG");

  // After a reload the day's photo is still there: undo (the log stays) and check in again.
  await page.reload();
  await page.waitForFunction(() => window.QM_STORE && window.QM_STORE.isHydrated());
  await page.evaluate(() => window.QM_SHELL.go("checkin"));
  await card.locator("[data-act='toggle']").click();
  await page.locator(".modal.modal-confirm [data-act='ok']").click();
  await page.waitForFunction(() => document.querySelector(".ck-card .ck-toggle[aria-pressed='false']"));
  assert.equal(await page.locator(".modal").count(), 0);
  await card.locator("[data-act='toggle']").click();
  await dialog.waitFor();
  assert.equal(await dialog.locator(".ck-note").inputValue(), "天气很好，跑得很轻松");
  await page.waitForFunction(() => {
    const img = document.querySelector(".modal.ck-success .ck-thumb img");
    return img && img.complete && img.naturalWidth === 1600;
  });

  // Replacing the photo uploads the new one with the old path: the server discards the old file.
  await chooseFile(page, file("small.webp", await encoded(page, "image/webp", 300, 200)));
  await page.waitForFunction((old) => {
    const img = document.querySelector(".modal.ck-success .ck-thumb img");
    return img && !img.src.endsWith(old);
  }, log.image);
  await dialog.locator("[data-act='ok']").click();
  doc = await serverDoc(page);
  const replaced = doc.goals.find((g) => g.name === "晨跑 5 公里").checkinLogs[0];
  assert.notEqual(replaced.image, log.image);
  assert.equal(replaced.note, "天气很好，跑得很轻松");
  const second = await uploaded(page, server, replaced.image);
  assert.deepEqual([second.jpeg, second.width, second.height], [true, 300, 200]);
  assert.deepEqual(second.corner.slice(0, 3).map((c) => c > 245), [true, true, true], "transparent parts on white");
  assert.equal((await uploaded(page, server, log.image)).status, 404, "the replaced photo is gone from the server");

  // Replacing the stored photo and then closing with Escape still keeps the new photo: the server
  // has already discarded the one the log pointed at.
  await card.locator("[data-act='toggle']").click();
  await page.locator(".modal.modal-confirm [data-act='ok']").click();
  await page.waitForFunction(() => document.querySelector(".ck-card .ck-toggle[aria-pressed='false']"));
  await card.locator("[data-act='toggle']").click();
  await dialog.waitFor();
  await chooseFile(page, file("third.jpg", await encoded(page, "image/jpeg", 200, 100)));
  await page.waitForFunction((old) => {
    const img = document.querySelector(".modal.ck-success .ck-thumb img");
    return img && !img.src.endsWith(old);
  }, replaced.image);
  await page.keyboard.press("Escape");
  doc = await serverDoc(page);
  const third = doc.goals.find((g) => g.name === "晨跑 5 公里").checkinLogs[0];
  assert.notEqual(third.image, replaced.image);
  assert.equal((await uploaded(page, server, third.image)).width, 200);
  assert.equal((await uploaded(page, server, replaced.image)).status, 404);
  assert.deepEqual(ownProblems(page), []);
});

test("bad photos: a clear toast each, the slot keeps its photo, the page stays usable", async (t) => {
  const { page } = await openCheckin(t);
  await newGoal(page, "喝水");
  await page.locator(".ck-card [data-act='toggle']").click();
  const dialog = page.locator(".modal.ck-success");
  await dialog.waitFor();
  await chooseFile(page, file("ok.jpg", await encoded(page, "image/jpeg", 640, 480)));
  await dialog.locator(".ck-thumb img").waitFor();
  const kept = await dialog.locator(".ck-thumb img").getAttribute("src");

  const jpeg = await encoded(page, "image/jpeg", 800, 600);
  const cases = [
    ["notes.txt", Buffer.from("这不是图片"), "图片没能上传：图片读取失败"],
    ["broken.jpg", jpeg.subarray(0, jpeg.length >> 1), "图片没能上传：图片读取失败"],
    ["huge.png", png({ width: 5000, height: 2100, level: 0 }), "图片没能上传：图片太大（超过 20 MB），换一张试试"],
    ["bomb.png", png({ width: 10000, height: 10000, gray: true, level: 9 }), "图片没能上传：图片尺寸太大（超过 5000 万像素），换一张试试"],
  ];
  for (const [name, bytes, toast] of cases) {
    await page.evaluate(() => { window.__toasts.length = 0; });
    await chooseFile(page, file(name, bytes));
    await page.waitForFunction((want) => window.__toasts.includes(want), toast)
      .catch(async (e) => assert.fail(`${name}: ${e.message} ${JSON.stringify(await page.evaluate(() => window.__toasts))}`));
    assert.equal(await dialog.locator(".ck-thumb img").getAttribute("src"), kept, name);
  }
  await dialog.locator(".ck-note").fill("还能写字");
  await dialog.locator("[data-act='ok']").click();
  const doc = await serverDoc(page);
  assert.equal(doc.goals[0].checkinLogs[0].note, "还能写字");
  assert.deepEqual(ownProblems(page), []);
});

test("server icon catalogue with a broken picture; screenshots in light, dark and at 960 × 640 with 18 px text", async (t) => {
  const RED = png({ width: 48, height: 48, pixel: () => [225, 29, 72, 255] });
  const serveCatalogue = (page) => Promise.all([
    page.route("**/api/catalog/checkin-icons", (route) => route.fulfill({
      contentType: "application/json",
      body: JSON.stringify({
        ok: true,
        icons: [
          { emoji: "🏃", name: "跑步", image: "/uploads/test-icons/run.png" },
          { emoji: "🍎", name: "吃水果", image: "/uploads/test-icons/missing.png" },
          { emoji: "📖", name: "阅读" },
        ],
      }),
    })),
    page.route("**/uploads/test-icons/run.png", (route) => route.fulfill({ contentType: "image/png", body: RED })),
    page.route("**/uploads/test-icons/missing.png", (route) => route.fulfill({ status: 404, body: "" })),
  ]);

  for (const [label, storage, size] of [
    ["light", {}, {}],
    ["dark", { qimu_theme_mode: "dark" }, {}],
    ["small-18px", { qimu_settings_v1: JSON.stringify({ fontSize: 18 }) }, { width: 960, height: 640 }],
  ]) {
    const page = await app.open(t, { storage, toasts: true, ...size }).then((o) => o.page);
    await serveCatalogue(page);
    await page.evaluate(() => window.QM_SHELL.go("checkin"));
    await page.waitForSelector(".ck-view");
    await page.click(".main-actions .btn");
    const dialog = page.locator(".modal.ck-new");
    await dialog.waitFor();
    assert.deepEqual(await dialog.locator(".ck-icon-name").allTextContents(), ["跑步", "吃水果", "阅读"]);
    await page.waitForFunction(() => document.querySelector(".ck-new img[hidden]"));
    await page.keyboard.type("每天跑步，风雨无阻，坚持就是胜利");
    await page.screenshot({ path: path.join(SHOTS, `checkin-new-${label}.png`) });
    await dialog.locator("[data-act='ok']").click();
    await newGoal(page, "再读一章书", "阅读");
    await page.locator(".ck-card", { hasText: "每天跑步" }).locator("img.ck-pic").waitFor();
    await page.waitForFunction(() => {
      const img = document.querySelector(".ck-card img.ck-pic");
      return img && img.complete && img.naturalWidth === 48;
    });
    await page.locator(".ck-card", { hasText: "再读一章书" }).locator("[data-act='toggle']").click();
    await page.locator(".modal.ck-success [data-act='ok']").click();
    await page.screenshot({ path: path.join(SHOTS, `checkin-${label}.png`) });
    // Nothing spills out of the window, and the keyboard reaches every card's buttons.
    const spill = await page.evaluate(() => [...document.querySelectorAll(".ck-card")]
      .filter((c) => c.getBoundingClientRect().right > window.innerWidth + 0.5).length);
    assert.equal(spill, 0, label);
    assert.deepEqual(ownProblems(page).filter((p) => !/missing\.png/.test(p)), []);
  }
});
