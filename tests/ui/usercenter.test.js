"use strict";
// The user center in the whole page (jsdom): tabs and keyboard, the account rows and dialogs
// against a scripted cloud session, the dock editor with mouse drags, the settings controls, the
// theme, and the about tab's catalogues with and without a server.
const test = require("node:test");
const assert = require("node:assert/strict");
const {
  deskHost, ucPage, stubCloud, openTab, modal, text, settle, toastText, click, type, key,
} = require("./usercenter-fixtures");

const $ = (page, sel) => page.document.querySelector(sel);
const $$ = (page, sel) => [...page.document.querySelectorAll(sel)];
const rowValue = (page, label) => {
  const row = $$(page, ".uc-row").find((r) => r.querySelector(".uc-row-label").textContent === label);
  return row.querySelector(".uc-row-value");
};
/** The texts of a row's value: the value itself, then its tag or button. */
const cells = (page, label) => [...rowValue(page, label).childNodes].map((n) => n.textContent.trim()).filter(Boolean);
const mine = (page) => JSON.parse(JSON.stringify(page.window.QM_STORE.field("mine")));

/** A promise the test settles by hand: d.resolve(value). */
function deferred() {
  let resolve;
  const promise = new Promise((r) => (resolve = r));
  return { promise, resolve };
}

const PROFILE = { uid: "u-123", type: "user", username: "13812345678", phone: "13812345678", createdAt: new Date(2025, 0, 5, 9).getTime(), hasPassword: true };

function accountCloud(extra = {}) {
  return {
    isAccount: () => true,
    getProfile: () => ({ ...PROFILE }),
    getPoints: async () => ({ ok: true, points: 120 }),
    ...extra,
  };
}

test("seven tabs in the sidebar, open(tab) and the arrow keys choose one; the title row stays empty", async () => {
  const page = await ucPage();
  const uc = page.window.QM_MODULES.usercenter;
  uc.open("about");
  const tabs = $$(page, "#sub-sidebar [role='tab']");
  assert.deepEqual(tabs.map((t) => t.textContent), ["我的信息", "基本信息", "模块设置", "快捷键", "主题设置", "桌面小组件", "关于我们"]);
  assert.deepEqual(tabs.map((t) => t.getAttribute("aria-selected")), ["false", "false", "false", "false", "false", "false", "true"]);
  assert.equal($(page, ".main-top").hidden, true);
  assert.equal($(page, "#uc-panel").getAttribute("aria-labelledby"), "uc-tab-about");

  $(page, "#uc-tab-about").focus();
  key(page, "#uc-tab-about", "ArrowDown"); // wraps to the first
  assert.equal(page.document.activeElement.id, "uc-tab-myinfo");
  assert.ok($(page, ".uc-pane-myinfo"));
  key(page, page.document.activeElement, "End");
  assert.equal(page.document.activeElement.id, "uc-tab-about");
  key(page, page.document.activeElement, "ArrowUp");
  assert.equal(page.document.activeElement.id, "uc-tab-widgets");
  click(page, "[data-act='widget-settings']");
  assert.ok($(page, ".uc-pane-general"), "去设置 leads to 基本信息");

  page.window.QM_SHELL.go("todo");
  uc.open("nonsense");
  assert.ok($(page, ".uc-pane-general"), "the tab is kept for the run; unknown tabs are ignored");
  await settle(page);
  page.close();
});

test("我的信息 without a server: dashes with their reasons, no phone dialog, 去登录 opens the login", async () => {
  const page = await ucPage({ host: null });
  await openTab(page, "myinfo");
  assert.equal(text(rowValue(page, "用户名:")), "未登录");
  assert.equal(text(rowValue(page, "账号ID:")), "—");
  assert.equal(rowValue(page, "注册时间:").querySelector("span").title, "未连上服务端，读不到注册时间");
  assert.deepEqual(cells(page, "手机号:"), ["未绑定", "绑定"]);
  assert.deepEqual(cells(page, "微信:"), ["未绑定", "暂未支持"]);
  assert.deepEqual(cells(page, "登录密码:"), ["未设置", "设置"]);
  assert.deepEqual(cells(page, "我的积分:"), ["—", "兑换/明细"]);
  assert.equal($(page, ".uc-points").title, "未连上服务端，读不到积分");

  click(page, "[data-act='phone']");
  assert.equal(toastText(page), "还没连接服务端，先在「服务地址」里配一下");
  assert.equal(modal(page), null);
  click(page, "[data-act='guide']");
  assert.equal(toastText(page), "操作指引还没有内容，给我文案我就补");
  click(page, "[data-act='site']");
  await settle(page);
  assert.equal(toastText(page), "官网地址还没有配置");
  click(page, "[data-act='auth']");
  assert.ok($(page, ".qm-login-mask"), "the login dialog");
  page.close();
});

test("我的信息 signed in: profile rows, the balance fills only its line, markup in the nickname stays text", async () => {
  const points = deferred();
  const page = await ucPage({
    storage: { qimu_payload_v1: JSON.stringify({ mine: { nickname: "<b>小栖</b>", shortId: "", phoneMasked: "139****0000", todoTags: ["工作"] } }) },
    cloud: accountCloud({ getPoints: () => points.promise }),
  });
  await openTab(page, "myinfo");
  assert.equal(text(rowValue(page, "用户名:")), "<b>小栖</b>");
  assert.equal($$(page, ".uc-pane b").length, 0);
  const id = rowValue(page, "账号ID:").querySelector("span");
  assert.equal(id.textContent, page.window.QM_UI.numericShortId("u-123"));
  assert.equal(id.title, "u-123");
  assert.equal(text(rowValue(page, "注册时间:")), "2025年01月05日");
  assert.deepEqual(cells(page, "手机号:"), ["138****5678", "更换"]);
  assert.deepEqual(cells(page, "登录密码:"), ["已设置", "修改"]);
  assert.equal(text($(page, "[data-act='auth']")), "退出登录");

  const pane = $(page, ".uc-pane");
  points.resolve({ ok: true, points: 0 });
  await settle(page);
  assert.equal($(page, ".uc-points").textContent, "0");
  assert.equal($(page, ".uc-points").hasAttribute("title"), false);
  assert.equal($(page, ".uc-pane"), pane, "no full redraw for the balance");
  page.close();
});

test("nickname: empty is refused and the dialog stays; a name is committed over a copy of mine", async () => {
  const page = await ucPage({ storage: { qimu_payload_v1: JSON.stringify({ mine: { nickname: "旧名", todoTags: ["工作"], extra: 1 } }) } });
  await openTab(page, "myinfo");
  click(page, "[data-act='nickname']");
  const dialog = modal(page);
  assert.equal(text(dialog.querySelector(".modal-title")), "编辑昵称");
  const input = dialog.querySelector("[data-f='nickname']");
  assert.equal(input.value, "旧名");
  assert.equal(input.maxLength, 20);
  type(page, input, "   ");
  click(page, dialog.querySelector("[data-act='ok']"));
  assert.equal(toastText(page), "昵称不能为空");
  assert.ok(dialog.isConnected, "kept open");
  type(page, input, "  新名字 ");
  key(page, input, "Enter");
  assert.equal(dialog.isConnected, false);
  assert.equal(toastText(page), "已保存");
  assert.deepEqual(mine(page), { nickname: "新名字", todoTags: ["工作"], extra: 1 });
  assert.equal(text(rowValue(page, "用户名:")), "新名字", "the store change redraws the tab");
  page.clock.tick(0);
  assert.equal(page.document.activeElement.dataset.act, "nickname", "focus back on the edit button");
  page.close();
});

test("phone dialog: digits only, the checks, the 60-second countdown and binding", async () => {
  const sent = deferred();
  const calls = [];
  const page = await ucPage({
    cloud: accountCloud({
      getProfile: () => ({ ...PROFILE, phone: null, hasPassword: false }),
      sendPhone: (phone) => { calls.push(["send", phone]); return sent.promise; },
      bindPhone: async (phone, code) => {
        calls.push(["bind", phone, code]);
        return code === "000000" ? { ok: false, error: "验证码不对" } : { ok: true, phone, profile: {} };
      },
    }),
  });
  await openTab(page, "myinfo");
  click(page, "[data-act='phone']");
  const dialog = modal(page);
  assert.equal(text(dialog.querySelector(".modal-title")), "绑定手机号");
  assert.equal(dialog.querySelector(".modal-foot"), null, "no footer");
  const phone = dialog.querySelector("[data-f='phone']");
  const code = dialog.querySelector("[data-f='code']");
  const send = dialog.querySelector("[data-act='send']");
  type(page, phone, "1281234567");
  click(page, send);
  assert.equal(toastText(page), "手机号格式不对（11 位大陆手机号）");
  type(page, phone, "138-1234-5678-99x");
  assert.equal(phone.value, "13812345678");
  type(page, code, "12a34567");
  assert.equal(code.value, "123456");

  click(page, send);
  assert.deepEqual([send.textContent, send.disabled], ["发送中…", true]);
  click(page, send);
  sent.resolve({ ok: true });
  await settle(page);
  assert.deepEqual(calls, [["send", "13812345678"]], "one request while sending");
  assert.equal(toastText(page), "验证码已发送，请查收短信");
  assert.deepEqual([send.textContent, send.disabled], ["60 秒后重发", true]);
  assert.equal(page.document.activeElement, code);
  page.clock.tick(1000);
  assert.equal(send.textContent, "59 秒后重发");
  page.clock.tick(59000);
  assert.deepEqual([send.textContent, send.disabled], ["获取验证码", false]);

  type(page, code, "12345");
  click(page, dialog.querySelector("[data-act='bind']"));
  assert.equal(toastText(page), "验证码是 6 位数字");
  type(page, code, "000000");
  click(page, dialog.querySelector("[data-act='bind']"));
  await settle(page);
  assert.equal(toastText(page), "验证码不对");
  assert.deepEqual([dialog.querySelector("[data-act='bind']").textContent, dialog.querySelector("[data-act='bind']").disabled], ["确认绑定", false]);
  assert.equal(mine(page).phoneMasked, "", "nothing written on failure");

  type(page, code, "654321");
  click(page, dialog.querySelector("[data-act='bind']"));
  await settle(page);
  assert.equal(dialog.isConnected, false);
  assert.equal(toastText(page), "已绑定 138****5678");
  assert.equal(mine(page).phoneMasked, "138****5678");
  assert.deepEqual(cells(page, "手机号:"), ["138****5678", "更换"]);
  page.close();
});

test("closing the phone dialog or leaving the user center stops the countdown", async () => {
  const page = await ucPage({ cloud: accountCloud({ sendPhone: async () => ({ ok: false }) }) });
  await openTab(page, "myinfo");
  click(page, "[data-act='phone']");
  type(page, "[data-f='phone']", "13812345678");
  click(page, "[data-act='send']");
  await settle(page);
  assert.equal(toastText(page), "发送失败");
  assert.equal($(page, "[data-act='send']").textContent, "获取验证码");

  stubCloud(page.window, { sendPhone: async () => ({ ok: true }) });
  click(page, "[data-act='send']");
  await settle(page);
  assert.equal(page.clock.countTimers() > 0, true);
  page.window.QM_SHELL.go("todo");
  assert.equal(modal(page), null, "leaving closes the dialog");
  const before = page.clock.countTimers();
  page.clock.tick(60000);
  assert.ok(page.clock.countTimers() <= before);
  assert.equal($$(page, "[data-act='send']").length, 0);
  page.close();
});

test("changing how an account is signed in to asks for proof: its password, or a code sent to its phone", async () => {
  const cases = [
    // profile, proof field, what is typed there, what the bind call gets as proof, codes sent
    [{ hasPassword: true, phone: "13812345678" }, "password", "old-secret", { password: "old-secret" }, []],
    [{ hasPassword: false, phone: "13812345678" }, "currentCode", "111111", { currentCode: "111111" }, ["13812345678"]],
    [{ hasPassword: false, phone: null }, null, "", undefined, []],
  ];
  for (const [profile, proof, given, expected, sends] of cases) {
    const calls = [];
    const sent = [];
    const page = await ucPage({
      cloud: accountCloud({
        getProfile: () => ({ ...PROFILE, ...profile }),
        sendPhone: async (phone) => { sent.push(phone); return { ok: true }; },
        bindPhone: async (phone, code, p) => { calls.push([phone, code, p]); return { ok: true, phone }; },
      }),
    });
    await openTab(page, "myinfo");
    click(page, "[data-act='phone']");
    const dialog = modal(page);
    type(page, "[data-f='phone']", "13900001111");
    type(page, "[data-f='code']", "222222");
    if (proof) {
      click(page, dialog.querySelector("[data-act='bind']"));
      assert.match(toastText(page), proof === "password" ? /当前密码/ : /当前手机号/, "refused without proof");
      assert.deepEqual(calls, []);
      if (proof === "currentCode") {
        click(page, dialog.querySelector("[data-act='send'][data-for='currentCode']"));
        await settle(page);
      }
      type(page, `[data-f='${proof}']`, given);
    } else {
      assert.equal(dialog.querySelector("[data-f='password'], [data-f='currentCode']"), null, "nothing to prove");
    }
    click(page, dialog.querySelector("[data-act='bind']"));
    await settle(page);
    assert.equal(JSON.stringify(calls), JSON.stringify([["13900001111", "222222", expected]]), JSON.stringify(profile));
    assert.deepEqual(sent, sends);
    page.close();
  }

  // A first password on an account with a phone needs a code sent to that phone.
  const calls = [];
  const page = await ucPage({
    cloud: accountCloud({
      getProfile: () => ({ ...PROFILE, hasPassword: false }),
      sendPhone: async () => ({ ok: true }),
      changePassword: async (...a) => { calls.push(a); return { ok: true }; },
    }),
  });
  await openTab(page, "myinfo");
  click(page, "[data-act='password']");
  const dialog = modal(page);
  type(page, "[data-f='next']", "secret1");
  type(page, "[data-f='confirm']", "secret1");
  click(page, dialog.querySelector("[data-act='ok']"));
  assert.equal(dialog.querySelector("[data-f='error']").textContent, "请输入发送到当前手机号的 6 位验证码");
  type(page, "[data-f='code']", "333333");
  click(page, dialog.querySelector("[data-act='ok']"));
  await settle(page);
  assert.deepEqual(calls, [["", "secret1", "333333"]]);
  assert.equal(toastText(page), "密码已设置");
  page.close();
});

test("password dialog: the checks in order, a failure kept in the dialog, then set", async () => {
  const answers = [{ ok: false, error: "当前密码不对" }, { ok: true, hasPassword: true }];
  const calls = [];
  const page = await ucPage({
    cloud: accountCloud({ changePassword: async (a, b) => { calls.push([a, b]); return answers.shift(); } }),
  });
  await openTab(page, "myinfo");
  click(page, "[data-act='password']");
  const dialog = modal(page);
  assert.equal(text(dialog.querySelector(".modal-title")), "修改登录密码");
  assert.deepEqual([...dialog.querySelectorAll("input")].map((i) => [i.dataset.f, i.placeholder, i.maxLength]),
    [["current", "请输入现在的登录密码", 64], ["next", "不少于 6 位", 64], ["confirm", "再输一次", 64]]);
  assert.match(text(dialog), /登录账号：138\*\*\*\*5678/);
  const ok = dialog.querySelector("[data-act='ok']");
  const error = dialog.querySelector("[data-f='error']");
  const steps = [
    [["", "abcdef", "abcdef"], "请输入当前密码"],
    [["old", "abc", "abc"], "新密码长度不少于 6 位"],
    [["old", "abcdef", "abcdeg"], "两次输入的新密码不一致"],
  ];
  for (const [[cur, next, confirm], message] of steps) {
    type(page, "[data-f='current']", cur);
    type(page, "[data-f='next']", next);
    type(page, "[data-f='confirm']", confirm);
    click(page, ok);
    assert.equal(error.textContent, message);
  }
  type(page, "[data-f='confirm']", "abcdef");
  click(page, ok);
  assert.deepEqual([ok.textContent, ok.disabled], ["提交中…", true]);
  click(page, ok);
  await settle(page);
  assert.equal(error.textContent, "当前密码不对");
  assert.deepEqual([ok.textContent, ok.disabled], ["确认修改", false]);
  click(page, ok);
  await settle(page);
  assert.deepEqual(calls, [["old", "abcdef"], ["old", "abcdef"]]);
  assert.equal(dialog.isConnected, false);
  assert.equal(toastText(page), "密码已修改");
  page.close();
});

test("password dialog without a password: no current field, the old one sent empty", async () => {
  const calls = [];
  const page = await ucPage({
    cloud: accountCloud({
      getProfile: () => ({ ...PROFILE, phone: null, hasPassword: false }),
      changePassword: async (a, b) => { calls.push([a, b]); return { ok: true }; },
    }),
  });
  await openTab(page, "myinfo");
  click(page, "[data-act='password']");
  const dialog = modal(page);
  assert.equal(text(dialog.querySelector(".modal-title")), "设置登录密码");
  assert.equal(dialog.querySelector("[data-f='current']"), null);
  assert.doesNotMatch(text(dialog), /登录账号/);
  type(page, "[data-f='next']", "secret1");
  type(page, "[data-f='confirm']", "secret1");
  key(page, "[data-f='confirm']", "Enter");
  await settle(page);
  assert.deepEqual(calls, [["", "secret1"]]);
  assert.equal(toastText(page), "密码已设置");
  page.close();
});

test("signing out asks first, pushes unsynced changes and asks again before discarding them", async () => {
  // (unsynced change, answer to the discard question) → what happens
  const cases = [
    [false, null, ["signOut", "logout"]],
    [true, "cancel", []],
    [true, "ok", ["signOut", "logout"]],
  ];
  for (const [unsynced, discard, expected] of cases) {
    const row = JSON.stringify([unsynced, discard]);
    const log = [];
    const page = await ucPage({ cloud: accountCloud({ signOutAccount: async () => { log.push("signOut"); return { ok: true }; } }) });
    const { QM_SHELL: shell, QM_STORE: store, QM_ACTIONS: actions } = page.window;
    const after = shell.afterAuthChange;
    shell.afterAuthChange = async (reason) => { log.push(reason); return after(reason); };
    if (unsynced) actions.addTodo({ title: "没同步的任务", id: "t-unsynced" });
    await openTab(page, "myinfo");
    click(page, "[data-act='auth']");
    let dialog = modal(page);
    assert.equal(text(dialog.querySelector(".modal-title")), "退出登录");
    assert.match(text(dialog), /退出后回到本机匿名身份，云端数据不会被删除，重新登录即可恢复。/);
    click(page, dialog.querySelector("[data-act='cancel']"));
    await settle(page);
    assert.deepEqual(log, [], row);
    click(page, "[data-act='auth']");
    dialog = modal(page);
    assert.equal(text(dialog.querySelector("[data-act='ok']")), "退出");
    click(page, dialog.querySelector("[data-act='ok']"));
    await settle(page, 10);
    if (discard) {
      // The push failed: nothing is discarded without a second answer.
      dialog = modal(page);
      assert.equal(text(dialog.querySelector(".modal-title")), "退出登录前还有改动没同步", row);
      assert.match(text(dialog), /有 1 条记录的改动没能同步到当前服务端/);
      assert.deepEqual(log, [], row);
      click(page, dialog.querySelector(`[data-act='${discard}']`));
      await settle(page, 10);
    }
    assert.deepEqual(log, expected, row);
    const kept = store.field("todos").some((t) => t.id === "t-unsynced");
    assert.equal(kept, discard === "cancel", row + ": the unsynced task is kept only when the user keeps it");
    if (discard === "cancel") assert.equal(store.unsyncedCount(), 1, row);
    else assert.equal(toastText(page), "已退出，回到本机匿名", row);
    page.close();
  }
});

test("模块设置: remove down to one module, add back, and the last one stays", async () => {
  const page = await ucPage({ storage: { qimu_dock_modules: JSON.stringify(["todo", "memo", "course"]) } });
  await openTab(page, "modules");
  const used = () => $$(page, "[data-list='used'] .uc-dock-row").map((r) => r.dataset.id);
  const dock = () => $$(page, "#dock .dock-item").map((b) => b.dataset.id);
  assert.deepEqual(used(), ["todo", "memo", "course"]);
  assert.deepEqual($$(page, ".uc-dock-row.off").map((r) => r.dataset.id),
    ["calendar", "matrix", "pomodoro", "checkin", "countdown", "themeline", "quote", "trace"]);
  click(page, "[data-act='dock-remove'][data-id='memo']");
  assert.equal(toastText(page), "已从 Dock 移除");
  click(page, "[data-act='dock-remove'][data-id='todo']");
  assert.deepEqual([used(), dock()], [["course"], ["course"]]);
  page.clock.tick(0);
  assert.equal(page.document.activeElement.dataset.act, "dock-add", "focus on the row's new button");
  click(page, "[data-act='dock-remove'][data-id='course']");
  assert.equal(toastText(page), "至少要留一个模块在 Dock 上");
  assert.deepEqual(used(), ["course"]);
  click(page, "[data-act='dock-add'][data-id='quote']");
  assert.equal(toastText(page), "已加入 Dock");
  assert.deepEqual([used(), JSON.parse(page.window.localStorage.getItem("qimu_dock_modules"))], [["course", "quote"], ["course", "quote"]]);
  page.close();
});

test("模块设置: a drag reorders from 4 px on, with an insertion mark; 3 px is a click; Escape cancels", async () => {
  const page = await ucPage({ storage: { qimu_dock_modules: JSON.stringify(["todo", "calendar", "memo"]) } });
  const w = page.window;
  await openTab(page, "modules");
  // jsdom has no layout: the rows stand 40 px tall, 50 px apart.
  const layout = () => $$(page, "[data-list='used'] .uc-dock-row").forEach((row, i) => {
    row.getBoundingClientRect = () => ({ top: i * 50, bottom: i * 50 + 40, left: 0, right: 300, height: 40, width: 300 });
  });
  const mouse = (target, type, y, init = {}) =>
    target.dispatchEvent(new w.MouseEvent(type, { bubbles: true, cancelable: true, clientY: y, button: 0, ...init }));
  const rowEl = (id) => $(page, `[data-list='used'] .uc-dock-row[data-id='${id}']`);
  const order = () => w.QM_SHELL.getDockIds().join(",");

  layout();
  mouse(rowEl("todo").querySelector(".uc-dock-name"), "mousedown", 20);
  mouse(page.document, "mousemove", 23);
  assert.equal($$(page, ".dragging").length, 0, "3 px: still a click");
  mouse(page.document, "mousemove", 24);
  assert.equal($$(page, ".dragging").length, 1, "4 px: the drag begins");
  mouse(page.document, "mousemove", 23);
  mouse(page.document, "mouseup", 23);
  assert.equal(order(), "todo,calendar,memo", "dropped on itself: no change");

  layout();
  mouse(rowEl("todo").querySelector("[data-act='dock-remove']"), "mousedown", 20);
  mouse(page.document, "mousemove", 130);
  mouse(page.document, "mouseup", 130);
  assert.equal(order(), "todo,calendar,memo", "a press on a button never drags");

  layout();
  mouse(rowEl("todo"), "mousedown", 20);
  mouse(page.document, "mousemove", 24);
  mouse(page.document, "mousemove", 125);
  assert.equal(rowEl("memo").classList.contains("drop-after"), true, "lower half of the last row: after it");
  mouse(page.document, "mousemove", 105);
  assert.deepEqual([rowEl("memo").classList.contains("drop-before"), rowEl("memo").classList.contains("drop-after")], [true, false]);
  const esc = key(page, page.document.body, "Escape");
  assert.equal(esc.defaultPrevented, true);
  assert.equal($$(page, ".drop-before, .drop-after, .dragging").length, 0);
  mouse(page.document, "mouseup", 105);
  assert.equal(order(), "todo,calendar,memo", "Escape leaves the order");

  layout();
  mouse(rowEl("todo"), "mousedown", 20);
  mouse(page.document, "mousemove", 125);
  mouse(page.document, "mouseup", 125);
  assert.equal(order(), "calendar,memo,todo");
  assert.deepEqual($$(page, "#dock .dock-item").map((b) => b.dataset.id), ["calendar", "memo", "todo"]);

  // The keyboard way: arrows on a row's handle.
  $(page, "[data-act='grip'][data-id='todo']").focus();
  key(page, page.document.activeElement, "ArrowUp");
  assert.equal(order(), "calendar,todo,memo");
  page.clock.tick(0);
  assert.equal(page.document.activeElement.dataset.id, "todo", "the handle keeps the focus");
  page.close();
});

test("基本信息: every control applies at once; launch at login reports why it could not", async () => {
  const played = [];
  const page = await ucPage({ setup(w) { w.__played = played; } });
  const w = page.window;
  w.QM_SETTINGS.preview = (kind) => played.push(kind);
  const S = () => w.QM_SETTINGS.get();
  await openTab(page, "general");

  type(page, "[data-set='ballSize']", "72");
  assert.equal(S().ballSize, 72);
  assert.equal($(page, "[data-set='ballSize'] + output").textContent, "72");
  type(page, "[data-set='fontSize']", "16.5");
  assert.equal(S().fontSize, 16.5);
  const font = $(page, "[data-set='fontFamily']");
  font.value = "source";
  font.dispatchEvent(new w.Event("change", { bubbles: true }));
  assert.deepEqual([S().fontFamily, toastText(page)], ["source", "字体已应用"]);
  click(page, "[data-act='language'][data-value='en-US']");
  assert.equal(S().language, "en-US");
  assert.equal(toastText(page), "已切到 English：界面文案的多语言包还没做，先按英文习惯换了字体");
  assert.equal($(page, "[data-act='language'][data-value='en-US']").getAttribute("aria-pressed"), "true");
  click(page, "[data-act='language'][data-value='zh-CN']");
  assert.equal(toastText(page), "已切回简体中文");
  click(page, "[data-act='ballNumber'][data-value='current']");
  assert.equal(S().ballNumber, "current");
  for (const k of ["soundNotify", "nlpTime", "nlpStrip"]) {
    const box = $(page, `[data-set='${k}']`);
    box.checked = false;
    box.dispatchEvent(new w.Event("change", { bubbles: true }));
    assert.equal(S()[k], false, k);
  }
  click(page, "[data-act='preview'][data-kind='notify']");
  click(page, "[data-act='preview'][data-kind='done']");
  assert.deepEqual(played, ["notify", "done"], "试听 plays whatever the switch says");
  assert.equal($(page, ".uc-version").textContent, "v0.2.8");

  const auto = () => $(page, "[data-set='autoStart']");
  const toggleAuto = async (on) => {
    auto().checked = on;
    auto().dispatchEvent(new w.Event("change", { bubbles: true }));
    await settle(page);
  };
  await toggleAuto(true);
  assert.deepEqual([toastText(page), S().autoStart, page.host.autostartOn], ["已加入开机启动项", true, true]);
  await toggleAuto(false);
  assert.deepEqual([toastText(page), S().autoStart], ["已从开机启动项移除", false]);
  page.host.fail.add("autostart");
  await toggleAuto(true);
  assert.deepEqual([toastText(page), auto().checked, S().autoStart], ["设置失败：磁盘只读", false, false]);

  click(page, "[data-act='service']");
  assert.equal(text(modal(page).querySelector(".modal-title")), "服务设置");
  page.close();

  const bare = await ucPage({ host: null });
  await openTab(bare, "general");
  const box = bare.document.querySelector("[data-set='autoStart']");
  box.checked = true;
  box.dispatchEvent(new bare.window.Event("change", { bubbles: true }));
  await settle(bare);
  assert.deepEqual([toastText(bare), box.checked, bare.window.QM_SETTINGS.getOne("autoStart")],
    ["开机自启动只在桌面端生效，当前环境用不了", false, false]);

  click(bare, "[data-act='workMode'][data-value='float']");
  await settle(bare, 10);
  assert.equal(toastText(bare), "悬浮球需要桌面端的窗口能力，当前环境不支持，已留在窗口模式");
  assert.equal(bare.window.QM_SETTINGS.getOne("workMode"), "window");
  assert.equal(bare.document.querySelector("[data-act='workMode'][aria-pressed='true']").dataset.value, "window");
  bare.close();
});

test("基本信息: the work mode pills float and return through the ball", async () => {
  const page = await ucPage();
  await openTab(page, "general");
  click(page, "[data-act='workMode'][data-value='window']");
  await settle(page, 10);
  assert.equal(page.host.log.includes("create:ball"), false, "the mode already set: nothing");
  $(page, "[data-act='workMode'][data-value='float']").focus();
  click(page, "[data-act='workMode'][data-value='float']");
  await settle(page, 10);
  assert.equal(toastText(page), "已进入悬浮模式，主窗口已最小化");
  assert.equal(page.document.activeElement.dataset.value, "float", "focus stays on the pill after the redraw");
  click(page, "[data-act='workMode'][data-value='window']");
  await settle(page, 10);
  assert.equal(toastText(page), "已回到窗口模式");
  assert.ok(page.host.log.includes("show:main"));
  page.close();
});

test("主题设置: appearance and accent apply and redraw with the check on the current swatch", async () => {
  const page = await ucPage();
  await openTab(page, "theme");
  click(page, "[data-act='mode'][data-value='dark']");
  assert.equal(page.document.documentElement.getAttribute("data-theme"), "dark");
  assert.equal($(page, "[data-act='mode'][data-value='dark']").getAttribute("aria-pressed"), "true");
  assert.equal($$(page, "[data-act='accent']").length, 10);
  click(page, "[data-act='accent'][data-value='mint']");
  assert.equal(page.window.QM_THEME.accent(), "mint");
  const on = $$(page, "[data-act='accent'].on");
  assert.deepEqual(on.map((b) => [b.dataset.value, b.title, !!b.querySelector("svg")]), [["mint", "薄荷", true]]);
  await settle(page); // the title bar follows the appearance before the page goes
  page.close();
});

test("关于我们 without a server: FAQ from the built-in three, legal texts not configured, no contacts", async () => {
  const page = await ucPage({ host: null });
  await openTab(page, "about");
  assert.equal($(page, ".uc-support"), null);
  click(page, "[data-act='faq']");
  await settle(page);
  let dialog = modal(page);
  assert.equal(text(dialog.querySelector(".modal-title")), "常见问题");
  assert.equal(text(dialog.querySelector(".uc-faq-head")), "大家都在搜");
  assert.deepEqual($$(page, ".uc-faq-q").map((q) => q.textContent), ["数据会丢吗？", "断网还能用吗？", "忘了密码怎么办？"]);
  assert.deepEqual([...dialog.querySelectorAll(".modal-foot button")].map((b) => b.textContent), ["关闭"]);
  click(page, dialog.querySelector("[data-act='ok']"));
  click(page, "[data-act='privacy']");
  await settle(page);
  assert.equal(toastText(page), "后端还没有配置《隐私政策》的正文与链接");

  page.window.QM_UPDATE.check = async () => { throw new Error("boom"); };
  click(page, "[data-act='check-update']");
  await settle(page);
  assert.equal(toastText(page), "检测更新失败，请稍后再试");
  page.close();
});

test("关于我们 with catalogues: markup stays text, links open through the host, contacts only when given", async () => {
  const asked = [];
  const catalogues = {
    "/catalog/legal": { ok: true, legal: {
      privacyTitle: "隐私<i>政策</i>", privacyBody: "第一条 <img src=x onerror=alert(1)>\n\n第二条",
      termsTitle: "", termsBody: "  ",
      faq: [{ id: 1, q: "服务端的问题？", a: "" }, { q: "", a: "没有问题的答案" }],
    } },
    "/catalog/support": { ok: true, support: {
      siteUrl: "https://qimu.example", qq: "123456", phone: "", workTime: "工作日 9:00–18:00",
      qrImage: "/uploads/qr.png", termsUrl: "javascript:alert(1)", privacyUrl: "https://qimu.example/privacy",
    } },
  };
  const page = await ucPage({ cloud: { api: async (m, path) => { asked.push(path); return catalogues[path]; } } });
  await openTab(page, "about");
  assert.deepEqual($$(page, ".uc-contact-label").map((l) => l.textContent), ["官网", "客服QQ", "工作时间"], "no 电话 row");
  assert.equal($(page, ".uc-qr img").getAttribute("src"), "http://127.0.0.1:3000/uploads/qr.png");
  assert.equal(text($(page, ".uc-qr figcaption")), "微信扫一扫");

  click(page, "[data-act='privacy']");
  await settle(page);
  const dialog = modal(page);
  assert.equal(dialog.querySelector(".modal-title").textContent, "隐私<i>政策</i>");
  assert.deepEqual([...dialog.querySelectorAll(".uc-para")].map((p) => p.textContent), ["第一条 <img src=x onerror=alert(1)>", "第二条"]);
  assert.equal(dialog.querySelectorAll("img, i").length, 0);
  click(page, dialog.querySelector("[data-act='ok']"));

  click(page, "[data-act='terms']"); // no body; a script address is never opened
  await settle(page);
  assert.equal(toastText(page), "不支持的链接类型");
  click(page, "[data-act='contact'][data-kind='site']");
  await settle(page);
  assert.deepEqual(page.host.invoked.filter(([n]) => n === "open_external").map(([, a]) => a.url), ["https://qimu.example"]);

  page.host.clipboard = { writeText: async (t) => { page.host.copied = t; } };
  click(page, "[data-act='contact'][data-kind='qq']");
  await settle(page);
  assert.deepEqual([page.host.copied, toastText(page)], ["123456", "已复制客服QQ：123456"]);

  click(page, "[data-act='faq']");
  await settle(page);
  assert.deepEqual($$(page, ".uc-faq-q").map((q) => q.textContent), ["服务端的问题？"]);
  assert.equal($$(page, ".uc-faq-a").length, 0, "an empty answer is left out");

  // The support catalogue is cached for the run: 前往官网 and a new visit ask no more.
  const supportAsks = () => asked.filter((p) => p === "/catalog/support").length;
  const before = supportAsks();
  page.window.QM_SHELL.go("todo");
  await openTab(page, "myinfo");
  click(page, "[data-act='site']");
  await settle(page);
  await openTab(page, "about");
  assert.equal(supportAsks(), before);
  assert.equal(page.host.invoked.filter(([n]) => n === "open_external").length, 2);
  page.close();
});

test("the avatar: a non-image, a huge or a broken file is refused clearly; removing asks first", async () => {
  const page = await ucPage({ storage: { qimu_payload_v1: JSON.stringify({ mine: { avatar: "/uploads/avatars/a.png", nickname: "栖" } }) } });
  const w = page.window;
  await openTab(page, "myinfo");
  const A = w.QM_UC_AVATAR;
  const ctx = { mine: () => w.QM_STORE.field("mine"), focusLater() {} };
  const file = (bytes, name, size) => {
    const f = new w.File([new Uint8Array(bytes)], name);
    if (size) Object.defineProperty(f, "size", { value: size });
    return f;
  };
  const PNG = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13];
  w.createImageBitmap = async () => { throw new Error("InvalidStateError"); };
  const cases = [
    [file([0x25, 0x50, 0x44, 0x46, 0x2d], "doc.pdf"), "只支持 PNG、JPEG 或 WebP 图片"],
    [file(PNG, "big.png", 50 * 1024 * 1024), "图片太大了（超过 20 MB），请换一张"],
    [file(PNG, "broken.png"), "读取图片失败，请换一张试试"],
  ];
  for (const [f, message] of cases) {
    assert.equal(await A.fromFile(f, ctx), null);
    assert.equal(toastText(page), message, f.name);
    assert.equal(modal(page), null, "no crop dialog");
  }
  assert.deepEqual([A.sniff([0xff, 0xd8, 0xff, 0xe0]), A.sniff([...Buffer.from("RIFF\0\0\0\0WEBPVP8 ")]), A.sniff([0x47, 0x49, 0x46])],
    ["jpeg", "webp", ""]);
  assert.equal(mine(page).avatar, "/uploads/avatars/a.png", "nothing changed");

  click(page, "[data-act='avatar']");
  let sheet = modal(page);
  assert.equal(text(sheet.querySelector(".modal-title")), "更换头像");
  assert.deepEqual([...sheet.querySelectorAll(".qp-row")].map((r) => text(r)), ["选择图片", "移除头像", "取消"]);
  click(page, [...sheet.querySelectorAll(".qp-row")][1]);
  await settle(page);
  const confirm = modal(page);
  assert.match(text(confirm), /移除后将不再显示你的头像（退回昵称首字 \/ 默认图标）。确定移除吗？/);
  click(page, confirm.querySelector("[data-act='ok']"));
  await settle(page);
  assert.deepEqual([mine(page).avatar, mine(page).nickname, toastText(page)], ["", "栖", "头像已移除"]);
  click(page, "[data-act='avatar']");
  sheet = modal(page);
  assert.deepEqual([...sheet.querySelectorAll(".qp-row")].map((r) => text(r)), ["选择图片", "取消"], "nothing to remove now");
  page.close();
});

test("a store change redraws 我的信息 and keeps the scroll position", async () => {
  const page = await ucPage();
  await openTab(page, "myinfo");
  const main = $(page, "#main-content");
  main.scrollTop = 120;
  page.window.QM_ACTIONS.commit({ mine: { nickname: "滚动" } });
  assert.equal(text(rowValue(page, "用户名:")), "滚动");
  assert.equal(main.scrollTop, 120);
  page.close();
});

test("the host bridge's hotkey refresh and the avatar menu's FAQ entry reach the module", async () => {
  const page = await ucPage({ host: deskHost() });
  // The avatar menu's 常见问题 works while another module is shown.
  page.window.QM_SHELL.go("todo");
  await page.window.QM_MODULES.usercenter.openFaq();
  assert.equal($$(page, ".uc-faq-q").length, 3);
  page.window.QM_MODULES.usercenter.refresh(); // not shown: nothing to draw, nothing thrown
  assert.equal($(page, ".uc-pane"), null);
  page.close();
});
