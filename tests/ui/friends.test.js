"use strict";
// Invitations and friends: the rules of what the user types and how friends are named, then the
// friends and invite pages in the real page against a stand-in server.
const test = require("node:test");
const assert = require("node:assert");
const { createAppPage } = require("./harness");

const NOW = new Date(2026, 2, 4, 10, 0, 0).getTime();
const plain = (x) => JSON.parse(JSON.stringify(x));

async function open(id, routes = {}, { configured = true, storage } = {}) {
  const page = await createAppPage({ now: NOW, storage });
  const w = page.window;
  const calls = [];
  Object.assign(w.QM_CLOUD, {
    isConfigured: () => configured,
    status: () => ({ uid: "u-me" }),
    api: async (method, path, body) => {
      calls.push([method, path, body]);
      const key = Object.keys(routes).find((k) => (method + " " + path).startsWith(k));
      const a = key ? routes[key] : undefined;
      const answer = typeof a === "function" ? a(body, path) : a;
      if (answer === undefined || answer instanceof Error) throw answer || new Error("offline");
      return answer;
    },
  });
  const $ = (s) => w.document.querySelector(s);
  const $$ = (s) => [...w.document.querySelectorAll(s)];
  const flush = () => page.clock.tickAsync(20);
  const events = [];
  w.document.addEventListener("qm:friends-changed", () => events.push(1));
  w.QM_SHELL.go(id);
  await flush();
  return {
    page, w, $, $$, flush, calls, events,
    toast: () => $("#toast").textContent,
    click: async (node) => {
      node.dispatchEvent(new w.MouseEvent("click", { bubbles: true }));
      await flush();
    },
    type: async (node, value) => {
      node.value = value;
      node.dispatchEvent(new w.Event("input", { bubbles: true }));
      await flush();
    },
    submit: async () => {
      $(".fr-add").dispatchEvent(new w.Event("submit", { bubbles: true, cancelable: true }));
      await flush();
    },
  };
}

test("rules: what the user typed, codes from links, names and remarks", async () => {
  const { w } = await open("todo");
  const I = w.QM_INVITE;
  for (const [input, want] of [
    ["13812345678", { kind: "phone", value: "13812345678" }],
    ["12812345678", { kind: "code", value: "12812345678" }], // second digit 2: not a phone number
    ["1381234567", { kind: "code", value: "1381234567" }],
    ["12345678", { kind: "shortId", value: "12345678" }],
    ["01234567", { kind: "code", value: "01234567" }],
    ["  qimu-ab12cd34 ", { kind: "code", value: "QIMU-AB12CD34" }],
    ["https://qimu.test/?from=app&ref=qimu-x1y2#top", { kind: "code", value: "QIMU-X1Y2" }],
    ["看看这个 https://qimu.test/?ref=abc&x=1 好用", { kind: "code", value: "ABC" }],
    ["https://qimu.test/invite/qimu-old1/?utm=1#a", { kind: "code", value: "QIMU-OLD1" }],
    ["/i/%71imu-dec", { kind: "code", value: "QIMU-DEC" }],
    ["https://qimu.test/?ref=%E0%A4%A", { kind: "code", value: "%E0%A4%A" }], // undecodable: as it is
    ["   ", { kind: "code", value: "" }],
  ]) assert.deepStrictEqual(plain(I.classify(input)), want, input);
  const none = { uid: "u1" };
  assert.strictEqual(I.cardName({ ...none, remark: " ", nickname: "", phoneMasked: "138****0000" }), "138****0000");
  assert.strictEqual(I.cardName(none), "好友");
  assert.strictEqual(I.accountLine(none, () => "55554444"), "账号ID: 55554444");
  assert.strictEqual(I.accountLine({ uid: "" }, () => "x"), "账号ID: --");
  assert.strictEqual(I.shareName({ uid: "u", remark: "", username: "", name: "老王" }), "老王");
  assert.strictEqual(I.remarkValue("  一二三四五六七八九十一二三四五六七八九十多出来  "), "一二三四五六七八九十一二三四五六七八九十");
  assert.strictEqual(I.sentence("BAD_INPUT", "保存失败，稍后再试"), "保存失败，稍后再试");
  assert.strictEqual(I.sentence("备注太长", "x"), "备注太长");
  assert.strictEqual(I.inviteLink("https://qimu.test//", "QIMU-1"), "https://qimu.test/?ref=QIMU-1");
  assert.strictEqual(I.inviteLink("", "QIMU-1"), "");
  for (const [c, want] of [
    [{ enabled: true, inviterDays: 7, newUserDays: 7 }, "邀请新用户注册，双方各得 7 天高级会员！"],
    [{ enabled: true, inviterDays: 7, newUserDays: 3 }, "邀请新用户注册，你得 7 天、好友得 3 天高级会员！"],
    [{ enabled: true, inviterDays: 0, newUserDays: 3 }, "邀请新用户注册，好友得 3 天高级会员！"],
    [{ enabled: false, inviterDays: 7, newUserDays: 7 }, ""],
  ]) assert.strictEqual(I.promoLine(c), want);
  // Wrong types from another server: nothing thrown, defaults kept.
  assert.deepStrictEqual(plain(I.friendsOf({ ok: true, friends: [null, { uid: 5, remark: ["x"] }], total: "2" })),
    { ok: true, friends: [{ uid: "5", remark: "", nickname: "", username: "", name: "", phoneMasked: "", shortId: "", avatar: "", at: 0, days: 0 }], total: 1 });
  assert.strictEqual(I.friendsOf({ ok: true, friends: "[]" }).ok, false);
});

const FRIENDS = [
  { uid: "u-1", remark: "", nickname: "<b>小红</b>", shortId: "12345678", avatar: "/broken.png" },
  { uid: "u-2", remark: "同事", nickname: "老王" },
];

test("friends: list, search that redraws only the list, remark saved in place, markup literal", async () => {
  const remarks = [{ ok: false, message: "TOO_LONG" }, { ok: true, remark: "产品组 · 小红" }, { ok: true, remark: "" }];
  const v = await open("friends", {
    "GET /invite/friends": { ok: true, friends: FRIENDS },
    "POST /invite/remark": () => remarks.shift(),
  });
  assert.strictEqual(v.$(".fr-count strong").textContent, "2", "total falls back to the list's length");
  assert.deepStrictEqual(v.$$(".fr-name").map((n) => n.textContent), ["<b>小红</b>", "同事"]);
  assert.strictEqual(v.$(".fr-name b"), null);
  assert.match(v.$$(".fr-id")[1].textContent, /^账号ID: \d+$/);
  assert.strictEqual(v.events.length, 1);
  const search = v.$(".fr-search-input");
  search.focus();
  await v.type(search, "王");
  assert.strictEqual(v.w.document.activeElement, v.$(".fr-search-input"));
  assert.deepStrictEqual(v.$$(".fr-name").map((n) => n.textContent), ["同事"]);
  await v.type(v.$(".fr-search-input"), "zzz");
  assert.match(v.$(".fr-list").textContent, /没有匹配「zzz」的好友\s*换个关键词试试/);
  await v.type(v.$(".fr-search-input"), "");
  // Remark: a failure keeps the dialog with a fallback text, then saved, then cleared.
  await v.click(v.$("[data-remark='u-1']"));
  const input = v.$(".fr-remark-input");
  assert.strictEqual(input.maxLength, 20);
  input.value = "  产品组 · 小红  ";
  await v.click(v.$(".fr-remark-dialog [data-act=ok]"));
  assert.strictEqual(v.toast(), "保存失败，稍后再试");
  assert.ok(v.$(".fr-remark-dialog"));
  v.$(".fr-remark-input").dispatchEvent(new v.w.KeyboardEvent("keydown", { key: "Enter", bubbles: true }));
  await v.flush();
  assert.strictEqual(v.toast(), "备注已保存");
  assert.strictEqual(v.$(".fr-remark-dialog"), null);
  assert.deepStrictEqual(v.calls.filter((c) => c[1] === "/invite/remark").map((c) => plain(c[2])).pop(), { uid: "u-1", remark: "产品组 · 小红" });
  assert.strictEqual(v.$$(".fr-name")[0].textContent, "产品组 · 小红");
  assert.strictEqual(v.events.length, 2);
  await v.click(v.$("[data-remark='u-1']"));
  v.$(".fr-remark-input").value = "";
  await v.click(v.$(".fr-remark-dialog [data-act=ok]"));
  assert.strictEqual(v.toast(), "备注已清除");
  assert.strictEqual(v.$$(".fr-name")[0].textContent, "<b>小红</b>");
  assert.deepStrictEqual(plain(v.w.QM_MODULES.friends.getFriends().map((f) => f.uid)), ["u-1", "u-2"]);
  assert.deepStrictEqual(v.page.errors, []);
});

test("friends: adding by phone, account number and code, with every outcome", async () => {
  const binds = [{ ok: true, bound: true, reward: { inviterDays: 7 } }, { ok: true, bound: false, reason: "SELF" },
    { ok: true, bound: false, reason: "EXISTS" }, { ok: true, bound: false, reason: "??" }, { __status: 500, ok: false }];
  const v = await open("friends", {
    "GET /invite/friends": { ok: true, friends: [], total: 0 },
    "GET /invite/resolve?phone=13812345678": { ok: true, owner: { uid: "u-9", nickname: "<i>九</i>" } },
    "GET /invite/resolve?shortId=": { ok: true },
    "GET /invite/preview?code=QIMU-NONE": { ok: true },
    "GET /invite/preview?code=": { ok: true, owner: { uid: "u-8" } },
    "POST /invite/bind": () => binds.shift(),
  });
  assert.match(v.$(".fr-list").textContent, /还没有好友\s*在上方输入对方的邀请码或邀请链接添加/);
  const add = async (text, confirm = true) => {
    await v.type(v.$(".fr-add-input"), text);
    await v.submit();
    if (v.$(".modal-confirm")) {
      assert.match(v.$(".modal-confirm").textContent, /添加好友/);
      await v.click(v.$(confirm ? ".modal-confirm [data-act=ok]" : ".modal-confirm [data-act=cancel]"));
    }
    return v.toast();
  };
  assert.strictEqual(await add("  "), "输入手机号 / 账号ID / 邀请码或链接");
  assert.strictEqual(v.w.document.activeElement, v.$(".fr-add-input"));
  assert.strictEqual(await add("13812345678"), "已添加好友，你获得 7 天会员");
  const bound = v.calls.filter((c) => c[1] === "/invite/bind").map((c) => c[2].code);
  assert.deepStrictEqual(bound, [v.w.QM_CLOUD.inviteCodeFor("u-9")]);
  assert.strictEqual(v.$(".fr-add-input").value, "", "the input empties after a bind");
  assert.strictEqual(await add("https://x.test/?a=1&ref=qimu-mine"), "不能添加自己为好友");
  assert.strictEqual(await add("qimu-b"), "你们已经是好友了");
  assert.strictEqual(await add("qimu-c"), "这次没能添加成功");
  assert.strictEqual(await add("qimu-d"), "添加失败，稍后再试");
  assert.strictEqual(await add("87654321"), "没有找到该账号ID对应的用户");
  assert.strictEqual(await add("qimu-none"), "这个邀请码还没人认领，确认号码是否正确");
  const before = v.calls.length;
  await add("qimu-e", false);
  assert.ok(!v.calls.slice(before).some((c) => c[1] === "/invite/bind"), "cancelling sends no bind");
  assert.strictEqual(v.$(".fr-add-btn").textContent, "添加");
  assert.deepStrictEqual(v.page.errors, []);
});

test("without a server: friends show the offline state with reload, invite shows the derived code and synced count", async () => {
  const f = await open("friends", {}, { configured: false });
  assert.match(f.$(".fr-list").textContent, /网络不可用，稍后再试/);
  assert.ok(f.$("[data-fr=reload]"));
  await f.type(f.$(".fr-add-input"), "qimu-x");
  await f.submit();
  assert.strictEqual(f.toast(), "网络不可用，稍后再试");
  const i = await open("invite", {}, { configured: false, storage: { qimu_payload_v1: JSON.stringify({ invite: { code: "", count: 3 } }) } });
  assert.match(i.$(".iv-code").textContent, /邀请码 QIMU-\w{8}/);
  assert.match(i.$(".iv-count").textContent, /您已成功邀请了 3 位新用户/);
});

test("invite: server total, campaign lines, share sheet copying the code without a site, records", async () => {
  const v = await open("invite", {
    "GET /catalog/support": { ok: true, support: { siteUrl: "" } },
    "GET /catalog/invite": { ok: true, invite: { enabled: true, inviterDays: 7, newUserDays: 0 } },
    "GET /invite/friends": { ok: true, total: 5, friends: [{ uid: "a", name: "<u>阿</u>", at: NOW, days: 7, avatar: "/x.png" }, { uid: "b" }] },
  });
  assert.match(v.$(".iv-count").textContent, /5 位新用户/);
  assert.match(v.$(".iv-rules p").innerHTML, /登录；<br>你可获得 7 天会员$/);
  let copied = null;
  v.w.QM_UI.copyText = async (text, ok) => { copied = text; v.w.QM_UI.toast(ok); return true; };
  await v.click(v.$("[data-iv=share]"));
  assert.strictEqual(v.$(".iv-promo").textContent, "邀请新用户注册，你得 7 天高级会员！");
  await v.click(v.$("[data-pick=link]"));
  assert.strictEqual(v.$(".iv-sheet"), null);
  assert.strictEqual(copied, v.$(".iv-code").textContent.replace(/^\s*邀请码 /, "").trim());
  assert.match(v.toast(), /^还没配邀请落地页，已复制邀请码/);
  await v.click(v.$("[data-iv=records]"));
  assert.deepStrictEqual(v.$$(".iv-records li").map((li) => li.textContent.replace(/\s+/g, "")), ["<<u>阿</u>2026-03-04·+7天", "好好友"]);
});
