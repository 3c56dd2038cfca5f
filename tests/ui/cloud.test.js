"use strict";
// The cloud session on its own: address handling, the credential-store queue, the request
// wrapper's failure texts, invite codes and the device id. Answers a correct server never gives
// (non-JSON, silence) come from a scripted loopback server; everything else is in cloud-server.test.js.
const test = require("node:test");
const assert = require("node:assert");
const { cloudPage, closeAll, fakeHost, scripted, settle } = require("./cloud-helpers");

test.afterEach(closeAll);
const ALPHABET = "23456789ABCDEFGHJKMNPQRSTUVWXYZ";

test("invite codes are stable, fixed-length and read-aloud safe", () => {
  const page = cloudPage();
  const C = page.window.QM_CLOUD;
  assert.match(C.inviteCodeFor("abc"), /^QIMU-H4GF/);
  assert.equal(C.inviteCodeFor("  abc "), C.inviteCodeFor("abc"));
  const anonymous = C.inviteCodeFor("qimu-anonymous");
  for (const empty of ["", "   ", null, undefined]) assert.equal(C.inviteCodeFor(empty), anonymous);
  assert.notEqual(C.inviteCodeFor("abd"), C.inviteCodeFor("abc"));
  for (const id of ["abc", "u_1", "用户", 12345, "x".repeat(300), "\u{1F600}"]) {
    const code = C.inviteCodeFor(id);
    assert.equal(code.length, 13, code);
    assert.ok([...code.slice(5)].every((ch) => ALPHABET.includes(ch)), code);
  }
  page.close();
});

test("device id: made once, kept across restarts, stored value trimmed and cut to 64", () => {
  const page = cloudPage();
  const id = page.window.QM_CLOUD.deviceId();
  assert.match(id, /^qmd-[0-9a-z]+-[0-9a-z]{14}$/);
  assert.equal(page.window.QM_CLOUD.deviceId(), id);
  const again = cloudPage({ storage: page.storageSnapshot() });
  assert.equal(again.window.QM_CLOUD.deviceId(), id);

  const long = cloudPage({ storage: { qimu_device_id: "  " + "d".repeat(80) + "  " } });
  assert.equal(long.window.QM_CLOUD.deviceId(), "d".repeat(64));

  // Storage that refuses writes: the id still holds for the whole run.
  const full = cloudPage({ quota: 0 });
  const once = full.window.QM_CLOUD.deviceId();
  assert.equal(full.window.QM_CLOUD.deviceId(), once);
  assert.equal(full.window.localStorage.getItem("qimu_device_id"), null);
  for (const p of [page, again, long, full]) p.close();
});

test("service address: default, stored, switched off, and when the token survives a change", async () => {
  const page = cloudPage({ storage: { qimu_api_base: "  http://a.example/api/  ", qimu_cloud_token: "tok" } });
  const C = page.window.QM_CLOUD;
  const ls = page.window.localStorage;
  const token = () => ls.getItem("qimu_cloud_token"); // the browser stand-in for the keyring
  assert.equal(C.DEFAULT_ENV, "http://127.0.0.1:3000/api");
  assert.equal(C.getEnv(), "http://a.example/api/");

  // The same server (trailing slash aside) keeps the token, also across a switch-off.
  C.setEnv("http://a.example/api");
  C.disable();
  const off = C.status();
  assert.deepEqual([off.env, off.disabled, off.defaultEnv, C.isConfigured()], ["", true, C.DEFAULT_ENV, false]);
  C.setEnv(" http://a.example/api ");
  await settle();
  assert.deepEqual([C.getEnv(), C.isDisabled(), ls.getItem("qimu_cloud_off"), token()],
    ["http://a.example/api", false, null, "tok"]);

  // Switching off and on again with the default address is a change of server: the token of
  // a.example must not go to the default one.
  C.disable();
  C.setEnv("");
  await settle();
  assert.deepEqual([C.getEnv(), ls.getItem("qimu_api_base"), token()], [C.DEFAULT_ENV, null, null]);
  page.close();
});

test("switched off: init, sync and upload make no request", async () => {
  const requests = [];
  const page = cloudPage({
    storage: { qimu_cloud_off: "1" },
    setup: (w) => { w.fetch = (...a) => { requests.push(a); return Promise.reject(new Error("no")); }; },
  });
  const C = page.window.QM_CLOUD;
  const st = await C.init();
  assert.deepEqual([st.configured, st.enabled], [false, false]);
  assert.deepEqual(await C.push({ todos: [] }, 1), { ok: false, reason: "disabled" });
  assert.deepEqual(await C.pull(), { ok: false, reason: "disabled" });
  assert.equal((await C.uploadImage("/upload/avatar", new Uint8Array(1), "image/png")).error, "还没有连上服务端，稍后再试");
  assert.equal((await C.verifyPhone("123456")).error, "请先获取短信验证码");
  assert.deepEqual(await C.callFunction("pay", {}), { ok: false, error: "自建后端尚未实现该接口：pay" });
  for (const call of [() => C.getPoints(), () => C.getTodayQuote(), () => C.randomQuote(),
    () => C.bindPhone("13800000000", "1234"), () => C.changePassword("", "x")]) {
    assert.deepEqual(await call(), { ok: false, error: "还没有连上服务端，稍后再试" });
  }
  await assert.rejects(C.api("GET", "/auth/me"), /云同步已关闭/);
  assert.equal(requests.length, 0);
  page.close();
});

test("secure-store calls run strictly in order; a failed delete neither stops them nor leaks the old token", async () => {
  const srv = await scripted((req) => (req.url === "/api/auth/anonymous"
    ? { body: { ok: true, token: "NEW", uid: "u2" } }
    : { body: { ok: true, uid: "u2", type: "anon" } }));
  // The change of server queues a slow delete that fails; the new identity's write comes after it.
  const host = fakeHost({ vault: new Map([["cloud-token", "OLD"]]), fail: { secure_delete: true }, delay: { secure_delete: 40 } });
  const page = cloudPage({ apiBase: "http://127.0.0.1:1/api", host });
  const C = page.window.QM_CLOUD;
  C.setEnv(srv.apiBase);
  const st = await C.init();
  await settle();
  await new Promise((r) => setTimeout(r, 60));
  assert.deepEqual(host.log, ["start secure_delete", "end secure_delete", "start secure_set", "end secure_set"]);
  assert.equal(host.overlapped, false);
  assert.equal(host.vault.get("cloud-token"), "NEW");
  assert.deepEqual([st.enabled, st.uid], [true, "u2"]);
  assert.ok(srv.requests.every((r) => r.headers.authorization !== "Bearer OLD"), "the old server's token never leaves");
  assert.equal(page.window.localStorage.getItem("qimu_cloud_token"), null, "nothing in plain text");
  page.close();
  await srv.close();
});

test("request wrapper: headers, status beside the body, non-JSON and silent servers", async () => {
  const srv = await scripted((req) => {
    if (req.url === "/api/html") return { status: 502, body: "<html>bad gateway</html>" };
    if (req.url === "/api/hang") return { hang: true };
    if (req.url === "/api/list") return { body: [1, 2] };
    return { status: 418, body: { ok: false, message: "茶壶" } };
  });
  const page = cloudPage({ apiBase: srv.apiBase + "//" });
  const C = page.window.QM_CLOUD;

  const answer = await C.api("POST", "/echo", { a: 1 }, { token: "T1", headers: { "X-Device-Id": 7, "X-Empty": "", "X-Null": null } });
  assert.deepEqual(answer, { ok: false, message: "茶壶", __status: 418 }, "the body comes back whatever ok says");
  const sent = srv.requests.at(-1);
  assert.equal(sent.url, "/api/echo", "trailing slashes of the base are dropped");
  assert.equal(sent.headers.authorization, "Bearer T1");
  assert.equal(sent.headers["content-type"], "application/json");
  assert.equal(sent.headers["x-device-id"], "7");
  assert.ok(!("x-empty" in sent.headers) && !("x-null" in sent.headers));
  assert.deepEqual(JSON.parse(sent.body), { a: 1 });

  await C.api("GET", "/plain", undefined, { token: null });
  const bare = srv.requests.at(-1);
  assert.ok(!("authorization" in bare.headers) && !("content-type" in bare.headers));

  assert.deepEqual(await C.api("GET", "/list"), [1, 2]);
  await assert.rejects(C.api("GET", "/html"), { message: "服务端返回了非 JSON 响应（HTTP 502）" });
  page.close();

  // A server that accepts the connection and never answers must not hold a caller forever.
  const timed = cloudPage({ apiBase: srv.apiBase, now: Date.now() });
  const pending = timed.window.QM_CLOUD.api("GET", "/hang");
  while (!srv.requests.some((r) => r.url === "/api/hang")) await new Promise((r) => setTimeout(r, 5));
  timed.clock.tick(30000);
  await assert.rejects(pending, { message: `无法连接服务端（${srv.apiBase}/hang）· 请求超时` });
  timed.close();
  await srv.close();
});

test("the time limit is on silence: a long answer that keeps coming arrives, a stalled one times out", async (t) => {
  const http = require("node:http");
  const writers = [];
  const srv = http.createServer((req, res) => {
    res.writeHead(200, { "content-type": "application/json" });
    res.write('{"ok":true,"items":[');
    writers.push(res);
  });
  await new Promise((r) => srv.listen(0, "127.0.0.1", r));
  t.after(() => {
    for (const w of writers) w.destroy();
    return new Promise((r) => srv.close(r));
  });
  const apiBase = `http://127.0.0.1:${srv.address().port}/api`;
  const page = cloudPage({ apiBase, now: Date.now() });
  const C = page.window.QM_CLOUD;
  const waitForRequest = async (n) => { while (writers.length < n) await new Promise((r) => setTimeout(r, 5)); };
  /** Lets the page read what has arrived (real I/O, then the page's promise callbacks). */
  const arrive = async () => { for (let i = 0; i < 5; i++) await new Promise((r) => setTimeout(r, 10)); };

  // 90 s in all, never 30 s without a byte.
  const slow = C.api("GET", "/slow");
  await waitForRequest(1);
  await arrive();
  for (let i = 0; i < 4; i++) {
    page.clock.tick(20000);
    writers[0].write((i ? "," : "") + i);
    await arrive();
  }
  page.clock.tick(10000);
  writers[0].end("]}");
  assert.deepEqual(JSON.parse(JSON.stringify(await slow)), { ok: true, items: [0, 1, 2, 3], __status: 200 });

  // A transfer that stops half-way fails after 30 s of silence.
  const stalled = C.api("GET", "/stalled");
  await waitForRequest(2);
  await arrive();
  writers[1].write("1");
  await arrive();
  page.clock.tick(29000);
  await arrive();
  page.clock.tick(1000);
  await assert.rejects(stalled, { message: `无法连接服务端（${apiBase}/stalled）· 请求超时` });
});

test("points logs ask for 50 by default and at most 200", async () => {
  const srv = await scripted((req) => {
    if (req.url === "/api/auth/anonymous") return { body: { ok: true, token: "T", uid: "u1" } };
    if (req.url === "/api/auth/me") return { body: { ok: true, uid: "u1", type: "anon" } };
    return { body: { ok: true, logs: "not a list" } };
  });
  const page = cloudPage({ apiBase: srv.apiBase });
  const C = page.window.QM_CLOUD;
  assert.equal((await C.init()).enabled, true);
  const cases = [[undefined, 50], [0, 50], [-3, 50], ["abc", 50], [500, 200], [100, 100], ["20", 20]];
  for (const [limit, expected] of cases) {
    const r = await C.getPointLogs(limit);
    assert.deepEqual(r, { ok: true, logs: [] });
    assert.equal(srv.requests.at(-1).url, "/api/points/logs?limit=" + expected, String(limit));
  }
  page.close();
  await srv.close();
});

test("a 401 that arrives after a sign-in concerns the old token and leaves the new session alone", async () => {
  let release;
  const held = new Promise((r) => { release = r; });
  const srv = await scripted((req) => {
    const auth = req.headers.authorization;
    if (req.url === "/api/auth/anonymous") return { body: { ok: true, token: "ANON", uid: "anon-1" } };
    if (req.url === "/api/auth/login") return { body: { ok: true, token: "ACCOUNT", uid: "acc-1" } };
    if (req.url === "/api/auth/me") return { body: { ok: true, uid: auth === "Bearer ACCOUNT" ? "acc-1" : "anon-1", type: "user", username: "amy" } };
    if (req.url === "/api/sync/doc") return { status: 401, body: { ok: false, error: "UNAUTHORIZED" }, after: held };
    return {};
  });
  const page = cloudPage({ apiBase: srv.apiBase });
  const C = page.window.QM_CLOUD;
  await C.init();
  const pulling = C.pull(); // goes out with the anonymous token and is held
  while (!srv.requests.some((r) => r.url === "/api/sync/doc")) await new Promise((r) => setTimeout(r, 5));
  assert.equal((await C.signIn("amy", "pw")).ok, true);
  release();
  assert.deepEqual(await pulling, { ok: false, error: "登录已过期，请重新登录" });
  const st = C.status();
  assert.deepEqual([st.enabled, st.uid, st.account, C.getProfile().uid], [true, "acc-1", "amy", "acc-1"]);
  await settle();
  assert.equal(page.window.localStorage.getItem("qimu_cloud_token"), "ACCOUNT");
  page.close();
  await srv.close();
});

test("overlapping starts make one identity; a start overtaken by a change of server is dropped", async () => {
  let gate;
  let open;
  const hold = () => { gate = new Promise((r) => { open = r; }); };
  const slow = await scripted((req) => {
    if (req.url === "/api/auth/anonymous") return { body: { ok: true, token: "SLOW", uid: "slow-1" }, after: gate };
    if (req.url === "/api/auth/me") return { body: { ok: true, uid: "slow-1", type: "anon" } };
    return { body: { ok: true, updatedAt: 5 } };
  });
  const fast = await scripted((req) => (req.url === "/api/auth/anonymous"
    ? { body: { ok: true, token: "FAST", uid: "fast-1" } }
    : { body: { ok: true, uid: "fast-1", type: "anon" } }));
  const anonymousCalls = () => slow.requests.filter((r) => r.url === "/api/auth/anonymous").length;
  const until = async (cond) => { while (!cond()) await new Promise((r) => setTimeout(r, 5)); };

  // The frame's start and an early push (its revive) while the anonymous sign-in is out.
  hold();
  const page = cloudPage({ apiBase: slow.apiBase });
  const C = page.window.QM_CLOUD;
  const starting = C.init();
  const pushing = C.push({ todos: [] }, 1);
  await until(() => anonymousCalls() === 1);
  open();
  assert.equal((await starting).uid, "slow-1");
  assert.deepEqual(await pushing, { ok: true, updatedAt: 5 });
  assert.equal(anonymousCalls(), 1, "one anonymous account, not two");

  // A start still waiting on the old server must not overwrite the new server's identity.
  hold();
  const other = cloudPage({ apiBase: slow.apiBase });
  const D = other.window.QM_CLOUD;
  const late = D.init();
  await until(() => anonymousCalls() === 2);
  D.setEnv(fast.apiBase);
  const moved = await D.init();
  open();
  await late;
  await settle();
  assert.deepEqual([moved.uid, D.status().uid, D.status().env], ["fast-1", "fast-1", fast.apiBase]);
  assert.equal(other.window.localStorage.getItem("qimu_cloud_token"), "FAST");
});
