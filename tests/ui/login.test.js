"use strict";
// Login dialog rules: input filtering, button states through the countdown, the changed-phone block,
// late answers after closing, Escape first, the address validation and the logo fallback order.
const test = require("node:test");
const assert = require("node:assert/strict");
const { appPage, manualCloud, settle, toastText, click, type, key } = require("./titlebar-fixtures");

function dialog(opts = {}) {
  const cloud = opts.cloud || manualCloud();
  const page = appPage({ now: opts.now ?? 0, cloud, storage: opts.storage, setup: opts.setup, scripts: ["frame/login-dialog.js"] });
  const calls = { success: 0, env: 0, envOpts: [], released: 0 };
  const open = () =>
    page.window.QM_LOGIN.open({
      onSuccess: () => { calls.success++; },
      onEnvChange: (o) => new Promise((r) => { calls.env++; calls.envOpts.push(JSON.parse(JSON.stringify(o))); calls.envDone = r; }),
      beforeEnvChange: opts.beforeEnvChange && (() => { calls.released++; return opts.beforeEnvChange(); }),
    });
  return { page, cloud, calls, open };
}

const q = (page, sel) => page.document.querySelector(sel);
const f = (page, name) => q(page, `[data-f="${name}"]`);
const send = (page) => q(page, ".qm-login-send");
const submitBtn = (page) => q(page, ".qm-login-submit");

test("phone and code fields keep only digits of pasted text, cut to 11 and 6", () => {
  const { page, open } = dialog();
  open();
  for (const [pasted, want] of [
    ["138-1234-5678", "13812345678"],
    [" 138 1234 5678 ", "13812345678"],
    ["+86 138 1234 5678", "86138123456"],
    ["abc", ""],
  ]) {
    type(page, f(page, "phone"), pasted);
    assert.equal(f(page, "phone").value, want, pasted);
  }
  type(page, f(page, "code"), "12 34-56 78");
  assert.equal(f(page, "code").value, "123456");
  // the fields carry no length limit of their own, which would cut a pasted "138-1234-5678" first
  assert.equal(f(page, "phone").hasAttribute("maxlength"), false);
  page.close();
});

test("send button and main button through sending and the 60 s countdown", async () => {
  const { page, cloud, open } = dialog();
  open();
  assert.equal(page.document.activeElement, f(page, "phone"));
  assert.equal(send(page).disabled, true);
  assert.equal(q(page, ".qm-login-clear").hidden, true);
  for (const bad of ["1381234567", "12812345678", "23812345678"]) {
    type(page, f(page, "phone"), bad);
    assert.equal(send(page).disabled, true, bad);
  }
  type(page, f(page, "phone"), "13812345678");
  assert.equal(q(page, ".qm-login-clear").hidden, false);
  assert.equal(send(page).disabled, false);
  assert.equal(send(page).textContent, "获取验证码");

  click(page, send(page));
  assert.equal(send(page).textContent, "发送中…");
  assert.equal(send(page).disabled, true);
  click(page, send(page)); // ignored while sending
  const req = cloud.pending("sendPhone");
  assert.deepEqual([...req.args], ["13812345678"]);
  assert.equal(cloud.pending("sendPhone"), null);
  req.resolve({ ok: true });
  await settle(page);
  assert.equal(toastText(page), "验证码已发送");
  assert.equal(send(page).textContent, "60s 后重发");
  assert.equal(send(page).disabled, true);
  assert.equal(page.document.activeElement, f(page, "code"));

  type(page, f(page, "code"), "123");
  assert.equal(submitBtn(page).disabled, true);
  type(page, f(page, "code"), "1234");
  assert.equal(submitBtn(page).disabled, false);
  assert.equal(submitBtn(page).textContent, "登录 / 注册");

  await page.clock.tickAsync(59000);
  assert.equal(send(page).textContent, "1s 后重发");
  await page.clock.tickAsync(1000);
  assert.equal(send(page).textContent, "获取验证码");
  assert.equal(send(page).disabled, false);
  await page.clock.tickAsync(5000);
  assert.equal(send(page).textContent, "获取验证码");
  page.close();
});

test("a failed send says why and leaves the button usable", async () => {
  const { page, cloud, open } = dialog();
  open();
  type(page, f(page, "phone"), "13812345678");
  for (const [answer, text] of [[{ ok: false, error: "发送太频繁" }, "发送失败：发送太频繁"], [{ ok: false }, "发送失败：请稍后重试"]]) {
    click(page, send(page));
    cloud.pending("sendPhone").resolve(answer);
    await settle(page);
    assert.equal(toastText(page), text);
    assert.equal(send(page).disabled, false);
    assert.equal(send(page).textContent, "获取验证码");
  }
  page.close();
});

test("sign-in checks: bad phone, short code, a phone changed after the code was sent", async () => {
  const { page, cloud, calls, open } = dialog();
  open();
  const submit = () => key(page, f(page, "code"), "Enter");
  type(page, f(page, "phone"), "1381234");
  type(page, f(page, "code"), "1234");
  submit();
  assert.equal(toastText(page), "请输入正确的 11 位手机号");
  // told at the field as well, which takes the focus
  assert.equal(page.document.querySelector(".qm-login-card .field-error").textContent, "请输入正确的 11 位手机号");
  assert.equal(f(page, "phone").getAttribute("aria-invalid"), "true");
  assert.equal(page.document.activeElement, f(page, "phone"));
  type(page, f(page, "phone"), "13812345678");
  type(page, f(page, "code"), "12");
  submit();
  assert.equal(toastText(page), "请输入验证码");

  click(page, send(page));
  cloud.pending("sendPhone").resolve({ ok: true });
  await settle(page);
  type(page, f(page, "phone"), "13912345678");
  type(page, f(page, "code"), "123456");
  submit();
  assert.equal(toastText(page), "手机号已修改，请重新获取验证码");
  assert.equal(cloud.pending("verifyPhone"), null, "no request for the changed number");

  // back to the number the code went to: the request goes out, its failure is shown
  type(page, f(page, "phone"), "13812345678");
  submit();
  assert.equal(submitBtn(page).textContent, "登录中…");
  assert.equal(submitBtn(page).disabled, true);
  cloud.pending("verifyPhone").resolve({ ok: false, error: "请先获取短信验证码" });
  await settle(page);
  assert.equal(toastText(page), "校验失败：请先获取短信验证码");
  assert.equal(submitBtn(page).disabled, false);
  assert.equal(f(page, "code").value, "123456", "typed values stay");

  submit();
  cloud.pending("verifyPhone").resolve({ ok: false });
  await settle(page);
  assert.equal(toastText(page), "校验失败：验证码错误");

  submit();
  const ok = cloud.pending("verifyPhone");
  assert.deepEqual([...ok.args], ["123456"]);
  ok.resolve({ ok: true });
  await settle(page);
  assert.equal(page.window.QM_LOGIN.isOpen(), false);
  assert.equal(toastText(page), "登录成功");
  assert.equal(calls.success, 1);
  page.close();
});

test("password mode: fields, Enter moves then submits, trimmed account, failure texts", async () => {
  const { page, cloud, calls, open } = dialog();
  open();
  type(page, f(page, "phone"), "13812345678");
  click(page, '[data-act="mode"]');
  assert.equal(f(page, "phone"), null);
  assert.equal(q(page, '[data-act="mode"]').textContent, "用验证码登录");
  assert.equal(page.document.activeElement, f(page, "account"));
  assert.equal(f(page, "account").value, "", "typed values are not carried over");
  assert.equal(submitBtn(page).textContent, "登录");
  assert.equal(submitBtn(page).disabled, true);

  type(page, f(page, "account"), "   ");
  type(page, f(page, "password"), "pw");
  assert.equal(submitBtn(page).disabled, true, "blank account");
  key(page, f(page, "password"), "Enter");
  assert.equal(toastText(page), "请输入账号和密码");

  type(page, f(page, "account"), "  alice ");
  key(page, f(page, "account"), "Enter");
  assert.equal(page.document.activeElement, f(page, "password"));
  type(page, f(page, "password"), " secret ");
  assert.equal(submitBtn(page).disabled, false);
  key(page, f(page, "password"), "Enter");
  let req = cloud.pending("signIn");
  assert.deepEqual([...req.args], ["alice", " secret "]);
  req.resolve({ ok: false });
  await settle(page);
  assert.equal(toastText(page), "登录失败：账号或密码错误");
  click(page, submitBtn(page));
  req = cloud.pending("signIn");
  req.resolve({ ok: false, error: "无法连接服务端（http://x/api/auth/login）· fetch failed" });
  await settle(page);
  assert.equal(toastText(page), "登录失败：无法连接服务端（http://x/api/auth/login）· fetch failed");
  assert.equal(calls.success, 0);
  page.close();
});

test("answers that arrive after the dialog closed change nothing in it", async () => {
  const { page, cloud, calls, open } = dialog();
  open();
  type(page, f(page, "phone"), "13812345678");
  click(page, send(page));
  page.window.QM_LOGIN.close();
  page.document.getElementById("toast").textContent = "";
  cloud.pending("sendPhone").resolve({ ok: true });
  await settle(page);
  assert.equal(toastText(page), "");
  open();
  assert.equal(send(page).disabled, true, "new opening, empty phone");
  type(page, f(page, "phone"), "13812345678");
  assert.equal(send(page).textContent, "获取验证码", "no countdown carried into the new opening");

  // a failed sign-in after closing is silent
  type(page, f(page, "code"), "1234");
  click(page, submitBtn(page));
  page.window.QM_LOGIN.close();
  cloud.pending("verifyPhone").resolve({ ok: false, error: "bad" });
  await settle(page);
  assert.equal(toastText(page), "");
  assert.equal(calls.success, 0);
  page.close();
});

test("a sign-in that succeeds after closing still hands the local data to the account", async () => {
  const { page, cloud, calls, open } = dialog();
  open();
  click(page, '[data-act="mode"]');
  type(page, f(page, "account"), "alice");
  type(page, f(page, "password"), "pw");
  click(page, submitBtn(page));
  page.window.QM_LOGIN.close();
  cloud.pending("signIn").resolve({ ok: true });
  await settle(page);
  assert.equal(calls.success, 1);
  assert.equal(page.window.QM_LOGIN.isOpen(), false);
  page.close();
});

test("close by button, Escape (before the page's own handlers) and a press outside the card", () => {
  const { page, open } = dialog();
  const { QM_LOGIN } = page.window;
  let pageSawEscape = 0;
  page.document.addEventListener("keydown", (e) => { if (e.key === "Escape") pageSawEscape++; }, true);

  open();
  open(); // a second open does nothing
  assert.equal(page.document.querySelectorAll(".qm-login-mask").length, 1);
  click(page, '[data-act="close"]');
  assert.equal(QM_LOGIN.isOpen(), false);
  assert.equal(page.document.querySelector(".qm-login-mask"), null);

  open();
  key(page, f(page, "phone"), "Escape");
  assert.equal(QM_LOGIN.isOpen(), false);
  assert.equal(pageSawEscape, 0);
  key(page, page.document.body, "Escape");
  assert.equal(pageSawEscape, 1, "Escape is the page's again once the dialog is closed");

  // Tab wraps inside the card; closing gives the focus back to where it was
  const opener = page.document.getElementById("tb-points");
  opener.focus();
  open();
  const buttons = [...page.document.querySelectorAll(".qm-login-mask button, .qm-login-mask input")]
    .filter((el) => !el.disabled && !el.closest("[hidden]"));
  buttons[buttons.length - 1].focus();
  key(page, buttons[buttons.length - 1], "Tab");
  assert.equal(page.document.activeElement, buttons[0]);
  page.document.activeElement.dispatchEvent(new page.window.KeyboardEvent("keydown", { key: "Tab", shiftKey: true, bubbles: true }));
  assert.equal(page.document.activeElement, buttons[buttons.length - 1]);
  QM_LOGIN.close();
  assert.equal(page.document.activeElement, opener);

  open();
  const press = (el) => el.dispatchEvent(new page.window.MouseEvent("mousedown", { bubbles: true }));
  press(q(page, ".qm-login-card"));
  assert.equal(QM_LOGIN.isOpen(), true);
  press(q(page, ".qm-login-mask"));
  assert.equal(QM_LOGIN.isOpen(), false);
  page.close();
});

test("other controls answer with their notices", () => {
  const { page, open } = dialog();
  open();
  for (const [act, text] of [
    ["wechat", "微信登录尚未接入，请先用手机号验证码登录"],
    ["terms", "《用户协议》页面待接入"],
    ["privacy", "《隐私政策》页面待接入"],
  ]) {
    click(page, `[data-act="${act}"]`);
    assert.equal(toastText(page), text);
  }
  type(page, f(page, "phone"), "138");
  click(page, ".qm-login-clear");
  assert.equal(f(page, "phone").value, "");
  assert.equal(q(page, ".qm-login-clear").hidden, true);
  page.close();
});

test("service address: validation, save, reconnect, then the caller empties the mirror", async () => {
  const cloud = manualCloud({ env: "http://127.0.0.1:3000/api" });
  const { page, calls, open } = dialog({ cloud });
  open();
  const panel = q(page, ".qm-login-env");
  assert.equal(panel.hidden, true);
  click(page, '[data-act="gear"]');
  assert.equal(panel.hidden, false);
  assert.equal(page.window.localStorage.getItem("qimu_login_settings_open"), "1");
  const input = q(page, "#qm-login-env-input");
  assert.equal(input.value, "http://127.0.0.1:3000/api");
  assert.equal(input.placeholder, cloud.DEFAULT_ENV);

  for (const bad of ["127.0.0.1:3000/api", "http://", "  https://  ", "ftp://host/api"]) {
    input.value = bad;
    click(page, '[data-act="save-env"]');
    assert.equal(toastText(page), "请输入完整地址，如 " + cloud.DEFAULT_ENV, bad);
  }
  assert.deepEqual(cloud.setEnvCalls, []);

  input.value = "  http://127.0.0.1:4000/api  ";
  key(page, input, "Enter");
  assert.deepEqual(cloud.setEnvCalls, ["http://127.0.0.1:4000/api"]);
  assert.equal(q(page, ".qm-login-env-save").disabled, true);
  cloud.enabled = false;
  cloud.pending("init").resolve({ enabled: false });
  await settle(page);
  assert.equal(toastText(page), "已保存，但连接失败");
  assert.equal(calls.env, 1, "the caller's server change runs");
  assert.deepEqual(calls.envOpts[0], { sameServer: false });
  assert.equal(page.window.QM_LOGIN.isOpen(), true, "the dialog stays open");
  calls.envDone();
  await settle(page);
  assert.equal(q(page, ".qm-login-env-save").disabled, false);

  // the same address again still reconnects and still lets the caller re-pull
  cloud.enabled = true;
  click(page, '[data-act="save-env"]');
  cloud.pending("init").resolve({});
  await settle(page);
  assert.equal(toastText(page), "服务地址已保存并连接");
  assert.equal(calls.env, 2);
  assert.deepEqual(calls.envOpts[1], { sameServer: true }, "the same server keeps and re-merges the local data");
  calls.envDone();
  await settle(page);

  // closed while reconnecting: the mirror is still emptied for the new server
  input.value = "http://127.0.0.1:5000/api";
  click(page, '[data-act="save-env"]');
  page.window.QM_LOGIN.close();
  cloud.pending("init").resolve({});
  await settle(page);
  assert.equal(calls.env, 3);
  page.close();
});

test("another server waits for the local data to be released; the same one never asks", async () => {
  let answer = false;
  const cloud = manualCloud({ env: "http://127.0.0.1:3000/api" });
  const { page, calls, open } = dialog({ cloud, beforeEnvChange: () => Promise.resolve(answer) });
  open();
  click(page, '[data-act="gear"]');
  const input = q(page, "#qm-login-env-input");
  input.value = "http://127.0.0.1:4000/api";
  click(page, '[data-act="save-env"]');
  await settle(page);
  assert.equal(calls.released, 1);
  assert.deepEqual(cloud.setEnvCalls, [], "kept: nothing switches");
  assert.equal(q(page, ".qm-login-env-save").disabled, false);

  input.value = "http://127.0.0.1:3000/api/";
  click(page, '[data-act="save-env"]');
  cloud.pending("init").resolve({});
  await settle(page);
  assert.equal(calls.released, 1, "the same server is not asked about");
  assert.deepEqual(calls.envOpts, [{ sameServer: true }]);
  calls.envDone();
  await settle(page);

  answer = true;
  input.value = "http://127.0.0.1:4000/api";
  click(page, '[data-act="save-env"]');
  await settle(page);
  assert.deepEqual(cloud.setEnvCalls.at(-1), "http://127.0.0.1:4000/api");
  cloud.pending("init").resolve({});
  await settle(page);
  assert.deepEqual(calls.envOpts.at(-1), { sameServer: false });
  page.close();
});

test("the address panel's open state is restored at the next opening", () => {
  const { page, open } = dialog({ storage: { qimu_login_settings_open: "1" } });
  open();
  assert.equal(q(page, ".qm-login-env").hidden, false);
  click(page, '[data-act="gear"]');
  assert.equal(page.window.localStorage.getItem("qimu_login_settings_open"), "0");
  page.window.QM_LOGIN.close();
  open();
  assert.equal(q(page, ".qm-login-env").hidden, true);
  page.close();
});

// Pictures do not load in jsdom: a stand-in Image loads exactly the URLs in `loads`.
function imageStandIn(loads) {
  return (window) => {
    window.Image = class {
      set src(url) {
        this._src = url;
        setTimeout(() => (loads.has(url) ? this.onload && this.onload() : this.onerror && this.onerror()), 0);
      }
      get src() { return this._src; }
    };
  };
}

test("brand logo: verified in this run, else cached, else built in; a failing probe keeps the cache", async () => {
  const GOOD = "http://127.0.0.1:3000/uploads/brand/logo.png";
  const CACHED = "http://cdn.example/old-logo.png";
  const loads = new Set([GOOD]);
  const { page, cloud, open } = dialog({ storage: { qimu_desktop_brand_logo: CACHED }, setup: imageStandIn(loads) });
  const { QM_LOGIN } = page.window;
  const logo = () => q(page, ".qm-login-logo");
  const branding = async (answer) => {
    const req = cloud.pending("api");
    assert.deepEqual([req.args[0], req.args[1]], ["GET", "/catalog/branding"]);
    assert.equal(req.args[3].token, null, "asked without a token");
    req.resolve(answer);
    await settle(page, 10);
  };

  open();
  assert.equal(logo().src, CACHED, "cached logo shown at once");
  await branding({ ok: true, __status: 200, pcLogo: " /uploads/brand/broken.png ", logo: "/x.png" });
  assert.equal(logo().src, CACHED, "a logo that does not load replaces nothing");
  assert.equal(page.window.localStorage.getItem("qimu_desktop_brand_logo"), CACHED);
  QM_LOGIN.close();

  for (const failing of [{ ok: false, __status: 200, logo: "/x.png" }, { ok: true, __status: 500, logo: "/x.png" }, { ok: true, __status: 200, pcLogo: "  " }]) {
    open();
    await branding(failing);
    assert.equal(logo().src, CACHED);
    QM_LOGIN.close();
  }

  open();
  await branding({ ok: true, __status: 200, logo: "uploads/brand/logo.png" }); // a path without "/"
  assert.equal(logo().src, GOOD);
  assert.equal(page.window.localStorage.getItem("qimu_desktop_brand_logo"), GOOD);
  QM_LOGIN.close();

  open();
  assert.equal(logo().src, GOOD, "verified logo first");
  assert.deepEqual(cloud.names(), [], "no second request in the same run");
  page.close();

  // nothing cached, nothing verified: the built-in picture, never an empty source; a load error
  // of a cached address also falls back to it
  const fresh = dialog({ cloud: manualCloud({ env: "" }) });
  fresh.open();
  assert.equal(q(fresh.page, ".qm-login-logo").src, fresh.page.window.QM_LOGIN.BUILTIN_LOGO);
  assert.deepEqual(fresh.cloud.names(), [], "no address in effect, no request");
  fresh.page.close();

  const broken = dialog({ cloud: manualCloud({ env: "" }), storage: { qimu_desktop_brand_logo: CACHED } });
  broken.open();
  const img = q(broken.page, ".qm-login-logo");
  img.dispatchEvent(new broken.page.window.Event("error"));
  assert.equal(img.src, broken.page.window.QM_LOGIN.BUILTIN_LOGO);
  broken.page.close();
});
