"use strict";
// Avatar menu: label rules, open/close paths, routes with missing targets, sign-in for friends and
// points, and the service settings dialog.
const test = require("node:test");
const assert = require("node:assert/strict");
const { REGISTRY } = require("./harness");
const { appPage, manualCloud, settle, toastText, click, key } = require("./titlebar-fixtures");

function menuPage({ cloud = manualCloud(), mine = null, modules, now = 0 } = {}) {
  const page = appPage({
    now,
    cloud,
    setup(w) {
      w.QM_STORE = { field: (k) => (k === "mine" ? mine : null) };
      w.QM_SHELL = {
        went: [],
        reasons: [],
        go(id) { this.went.push(id); },
        afterAuthChange(reason) { this.reasons.push(reason); return Promise.resolve(); },
      };
      if (modules) w.QM_MODULES = modules;
    },
    scripts: [...REGISTRY, "frame/identity.js", "frame/login-dialog.js", "frame/avatar-menu.js"],
  });
  return page;
}

const avatar = (page) => page.document.getElementById("user-avatar");
const pop = (page) => page.document.getElementById("avatarPopover");
const row = (page, act) => pop(page).querySelector(`[data-act="${act}"]`);

function openMenu(page) {
  page.window.QM_AVATAR.toggle(avatar(page));
  return pop(page);
}

test("user label rules", () => {
  for (const [account, mine, user, want] of [
    [false, { nickname: "小明" }, "alice", "未登录"],
    [true, { nickname: "  小明 ", phoneMasked: "138****5678" }, "alice", "小明"],
    [true, { nickname: "   ", phoneMasked: " 138****5678 " }, "alice", "138****5678"],
    [true, { nickname: "" }, " alice ", "alice"],
    [true, null, null, "已登录"],
    [true, { nickname: 42 }, "", "已登录"],
  ]) {
    const cloud = manualCloud({ account });
    cloud.accountUser = user;
    const page = menuPage({ cloud, mine });
    openMenu(page);
    assert.equal(pop(page).querySelector(".avatar-name").textContent, want, JSON.stringify([account, mine, user]));
    page.close();
  }
});

test("rows, groups and markup-safe label", () => {
  const cloud = manualCloud({ account: true });
  const page = menuPage({ cloud, mine: { nickname: "<img src=x onerror=alert(1)>" } });
  const menu = openMenu(page);
  assert.equal(menu.getAttribute("role"), "menu");
  assert.equal(menu.parentElement, avatar(page).parentElement, "inside the left rail");
  assert.equal(menu.querySelector("img"), null);
  assert.equal(menu.querySelector(".avatar-name").textContent, "<img src=x onerror=alert(1)>");
  assert.equal(menu.querySelector(".avatar-vip").textContent, "VIP");
  const sequence = [...menu.children].map((el) => el.dataset.act || el.getAttribute("role"));
  assert.deepEqual(sequence, [
    "user", "separator",
    "user-center", "messages", "stats", "member", "points", "export", "trash", "friends", "separator",
    "faq", "feedback", "invite",
  ]);
  assert.deepEqual([...menu.querySelectorAll(".avatar-item")].map((b) => b.textContent),
    ["设置中心", "消息中心", "数据统计", "会员中心", "积分活动", "导出数据", "回收站", "好友管理", "常见问题", "意见反馈", "邀请好友"]);
  page.close();
});

test("open and close: avatar twice, outside click, Escape; refreshLabels follows the identity", async () => {
  const cloud = manualCloud({ account: false });
  const page = menuPage({ cloud, mine: { nickname: "小明" } });
  const { QM_AVATAR } = page.window;
  // the frame's avatar handler: stop the click, toggle the menu
  avatar(page).addEventListener("click", (e) => { e.stopPropagation(); QM_AVATAR.toggle(avatar(page)); });

  click(page, avatar(page));
  await page.clock.tickAsync(1);
  assert.equal(QM_AVATAR.isOpen(), true);
  click(page, avatar(page));
  assert.equal(QM_AVATAR.isOpen(), false);

  click(page, avatar(page));
  await page.clock.tickAsync(1);
  click(page, pop(page).querySelector(".avatar-vip").parentElement.parentElement); // inside the menu, not a row
  assert.equal(QM_AVATAR.isOpen(), true);
  assert.ok(row(page, "signin"), "signed out, the menu offers the sign-in");
  cloud.account = true;
  QM_AVATAR.open(); // already open: only the labels change
  assert.equal(page.document.querySelectorAll("#avatarPopover").length, 1);
  assert.equal(pop(page).querySelector(".avatar-name").textContent, "小明");
  assert.equal(row(page, "signin"), null);
  click(page, "#main-content");
  assert.equal(QM_AVATAR.isOpen(), false);

  QM_AVATAR.open();
  await page.clock.tickAsync(1);
  let pageSawEscape = 0;
  page.document.addEventListener("keydown", (e) => { if (e.key === "Escape") pageSawEscape++; });
  key(page, page.document.body, "Escape");
  assert.equal(QM_AVATAR.isOpen(), false);
  assert.equal(pageSawEscape, 0, "the key event stops at the menu");
  key(page, page.document.body, "Escape");
  assert.equal(pageSawEscape, 1);

  // opened after a key press, the menu takes the focus; arrows, Home and End walk the rows
  QM_AVATAR.open();
  const at = () => page.document.activeElement;
  assert.equal(at(), row(page, "user"));
  for (const [k, act] of [["ArrowDown", "user-center"], ["ArrowUp", "user"], ["ArrowUp", "invite"], ["Home", "user"], ["End", "invite"]]) {
    key(page, at(), k);
    assert.equal(at(), row(page, act), k);
  }
  // Escape and Tab close it with the focus back on the avatar button
  key(page, at(), "Escape");
  assert.equal(at(), avatar(page));
  QM_AVATAR.open();
  key(page, at(), "Tab");
  assert.equal(QM_AVATAR.isOpen(), false);
  assert.equal(at(), avatar(page));
  assert.equal(avatar(page).getAttribute("aria-expanded"), "false");
  QM_AVATAR.open();
  QM_AVATAR.close();
  assert.equal(pop(page), null);
  page.close();
});

test("routes go to their modules; missing targets answer with their notices", async () => {
  const cloud = manualCloud({ account: true });
  const calls = [];
  const view = (more) => ({ mount() {}, ...more });
  const present = {
    stats: view(), messages: view(), member: view({ gotoPoints: () => calls.push("gotoPoints") }), exportdata: view(),
    trash: view(), friends: view(), feedback: view(), invite: view(),
    usercenter: view({ open: (tab) => calls.push("uc:" + tab), openFaq: () => calls.push("faq") }),
  };
  const page = menuPage({ cloud, modules: present });
  for (const act of ["user", "user-center", "stats", "messages", "member", "points", "export", "trash", "friends", "faq", "feedback", "invite"]) {
    openMenu(page);
    click(page, row(page, act));
    assert.equal(page.window.QM_AVATAR.isOpen(), false, act + " closes the menu");
  }
  assert.deepEqual(page.window.QM_SHELL.went, ["stats", "messages", "member", "exportdata", "trash", "friends", "feedback", "invite"]);
  assert.deepEqual(calls, ["uc:myinfo", "uc:general", "gotoPoints", "faq"]);
  page.close();

  const bare = menuPage({ cloud: manualCloud({ account: true }) });
  for (const [act, text] of [
    ["user", "用户中心未加载"], ["user-center", "用户中心未加载"], ["faq", "常见问题未加载"], ["points", "会员中心未加载"],
    ["stats", "数据统计未加载"], ["messages", "消息中心未加载"], ["member", "会员中心未加载"], ["feedback", "意见反馈未加载"],
    ["invite", "邀请好友未加载"], ["export", "导出数据未加载"], ["trash", "回收站未加载"], ["friends", "好友管理未加载"],
  ]) {
    openMenu(bare);
    click(bare, row(bare, act));
    assert.equal(toastText(bare), text, act);
  }
  assert.deepEqual(bare.window.QM_SHELL.went, []);
  bare.close();
});

test("signed out, the sign-in row, friends and points open the login dialog wired to the frame; the header stays 我的信息", async () => {
  const cloud = manualCloud({ account: false });
  const tabs = [];
  const page = menuPage({ cloud, modules: {
    friends: {}, member: { gotoPoints: () => assert.fail("not signed in") }, usercenter: { open: (tab) => tabs.push(tab) },
  } });
  const { QM_LOGIN, QM_SHELL } = page.window;
  openMenu(page);
  assert.equal(row(page, "user").textContent.replace(/\s+/g, ""), "未登录VIP");
  assert.equal(row(page, "signin").textContent.trim(), "点击登录");
  click(page, row(page, "user"));
  assert.deepEqual(tabs, ["myinfo"], "an anonymous user binds a phone there");
  assert.equal(QM_LOGIN.isOpen(), false);
  for (const act of ["signin", "friends", "points"]) {
    openMenu(page);
    click(page, row(page, act));
    assert.equal(QM_LOGIN.isOpen(), true, act);
    assert.deepEqual(QM_SHELL.went, []);
    QM_LOGIN.close();
  }
  // the dialog's success hands over to the frame as a sign-in
  openMenu(page);
  click(page, row(page, "friends"));
  page.document.querySelector('[data-act="mode"]').click();
  const doc = page.document;
  for (const [name, v] of [["account", "alice"], ["password", "pw"]]) {
    const el = doc.querySelector(`[data-f="${name}"]`);
    el.value = v;
    el.dispatchEvent(new page.window.Event("input", { bubbles: true }));
  }
  doc.querySelector(".qm-login-submit").click();
  cloud.pending("signIn").resolve({ ok: true });
  await settle(page);
  assert.deepEqual(QM_SHELL.reasons, ["login"]);
  page.close();
});

test("service settings: scheme required, only Enter and 完成 apply, a new address reconnects and re-pulls", async () => {
  const cloud = manualCloud({ env: "http://127.0.0.1:3000/api" });
  const page = menuPage({ cloud });
  const { QM_AVATAR, QM_SHELL } = page.window;
  QM_AVATAR.showServiceSettings();
  const dlg = () => page.document.querySelector("#modal-root .avatar-service");
  const input = () => page.document.getElementById("avatar-service-input");
  const enter = (v) => {
    input().value = v;
    key(page, input(), "Enter");
  };
  assert.ok(dlg());
  assert.equal(dlg().querySelector(".modal-title").textContent, "服务设置");
  assert.equal(input().value, "http://127.0.0.1:3000/api");
  assert.equal(input().getAttribute("spellcheck"), "false");
  assert.equal(dlg().querySelectorAll(".modal-foot button").length, 1, "only 完成");

  enter("127.0.0.1:4000/api");
  await settle(page);
  assert.equal(toastText(page), "请输入完整地址，如 " + cloud.DEFAULT_ENV);
  assert.ok(dlg(), "stays open");
  click(page, dlg().querySelector('[data-act="ok"]'));
  await settle(page);
  assert.ok(dlg(), "完成 does not close over a refused address");

  page.document.getElementById("toast").textContent = "";
  enter("  http://127.0.0.1:3000/api ");
  await settle(page);
  assert.ok(dlg(), "Enter on the unchanged address leaves the dialog open");
  assert.equal(toastText(page), "");

  // leaving without Enter or 完成 keeps the address in effect: a change event (blur), the close
  // button, Escape and the backdrop
  const leaves = [
    () => click(page, dlg().querySelector(".modal-x")),
    () => key(page, input(), "Escape"),
    () => {
      dlg().parentElement.dispatchEvent(new page.window.MouseEvent("mousedown", { bubbles: true }));
      click(page, dlg().parentElement);
    },
  ];
  for (const leave of leaves) {
    if (!dlg()) QM_AVATAR.showServiceSettings();
    input().value = "http://127.0.0.1:9999/api";
    input().dispatchEvent(new page.window.Event("change", { bubbles: true }));
    leave();
    await settle(page);
    assert.equal(dlg(), null, "closed");
  }
  assert.deepEqual(cloud.setEnvCalls, []);
  assert.deepEqual(QM_SHELL.reasons, []);

  QM_AVATAR.showServiceSettings();
  enter(" http://127.0.0.1:4000/api ");
  await settle(page);
  assert.equal(dlg(), null, "closed");
  assert.deepEqual(cloud.setEnvCalls, ["http://127.0.0.1:4000/api"]);
  assert.deepEqual(QM_SHELL.reasons, [], "the mirror waits for the reconnect");
  cloud.pending("init").resolve({});
  await settle(page);
  assert.deepEqual(QM_SHELL.reasons, ["env"]);
  assert.equal(toastText(page), "服务地址已保存并连接");

  // with sync off the dialog offers the default address; 完成 with it unchanged just closes
  cloud.env = "";
  QM_AVATAR.showServiceSettings();
  assert.equal(input().value, cloud.DEFAULT_ENV);
  click(page, dlg().querySelector('[data-act="ok"]'));
  await settle(page);
  assert.equal(dlg(), null);
  assert.deepEqual(cloud.setEnvCalls, ["http://127.0.0.1:4000/api"]);
  page.close();
});
