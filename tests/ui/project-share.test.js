"use strict";
// The project sharing dialog against a stand-in server: who is offered, adding ticked friends as
// member snapshots, removing, the reload on qm:friends-changed and the listener gone after closing.
const test = require("node:test");
const assert = require("node:assert");
const { createAppPage } = require("./harness");

const NOW = new Date(2026, 2, 4, 10, 0, 0).getTime();
const plain = (x) => JSON.parse(JSON.stringify(x));

async function open({ friends, account = "alice", site = "https://qimu.test/" } = {}) {
  const mine = { nickname: "", todoTags: ["工作"], projectStyles: { 工作: { icon: 2, color: "#EF4444", members: [{ uid: "u-1", name: "老成员" }] } } };
  const page = await createAppPage({ now: NOW, storage: { qimu_payload_v1: JSON.stringify({ mine, invite: { code: "QIMU-MINE" } }) } });
  const w = page.window;
  const state = { friends, requests: 0 };
  Object.assign(w.QM_CLOUD, {
    isConfigured: () => true,
    isAccount: () => !!account,
    getAccountUser: () => account,
    api: async (method, path) => {
      if (path === "/catalog/support") return { ok: true, support: { siteUrl: site } };
      state.requests++;
      return typeof state.friends === "function" ? state.friends() : state.friends;
    },
  });
  const $ = (s) => w.document.querySelector(s);
  const $$ = (s) => [...w.document.querySelectorAll(s)];
  const flush = () => page.clock.tickAsync(20);
  const click = async (node) => {
    node.dispatchEvent(new w.MouseEvent("click", { bubbles: true }));
    await flush();
  };
  const tick = async (uid) => {
    const box = $(`[data-tick="${uid}"]`);
    box.checked = true;
    box.dispatchEvent(new w.Event("change", { bubbles: true }));
    await flush();
  };
  w.QM_PROJECTS.share("工作");
  await flush();
  return {
    page, w, $, $$, click, tick, state, flush,
    offered: () => $$(".sh-friends .sh-name").map((n) => n.textContent),
    members: () => plain(w.QM_PROJECTS.styleOf("工作").members),
    toast: () => $("#toast").textContent,
  };
}

const FRIENDS = { ok: true, friends: [
  { uid: "u-1", remark: "老成员" },
  { uid: "u-2", remark: "", username: "<b>bob</b>", phoneMasked: "138****0002" },
  { uid: "u-3", name: "carol" },
] };

test("sharing: offered friends, adding ticked ones as snapshots, removing, the share rows", async () => {
  const v = await open({ friends: FRIENDS });
  assert.strictEqual(v.$(".sh-dialog .modal-title").textContent, "项目协同共享 · 工作");
  assert.deepStrictEqual(v.$$(".sh-people .sh-name").map((n) => n.textContent), ["alice", "老成员"]);
  assert.deepStrictEqual(v.offered(), ["<b>bob</b>", "carol"], "members are not offered; markup literal");
  assert.match(v.$(".sh-friends").textContent, /138\*\*\*\*0002[\s\S]*u-3/);
  assert.match(v.$(".sh-dialog").textContent, /邀请码\s*QIMU-MINE[\s\S]*https:\/\/qimu\.test\/\?ref=QIMU-MINE/);
  await v.click(v.$("[data-add]"));
  assert.strictEqual(v.toast(), "先勾选要邀请的好友");
  await v.tick("u-2");
  await v.click(v.$("[data-add]"));
  assert.strictEqual(v.toast(), "已邀请 1 位好友协作");
  assert.deepStrictEqual(v.members(), [{ uid: "u-1", name: "老成员" }, { uid: "u-2", name: "<b>bob</b>" }]);
  assert.deepStrictEqual(v.offered(), ["carol"]);
  const style = v.w.QM_PROJECTS.styleOf("工作");
  assert.strictEqual(style.icon, 2, "the rest of the style survives");
  await v.click(v.$("[data-remove='u-1']"));
  assert.deepStrictEqual(v.members(), [{ uid: "u-2", name: "<b>bob</b>" }]);
  assert.deepStrictEqual(v.offered(), ["老成员", "carol"]);
});

test("a ticked friend missing after a reload is not added; the listener ends after closing", async () => {
  const v = await open({ friends: FRIENDS });
  await v.tick("u-3");
  v.state.friends = { ok: true, friends: [{ uid: "u-1" }, { uid: "u-2" }] };
  v.w.document.dispatchEvent(new v.w.CustomEvent("qm:friends-changed"));
  await v.flush();
  assert.deepStrictEqual(v.offered(), ["好友"]);
  await v.click(v.$("[data-add]"));
  assert.strictEqual(v.toast(), "所选好友已在协作名单里");
  assert.strictEqual(v.members().length, 1);
  v.$(".sh-dialog [data-act=cancel]").click();
  const before = v.state.requests;
  v.w.document.dispatchEvent(new v.w.CustomEvent("qm:friends-changed"));
  await v.flush();
  assert.strictEqual(v.state.requests, before, "no reload once closed");
});

test("sharing states: no friends, a failed list, no site address, no account", async () => {
  const none = await open({ friends: { ok: true, friends: [] }, site: "" });
  assert.match(none.$(".sh-friend-list").textContent, /还没有好友，去「好友管理」添加/);
  assert.match(none.$(".sh-dialog").textContent, /未配置官网地址，先用邀请码/);
  assert.ok(none.$("[data-copy=link]").disabled);
  const bad = await open({ friends: { ok: true, friends: "x" } });
  assert.match(bad.$(".sh-friend-list").textContent, /网络不可用，稍后再试/);
  const out = await open({ friends: FRIENDS, account: "" });
  assert.strictEqual(out.$(".sh-dialog"), null);
  assert.strictEqual(out.state.requests, 0);
});
