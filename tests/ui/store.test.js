"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const { createServer, createCloud, createDevice, settle, clone, WIRE_FIELDS } = require("./sync-double");

const PAYLOAD = "qimu_payload_v1";
const META = "qimu_sync_meta_v1";
const todo = (id, extra) => ({ id, title: "任务" + id, done: false, created: 1, ...extra });
const plain = (v) => clone(v); // out of the page's realm, for deepEqual
// Values from the page's realm compared by value.
const same = (actual, expected, message) => assert.deepEqual(plain(actual), plain(expected), message);
const meta = (dev) => JSON.parse(dev.stored(META));
/** The sync record's documented part (it also holds the save sequence and recent upload ids). */
const syncMeta = (dev) => {
  const { baseTs, dirty, seeded } = meta(dev);
  return { baseTs, dirty, seeded };
};

/** A server document with the given fields over the defaults. */
function docOf(dev, fields) {
  return { ...plain(dev.store.defaults()), ...fields };
}

test("the payload contract: 24 fields in order, fresh defaults, field() falls back on missing or null", () => {
  const dev = createDevice();
  const { store } = dev;
  same(store.SYNC_FIELDS, WIRE_FIELDS);
  const a = store.defaults();
  const b = store.defaults();
  assert.notEqual(a.todos, b.todos);
  assert.notEqual(a.mine, b.mine);
  same(Object.keys(a), WIRE_FIELDS);
  same(plain(a.mine.todoTags), []);
  assert.equal(a.tlFilter, "active");
  assert.equal(a.courses, null);
  store.commit({ memos: null, extra: 5 }, { sync: false });
  same(plain(store.field("memos")), []);
  assert.equal(store.field("theme"), "dark");
  assert.equal(store.read().extra, 5);
  same(meta(dev).dirty, ["memos"], "keys outside the 24 never become dirty");
  dev.page.close();
});

test("one description of the fields: each default has its shape; store and session send that list", () => {
  const dev = createDevice();
  const F = dev.window.QM_FIELDS;
  const shapeOf = (v) => (Array.isArray(v) ? "list" : v !== null && typeof v === "object" ? "map" : "value");
  for (const f of F.FIELDS) assert.equal(shapeOf(f.empty()), f.shape, f.name);
  assert.equal(dev.store.SYNC_FIELDS, F.NAMES);
  assert.deepEqual([F.maxOf("trace"), F.maxOf("trash"), F.maxOf("todos")], [600, 500, Infinity]);
  same(F.FIELDS.filter((f) => f.merge === "local").map((f) => f.name),
    ["quoteHistory", "filter", "tlFilter", "fission", "community", "tabbarConfig", "theme", "memberInfo"]);
  dev.page.close();
});

test("commit writes mirror and meta, notifies every listener even when one throws, and unsubscribes", () => {
  const dev = createDevice();
  const seen = [];
  dev.store.subscribe(() => {
    throw new Error("boom");
  });
  const off = dev.store.subscribe((p) => seen.push(p.todos.length));
  dev.store.commit({ todos: [todo("a")] });
  same(seen, [1]);
  assert.equal(dev.logged[0][0], "[store] subscriber failed");
  off();
  dev.store.commit({ todos: [] });
  same(seen, [1]);
  const stored = JSON.parse(dev.stored(PAYLOAD));
  same(stored.todos, []);
  same(syncMeta(dev), { baseTs: 0, dirty: ["todos"], seeded: true });
  dev.page.close();
});

test("first start without a server document: defaults stay, hydrated, nothing uploaded", async () => {
  const server = createServer();
  const dev = createDevice({ server });
  assert.equal(dev.store.isHydrated(), false);
  assert.equal(await dev.store.hydrate(), true);
  assert.equal(dev.store.isHydrated(), true);
  same(plain(dev.store.read()), plain(dev.store.defaults()));
  same(await dev.store.flush(), { ok: true, reason: "clean" });
  assert.equal(server.puts.length, 0);
  assert.equal(server.pulls, 2);
  dev.page.close();
});

test("a remote change to memos while todos is dirty: both survive and the upload carries both", async () => {
  const server = createServer();
  const dev = createDevice({ server });
  server.write(docOf(dev, { todos: [todo("t1")], memos: [{ id: "m1", title: "旧" }] }));
  await dev.store.hydrate();
  dev.actions.addTodo({ title: "本机", id: "t2" });
  server.write({ ...server.doc, memos: [{ id: "m2", title: "别处" }, ...server.doc.memos] });
  const r = await dev.store.flush();
  assert.equal(r.ok, true);
  const p = plain(dev.store.read());
  same(p.memos.map((m) => m.id), ["m2", "m1"]);
  same(p.todos.map((t) => t.id), ["t2", "t1"]);
  same(server.doc.todos.map((t) => t.id), ["t2", "t1"]);
  same(server.doc.memos.map((m) => m.id), ["m2", "m1"]);
  same(Object.keys(server.puts[0]), WIRE_FIELDS, "every push carries all 24 fields");
  same(meta(dev).dirty, []);
  assert.equal(meta(dev).baseTs, server.updatedAt);
  dev.page.close();
});

test("a server time equal to baseTs changes nothing, not even fields that are not dirty", async () => {
  const server = createServer();
  const dev = createDevice({ server });
  server.write(docOf(dev, { memos: [{ id: "m1", title: "a" }] }));
  await dev.store.hydrate();
  server.doc.memos = [{ id: "m9", title: "same time" }]; // changed without a new time stamp
  assert.equal(await dev.store.hydrate({ force: true }), true);
  same(plain(dev.store.field("memos")), [{ id: "m1", title: "a" }]);
  dev.page.close();
});

test("sign-in to an account with a document: every field comes from it, local changes are kept and uploaded", async () => {
  const anon = createServer();
  const account = createServer();
  const cloud = createCloud(anon);
  const dev = createDevice({ cloud });
  anon.write(docOf(dev, { todos: [todo("old")], memos: [{ id: "am", title: "匿名" }] }));
  await dev.store.hydrate();
  dev.actions.addTodo({ title: "新", id: "new" });
  account.write(docOf(dev, { todos: [todo("acc")], memos: [{ id: "acm", title: "账号" }], filter: "x" }));
  cloud.server = account;
  assert.equal(await dev.store.adoptIdentity(), true);
  const p = plain(dev.store.read());
  same(p.memos.map((m) => m.id), ["acm"]);
  assert.equal(p.filter, "x");
  // The local tasks are kept and join the account's own.
  same(p.todos.map((t) => t.id), ["new", "old", "acc"]);
  same(dev.store.syncState().pending, true);
  await dev.page.clock.tickAsync(500);
  await settle();
  same(account.doc.todos.map((t) => t.id), ["new", "old", "acc"]);
  same(account.doc.memos.map((m) => m.id), ["acm"]);
  dev.page.close();
});

test("sign-in: only what this device changed is laid over the account's values; defaults never win", async () => {
  const blank = createDevice();
  const BLANK_MINE = plain(blank.store.defaults().mine);
  blank.page.close();
  const ACCOUNT_MINE = {
    nickname: "账号昵称", signature: "", avatar: "a.png", phoneMasked: "138****5678", birthday: "", gender: 1,
    occupation: "", shortId: "Q1234", todoTags: ["工作"], projectStyles: { 工作: { color: "#f00" } },
  };
  const ACCOUNT_COURSES = {
    startDate: "2026-09-01", totalWeeks: 18, items: [{ id: "c1", name: "高数" }], tableName: "大二上", grade: "大二",
    gradeYear: 2025, periodsPerDay: 10, skipHolidays: true,
  };
  const ACCOUNT_POMO = { sessions: [{ id: "s1", at: 1 }], focusMin: 50, shortBreakMin: 10, longBreakMin: 20, roundsPerLong: 3, focusPresets: [50] };
  // [what this device committed before signing in, the account's fields, the merged field wanted]
  const rows = [
    ["a project restyled offline keeps the account's profile",
      { mine: { ...BLANK_MINE, projectStyles: { 学习: { color: "#0f0" } } } },
      { mine: ACCOUNT_MINE },
      { mine: { ...ACCOUNT_MINE, projectStyles: { 工作: { color: "#f00" }, 学习: { color: "#0f0" } } } }],
    ["a nickname set here wins over the account's",
      { mine: { ...BLANK_MINE, nickname: "本机昵称" } },
      { mine: ACCOUNT_MINE },
      { mine: { ...ACCOUNT_MINE, nickname: "本机昵称" } }],
    ["a course added here joins the account's term settings",
      { courses: { startDate: "", totalWeeks: 20, items: [{ id: "c2", name: "英语" }], tableName: "", grade: "", gradeYear: 0, periodsPerDay: 12, skipHolidays: false } },
      { courses: ACCOUNT_COURSES },
      { courses: { ...ACCOUNT_COURSES, items: [{ id: "c2", name: "英语" }, { id: "c1", name: "高数" }] } }],
    ["a session recorded here keeps the account's pomodoro settings",
      { pomodoro: { sessions: [{ id: "s2", at: 2 }], focusMin: 25, shortBreakMin: 5, longBreakMin: 15, roundsPerLong: 4, focusPresets: [15, 25, 45, 60] } },
      { pomodoro: ACCOUNT_POMO },
      { pomodoro: { ...ACCOUNT_POMO, sessions: [{ id: "s2", at: 2 }, { id: "s1", at: 1 }] } }],
    ["an invite code computed here keeps the account's count",
      { invite: { code: "QIMU-LOCAL", count: 0, days: 0 } },
      { invite: { code: "QIMU-ACC", count: 3, days: 21 } },
      { invite: { code: "QIMU-LOCAL", count: 3, days: 21 } }],
  ];
  for (const [name, local, account, want] of rows) {
    const anon = createServer();
    const cloud = createCloud(anon);
    const dev = createDevice({ cloud });
    dev.store.commit(local, { sync: false });
    const acc = createServer();
    acc.write(docOf(dev, account));
    cloud.server = acc;
    assert.equal(await dev.store.adoptIdentity(), true, name);
    const f = Object.keys(want)[0];
    same(dev.store.field(f), want[f], name);
    await dev.store.flush();
    same(acc.doc[f], want[f], name + " (uploaded)");
    dev.page.close();
  }
});

test("sign-in to an account without a document: all 24 fields become dirty and the whole mirror is uploaded", async () => {
  const anon = createServer();
  const cloud = createCloud(anon);
  const dev = createDevice({ cloud });
  await dev.store.hydrate();
  dev.actions.addMemo("备忘", "正文");
  await dev.store.flush();
  cloud.server = createServer();
  assert.equal(await dev.store.adoptIdentity(), true);
  same(meta(dev).dirty.slice().sort(), WIRE_FIELDS.slice().sort());
  const r = await dev.store.flush();
  assert.equal(r.ok, true);
  same(cloud.server.doc, plain(dev.store.read()));
  assert.equal(cloud.server.doc.memos[0].title, "备忘");
  dev.page.close();
});

test("a failed pull after sign-in leaves local data untouched and reports adopt-pull-failed", async () => {
  const server = createServer();
  const dev = createDevice({ server });
  dev.actions.addTodo({ title: "留着" });
  server.fail.pull = { ok: false, error: "读取失败" };
  assert.equal(await dev.store.adoptIdentity(), false);
  assert.equal(dev.store.field("todos")[0].title, "留着");
  const s = dev.store.syncState();
  assert.equal(s.reason, "adopt-pull-failed");
  assert.equal(s.pending, true);
  assert.equal(s.hydrated, false);
  dev.page.close();
});

test("a mirror from an older version without the meta record adopts every server field on the first pull", async () => {
  const server = createServer();
  const old = { todos: [todo("local")], memos: [{ id: "lm", title: "本地" }], filter: "mine" };
  const dev = createDevice({ server, storage: { [PAYLOAD]: JSON.stringify(old) } });
  assert.equal(dev.store.field("todos")[0].id, "local");
  server.write(docOf(dev, { todos: [todo("srv")] }));
  await dev.store.hydrate();
  const p = plain(dev.store.read());
  same(p.todos.map((t) => t.id), ["srv"]);
  same(p.memos, []);
  assert.equal(p.filter, "all");
  same(await dev.store.flush(), { ok: true, reason: "clean" });
  dev.page.close();
});

test("sync switched off: commits persist locally, flush answers disabled without a request", async () => {
  const server = createServer();
  const dev = createDevice({ server });
  dev.cloud.configured = false;
  dev.actions.addTodo({ title: "离线" });
  same(await dev.store.flush(), { ok: false, reason: "disabled" });
  await dev.page.clock.tickAsync(500);
  assert.equal(dev.store.syncState().pending, false);
  assert.equal(dev.store.syncState().reason, "disabled");
  await dev.page.clock.tickAsync(120000);
  assert.equal(server.pulls, 0);
  assert.equal(JSON.parse(dev.stored(PAYLOAD)).todos[0].title, "离线");
  dev.page.close();
  const none = createDevice();
  same(await none.store.flush(), { ok: false, reason: "unavailable" });
  assert.equal(await none.store.hydrate(), false);
  none.page.close();
});

test("a burst of commits leads to one upload 500 ms after the last", async () => {
  const server = createServer();
  const dev = createDevice({ server });
  await dev.store.hydrate();
  const states = [];
  dev.store.onSync((s) => states.push(s.pending));
  for (let i = 0; i < 5; i++) {
    dev.actions.addTodo({ title: "t" + i });
    await dev.page.clock.tickAsync(300);
  }
  assert.equal(server.puts.length, 0);
  await dev.page.clock.tickAsync(200);
  await settle();
  assert.equal(server.puts.length, 1);
  assert.equal(server.puts[0].todos.length, 5);
  assert.equal(dev.store.syncState().pending, false);
  assert.ok(states.includes(true));
  dev.page.close();
});

test("a commit made while the pull is outstanding survives the merge and is uploaded", async () => {
  const server = createServer();
  const dev = createDevice({ server });
  server.write(docOf(dev, { todos: [todo("s1")] }));
  await dev.store.hydrate();
  server.write({ ...server.doc, todos: [todo("s2"), todo("s1")], memos: [{ id: "sm", title: "x" }] });
  server.hold = true;
  const flushing = dev.store.flush();
  await settle();
  same(await dev.store.flush(), { ok: false, reason: "busy" });
  dev.actions.addTodo({ title: "在途", id: "mid" });
  await server.deliver(); // the pull
  same(dev.store.field("todos").map((t) => t.id), ["mid", "s2", "s1"]);
  await server.deliver(); // the push
  assert.equal((await flushing).ok, true);
  same(server.doc.todos.map((t) => t.id), ["mid", "s2", "s1"]);
  same(server.doc.memos.map((m) => m.id), ["sm"]);
  dev.page.close();
});

test("a commit made while the upload is outstanding stays dirty and is pushed next, with no further commit", async () => {
  const server = createServer();
  const dev = createDevice({ server });
  await dev.store.hydrate();
  dev.actions.addTodo({ title: "第一" });
  server.hold = true;
  const flushing = dev.store.flush();
  await server.deliver(); // pull
  dev.actions.addMemo("上传中写的");
  await server.deliver(); // push
  assert.equal((await flushing).ok, true);
  same(meta(dev).dirty.slice().sort(), ["memos", "trace"]);
  assert.equal(server.doc.memos.length, 0);
  server.hold = false;
  await dev.page.clock.tickAsync(500);
  await settle();
  assert.equal(server.doc.memos[0].title, "上传中写的");
  assert.equal(server.doc.todos[0].title, "第一");
  same(meta(dev).dirty, []);
  dev.page.close();
});

test("failures: pull failures upload nothing and name no-base / rebase-failed; a failed push keeps payload and marks", async () => {
  const server = createServer();
  const dev = createDevice({ server });
  dev.actions.addTodo({ title: "要保住" });
  server.fail.pull = { ok: false, error: "读取失败" };
  same(await dev.store.flush(), { ok: false, reason: "no-base" });
  await dev.store.hydrate();
  server.fail.pull = { ok: false, error: "读取失败" };
  same(await dev.store.flush(), { ok: false, reason: "rebase-failed" });
  assert.equal(server.puts.length, 0);
  for (const [answer, reason] of [
    [{ ok: false, error: "写入失败" }, "写入失败"],
    [{ ok: false, reason: "disabled" }, "disabled"],
    [{ ok: false }, "push-failed"],
  ]) {
    server.fail.push = answer;
    same(await dev.store.flush(), { ok: false, reason });
    assert.equal(dev.store.syncState().reason, reason);
  }
  dev.cloud.push = () => Promise.reject(new Error("无法连接服务端"));
  same(await dev.store.flush(), { ok: false, reason: "无法连接服务端" });
  same(meta(dev).dirty, ["todos"]);
  // A restart keeps the unsynced change and pushes it.
  const again = createDevice({ server, storage: dev.page.storageSnapshot() });
  dev.page.close();
  assert.equal((await again.store.flush()).ok, true);
  assert.equal(server.doc.todos[0].title, "要保住");
  again.page.close();
});

test("the background pull runs every 60 s once hydrated and retries dirty fields", async () => {
  const server = createServer();
  const dev = createDevice({ server });
  await dev.page.clock.tickAsync(60000);
  assert.equal(server.pulls, 0, "the first pull is start-up's");
  await dev.store.hydrate();
  server.fail.push = { ok: false, error: "写入失败" };
  dev.actions.addTodo({ title: "重试" });
  await dev.page.clock.tickAsync(500);
  await settle();
  assert.equal(dev.store.syncState().reason, "写入失败");
  server.write({ ...server.doc, memos: [{ id: "m", title: "别处" }] });
  await dev.page.clock.tickAsync(60000);
  await settle();
  assert.equal(dev.store.field("memos")[0].id, "m");
  await dev.page.clock.tickAsync(500);
  await settle();
  assert.equal(server.doc.todos[0].title, "重试");
  assert.equal(server.doc.memos[0].id, "m");
  dev.page.close();
});

test("reset forgets everything local; an answer from before the reset is dropped", async () => {
  const server = createServer();
  const dev = createDevice({ server });
  await dev.store.hydrate();
  dev.actions.addTodo({ title: "走了" });
  server.hold = true;
  const flushing = dev.store.flush();
  await server.deliver(); // pull
  let notified = 0;
  dev.store.subscribe(() => notified++);
  await dev.store.reset();
  assert.equal(notified, 1);
  same(plain(dev.store.read()), plain(dev.store.defaults()));
  assert.equal(dev.stored(PAYLOAD), null);
  assert.equal(dev.stored(META), null);
  await server.deliver(); // the old push answers after the reset
  await flushing;
  same(dev.store.syncState(), { hydrated: false, pushing: false, pending: false, at: 0, ok: false, reason: "", unsaved: false });
  assert.equal(dev.stored(META), null);
  dev.page.close();
});

test("bad stored values and bad cloud answers are read as documented and never throw", async () => {
  for (const stored of ["not json", "[1,2]", "5", "null"]) {
    const dev = createDevice({ storage: { [PAYLOAD]: stored, [META]: stored } });
    same(plain(dev.store.read()), plain(dev.store.defaults()), stored);
    dev.page.close();
  }
  const metas = [
    [{ baseTs: "7", dirty: "todos" }, 0, []],
    [{ baseTs: 9, dirty: ["todos", "nope", "todos", 3] }, 9, ["todos"]],
    [{ seeded: false }, 0, []],
  ];
  for (const [m, baseTs, dirty] of metas) {
    const server = createServer();
    const dev = createDevice({ server, storage: { [META]: JSON.stringify(m) } });
    dev.store.commit({ filter: "x" }, { sync: false });
    same(syncMeta(dev), { baseTs, dirty: [...dirty, ...(dirty.includes("filter") ? [] : ["filter"])], seeded: true });
    dev.page.close();
  }
  const answers = [
    { ok: true, data: [{ todos: [] }], updatedAt: 5000 },
    { ok: true, data: "text", updatedAt: 5000 },
    { ok: true, data: { todos: [todo("x")] }, updatedAt: "later" },
    { ok: true, data: { todos: [todo("x")] } },
    null,
  ];
  for (const answer of answers) {
    const server = createServer();
    const dev = createDevice({ server });
    dev.cloud.pull = async () => answer;
    await dev.store.hydrate();
    same(plain(dev.store.field("todos")), [], JSON.stringify(answer));
    dev.page.close();
  }
  const throwing = createDevice({ server: createServer() });
  throwing.cloud.pull = () => {
    throw new Error("boom");
  };
  assert.equal(await throwing.store.hydrate(), false);
  same(await throwing.store.flush(), { ok: false, reason: "no-base" });
  throwing.page.close();
});

test("local storage that cannot be written never breaks the page", () => {
  const off = createDevice({
    setup(window) {
      Object.defineProperty(window, "localStorage", { get() { throw new Error("SecurityError"); } });
    },
  });
  off.actions.addTodo({ title: "内存里" });
  assert.equal(off.store.field("todos")[0].title, "内存里");
  off.page.close();

  const full = createDevice({ quota: 10 });
  let seen = 0;
  full.store.subscribe(() => seen++);
  // Each saved a moment later, on its own.
  full.actions.addTodo({ title: "满了" });
  full.page.clock.tick(1000);
  full.actions.addTodo({ title: "还是满" });
  full.page.clock.tick(1000);
  assert.equal(full.store.field("todos").length, 2);
  assert.equal(seen, 2);
  assert.equal(full.logged.filter((l) => String(l[0]).startsWith("[mirror]")).length, 1, "warned once");
  assert.equal(full.store.syncState().unsaved, true, "nothing could keep the change: the frame warns");
  full.page.close();
});

test("the merge base gives way when the mirror needs its room", async () => {
  const big = "长".repeat(3000);
  const server = createServer();
  // Room for the mirror, the meta record and one merge base of the tasks, not for more.
  const dev = createDevice({ server, quota: 8000 });
  server.write(docOf(dev, { todos: [todo("a", { note: big })] }));
  await dev.store.hydrate();
  dev.store.commit({ todos: [todo("a", { note: big + "改" })] }, { sync: false });
  assert.notEqual(dev.stored("qimu_sync_base_v1"), null, "base written while it fits");
  dev.store.commit({ todos: [todo("a", { note: big + "改".repeat(1500) })] }, { sync: false });
  assert.equal(dev.stored("qimu_sync_base_v1"), null);
  const stored = JSON.parse(dev.stored(PAYLOAD));
  assert.equal(stored.todos[0].note.length, 4500);
  same(meta(dev).dirty, ["todos"]);
  dev.page.close();
});
