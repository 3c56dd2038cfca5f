"use strict";
// Sign-in, sign-out and server change in Chromium against real qimu-server instances: the login
// dialog driven by the mouse and keyboard, the store handing local data over or emptying it.
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { serveUi, launchBrowser, newPage, recordToasts } = require("../support/browser");
const { startServer } = require("../support/server");

const SHOTS = process.env.QIMU_SHOTS || fs.mkdtempSync(path.join(os.tmpdir(), "qimu-login-shots-"));

let ui;
let browser;
test.before(async () => {
  ui = await serveUi();
  browser = await launchBrowser();
});
test.after(async () => {
  await browser.close();
  await ui.close();
});

async function server(t) {
  const s = await startServer();
  t.after(() => s.stop());
  return s;
}

/** The app on `apiBase`, booted with its anonymous identity and first pull; every toast recorded. */
async function openApp(apiBase) {
  const page = await newPage(browser);
  await recordToasts(page);
  await page.addInitScript((base) => {
    if (!localStorage.getItem("qimu_api_base")) localStorage.setItem("qimu_api_base", base);
  }, apiBase);
  await page.goto(ui.url + "/index.html");
  await page.waitForFunction(() => window.QM_CLOUD && QM_CLOUD.isEnabled() && QM_STORE.isHydrated());
  return page;
}

const toastSeen = (page, text) => page.waitForFunction((t) => window.__toasts.includes(t), text);
const todoTitles = (page) => page.evaluate(() => QM_STORE.field("todos").map((t) => t.title));

/** Waits until every local change has reached the server, then reads the server's document. */
async function serverTitles(page) {
  await page.waitForFunction(() => {
    const s = QM_STORE.syncState();
    return s.hydrated && !s.pending && !s.pushing;
  });
  return page.evaluate(async () => {
    const r = await QM_CLOUD.pull();
    return ((r.data && r.data.todos) || []).map((t) => t.title);
  });
}

async function addLocalTask(page, title) {
  await page.evaluate((t) => QM_ACTIONS.addTodo({ title: t }), title);
}

test("sign in by SMS code: the dialog, the countdown, the local tasks adopted into the new account", async (t) => {
  const srv = await server(t);
  const page = await openApp(srv.apiBase);
  await addLocalTask(page, "登录前的本地任务");
  assert.equal(await page.textContent("#headerPointsVal"), "0");

  await page.click("#tb-points");
  await page.waitForSelector(".qm-login-card");
  assert.equal(await page.evaluate(() => document.activeElement.dataset.f), "phone");
  // typed with separators, kept as digits
  await page.keyboard.type("138-0013-8000");
  assert.equal(await page.inputValue('[data-f="phone"]'), "13800138000");
  await page.screenshot({ path: path.join(SHOTS, "login-otp.png") });

  await page.click(".qm-login-send");
  await toastSeen(page, "验证码已发送");
  assert.match(await page.textContent(".qm-login-send"), /^(60|59)s 后重发$/);
  assert.equal(await page.isDisabled(".qm-login-send"), true);
  const code = srv.smsCode("13800138000");
  assert.match(code, /^\d{4,6}$/);
  // the focus moved to the code field: typing and Enter sign in
  await page.keyboard.type(code);
  await page.keyboard.press("Enter");
  await toastSeen(page, "登录成功");
  assert.equal(await page.$(".qm-login-card"), null);
  assert.equal(await page.evaluate(() => QM_CLOUD.isAccount()), true);

  // the anonymous task now lives in the account
  await page.waitForFunction(() => QM_STORE.field("todos").some((t) => t.title === "登录前的本地任务"));
  assert.ok((await serverTitles(page)).includes("登录前的本地任务"));

  // the avatar menu names the account
  await page.click("#user-avatar");
  await page.waitForSelector("#avatarPopover");
  assert.equal(await page.textContent("#avatarPopover .avatar-name"), "13800138000");
  await page.screenshot({ path: path.join(SHOTS, "avatar-menu.png") });
  await page.keyboard.press("Escape");
  assert.equal(await page.$("#avatarPopover"), null);
  assert.deepEqual(page.problems.filter((p) => !p.startsWith("Failed to load resource")), []);
});

test("sign in by password, sign out empties and re-pulls, signing in again brings the account back", async (t) => {
  const srv = await server(t);
  srv.addUser("alice", "secret-pass-1");
  const page = await openApp(srv.apiBase);
  await page.click("#tb-appearance");
  await toastSeen(page, "已切换到深色模式");
  assert.equal(await page.getAttribute("html", "data-theme"), "dark");
  assert.equal(await page.getAttribute("#tb-appearance", "title"), "切换到浅色模式");

  await page.click("#tb-points");
  await page.click('.qm-login-card [data-act="mode"]');
  assert.equal(await page.textContent(".qm-login-submit"), "登录");
  await page.click('.qm-login-card [data-act="gear"]');
  await page.screenshot({ path: path.join(SHOTS, "login-password-dark.png") });
  await page.click('.qm-login-card [data-act="gear"]');
  await page.fill('[data-f="account"]', "alice");
  await page.fill('[data-f="password"]', "wrong-password");
  await page.press('[data-f="password"]', "Enter");
  await page.waitForFunction(() => window.__toasts.some((t) => t.startsWith("登录失败：")));
  assert.equal(await page.inputValue('[data-f="account"]'), "alice", "typed values stay after a failure");
  assert.equal(await page.isEnabled(".qm-login-submit"), true);

  await page.fill('[data-f="password"]', "secret-pass-1");
  await page.click(".qm-login-submit");
  await toastSeen(page, "登录成功");
  await addLocalTask(page, "alice 的任务");
  assert.ok((await serverTitles(page)).includes("alice 的任务"));

  // sign out (the user center's button does these two steps)
  await page.evaluate(async () => {
    await QM_CLOUD.signOutAccount();
    await QM_SHELL.afterAuthChange("logout");
  });
  assert.equal(await page.evaluate(() => QM_CLOUD.isAccount()), false);
  assert.deepEqual(await todoTitles(page), []);
  assert.equal(await page.evaluate(() => QM_STORE.isHydrated()), true, "pulled again for the new identity");
  assert.equal(await page.textContent("#headerPointsVal"), "0");
  assert.equal(await page.textContent("#tb-trend-val"), "0");

  await page.evaluate(() => { window.__toasts.length = 0; });
  await page.click("#tb-points");
  await page.click('.qm-login-card [data-act="mode"]');
  await page.fill('[data-f="account"]', "alice");
  await page.fill('[data-f="password"]', "secret-pass-1");
  await page.press('[data-f="password"]', "Enter");
  await toastSeen(page, "登录成功");
  await page.waitForFunction(() => QM_STORE.field("todos").some((t) => t.title === "alice 的任务"));
});

test("changing the service address empties the mirror and carries nothing to the other server", async (t) => {
  const first = await server(t);
  const second = await server(t);
  const page = await openApp(first.apiBase);
  await addLocalTask(page, "第一台服务端的任务");
  assert.ok((await serverTitles(page)).includes("第一台服务端的任务"));

  // through the sign-in dialog's address panel
  await page.click("#tb-points");
  await page.click('.qm-login-card [data-act="gear"]');
  assert.equal(await page.inputValue("#qm-login-env-input"), first.apiBase);
  await page.fill("#qm-login-env-input", second.origin.replace("http://", ""));
  await page.click(".qm-login-env-save");
  await page.waitForFunction(() => window.__toasts.some((t) => t.startsWith("请输入完整地址，如 ")));
  await page.fill("#qm-login-env-input", second.apiBase);
  await page.click(".qm-login-env-save");
  await toastSeen(page, "服务地址已保存并连接");
  assert.equal(await page.evaluate(() => QM_CLOUD.getEnv()), second.apiBase);
  await page.waitForFunction(() => QM_STORE.isHydrated() && QM_STORE.field("todos").length === 0);
  assert.deepEqual(await serverTitles(page), []);
  assert.equal(await page.isVisible(".qm-login-card"), true, "the dialog stays open");
  await page.keyboard.press("Escape");
  assert.equal(await page.$(".qm-login-card"), null);

  // through the service settings dialog, back to the first server
  await addLocalTask(page, "第二台服务端的任务");
  assert.ok((await serverTitles(page)).includes("第二台服务端的任务"));
  await page.evaluate(() => { window.__toasts.length = 0; QM_AVATAR.showServiceSettings(); });
  await page.waitForSelector("#avatar-service-input");
  assert.equal(await page.inputValue("#avatar-service-input"), second.apiBase);
  await page.fill("#avatar-service-input", first.apiBase);
  await page.press("#avatar-service-input", "Enter");
  await toastSeen(page, "服务地址已保存并连接");
  assert.equal(await page.$("#avatar-service-input"), null);
  assert.equal(await page.evaluate(() => QM_CLOUD.getEnv()), first.apiBase);
  // a new identity on the first server (the token was for the other one): nothing from the second
  assert.deepEqual(await todoTitles(page), []);
  assert.deepEqual(await serverTitles(page), []);
});

test("the server's brand logo replaces the built-in one once it loads, and is remembered", async (t) => {
  const dataDir = fs.mkdtempSync(path.join(os.tmpdir(), "qimu-brand-"));
  const logoPath = "/uploads/avatars/" + "ab".repeat(16) + ".png";
  fs.mkdirSync(path.join(dataDir, "uploads", "avatars"), { recursive: true });
  // a 2 × 2 purple PNG
  fs.writeFileSync(path.join(dataDir, logoPath), Buffer.from(
    "iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAFklEQVR4nGOMtPvPwMDAxMDAwMDAAAAhHgGd6FtUaQAAAABJRU5ErkJggg==", "base64"));
  fs.writeFileSync(path.join(dataDir, "catalog.json"), JSON.stringify({ branding: { name: "栖木待办", pcLogo: logoPath, logo: "" } }));
  const srv = await startServer({ dataDir });
  t.after(() => srv.stop());
  const page = await openApp(srv.apiBase);
  const builtIn = await page.evaluate(() => QM_LOGIN.BUILTIN_LOGO);

  await page.click("#tb-points");
  await page.waitForFunction((url) => document.querySelector(".qm-login-logo").src === url, srv.origin + logoPath);
  assert.equal(await page.evaluate(() => localStorage.getItem("qimu_desktop_brand_logo")), srv.origin + logoPath);
  assert.equal(await page.evaluate(() => document.querySelector(".qm-login-logo").naturalWidth), 2);

  // after a restart the remembered logo is there at once, before any request
  await page.reload();
  await page.waitForFunction(() => window.QM_LOGIN && window.QM_SHELL);
  await page.evaluate(() => QM_LOGIN.open({}));
  assert.equal(await page.getAttribute(".qm-login-logo", "src"), srv.origin + logoPath);
  assert.notEqual(srv.origin + logoPath, builtIn);
});
