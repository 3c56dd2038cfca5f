"use strict";
// Title bar: platform class, drag regions, window buttons with and without the bridge, pin across a
// restart, appearance button, refresh button, points capsule and today's points change.
process.env.TZ = "Asia/Shanghai"; // local midnight is not UTC midnight here

const test = require("node:test");
const assert = require("node:assert/strict");
const { appPage, fakeHost, manualCloud, settle, toastText, click } = require("./titlebar-fixtures");

const PREVIEW = "窗口控制只在桌面端生效（浏览器里预览时用不到）";
const LINUX_UA = "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko)";
const MAC_UA = "Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0) AppleWebKit/605.1.15 (KHTML, like Gecko)";

function bar(opts = {}) {
  const page = appPage({
    userAgent: LINUX_UA,
    ...opts,
    scripts: ["kit/theme.js", "frame/titlebar.js", ...(opts.scripts || [])],
  });
  page.window.QM_TITLEBAR.bind();
  return page;
}

const $ = (page, id) => page.document.getElementById(id);
const svgPath = (el) => el.innerHTML;

test("platform class comes from the user agent, set once", () => {
  for (const [ua, cls] of [[LINUX_UA, "platform-win"], [MAC_UA, "platform-mac"], ["x MAC y", "platform-mac"]]) {
    const page = bar({ userAgent: ua });
    assert.deepEqual([...page.document.body.classList].filter((c) => c.startsWith("platform-")), [cls]);
    page.window.QM_TITLEBAR.bind();
    assert.equal(page.document.body.classList.length, 1);
    page.close();
  }
});

test("drag regions: every plain element of the bar is marked, buttons and their insides never", () => {
  const page = appPage({
    userAgent: LINUX_UA,
    setup(w) {
      w.document.getElementById("titlebar").insertAdjacentHTML("beforeend",
        "<div data-no-drag><span id='inner'>x</span></div><a href='#' id='lnk'><b id='bold'>l</b></a>");
    },
    scripts: ["kit/theme.js", "frame/titlebar.js"],
  });
  page.window.QM_TITLEBAR.bind();
  const all = [$(page, "titlebar"), ...$(page, "titlebar").querySelectorAll("*")];
  const marked = (el) => el.hasAttribute("data-qm-drag-region");
  for (const el of all) {
    const interactive = el.closest("button, a, input, select, textarea, [data-no-drag]");
    assert.equal(marked(el), !interactive, `${el.tagName}#${el.id}.${el.className}`);
  }
  // the icons drawn inside buttons are not marked either
  assert.ok($(page, "win-close").querySelector("svg"), "close icon painted");
  assert.equal(marked($(page, "win-close").querySelector("svg")), false);
  assert.equal(marked($(page, "headerPointsVal")), false);
  assert.equal(marked($(page, "inner")), false);
  assert.equal(marked($(page, "bold")), false);
  assert.equal(marked(page.document.querySelector(".tb-fill")), true);
  page.close();
});

test("without the bridge every window control explains itself and nothing changes", async () => {
  const page = bar({ now: 0 });
  assert.equal(page.window.QM_TITLEBAR.available(), false);
  for (const id of ["win-min", "win-max", "win-close", "mac-min", "mac-max", "mac-close", "tb-pin"]) {
    $(page, "toast").textContent = "";
    click(page, "#" + id);
    await settle(page);
    assert.equal(toastText(page), PREVIEW, id);
  }
  assert.equal(page.window.localStorage.getItem("qimu_win_pinned"), null);
  assert.equal($(page, "win-max").title, "最大化");
  assert.equal(page.errors.length, 0);
  page.close();
});

test("window buttons reach the current window; maximise follows the window state", async () => {
  const fake = fakeHost();
  const page = bar({ host: fake.host });
  await settle(page);
  const max = $(page, "win-max");
  assert.equal(max.title, "最大化");
  const maxIcon = svgPath(max);

  click(page, "#win-min");
  click(page, "#win-close");
  await settle(page);
  assert.deepEqual(fake.names().filter((n) => n !== "isMaximized"), ["minimize", "close"]);

  click(page, "#win-max");
  await settle(page);
  assert.equal(fake.state.maximized, true);
  assert.equal(max.title, "还原");
  assert.notEqual(svgPath(max), maxIcon, "restore icon drawn");

  // the window is restored from outside (keyboard, window manager): the resize notification repaints
  fake.state.maximized = false;
  fake.state.resized({ width: 1200, height: 800 });
  await settle(page);
  assert.equal(max.title, "最大化");
  assert.equal(svgPath(max), maxIcon);
  page.close();
});

test("double-click on the bar toggles maximise, on a button it does not", async () => {
  const fake = fakeHost();
  const page = bar({ host: fake.host });
  const dbl = (el) => el.dispatchEvent(new page.window.MouseEvent("dblclick", { bubbles: true }));
  dbl(page.document.querySelector(".tb-fill"));
  await settle(page);
  assert.equal(fake.state.maximized, true);
  assert.equal($(page, "win-max").title, "还原");
  dbl($(page, "headerPointsVal"));
  dbl($(page, "tb-pin").querySelector("svg") || $(page, "tb-pin"));
  await settle(page);
  assert.equal(fake.names().filter((n) => n === "toggleMaximize").length, 1);
  page.close();
});

test("failing shell calls are ignored and keep the maximise button as it was", async () => {
  const fake = fakeHost({ failing: true });
  const page = bar({ host: fake.host });
  await settle(page);
  click(page, "#win-max");
  click(page, "#win-min");
  await settle(page);
  assert.equal($(page, "win-max").title, "最大化");
  assert.equal(page.errors.length, 0);
  page.close();
});

test("the pin is applied, stored and restored after a restart", async () => {
  const first = fakeHost();
  const page = bar({ host: first.host });
  await settle(page);
  const pin = $(page, "tb-pin");
  assert.equal(pin.title, "窗口置顶");
  assert.equal(pin.classList.contains("active"), false);
  assert.equal(first.calls.some((c) => c[0] === "setAlwaysOnTop"), false, "not pinned by default");

  click(page, "#tb-pin");
  await settle(page);
  assert.deepEqual(first.calls.filter((c) => c[0] === "setAlwaysOnTop"), [["setAlwaysOnTop", true]]);
  assert.equal(page.window.localStorage.getItem("qimu_win_pinned"), "1");
  assert.equal(pin.title, "取消置顶");
  assert.equal(pin.classList.contains("active"), true);
  assert.equal(toastText(page), "已置顶主窗口");
  const storage = page.storageSnapshot();
  page.close();

  const second = fakeHost();
  const restarted = bar({ host: second.host, storage });
  await settle(restarted);
  assert.deepEqual(second.calls.filter((c) => c[0] === "setAlwaysOnTop"), [["setAlwaysOnTop", true]]);
  assert.equal($(restarted, "tb-pin").classList.contains("active"), true);
  click(restarted, "#tb-pin");
  await settle(restarted);
  assert.equal(restarted.window.localStorage.getItem("qimu_win_pinned"), "0");
  assert.equal(toastText(restarted), "已取消置顶");
  assert.equal($(restarted, "tb-pin").title, "窗口置顶");
  restarted.close();
});

test("bind runs once: a second call adds no second handler", async () => {
  const fake = fakeHost();
  const page = bar({ host: fake.host });
  page.window.QM_TITLEBAR.bind();
  click(page, "#win-min");
  await settle(page);
  assert.equal(fake.names().filter((n) => n === "minimize").length, 1);
  page.close();
});

test("appearance button switches the mode and says which one is next", async () => {
  const page = bar();
  const btn = $(page, "tb-appearance");
  assert.equal(btn.title, "切换到深色模式");
  click(page, btn);
  assert.equal(page.window.QM_THEME.mode(), "dark");
  assert.equal(page.document.documentElement.getAttribute("data-theme"), "dark");
  assert.equal(page.window.localStorage.getItem("qimu_theme_mode"), "dark");
  assert.equal(btn.title, "切换到浅色模式");
  assert.equal(toastText(page), "已切换到深色模式");
  click(page, btn);
  assert.equal(toastText(page), "已切换到浅色模式");
  // switched on the settings page: the button follows
  page.window.QM_THEME.setMode("dark");
  await settle(page);
  assert.equal(btn.title, "切换到浅色模式");
  page.close();
});

test("today's change sums the log entries since local midnight, redemptions included", () => {
  const page = bar();
  const now = new Date(2026, 2, 10, 8, 30).getTime(); // 08:30 local = 00:30 UTC
  const midnight = new Date(2026, 2, 10).getTime();
  const logs = [
    { at: now - 1000, delta: 20 },
    { at: midnight, delta: "5" }, // exactly midnight counts; numeric text counts
    { at: midnight + 60000, delta: -30 }, // a redemption
    { at: midnight + 120000, delta: "abc" }, // not a number: 0
    { at: midnight - 1, delta: 1000 }, // yesterday 23:59:59.999 local
    { at: Date.UTC(2026, 2, 9, 20), delta: 7 }, // yesterday by UTC, today 04:00 local
    null,
    { delta: 99 },
  ];
  assert.equal(page.window.QM_TITLEBAR.todayChange(logs, now), 20 + 5 - 30 + 7);
  assert.equal(page.window.QM_TITLEBAR.todayChange([], now), 0);
  page.close();
});

test("points display skips values that are not numbers", () => {
  const page = bar();
  const { updateUserPointsDisplay: show } = page.window.QM_TITLEBAR;
  show(120, -5);
  show();
  show(null, undefined);
  show("300", NaN);
  assert.equal($(page, "headerPointsVal").textContent, "120");
  assert.equal($(page, "tb-trend-val").textContent, "-5");
  show(undefined, 8);
  assert.equal($(page, "headerPointsVal").textContent, "120");
  assert.equal($(page, "tb-trend-val").textContent, "8");
  page.close();
});

test("refreshUserPoints: account balance and change; 0 and 0 signed out; failures keep the values", async () => {
  const cloud = manualCloud({ account: true });
  const now = new Date(2026, 2, 10, 9, 0).getTime();
  const page = bar({ cloud, now });
  const tb = page.window.QM_TITLEBAR;
  const val = () => [$(page, "headerPointsVal").textContent, $(page, "tb-trend-val").textContent];

  const run = tb.refreshUserPoints();
  await settle(page);
  cloud.pending("getPoints").resolve({ ok: true, points: 260 });
  await settle(page);
  const logs = cloud.pending("getPointLogs");
  assert.deepEqual(logs.args, [200]);
  logs.resolve({ ok: true, logs: [{ at: now - 3600e3, delta: 10 }, { at: now - 86400e3, delta: 50 }] });
  await run;
  assert.deepEqual(val(), ["260", "10"]);

  // unreachable server: the session answers ok false; the capsule keeps what it shows
  const again = tb.refreshUserPoints();
  await settle(page);
  cloud.pending("getPoints").resolve({ ok: false, error: "无法连接服务端" });
  await settle(page);
  cloud.pending("getPointLogs").resolve({ ok: false, error: "无法连接服务端" });
  await again;
  assert.deepEqual(val(), ["260", "10"]);

  // a slow answer for the old identity must not overwrite the signed-out 0 / 0
  const slow = tb.refreshUserPoints();
  await settle(page);
  cloud.account = false;
  await tb.refreshUserPoints();
  assert.deepEqual(val(), ["0", "0"]);
  cloud.pending("getPoints").resolve({ ok: true, points: 999 });
  await slow;
  assert.deepEqual(val(), ["0", "0"]);
  assert.deepEqual(cloud.names(), []);
  page.close();
});

test("points capsule: signed out opens the login dialog, signed in the points view; the click stays local", async () => {
  const cloud = manualCloud({ account: false });
  const page = bar({ cloud, scripts: ["frame/login-dialog.js"] });
  let reachedDocument = 0;
  page.document.addEventListener("click", () => reachedDocument++);
  click(page, "#tb-points");
  assert.equal(page.window.QM_LOGIN.isOpen(), true);
  assert.equal(reachedDocument, 0);
  page.window.QM_LOGIN.close();

  cloud.account = true;
  let pointsOpened = 0;
  page.window.QM_MODULES = { member: { gotoPoints: () => pointsOpened++ } };
  click(page, "#tb-points");
  assert.equal(pointsOpened, 1);
  assert.equal(page.window.QM_LOGIN.isOpen(), false);
  page.close();
});

test("refresh button: spins, pulls with force, re-mounts the current module and reports", async () => {
  const hydrations = [];
  let answer;
  const page = bar({
    now: 0,
    setup(w) {
      w.QM_STORE = { hydrate: (o) => { hydrations.push(o); return new Promise((r) => { answer = r; }); } };
      w.QM_SHELL = { mounts: [], getCurrent: () => "todo", go(id) { this.mounts.push(id); } };
    },
  });
  const btn = $(page, "tb-refresh");
  click(page, btn);
  click(page, btn); // a second click while pulling does not start a second pull
  assert.equal(btn.classList.contains("spin"), true);
  assert.equal(toastText(page), "正在拉取云端数据…");
  await page.clock.tickAsync(620);
  assert.equal(btn.classList.contains("spin"), false);
  assert.deepEqual(hydrations.map((o) => ({ ...o })), [{ force: true }]);
  answer(true);
  await settle(page);
  assert.deepEqual(page.window.QM_SHELL.mounts, ["todo"]);
  assert.equal(toastText(page), "已与云端对齐");

  page.window.QM_STORE.hydrate = () => Promise.reject(new Error("offline"));
  click(page, btn);
  await settle(page);
  assert.equal(toastText(page), "云端读取失败，稍后再试");
  assert.deepEqual(page.window.QM_SHELL.mounts, ["todo", "todo"]);
  page.close();
});
