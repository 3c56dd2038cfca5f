"use strict";
// The cloud session and the store together against a real qimu-server: identity across restarts,
// an expired stored token, a start without the server, two devices of one account, sign-in with
// unpushed changes, sign-out and a change of server. The store operations are called the way the
// frame calls them after each change of identity.
const test = require("node:test");
const assert = require("node:assert");
const { startServer } = require("../support/server");
const { cloudPage, closeAll, proxy } = require("./cloud-helpers");
const { DATA_SCRIPTS } = require("./sync-double");

let server;
test.before(async () => { server = await startServer(); });
test.after(async () => { await server.stop(); });
test.afterEach(closeAll);

function device(opts = {}) {
  const page = cloudPage({ apiBase: server.apiBase, scripts: DATA_SCRIPTS, ...opts });
  const w = page.window;
  return { page, C: w.QM_CLOUD, S: w.QM_STORE, A: w.QM_ACTIONS, close: () => page.close() };
}

/** The frame's start: restore the session, then fetch the cloud base. */
async function start(d) {
  const st = await d.C.init();
  const hydrated = await d.S.hydrate();
  return { st, hydrated };
}

/** Waits (in real time) until the store has no attempt running. */
async function idle(d) {
  for (let i = 0; i < 400 && d.S.syncState().pushing; i++) await new Promise((r) => setTimeout(r, 5));
  assert.equal(d.S.syncState().pushing, false, "the push attempt ended");
}

/** Pushes what is dirty now and checks that it landed. */
async function sync(d) {
  const r = await d.S.flush();
  assert.equal(r.ok, true, "flush: " + r.reason);
  return r;
}

const ids = (list) => list.map((t) => t.id).sort();
const todos = (d) => d.S.field("todos");

test("first start creates an anonymous identity; a restart with the stored token keeps it and its data", async () => {
  const a = device();
  const { st, hydrated } = await start(a);
  assert.equal(st.enabled, true, st.error);
  assert.equal(hydrated, true);
  assert.deepEqual(await a.S.flush(), { ok: true, reason: "clean" }, "nothing uploaded for an empty start");
  assert.deepEqual((await a.C.pull()).data, null);

  a.A.addTodo({ title: "开会", id: "t-restart" });
  await sync(a);
  const storage = a.page.storageSnapshot();
  a.close();

  const b = device({ storage });
  const again = await start(b);
  assert.equal(again.st.uid, st.uid);
  assert.deepEqual(ids(todos(b)), ["t-restart"]);
  assert.deepEqual(ids((await b.C.pull()).data.todos), ["t-restart"]);
  b.close();
});

test("a stored token answered with 401 gives a new anonymous identity in the same init", async () => {
  const d = device({ storage: { qimu_cloud_token: "forged.token" } });
  const { st, hydrated } = await start(d);
  assert.equal(st.enabled, true, st.error);
  assert.ok(st.uid);
  assert.equal(hydrated, true);
  await new Promise((r) => setImmediate(r));
  const stored = d.page.window.localStorage.getItem("qimu_cloud_token");
  assert.ok(stored && stored !== "forged.token");
  d.close();
});

test("a start while the server is down connects by itself at a sync 30 s later", async () => {
  const front = await proxy({ upstream: server.origin }); // not started yet: nothing listens
  const d = device({ apiBase: front.apiBase, now: Date.now() });
  const { st, hydrated } = await start(d);
  assert.deepEqual([st.enabled, hydrated], [false, false]);
  assert.match(st.error, /^无法连接服务端（/);

  d.A.addTodo({ title: "离线时记下", id: "t-offline" });
  d.page.clock.tick(500); // the push: its pull revives, fails, nothing is uploaded
  await idle(d);
  assert.equal(d.S.syncState().reason, "no-base");

  await front.start();
  d.A.addTodo({ title: "还是离线", id: "t-offline-2" });
  d.page.clock.tick(500);
  await idle(d);
  assert.equal(front.hits, 0, "no new attempt within 30 s");
  assert.equal(d.S.syncState().reason, "no-base");

  d.page.clock.tick(30000);
  d.A.addTodo({ title: "联网了", id: "t-online" });
  d.page.clock.tick(500);
  await idle(d);
  assert.equal(d.S.syncState().ok, true, d.S.syncState().reason);
  assert.equal(d.C.isEnabled(), true);
  assert.deepEqual(ids((await d.C.pull()).data.todos), ["t-offline", "t-offline-2", "t-online"]);
  d.close();
  await front.stop();
});

test("two devices of one account converge: tasks added, completed and deleted on both sides", async () => {
  server.addUser("bob", "bob-pw-123");
  const [a, b] = [device(), device()];
  for (const d of [a, b]) {
    await start(d);
    assert.equal((await d.C.signIn("bob", "bob-pw-123")).ok, true);
    assert.equal(await d.S.adoptIdentity(), true);
  }
  await idle(a);
  await idle(b);
  for (const id of ["t1", "t2", "t3", "t4"]) a.A.addTodo({ title: "任务 " + id, id });
  await sync(a);
  assert.equal(await b.S.hydrate({ force: true }), true);
  assert.deepEqual(ids(todos(b)), ["t1", "t2", "t3", "t4"]);

  // Between syncs: each side adds, completes and deletes a task, and edits a field of its own.
  a.A.addTodo({ title: "A 新增", id: "a1" });
  a.A.toggleTodo("t1");
  a.A.deleteTodo("t2");
  a.S.commit({ memos: [{ id: "m-a", content: "A 的笔记" }] });
  b.A.addTodo({ title: "B 新增", id: "b1" });
  b.A.toggleTodo("t3");
  b.A.deleteTodo("t4");
  b.S.commit({ countdowns: [{ id: "c-b", title: "B 的纪念日" }] });
  await sync(a);
  await sync(b);
  assert.equal(await a.S.hydrate({ force: true }), true);

  const server_ = (await a.C.pull()).data;
  for (const d of [a, b]) {
    assert.deepEqual(ids(todos(d)), ["a1", "b1", "t1", "t3"]);
    const done = Object.fromEntries(todos(d).map((t) => [t.id, t.done]));
    assert.deepEqual(done, { a1: false, b1: false, t1: true, t3: true });
    assert.deepEqual(d.S.field("memos").map((m) => m.id), ["m-a"]);
    assert.deepEqual(d.S.field("countdowns").map((c) => c.id), ["c-b"]);
    assert.deepEqual(d.S.field("trash").map((e) => e.payload && e.payload.id).sort(), ["t2", "t4"]);
    for (const f of d.S.SYNC_FIELDS) assert.deepEqual(d.S.read()[f], server_[f], "converged: " + f);
  }
  a.close();
  b.close();
});

// A's upload is stored but its answer never arrives; B then writes `writes` times before A syncs
// again, having deleted one of the tasks that upload added. Returns the server's tasks.
async function lostAnswer(user, writes) {
  server.addUser(user, user + "-pw-123");
  const [a, b] = [device(), device()];
  for (const d of [a, b]) {
    await start(d);
    assert.equal((await d.C.signIn(user, user + "-pw-123")).ok, true);
    assert.equal(await d.S.adoptIdentity(), true);
    await idle(d);
    await sync(d);
  }
  a.A.addTodo({ title: "旧任务", id: "old" });
  await sync(a);
  a.A.addTodo({ title: "留下", id: "keep" });
  a.A.addTodo({ title: "删掉", id: "gone" });
  a.A.updateTodo("old", { title: "A 改过" });
  const push = a.C.push;
  a.C.push = async (...args) => {
    a.C.push = push;
    await push(...args);
    return { ok: false, error: "answer lost" };
  };
  assert.equal((await a.S.flush()).ok, false);
  assert.equal(await b.S.hydrate({ force: true }), true);
  b.A.updateTodo("keep", { title: "B 改过" });
  b.A.updateTodo("old", { title: "B 又改" });
  await sync(b);
  for (let i = 1; i < writes; i++) {
    b.A.addTodo({ title: "B " + i, id: "b" + i });
    await sync(b);
  }
  a.A.deleteTodo("gone");
  await sync(a);
  const there = (await a.C.pull()).data.todos;
  assert.deepEqual(todos(a), there);
  a.close();
  b.close();
  return new Map(there.map((t) => [t.id, t.title]));
}

test("an upload whose answer was lost counts as landed: deletions made meanwhile hold, later edits elsewhere win", async () => {
  // Within the server's list of recent writes the upload is recognised by its id.
  const near = await lostAnswer("lost-near", 12);
  assert.deepEqual([near.has("gone"), near.get("keep"), near.get("old")], [false, "B 改过", "B 又改"]);
  // Beyond it, the tasks that upload added are still known by their ids.
  const far = await lostAnswer("lost-far", 70);
  assert.deepEqual([far.has("gone"), far.get("keep")], [false, "B 改过"]);
});

test("sign-in keeps unpushed local tasks: into an account with a document, and into one without", async () => {
  // An account that already has a document.
  server.addUser("carol", "carol-pw-1");
  const seed = device();
  await start(seed);
  await seed.C.signIn("carol", "carol-pw-1");
  await seed.S.adoptIdentity();
  seed.S.commit({ memos: [{ id: "m-carol" }], todos: [{ id: "t-carol", title: "carol 的任务", done: false }] });
  await sync(seed);
  seed.close();

  const d = device({ now: Date.now() }); // the fake clock holds the push back: todos stay dirty
  await start(d);
  d.S.commit({ memos: [{ id: "m-anon" }] }, { sync: false });
  d.page.clock.tick(500);
  assert.equal((await d.S.flush()).ok, true); // synced under the anonymous identity
  d.A.addTodo({ title: "登录前记下", id: "t-local" });
  assert.equal((await d.C.signIn("carol", "carol-pw-1")).ok, true);
  assert.equal(await d.S.adoptIdentity(), true);
  assert.deepEqual(d.S.field("memos").map((m) => m.id), ["m-carol"], "synced fields follow the account");
  assert.ok(ids(todos(d)).includes("t-local"), "the unpushed task survives");
  d.page.clock.tick(500);
  await idle(d);
  assert.equal(d.S.syncState().ok, true, d.S.syncState().reason);
  assert.deepEqual((await d.C.pull()).data.todos, todos(d));
  d.close();

  // An account without a document takes the whole local mirror as its first data.
  server.addUser("dave", "dave-pw-1");
  const e = device();
  await start(e);
  e.A.addTodo({ title: "匿名时的任务", id: "t-anon" });
  await sync(e);
  assert.equal((await e.C.signIn("dave", "dave-pw-1")).ok, true);
  assert.equal(await e.S.adoptIdentity(), true);
  await idle(e);
  await sync(e);
  const doc = (await e.C.pull()).data;
  assert.deepEqual(Object.keys(doc).sort(), [...e.S.SYNC_FIELDS].sort());
  assert.deepEqual(ids(doc.todos), ["t-anon"]);
  e.close();
});

test("sign-out empties the mirror and pulls the new anonymous identity's document", async () => {
  server.addUser("erin", "erin-pw-1");
  const d = device();
  await start(d);
  await d.C.signIn("erin", "erin-pw-1");
  await d.S.adoptIdentity();
  d.A.addTodo({ title: "账号里的任务", id: "t-erin" });
  await sync(d);

  assert.equal((await d.C.signOutAccount()).ok, true);
  await d.S.reset();
  assert.equal(await d.S.hydrate(), true);
  assert.deepEqual(todos(d), []);
  assert.equal(d.page.window.localStorage.getItem("qimu_payload_v1"), null);
  assert.deepEqual(await d.S.flush(), { ok: true, reason: "clean" }, "nothing of the account goes to the new identity");
  assert.equal((await d.C.pull()).data, null);

  const other = device();
  await start(other);
  await other.C.signIn("erin", "erin-pw-1");
  assert.deepEqual(ids((await other.C.pull()).data.todos), ["t-erin"], "the account's document is untouched");
  d.close();
  other.close();
});

test("setEnv to the same address keeps the identity; to another server clears it and the mirror", async (t) => {
  const other = await startServer();
  t.after(() => other.stop());
  const d = device();
  const { st } = await start(d);
  d.A.addTodo({ title: "服务器一", id: "t-one" });
  await sync(d);

  d.C.setEnv(server.apiBase + "/");
  assert.equal((await d.C.init()).uid, st.uid);
  await d.S.reset();
  assert.equal(await d.S.hydrate(), true);
  assert.deepEqual(ids(todos(d)), ["t-one"], "pulled again from the same account");

  d.C.setEnv(other.apiBase);
  const moved = await d.C.init();
  assert.equal(moved.enabled, true, moved.error);
  assert.notEqual(moved.uid, st.uid);
  await d.S.reset();
  assert.equal(await d.S.hydrate(), true);
  assert.deepEqual(todos(d), []);
  d.A.addTodo({ title: "服务器二", id: "t-two" });
  await sync(d);
  assert.deepEqual(ids((await d.C.pull()).data.todos), ["t-two"], "no data of the first server arrives");
  d.close();
  await other.stop();
});
