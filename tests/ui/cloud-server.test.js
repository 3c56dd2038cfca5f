"use strict";
// The cloud session against a real qimu-server on a free loopback port: identity and its storage
// in the keyring, sign-in by password and SMS code, phone binding, password changes, sign-out,
// the sync document, uploads and an expired token.
const test = require("node:test");
const assert = require("node:assert");
const { startServer } = require("../support/server");
const { cloudPage, closeAll, fakeHost, proxy, settle } = require("./cloud-helpers");

// A 1x1 PNG.
const PNG = Buffer.from(
  "89504e470d0a1a0a0000000d49484452000000010000000108060000001f15c4890000000d49444154789c63f8cfc0f01f0005000201a5e1b6a70000000049454e44ae426082",
  "hex");

let server;
test.before(async () => { server = await startServer(); });
test.after(async () => { await server.stop(); });
test.afterEach(closeAll);

/** Waits until queued keyring calls have landed (they are never awaited by the session). */
async function keyringSettled(host) {
  for (let i = 0; i < 100 && host.active > 0; i++) await new Promise((r) => setTimeout(r, 5));
  await settle();
}

test("first start makes an anonymous identity kept in the keyring; a restart restores it", async () => {
  const host = fakeHost();
  const first = cloudPage({ apiBase: server.apiBase, host });
  const C = first.window.QM_CLOUD;
  const st = await C.init();
  assert.equal(st.enabled, true, st.error);
  assert.deepEqual([st.configured, st.account, st.error, st.env], [true, null, "", server.apiBase]);
  assert.equal(C.isAccount(), false);
  const profile = C.getProfile();
  assert.deepEqual([profile.uid, profile.type, profile.hasPassword], [st.uid, "anon", false]);
  assert.ok(profile.createdAt > 0 && !("__status" in profile));
  await keyringSettled(host);
  assert.ok(host.vault.get("cloud-token"));
  assert.equal(first.window.localStorage.getItem("qimu_cloud_token"), null, "never in plain text beside the keyring");
  const storage = first.storageSnapshot();
  first.close();

  const again = cloudPage({ host, storage });
  const st2 = await again.window.QM_CLOUD.init();
  assert.deepEqual([st2.enabled, st2.uid], [true, st.uid]);
  again.close();
});

test("an older version's plain-text token moves into the keyring, or stays while the keyring fails", async () => {
  const seed = cloudPage({ apiBase: server.apiBase }); // browser mode keeps the token in local storage
  const { uid } = await seed.window.QM_CLOUD.init();
  await settle();
  const legacy = seed.window.localStorage.getItem("qimu_cloud_token");
  assert.ok(legacy);
  seed.close();

  const cases = [
    { name: "working keyring", fail: {}, vault: legacy, plain: null },
    { name: "failing keyring", fail: { secure_set: true }, vault: undefined, plain: legacy },
  ];
  for (const c of cases) {
    const host = fakeHost({ fail: c.fail });
    const page = cloudPage({ apiBase: server.apiBase, host, storage: { qimu_cloud_token: legacy } });
    const st = await page.window.QM_CLOUD.init();
    await keyringSettled(host);
    assert.deepEqual([st.enabled, st.uid], [true, uid], c.name + ": the old identity is used now");
    assert.equal(host.vault.get("cloud-token"), c.vault, c.name);
    assert.equal(page.window.localStorage.getItem("qimu_cloud_token"), c.plain, c.name);
    page.close();
  }
});

test("password sign-in by user name, then by phone; password set, changed and refused", async () => {
  server.addUser("alice", "alice-pw-1");
  const page = cloudPage({ apiBase: server.apiBase });
  const C = page.window.QM_CLOUD;
  await C.init();

  const wrong = await C.signIn("alice", "nope-nope");
  assert.equal(wrong.ok, false);
  assert.ok(wrong.error && wrong.error !== "登录失败", "the server's own sentence: " + wrong.error);

  const ok = await C.signIn("alice", "alice-pw-1");
  assert.equal(ok.ok, true, ok.error);
  assert.deepEqual([C.isAccount(), C.getAccountUser(), ok.status.account], [true, "alice", "alice"]);
  const alice = C.getProfile();
  assert.deepEqual([alice.username, alice.hasPassword, alice.type === "anon"], ["alice", true, false]);

  // A wrong old password, and a new one equal to the old, are refused with the server's words.
  for (const [oldPw, newPw] of [["wrong-pw-0", "alice-pw-2"], ["alice-pw-1", "alice-pw-1"]]) {
    const r = await C.changePassword(oldPw, newPw);
    assert.equal(r.ok, false);
    assert.ok(r.error && r.error !== "密码修改失败", r.error);
  }
  assert.deepEqual(await C.changePassword("alice-pw-1", "alice-pw-2"), { ok: true, hasPassword: true });
  assert.equal((await C.signIn("alice", "alice-pw-1")).ok, false);
  assert.equal((await C.signIn("alice", "alice-pw-2")).ok, true);
  page.close();
});

test("SMS code sign-in creates the account; binding a phone keeps the identity; sign-out starts anew", async () => {
  const host = fakeHost({ delay: { secure_delete: 30 } });
  const page = cloudPage({ apiBase: server.apiBase, host });
  const C = page.window.QM_CLOUD;
  const anon = await C.init();

  // The anonymous identity binds a number: same user id, the number is now its account name.
  const bindPhone = "13900139001";
  assert.equal((await C.sendPhone(bindPhone)).ok, true);
  const badBind = await C.bindPhone(bindPhone, "000000");
  assert.equal(badBind.ok, false);
  const bound = await C.bindPhone(bindPhone, server.smsCode(bindPhone));
  assert.equal(bound.ok, true, bound.error);
  assert.deepEqual([bound.phone, bound.profile.uid, bound.profile.phone, C.status().uid], [bindPhone, anon.uid, bindPhone, anon.uid]);

  // A new number by SMS code: wrong code refused with the server's words, then a new account.
  const phone = "13800138001";
  assert.equal((await C.sendPhone(phone)).ok, true);
  const again = await C.sendPhone(phone);
  assert.equal(again.ok, false, "resend interval");
  assert.ok(again.error);
  const wrong = await C.verifyPhone("000000");
  assert.equal(wrong.ok, false);
  assert.ok(wrong.error && wrong.error !== "验证码校验失败", wrong.error);
  const ok = await C.verifyPhone(server.smsCode(phone));
  assert.equal(ok.ok, true, ok.error);
  assert.notEqual(ok.status.uid, anon.uid);
  assert.deepEqual([C.getAccountUser(), C.isAccount(), C.getProfile().phone], [phone, true, phone]);
  assert.equal((await C.verifyPhone("123456")).error, "请先获取短信验证码", "the pending number is used up");

  // No password yet: the old one is not asked for, but a code sent to the phone is (a token alone
  // must not be enough to take the account).
  assert.equal(C.getProfile().hasPassword, false);
  const unproven = await C.changePassword("whatever", "sms-pw-1");
  assert.equal(unproven.ok, false);
  assert.equal(unproven.error, "请输入发送到当前手机号的验证码");
  assert.equal(C.getProfile().hasPassword, false);

  // Sign-out: the keyring's slow delete of the account token lands before the new token's write.
  const account = ok.status.uid;
  const out = await C.signOutAccount();
  assert.equal(out.ok, true, out.error);
  assert.ok(out.status.uid && out.status.uid !== account);
  assert.deepEqual([C.isAccount(), C.getProfile().type], [false, "anon"]);
  await keyringSettled(host);
  assert.equal(host.overlapped, false);
  const restart = cloudPage({ host, storage: page.storageSnapshot() });
  assert.equal((await restart.window.QM_CLOUD.init()).uid, out.status.uid);

  page.close();
  restart.close();
});

test("sync document: only the 24 fields travel, time stamps grow, mergePush keeps other fields", async () => {
  const page = cloudPage({ apiBase: server.apiBase });
  const C = page.window.QM_CLOUD;
  await C.init();
  assert.deepEqual(await C.pull(), { ok: true, data: null, updatedAt: 0 });

  const empty = await C.mergePush((base) => {
    assert.deepEqual(Object.keys(base), C.SYNC_FIELDS);
    assert.ok(Object.values(base).every((v) => v === null));
    return { ...base, todos: [{ id: "t1", title: "开会" }] };
  });
  assert.equal(empty.ok, true, empty.error);

  const state = { todos: [{ id: "t2" }], memos: [], filter: "all", courses: null, pomodoro: undefined, localOnly: 1 };
  const first = await C.push(state, 1000);
  const second = await C.push(state, 1000);
  assert.ok(first.ok && second.ok);
  assert.ok(first.updatedAt > empty.updatedAt && second.updatedAt > first.updatedAt, "strictly growing");
  const pulled = await C.pull();
  assert.deepEqual(pulled.data, { todos: [{ id: "t2" }], memos: [], filter: "all", courses: null });
  assert.equal(pulled.updatedAt, second.updatedAt);

  const merged = await C.mergePush((doc) => ({ ...doc, memos: [{ id: "m1" }] }));
  assert.equal(merged.ok, true);
  assert.deepEqual((await C.pull()).data.todos, [{ id: "t2" }]);

  const broken = await C.mergePush(() => { throw new Error("坏了"); });
  assert.deepEqual(broken, { ok: false, error: "坏了" });
  assert.equal((await C.pull()).updatedAt, merged.updatedAt, "nothing written");
  page.close();
});

test("image upload: stored under a server name, served, replaced, wrong types refused", async () => {
  const page = cloudPage({ apiBase: server.apiBase });
  const C = page.window.QM_CLOUD;
  await C.init();
  const bytes = new page.window.Uint8Array(PNG);

  const first = await C.uploadImage("/upload/avatar", bytes, "image/png");
  assert.equal(first.ok, true, first.error);
  assert.match(first.path, /^\/uploads\//);
  const served = await fetch(server.origin + first.path);
  assert.equal(served.status, 200);
  assert.deepEqual(Buffer.from(await served.arrayBuffer()), PNG);

  const second = await C.uploadImage("/upload/avatar", bytes, "image/png", first.path);
  assert.equal(second.ok, true, second.error);
  assert.notEqual(second.path, first.path);
  assert.equal((await fetch(server.origin + first.path.split("?")[0])).status, 404, "the old file is gone");

  const text = await C.uploadImage("/upload/avatar", new page.window.Uint8Array(Buffer.from("hello")), "text/plain");
  assert.equal(text.ok, false);
  assert.ok(text.error && !text.error.startsWith("上传失败（HTTP"), "the server's own sentence: " + text.error);
  page.close();
});

test("a token the server no longer accepts ends the session for uploads and sync, and revive starts anew", async (t) => {
  const other = await startServer(); // another signing secret: the same token is now invalid
  t.after(() => other.stop());
  const front = await proxy({ upstream: server.origin });
  await front.start();
  const host = fakeHost();
  const page = cloudPage({ apiBase: front.apiBase, host, now: Date.now() });
  const C = page.window.QM_CLOUD;
  const before = await C.init();
  assert.equal(before.enabled, true, before.error);
  await keyringSettled(host);

  front.upstream = other.origin;
  const up = await C.uploadImage("/upload/avatar", new page.window.Uint8Array(PNG), "image/png");
  assert.deepEqual(up, { ok: false, error: "登录已过期，请重新登录" });
  const st = C.status();
  assert.deepEqual([st.enabled, st.uid, st.error], [false, null, "登录已过期，请重新登录"]);
  await keyringSettled(host);
  assert.equal(host.vault.has("cloud-token"), false, "the token is cleared");

  // The next sync revives the session; when that fails (server away), the following syncs within
  // 30 s make no new attempt, and the first one after signs in anonymously by itself.
  await front.stop();
  assert.deepEqual(await C.push({ todos: [] }), { ok: false, reason: "disabled" });
  await front.start();
  const hits = front.hits;
  assert.deepEqual(await C.pull(), { ok: false, reason: "disabled" });
  assert.equal(front.hits, hits, "no request within 30 s of the last attempt");
  assert.match(C.status().error, /^无法连接服务端/);
  page.clock.tick(30000);
  const pushed = await C.push({ todos: [] });
  assert.equal(pushed.ok, true, pushed.error);
  assert.ok(C.status().uid && C.status().uid !== before.uid);

  // The same for a push answered with 401.
  front.upstream = server.origin;
  const expired = await C.push({ todos: [] });
  assert.deepEqual([expired.ok, expired.error, C.isEnabled()], [false, "登录已过期，请重新登录", false]);
  page.close();
  await front.stop();
  await other.stop();
});

test("points and quotes answer the server's result and never end the session by themselves", async () => {
  const page = cloudPage({ apiBase: server.apiBase });
  const C = page.window.QM_CLOUD;
  await C.init();
  for (const [name, r] of [["getPoints", await C.getPoints()], ["redeemPoints", await C.redeemPoints(7)],
    ["getPointLogs", await C.getPointLogs()], ["randomQuote", await C.randomQuote()], ["getTodayQuote", await C.getTodayQuote()]]) {
    assert.equal(typeof r.ok, "boolean", name);
    if (!r.ok) assert.ok(typeof r.error === "string" && r.error, name + " names its failure");
  }
  assert.equal(C.isEnabled(), true);
  page.close();
});
