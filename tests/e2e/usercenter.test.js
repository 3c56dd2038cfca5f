"use strict";
// The user center in Chromium against a real qimu-server: binding a phone with the development
// SMS log, setting and changing a password and signing in with it; a new avatar picked, cropped
// and uploaded; the dock editor with the real mouse; the about tab against the server's catalogue
// (support, legal, version) as an operator publishes it, and the update dialog; the layout at
// 960 × 640 with 18 px text.
// QIMU_SHOTS=folder keeps the screenshots.
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { spawnSync } = require("node:child_process");
const { sharedApp, ownProblems } = require("../support/app");
const { SERVER_BIN } = require("../support/server");

const SHOTS = process.env.QIMU_SHOTS || fs.mkdtempSync(path.join(os.tmpdir(), "qimu-usercenter-shots-"));
const app = sharedApp();

const toastSeen = (page, text) => page.waitForFunction((t) => window.__toasts.includes(t), text);
// Opening animations finished first, so that a dialog just opened is in the picture.
const shot = (page, name) => page.screenshot({ path: path.join(SHOTS, name), animations: "disabled" });
async function openCenter(t, tab, options = {}) {
  const opened = await app.open(t, { toasts: true, ...options });
  await opened.page.evaluate((k) => QM_MODULES.usercenter.open(k), tab);
  await opened.page.waitForSelector(`.uc-pane-${tab}`);
  return opened;
}

/** The value of a row of 我的信息 (without its button or tag). */
const rowText = (page, label) => page.evaluate((l) => {
  const row = [...document.querySelectorAll(".uc-row")].find((r) => r.querySelector(".uc-row-label").textContent === l);
  return [...row.querySelector(".uc-row-value").childNodes].map((n) => n.textContent.trim()).filter(Boolean)[0];
}, label);

test("bind a phone with an SMS code, set and change the password, sign in with it", async (t) => {
  const { page, server } = await app.open(t, { toasts: true });
  // The avatar menu's header leads to 我的信息.
  await page.click("#user-avatar");
  await page.click("#avatarPopover [data-act='user']");
  await page.waitForSelector(".uc-pane-myinfo");
  assert.equal(await rowText(page, "手机号:"), "未绑定");
  const uid = await page.evaluate(() => QM_CLOUD.getProfile().uid);

  const phone = "13800001111";
  await page.click(".uc-pane [data-act='phone']");
  const dialog = page.locator(".modal.uc-phone");
  await dialog.locator("[data-f='phone']").pressSequentially("138-0000-1111");
  assert.equal(await dialog.locator("[data-f='phone']").inputValue(), phone);
  await dialog.locator("[data-act='send']").click();
  await toastSeen(page, "验证码已发送，请查收短信");
  assert.match(await dialog.locator("[data-act='send']").textContent(), /^\d+ 秒后重发$/);
  assert.equal(await page.evaluate(() => document.activeElement.dataset.f), "code");
  await shot(page, "uc-phone-dialog.png");
  await page.keyboard.type(server.smsCode(phone));
  await page.keyboard.press("Enter");
  await toastSeen(page, "已绑定 138****1111");
  await page.waitForFunction(() => !document.querySelector(".modal.uc-phone"));
  assert.equal(await rowText(page, "手机号:"), "138****1111");
  assert.equal(await page.evaluate(() => QM_CLOUD.getProfile().uid), uid, "the same account, now with a phone");
  assert.equal(await page.evaluate(() => QM_STORE.field("mine").phoneMasked), "138****1111");

  await page.click(".uc-pane [data-act='password']");
  let pwd = page.locator(".modal.uc-password");
  assert.equal(await pwd.locator(".modal-title").textContent(), "设置登录密码");
  assert.equal(await pwd.locator("[data-f='current']").count(), 0);
  await pwd.locator("[data-f='next']").fill("secret-1");
  await pwd.locator("[data-f='confirm']").fill("secret-1");
  // The account now has a phone: its first password needs a code sent to that phone.
  await pwd.locator("[data-act='ok']").click();
  assert.equal(await pwd.locator("[data-f='error']").textContent(), "请输入发送到当前手机号的 6 位验证码");
  await pwd.locator("[data-act='send']").click();
  await page.waitForFunction(() => /^\d+ 秒后重发$/.test(document.querySelector(".modal.uc-password [data-act='send']").textContent));
  await pwd.locator("[data-f='code']").fill(server.smsCode(phone));
  await pwd.locator("[data-act='ok']").click();
  await toastSeen(page, "密码已设置");
  await page.waitForFunction(() => !document.querySelector(".modal.uc-password"));
  assert.equal(await rowText(page, "登录密码:"), "已设置");

  await page.click(".uc-pane [data-act='password']");
  pwd = page.locator(".modal.uc-password");
  assert.equal(await pwd.locator(".modal-title").textContent(), "修改登录密码");
  await pwd.locator("[data-f='current']").fill("wrong-one");
  await pwd.locator("[data-f='next']").fill("secret-2");
  await pwd.locator("[data-f='confirm']").fill("secret-2");
  await shot(page, "uc-password-dialog.png");
  await pwd.locator("[data-act='ok']").click();
  await page.waitForFunction(() => document.querySelector(".modal.uc-password [data-f='error']").textContent !== "");
  assert.equal(await pwd.locator("[data-f='error']").textContent(), "当前密码不正确", "the server's message");
  assert.equal(await pwd.locator("[data-act='ok']").textContent(), "确认修改");
  await pwd.locator("[data-f='current']").fill("secret-1");
  await pwd.locator("[data-f='confirm']").press("Enter");
  await toastSeen(page, "密码已修改");

  await page.click(".uc-pane [data-act='auth']");
  await page.locator(".modal-confirm [data-act='ok']").click();
  await toastSeen(page, "已退出，回到本机匿名");
  await page.waitForFunction(() => !QM_CLOUD.isAccount() && document.querySelector(".uc-pane [data-act='auth']")?.textContent === "去登录");

  await page.click(".uc-pane [data-act='auth']");
  await page.click(".qm-login-card [data-act='mode']");
  await page.fill(".qm-login-card [data-f='account']", phone);
  await page.fill(".qm-login-card [data-f='password']", "secret-2");
  await page.click(".qm-login-card [data-act='submit']");
  await page.waitForFunction(() => QM_CLOUD.isAccount());
  assert.equal(await page.evaluate(() => QM_CLOUD.getProfile().uid), uid, "signed in to the account the phone was bound to");
  await page.waitForFunction(() => document.querySelector(".uc-pane [data-act='auth']")?.textContent === "退出登录");
  assert.equal(await rowText(page, "手机号:"), "138****1111");
  assert.deepEqual(ownProblems(page), []);
});

/** A PNG of the given size drawn in the page: four coloured quarters. */
function pngOf(page, width, height) {
  return page.evaluate(([w, h]) => {
    const c = document.createElement("canvas");
    c.width = w;
    c.height = h;
    const g = c.getContext("2d");
    [["#ef4444", 0, 0], ["#10b981", w / 2, 0], ["#3b82f6", 0, h / 2], ["#f59e0b", w / 2, h / 2]].forEach(([color, x, y]) => {
      g.fillStyle = color;
      g.fillRect(x, y, w / 2, h / 2);
    });
    return c.toDataURL("image/png").split(",")[1];
  }, [width, height]).then((b64) => Buffer.from(b64, "base64"));
}

async function chooseFile(page, file) {
  await page.click(".uc-pane [data-act='avatar']");
  const chooser = page.waitForEvent("filechooser");
  await page.locator(".uc-sheet .qp-row", { hasText: "选择图片" }).click();
  await (await chooser).setFiles(file);
}

test("a new avatar: a bad file is refused, a photo is cropped and uploaded, a failed upload changes nothing", async (t) => {
  const { page, server } = await openCenter(t, "myinfo");

  await chooseFile(page, { name: "notes.png", mimeType: "image/png", buffer: Buffer.from("not a picture at all") });
  await toastSeen(page, "只支持 PNG、JPEG 或 WebP 图片");
  const broken = Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), Buffer.alloc(64, 7)]);
  await chooseFile(page, { name: "broken.png", mimeType: "image/png", buffer: broken });
  await toastSeen(page, "读取图片失败，请换一张试试");
  assert.equal(await page.locator(".uc-crop").count(), 0);

  const photo = await pngOf(page, 1600, 1200);
  await chooseFile(page, { name: "photo.png", mimeType: "image/png", buffer: photo });
  const crop = page.locator(".modal.uc-crop");
  await crop.waitFor();
  assert.equal(await crop.locator(".modal-title").textContent(), "调整头像");
  assert.equal(await crop.locator(".uc-crop-slider").inputValue(), "0");
  const view = await crop.locator(".uc-crop-view").boundingBox();
  await page.mouse.move(view.x + 200, view.y + 140);
  await page.mouse.wheel(0, -100);
  await page.waitForFunction(() => document.querySelector(".uc-crop-slider").value !== "0");
  await page.mouse.down();
  await page.mouse.move(view.x + 120, view.y + 100, { steps: 4 });
  await page.mouse.up();
  await page.waitForTimeout(200);
  await shot(page, "uc-crop-dialog.png");

  // A refused upload: the error, the button back, the avatar unchanged.
  await page.route("**/api/upload/avatar", (route) => route.fulfill({
    status: 507, contentType: "application/json", body: JSON.stringify({ ok: false, message: "存储空间不足" }),
  }));
  await crop.locator("[data-act='ok']").click();
  await toastSeen(page, "存储空间不足");
  assert.equal(await crop.locator("[data-act='ok']").textContent(), "完成");
  assert.equal(await page.evaluate(() => QM_STORE.field("mine").avatar), "");
  await page.unroute("**/api/upload/avatar");

  await crop.locator("[data-act='ok']").click();
  await toastSeen(page, "头像已更新");
  await crop.waitFor({ state: "detached" });
  const avatar = await page.evaluate(() => QM_STORE.field("mine").avatar);
  assert.match(avatar, /^\/uploads\/avatars\/[0-9a-f]{32}\.png/);
  const src = server.origin + avatar;
  await page.waitForFunction((url) => document.querySelector("#user-avatar img")?.src === url, src);
  await page.waitForFunction(() => document.querySelector(".uc-avatar-img")?.naturalWidth === 512);
  const size = await page.evaluate(() => [document.querySelector(".uc-avatar-img").naturalWidth, document.querySelector(".uc-avatar-img").naturalHeight]);
  assert.deepEqual(size, [512, 512]);
  await shot(page, "uc-myinfo-avatar.png");
  assert.deepEqual(ownProblems(page), []);
});

test("模块设置 with the real mouse: a 3 px move is a click, a drag shows the mark and reorders", async (t) => {
  const { page } = await openCenter(t, "modules");
  const ids = () => page.evaluate(() => QM_SHELL.getDockIds().join(","));
  const row = (id) => page.locator(`[data-list='used'] .uc-dock-row[data-id='${id}']`);
  const box = await row("todo").boundingBox();
  await page.mouse.move(box.x + 120, box.y + box.height / 2);
  await page.mouse.down();
  await page.mouse.move(box.x + 120, box.y + box.height / 2 + 3);
  await page.mouse.up();
  assert.equal(await ids(), "todo,calendar,memo,matrix,pomodoro");

  const target = await row("matrix").boundingBox();
  await page.mouse.move(box.x + 120, box.y + box.height / 2);
  await page.mouse.down();
  await page.mouse.move(box.x + 120, target.y + target.height * 0.75, { steps: 8 });
  assert.equal(await row("matrix").evaluate((el) => el.classList.contains("drop-after")), true);
  await shot(page, "uc-modules-drag.png");
  await page.mouse.up();
  assert.equal(await ids(), "calendar,memo,matrix,todo,pomodoro");
  assert.deepEqual(await page.locator("#dock .dock-item").evaluateAll((els) => els.map((e) => e.dataset.id)),
    ["calendar", "memo", "matrix", "todo", "pomodoro"]);
});

/** Publishes operator content on the shared server: support and legal sections in its catalogue
 * file, the Linux build through the operator command, as an operator would. */
function publishCatalogue(server) {
  const dir = server.dataDir;
  fs.writeFileSync(path.join(dir, "catalog.json"), JSON.stringify({
    support: { support: { siteUrl: "https://qimu.example/", qq: "800123", workTime: "工作日 9:00–18:00", phone: "", qrImage: "" } },
    legal: { legal: { privacyTitle: "隐私政策", privacyBody: "我们只保存<b>你写下</b>的内容。\n\n不会出售任何数据。", faq: [{ id: "1", q: "自建服务端怎么连？", a: "在「服务地址」里填你的地址。" }] } },
  }));
  const notes = path.join(dir, "notes.txt");
  fs.writeFileSync(notes, "新增用户中心\n\n修复若干问题\n");
  const r = spawnSync(SERVER_BIN, ["--data", dir, "set-version", "linux", "v0.3.0", "--url", "https://qimu.example/download", "--build", "2026.05", "--notes", notes]);
  assert.equal(r.status, 0, String(r.stderr));
  return () => fs.rmSync(path.join(dir, "catalog.json"), { force: true });
}

test("关于我们 with the operator's catalogue: contacts, legal text, FAQ and the update dialog", async (t) => {
  // The silent check after start is held off (checked just now), so only the manual one asks.
  const { page, server } = await app.open(t, { toasts: true, storage: { qimu_update_checked: String(Date.now()) } });
  t.after(publishCatalogue(server));
  await page.context().route("https://qimu.example/**", (route) => route.fulfill({ contentType: "text/html", body: "<title>下载</title>" }));
  await page.evaluate(() => {
    Object.defineProperty(navigator, "userAgent", { get: () => "Mozilla/5.0 (X11; Linux x86_64)" });
    QM_MODULES.usercenter.open("about");
  });
  await page.waitForSelector(".uc-support");
  assert.deepEqual(await page.locator(".uc-contact-label").allTextContents(), ["官网", "客服QQ", "工作时间"]);
  await shot(page, "uc-about.png");
  const site = page.waitForEvent("popup");
  await page.click(".uc-contact[data-kind='site']");
  assert.equal((await site).url(), "https://qimu.example/");

  await page.click(".uc-pane [data-act='privacy']");
  const legal = page.locator(".modal.uc-legal");
  await legal.waitFor();
  assert.deepEqual(await legal.locator(".uc-para").allTextContents(), ["我们只保存<b>你写下</b>的内容。", "不会出售任何数据。"]);
  assert.equal(await legal.locator("b").count(), 0);
  await page.keyboard.press("Escape");

  await page.click(".uc-pane [data-act='faq']");
  await page.locator(".modal.uc-faq-dialog").waitFor();
  assert.deepEqual(await page.locator(".uc-faq-q").allTextContents(), ["自建服务端怎么连？"]);
  await page.keyboard.press("Escape");

  await page.click(".uc-pane [data-act='check-update']");
  const upd = page.locator(".modal.upd-dialog");
  await upd.waitFor();
  assert.equal(await upd.locator(".upd-version").textContent(), "v0.3.0 · 2026.05");
  assert.deepEqual(await upd.locator(".upd-note").allTextContents(), ["新增用户中心", "修复若干问题"]);
  await shot(page, "uc-update-dialog.png");
  const popup = page.waitForEvent("popup");
  await upd.locator("[data-upd='now']").click();
  assert.equal((await popup).url(), "https://qimu.example/download");
  await upd.waitFor({ state: "detached" });
  assert.deepEqual(ownProblems(page), []);
});

test("960 × 640 with 18 px text, light and dark: every tab fits the window and works from the keyboard", async (t) => {
  const { page } = await openCenter(t, "myinfo", {
    width: 960, height: 640, storage: { qimu_settings_v1: JSON.stringify({ fontSize: 18 }) },
  });
  for (const theme of ["light", "dark"]) {
    await page.evaluate((m) => QM_THEME.setMode(m), theme);
    for (const tab of ["myinfo", "general", "modules", "shortcuts", "theme", "widgets", "about"]) {
      await page.evaluate((k) => QM_MODULES.usercenter.open(k), tab);
      await page.waitForSelector(`.uc-pane-${tab}`);
      await page.waitForTimeout(150);
      const spill = await page.evaluate(() => {
        const main = document.getElementById("main-content");
        const side = document.getElementById("sub-sidebar");
        return [main.scrollWidth - main.clientWidth, side.scrollWidth - side.clientWidth];
      });
      assert.deepEqual(spill, [0, 0], `${tab} (${theme}) spills sideways`);
      await shot(page, `uc-960-18px-${theme}-${tab}.png`);
    }
  }

  // Keyboard only: from the tab list to a setting and back.
  await page.evaluate(() => QM_THEME.setMode("light"));
  await page.focus("#uc-tab-about");
  await page.keyboard.press("Home");
  assert.equal(await page.evaluate(() => document.activeElement.id), "uc-tab-myinfo");
  await page.keyboard.press("ArrowDown");
  await page.waitForSelector(".uc-pane-general");
  await page.focus("[data-act='language'][data-value='en-US']");
  await page.keyboard.press("Enter");
  await toastSeen(page, "已切到 English：界面文案的多语言包还没做，先按英文习惯换了字体");
  assert.equal(await page.evaluate(() => [document.activeElement.dataset.value, QM_SETTINGS.getOne("language")].join()), "en-US,en-US");
  await page.keyboard.press("Shift+Tab");
  await page.keyboard.press("Enter");
  assert.equal(await page.evaluate(() => QM_SETTINGS.getOne("language")), "zh-CN");
});
