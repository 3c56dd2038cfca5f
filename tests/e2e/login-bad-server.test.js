"use strict";
// The sign-in dialog against servers that misbehave: unreachable, answering 500 or non-JSON, and
// answering only after the dialog was closed. Each failure is a toast and leaves no half state.
const test = require("node:test");
const assert = require("node:assert/strict");
const http = require("node:http");
const { serveUi, launchBrowser, newPage, recordToasts } = require("../support/browser");

/** A server under /<mode>/api whose every endpoint misbehaves as the mode says. */
function badServer() {
  const server = http.createServer((req, res) => {
    res.setHeader("access-control-allow-origin", "*");
    res.setHeader("access-control-allow-headers", "authorization, content-type, x-device-id");
    res.setHeader("access-control-allow-methods", "GET, POST, PUT, OPTIONS");
    if (req.method === "OPTIONS") return res.end();
    const mode = req.url.split("/")[1];
    const json = (status, body) => {
      res.writeHead(status, { "content-type": "application/json" });
      res.end(JSON.stringify(body));
    };
    if (mode === "html") {
      res.writeHead(200, { "content-type": "text/html" });
      return res.end("<html><body>gateway login</body></html>");
    }
    if (mode === "plain500") {
      res.writeHead(500, { "content-type": "text/plain" });
      return res.end("Internal Server Error");
    }
    if (mode === "json500") return json(500, { ok: false, message: "服务端开小差了" });
    if (mode === "slow") return setTimeout(() => json(200, { ok: true, token: "t", uid: "u1" }), 1500);
    json(404, { ok: false, error: "NOT_FOUND" });
  });
  return new Promise((resolve) => {
    server.listen(0, "127.0.0.1", () => resolve({
      base: (mode) => `http://127.0.0.1:${server.address().port}/${mode}/api`,
      close: () => new Promise((r) => server.close(r)),
    }));
  });
}

let ui;
let browser;
let bad;
test.before(async () => {
  [ui, browser, bad] = await Promise.all([serveUi(), launchBrowser(), badServer()]);
});
test.after(async () => {
  await browser.close();
  await ui.close();
  await bad.close();
});

async function openApp(apiBase) {
  const page = await newPage(browser);
  await recordToasts(page);
  await page.addInitScript((base) => {
    localStorage.setItem("qimu_api_base", base);
  }, apiBase);
  await page.goto(ui.url + "/index.html");
  await page.waitForFunction(() => window.QM_SHELL && document.querySelector("#dock .dock-item"));
  return page;
}

const lastToast = (page, prefix) =>
  page.waitForFunction((p) => window.__toasts.find((t) => t.startsWith(p)), prefix).then((h) => h.jsonValue());

test("failing servers: each sign-in request ends in its toast with the form still usable", async () => {
  const cases = [
    ["unreachable", "http://127.0.0.1:9/api", /^无法连接服务端（http:\/\/127\.0\.0\.1:9\/api\/auth\/otp\/send）· /],
    ["non-JSON 200", bad.base("html"), /^服务端返回了非 JSON 响应（HTTP 200）$/],
    ["non-JSON 500", bad.base("plain500"), /^服务端返回了非 JSON 响应（HTTP 500）$/],
    ["JSON 500", bad.base("json500"), /^服务端开小差了$/],
  ];
  for (const [name, base, reason] of cases) {
    const page = await openApp(base);
    await page.click("#tb-points");
    await page.fill('[data-f="phone"]', "13800138000");
    await page.click(".qm-login-send");
    const sent = await lastToast(page, "发送失败：");
    assert.match(sent.slice("发送失败：".length), reason, name);
    assert.equal(await page.isEnabled(".qm-login-send"), true, name);
    assert.equal(await page.textContent(".qm-login-send"), "获取验证码", name);
    assert.equal(await page.inputValue('[data-f="phone"]'), "13800138000", name);

    await page.click('.qm-login-card [data-act="mode"]');
    await page.fill('[data-f="account"]', "alice");
    await page.fill('[data-f="password"]', "secret-pass");
    await page.press('[data-f="password"]', "Enter");
    const failed = await lastToast(page, "登录失败：");
    assert.match(failed.slice("登录失败：".length), new RegExp(reason.source.replace("otp\\/send", "login")), name);
    assert.equal(await page.isEnabled(".qm-login-submit"), true, name);
    assert.equal(await page.textContent(".qm-login-submit"), "登录", name);
    assert.equal(await page.evaluate(() => QM_CLOUD.isAccount()), false, name);
    // the brand logo of a failing server never replaces the built-in one
    assert.equal(await page.getAttribute(".qm-login-logo", "src"), await page.evaluate(() => QM_LOGIN.BUILTIN_LOGO));
    assert.deepEqual(page.problems.filter((p) => !p.startsWith("Failed to load resource")), [], name);
    await page.context().close();
  }
});

test("answers that arrive after the dialog closed change nothing", async () => {
  const page = await openApp(bad.base("slow"));
  await page.click("#tb-points");
  await page.fill('[data-f="phone"]', "13800138000");
  await page.click(".qm-login-send");
  assert.equal(await page.textContent(".qm-login-send"), "发送中…");
  await page.keyboard.press("Escape");
  assert.equal(await page.$(".qm-login-card"), null);
  await page.evaluate(() => { window.__toasts.length = 0; });
  await page.waitForTimeout(2000); // the slow answer (1.5 s) has arrived meanwhile
  assert.deepEqual(await page.evaluate(() => window.__toasts), []);
  assert.equal(await page.$(".qm-login-card"), null);

  await page.click("#tb-points");
  assert.equal(await page.inputValue('[data-f="phone"]'), "");
  await page.fill('[data-f="phone"]', "13800138000");
  assert.equal(await page.textContent(".qm-login-send"), "获取验证码", "no countdown from the closed opening");
  await page.context().close();
});
