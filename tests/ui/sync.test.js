"use strict";
// Concurrent edits of one field on two devices: the three-way merge and a seeded randomized
// two-device run against one server double.
const test = require("node:test");
const assert = require("node:assert/strict");
const { createServer, createCloud, createDevice, settle, clone, seeded, T0 } = require("./sync-double");

const same = (actual, expected, message) => assert.deepEqual(clone(actual), clone(expected), message);
const ids = (list) => list.map((r) => r.id);

test("merge3: the server's value with this device's own changes since the base laid over it", () => {
  const dev = createDevice();
  const { merge3 } = dev.window.QM_MERGE;
  const a = { id: "a", title: "A", done: false };
  const b = { id: "b", title: "B" };
  const c = { id: "c", title: "C" };
  const cases = [
    ["unchanged here: the server's", [a], [a], [a, b], [a, b]],
    ["unchanged there: the local", [a], [c, a], [a], [c, a]],
    ["both added: local additions at the head", [a], [c, a], [b, a], [c, b, a]],
    ["appended here stays at the end (oldest-first lists)", [a], [a, c], [b, a], [b, a, c]],
    ["removed here stays removed", [a, b], [b], [c, a, b], [c, b]],
    ["removed there, untouched here: removed", [a, b], [a, b, c], [b], [b, c]],
    ["removed there, changed here: kept", [a, b], [{ ...a, done: true }, b], [b], [{ ...a, done: true }, b]],
    ["changed on both sides: keys overlaid, foreign keys survive",
      [a], [{ ...a, done: true, doneAt: 5 }], [{ ...a, title: "A2", subtasks: [1] }],
      [{ id: "a", title: "A2", done: true, subtasks: [1], doneAt: 5 }]],
    ["a key removed here stays removed", [{ ...a, q: 2 }], [a], [{ ...a, q: 2, note: "n" }], [{ ...a, note: "n" }]],
    ["same key on both sides: the local edit wins", [a], [{ ...a, title: "L" }], [{ ...a, title: "S" }], [{ ...a, title: "L" }]],
    ["no base: a union, local versions first", undefined, [c, a], [b, { ...a, x: 1 }], [c, b, { ...a, x: 1 }]],
    ["elements without ids match by content", ["2026-03-01"], ["2026-03-01", "2026-03-03"], ["2026-03-01", "2026-03-02"],
      ["2026-03-01", "2026-03-02", "2026-03-03"]],
  ];
  for (const [name, base, local, server, expected] of cases) same(merge3(clone(base), clone(local), clone(server)), expected, name);

  const maps = [
    ["maps key by key", { s1: 1 }, { s1: 2, s2: 1 }, { s1: 1, s3: 4 }, { s1: 2, s3: 4, s2: 1 }],
    ["a key deleted here", { s1: true, s2: true }, { s2: true }, { s1: true, s2: true, s3: true }, { s2: true, s3: true }],
    ["nested lists of records",
      { focusMin: 25, sessions: [{ id: "p1" }] },
      { focusMin: 30, sessions: [{ id: "p1" }, { id: "p2" }] },
      { focusMin: 25, sessions: [{ id: "p1" }, { id: "p3" }], longBreakMin: 20 },
      { focusMin: 30, sessions: [{ id: "p1" }, { id: "p3" }, { id: "p2" }], longBreakMin: 20 }],
    ["scalars: changed here wins, otherwise the server", "a", "b", "c", "b"],
    ["a local null over a server object: local", { k: 1 }, null, { k: 2 }, null],
  ];
  for (const [name, base, local, server, expected] of maps) same(merge3(base, local, server), expected, name);
  dev.page.close();
});

/** Two devices on one account that have both synced the same document once. */
async function twoDevices(fields = {}) {
  const server = createServer();
  const A = createDevice({ cloud: createCloud(server) });
  const B = createDevice({ cloud: createCloud(server) });
  server.write({ ...clone(A.store.defaults()), ...fields });
  await A.store.hydrate();
  await B.store.hydrate();
  return { server, A, B, close: () => (A.page.close(), B.page.close()) };
}

async function syncAll(A, B) {
  for (const d of [A, B, A]) assert.equal((await d.store.flush()).ok, true);
}

test("two devices each add a task, or one completes while the other adds: nothing is lost", async () => {
  const { server, A, B, close } = await twoDevices({ todos: [{ id: "t0", title: "共同", done: false, subtasks: ["x"] }] });
  A.actions.addTodo({ title: "A 的", id: "ta" });
  B.actions.addTodo({ title: "B 的", id: "tb" });
  A.actions.toggleTodo("t0");
  B.actions.updateTodo("t0", { note: "B 写的备注" });
  await syncAll(A, B);
  same(ids(server.doc.todos), ["tb", "ta", "t0"]);
  same(A.store.read(), B.store.read());
  const t0 = server.doc.todos[2];
  same([t0.done, t0.doneAt, t0.note, t0.subtasks], [true, T0, "B 写的备注", ["x"]]);
  same(server.doc.trace.map((e) => e.refId), ["t0"]);
  close();
});

test("a deletion on one device and an edit on the other keep the edited record; plain deletions hold", async () => {
  const todos = [{ id: "t1", title: "一" }, { id: "t2", title: "二" }];
  const { server, A, B, close } = await twoDevices({ todos });
  A.actions.deleteTodo("t1");
  A.actions.deleteTodo("t2");
  B.actions.updateTodo("t1", { title: "B 改了" });
  await syncAll(A, B);
  same(server.doc.todos, [{ id: "t1", title: "B 改了" }]);
  same(ids(server.doc.trash).length, 2, "both trash entries from A arrive");
  same(A.store.read(), B.store.read());
  close();
});

test("merged trace and trash keep their length limits, the newest entries first", async () => {
  const trace = Array.from({ length: 600 }, (_, i) => ({ id: "x" + i, ts: i, type: "memo", text: "", refId: "" }));
  const trash = Array.from({ length: 500 }, (_, i) => ({ id: "d" + i, kind: "memo", title: "", deletedAt: T0, payload: { id: "p" + i } }));
  const { server, A, B, close } = await twoDevices({ trace, trash, memos: [{ id: "m1", title: "一" }, { id: "m2", title: "二" }] });
  A.actions.addMemo("A 记");
  A.actions.deleteMemo("m1");
  B.actions.addMemo("B 记");
  B.actions.deleteMemo("m2");
  await syncAll(A, B);
  same([server.doc.trace.length, server.doc.trash.length], [600, 500]);
  same(server.doc.trace.slice(0, 2).map((e) => e.text), ["记了一条备忘录「B 记」", "记了一条备忘录「A 记」"]);
  same(server.doc.trash.slice(0, 2).map((e) => e.payload.id), ["m2", "m1"]);
  same(A.store.read(), B.store.read());
  close();
});

test("the merge base survives a restart: changes made offline merge with what came meanwhile", async () => {
  const { server, A, B } = await twoDevices({ memos: [{ id: "m0", title: "旧" }] });
  A.cloud.server = createServer(); // A goes offline: every request fails
  A.cloud.server.fail.pull = { ok: false, error: "无法连接服务端" };
  A.actions.addMemo("离线写的");
  assert.equal((await A.store.flush()).reason, "rebase-failed");
  const restarted = createDevice({ cloud: createCloud(server), storage: A.page.storageSnapshot() });
  A.page.close();
  B.actions.addMemo("别处写的");
  B.actions.deleteMemo("m0");
  assert.equal((await B.store.flush()).ok, true);
  assert.equal((await restarted.store.flush()).ok, true);
  same(server.doc.memos.map((m) => m.title), ["离线写的", "别处写的"]);
  same(server.doc.trash.map((e) => e.payload.id), ["m0"]);
  restarted.page.close();
  B.page.close();
});

test("a stored merge base costs little room and still merges an edited record after a restart", async () => {
  const todos = Array.from({ length: 300 }, (_, i) => ({ id: "t" + i, title: "任务" + i, note: "备注".repeat(20) }));
  const { server, A, B, close } = await twoDevices({ todos });
  A.actions.updateTodo("t7", { done: true });
  A.actions.addTodo({ title: "A 新", id: "ta" });
  const stored = A.stored("qimu_sync_base_v1");
  assert.ok(stored.length < JSON.stringify(todos).length / 5, `base stored in ${stored.length} characters`);
  const restarted = createDevice({ cloud: createCloud(server), storage: A.page.storageSnapshot() });
  B.actions.updateTodo("t7", { note: "B 改" });
  B.actions.deleteTodo("t8");
  assert.equal((await B.store.flush()).ok, true);
  assert.equal((await restarted.store.flush()).ok, true);
  const t7 = server.doc.todos.find((t) => t.id === "t7");
  same([t7.done, t7.note], [true, "B 改"]);
  same([server.doc.todos.length, server.doc.todos[0].id, server.doc.todos.some((t) => t.id === "t8")], [300, "ta", false]);
  restarted.page.close();
  close();
});

test("a stored merge base that does not fit the mirror is ignored (a union), one that fits is used", async () => {
  const server = createServer();
  const seedDev = createDevice({ server });
  server.write({ ...clone(seedDev.store.defaults()), todos: [{ id: "a", title: "甲" }, { title: "无 id" }, { id: "c", title: "丙" }] });
  await seedDev.store.hydrate();
  seedDev.store.commit({ todos: [{ id: "a", title: "甲" }] }); // removes the id-less record and "c"
  const snapshot = seedDev.page.storageSnapshot();
  seedDev.page.close();
  server.write({ ...server.doc, todos: [{ id: "n", title: "新" }, ...server.doc.todos] });
  const cases = [
    [snapshot.qimu_sync_base_v1, ["n", "a"]],
    ["not json", ["n", "a", undefined, "c"]],
    [JSON.stringify({ todos: { keys: [5], own: {} } }), ["n", "a", undefined, "c"]],
    [JSON.stringify({ todos: { keys: ["#gone"], own: {} } }), ["n", "a", undefined, "c"]],
  ];
  for (const [stored, expected] of cases) {
    const doc = clone(server.doc);
    const dev = createDevice({ server, storage: { ...snapshot, qimu_sync_base_v1: stored } });
    assert.equal((await dev.store.flush()).ok, true);
    same(ids(server.doc.todos), expected, stored);
    server.doc = doc;
    dev.page.close();
  }
});

// ---- seeded randomized two-device run

async function randomRun(seed, steps) {
  const random = seeded(seed);
  const pick = (list) => list[Math.floor(random() * list.length)];
  const server = createServer();
  server.hold = true; // every answer waits until the run delivers it
  const devices = ["A", "B"].map((name) => {
    const d = createDevice({ cloud: createCloud(server), setup: (w) => (w.Math.random = random) });
    return Object.assign(d, { name, flushing: null });
  });
  const created = new Set();
  const deleted = new Set();
  const log = [];
  let now = T0;

  const edits = {
    addTodo: (d) => {
      const t = d.actions.addTodo({ title: d.name + " 任务 " + log.length });
      created.add(t.id);
      return t.id;
    },
    changeTodo: (d) => {
      const t = pick(d.store.field("todos"));
      if (t) d.actions.updateTodo(t.id, { note: d.name + log.length, q: pick([1, 2, null]) });
      return t && t.id;
    },
    completeTodo: (d) => {
      const t = pick(d.store.field("todos"));
      if (t) d.actions.toggleTodo(t.id);
      return t && t.id;
    },
    deleteTodo: (d) => {
      const t = pick(d.store.field("todos"));
      if (t) d.actions.deleteTodo(t.id), deleted.add(t.id);
      return t && t.id;
    },
    addMemo: (d) => {
      const m = d.actions.addMemo(d.name + " 备忘 " + log.length, "正文");
      created.add(m.id);
      return m.id;
    },
    changeMemo: (d) => {
      const m = pick(d.store.field("memos"));
      if (m) d.actions.updateMemo(m.id, { body: d.name + log.length, updated: now });
      return m && m.id;
    },
    deleteMemo: (d) => {
      const m = pick(d.store.field("memos"));
      if (m) d.actions.deleteMemo(m.id), deleted.add(m.id);
      return m && m.id;
    },
  };

  const EDIT_MIX = ["addTodo", "addTodo", "addTodo", "changeTodo", "changeTodo", "completeTodo", "completeTodo",
    "deleteTodo", "addMemo", "addMemo", "changeMemo", "deleteMemo"];
  // One device's attempt runs from its pull to its upload without the other device uploading in
  // between (the protocol has no compare-and-swap; see the report). Edits, refreshes and answers
  // interleave freely with requests in flight.
  const busy = () => devices.some((d) => d.flushing);
  for (let step = 0; step < steps; step++) {
    now += 1000 + Math.floor(random() * 5000);
    for (const d of devices) d.page.clock.setSystemTime(now);
    const d = pick(devices);
    const r = random();
    if (r < 0.45) {
      const kind = pick(EDIT_MIX);
      log.push(`${d.name}.${kind}(${edits[kind](d) || ""})`);
    } else if (r < 0.5) {
      log.push(`${d.name}.refresh`);
      d.store.hydrate({ force: true });
    } else if (r < 0.7 && !busy()) {
      log.push(`${d.name}.flush`);
      d.flushing = d.store.flush().finally(() => (d.flushing = null));
    } else if (server.queue.length) {
      const i = Math.floor(random() * server.queue.length);
      log.push(`deliver ${server.queue[i].kind}`);
      await server.deliver(i);
    }
    await settle();
  }
  const drain = async () => {
    while (server.queue.length || busy()) {
      if (server.queue.length) await server.deliver();
      else await settle();
    }
  };
  await drain();
  for (const d of [devices[0], devices[1], devices[0]]) {
    const done = d.store.flush();
    await drain();
    const result = await done;
    assert.equal(result.ok, true, `seed ${seed}: final flush of ${d.name}: ${JSON.stringify(result)}\n${log.join("\n")}`);
  }
  const [A, B] = devices.map((d) => clone(d.store.read()));
  const context = `seed ${seed} (replay: QM_SEED=${seed} node --test tests/ui/sync.test.js)\n${log.join("\n")}`;
  assert.deepEqual(A, B, context);
  assert.deepEqual(A, server.doc, context);
  const present = new Set([...A.todos, ...A.memos].map((r) => r.id));
  for (const id of created) if (!deleted.has(id)) assert.ok(present.has(id), `record ${id} lost; ${context}`);
  for (const field of ["todos", "memos", "trash", "trace"]) {
    assert.equal(new Set(ids(A[field])).size, A[field].length, `duplicate ids in ${field}; ${context}`);
  }
  for (const d of devices) d.page.close();
  return { records: present.size, deleted: deleted.size };
}

test("randomized two-device run: both end equal and keep every record created and not deleted", async () => {
  const seeds = process.env.QM_SEED ? [Number(process.env.QM_SEED)] : Array.from({ length: 40 }, (_, i) => 1000 + i);
  let records = 0;
  for (const seed of seeds) records += (await randomRun(seed, 120)).records;
  assert.ok(records > seeds.length * 5, "the runs kept a real number of records");
});
