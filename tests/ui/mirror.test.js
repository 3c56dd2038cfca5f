"use strict";
// The copy on this machine: local storage as the fast path and the host's durable file beside it.
// A stand-in for the host's mirror commands keeps the file in memory across restarts.
const test = require("node:test");
const assert = require("node:assert/strict");
const { createDevice, createServer, settle } = require("./sync-double");

/**
 * The host's mirror commands over one in-memory file; `fail.read` / `fail.write` reject. A long
 * copy comes in pieces, joined as the host joins them; text travels as UTF-8, as over the bridge
 * (half of a character cut off would not survive).
 */
function fakeHost(file = null) {
  const host = { file, writes: 0, pieces: 0, received: [], fail: { read: null, write: null } };
  host.invoke = async (cmd, args) => {
    if (cmd === "mirror_write" || (cmd === "mirror_piece" && !host.whole)) {
      if (host.fail.write) throw host.fail.write;
      const bytes = Buffer.from(args.contents, "utf8");
      if (cmd === "mirror_piece") {
        host.pieces++;
        if (args.index === 0) host.received = [];
        host.received.push(bytes);
        if (!args.last) return { pieces: host.received.length };
      }
      host.writes++;
      host.file = Buffer.concat(cmd === "mirror_piece" ? host.received : [bytes]).toString("utf8");
      host.received = [];
      return { savedAt: Date.now() };
    }
    if (cmd === "mirror_read") {
      if (host.fail.read) throw host.fail.read;
      return host.file === null ? null : { contents: host.file, savedAt: 1 };
    }
    throw "未授权的命令：" + cmd;
  };
  return host;
}

function device(host, opts = {}) {
  return createDevice({ ...opts, setup(w) { if (host) w.QM_HOST = host; } });
}

const storageOf = (dev) => dev.page.storageSnapshot();
const titles = (dev) => Array.from(dev.store.field("todos"), (t) => t.title);
/** Lets the store's save come due and the writes queued for the host (one at a time) reach it. */
async function written(dev) {
  await dev.page.clock.tickAsync(1000);
  for (let i = 0; i < 4; i++) await settle();
}
const big = (i) => ({ id: "t" + i, title: "任务" + i, note: "长".repeat(400) });

test("past the local storage quota every commit reaches the host's copy; a restart loads it", async () => {
  const host = fakeHost();
  const dev = device(host, { quota: 20000 });
  await dev.store.ready();
  for (let i = 0; i < 60; i++) {
    dev.actions.addTodo(big(i));
    await written(dev);
  }
  assert.equal(host.writes, 60);
  const stored = storageOf(dev);
  assert.ok(JSON.parse(stored.qimu_payload_v1).todos.length < 60, "local storage refused the later saves");
  assert.equal(dev.store.syncState().unsaved, false, "the host's copy holds them: no warning");
  dev.page.close();

  const again = device(host, { quota: 20000, storage: stored });
  await again.store.ready();
  assert.equal(again.store.field("todos").length, 60);
  assert.equal(again.store.loadProblem(), "");
  again.page.close();
});

test("a complete but older local set (the process was killed) gives way to the newer host copy", async () => {
  const host = fakeHost();
  const dev = device(host);
  await dev.store.ready();
  dev.actions.addTodo({ title: "旧" });
  await written(dev);
  const older = storageOf(dev);
  dev.actions.addTodo({ title: "新" });
  await written(dev);
  dev.page.close();

  const again = device(host, { storage: older });
  // A commit made before the host answered is laid over the copy that wins.
  again.actions.addTodo({ title: "启动时" });
  await again.store.ready();
  assert.deepEqual(titles(again), ["启动时", "新", "旧"]);
  again.page.close();

  // The other way round: a host copy older than local storage is not taken.
  host.file = null;
  const fresh = device(host, { storage: older });
  await fresh.store.ready();
  assert.deepEqual(titles(fresh), ["旧"]);
  fresh.page.close();
});

test("a host copy that cannot be used is never loaded over local data; the reason is reported", async () => {
  const good = fakeHost();
  const dev = device(good);
  await dev.store.ready();
  dev.actions.addTodo({ title: "本地" });
  await written(dev);
  const stored = storageOf(dev);
  const newer = JSON.parse(good.file);
  dev.page.close();

  const seq = newer.seq + 1000;
  const cases = [
    ["host refuses", { read: "本机副本已损坏：文件不完整" }, null, "本机副本已损坏：文件不完整"],
    ["not JSON", null, '{"format":1,"seq":', "本机副本已损坏：内容无法识别"],
    ["no sequence", null, JSON.stringify({ format: 1, payload: {} }), "本机副本已损坏：内容无法识别"],
    ["newer format", null, JSON.stringify({ ...newer, format: 2, seq }), "本机副本来自更新的版本（格式 2）"],
    ["document missing", null, JSON.stringify({ ...newer, seq, payload: "垃圾" }), "本机副本已损坏：没有数据"],
  ];
  for (const [name, fail, file, problem] of cases) {
    const host = fakeHost(file);
    if (fail) Object.assign(host.fail, fail);
    const again = device(host, { storage: stored });
    await again.store.ready();
    assert.deepEqual(titles(again), ["本地"], name);
    assert.equal(again.store.loadProblem(), problem, name);
    // Still usable: the next commit goes to both copies again.
    host.fail.read = null;
    again.actions.addTodo({ title: "之后" });
    await written(again);
    assert.deepEqual(JSON.parse(host.file).payload.todos.map((t) => t.title), ["之后", "本地"], name);
    again.page.close();
  }
});

test("the warning follows the copies: only while neither local storage nor the host can take a change", async () => {
  const host = fakeHost();
  const dev = device(host, { quota: 10 });
  await dev.store.ready();
  const seen = [];
  dev.store.onSync((s) => seen.push(s.unsaved));
  dev.actions.addTodo({ title: "满了" });
  await written(dev);
  assert.equal(dev.store.syncState().unsaved, false, "the host took it");
  host.fail.write = "无法写入本机副本：磁盘已满";
  dev.actions.addTodo({ title: "磁盘也满了" });
  await written(dev);
  assert.equal(dev.store.syncState().unsaved, true);
  host.fail.write = null;
  dev.actions.addTodo({ title: "腾出空间" });
  await written(dev);
  assert.equal(dev.store.syncState().unsaved, false);
  assert.ok(seen.includes(true) && seen.at(-1) === false, JSON.stringify(seen));
  assert.deepEqual(JSON.parse(host.file).payload.todos.map((t) => t.title), ["腾出空间", "磁盘也满了", "满了"]);
  dev.page.close();
});

test("a burst of commits is saved once, a moment later, and the stored copies are the document", async () => {
  const host = fakeHost();
  const dev = device(host);
  await dev.store.ready();
  // Longer than the slices a long list is serialised in.
  dev.store.commit({ todos: Array.from({ length: 2500 }, (_, i) => ({ id: "t" + i, title: "任务" + i, done: i % 3 === 0, note: i % 7 ? undefined : "备注" })) });
  await written(dev);
  const before = host.writes;
  const storedBefore = dev.window.localStorage.getItem("qimu_payload_v1");

  dev.actions.addTodo({ title: "新的" });
  dev.actions.updateTodo("t1200", { title: "改过" });
  dev.actions.deleteTodo("t2499");
  dev.store.commit({ filter: "today" });
  assert.equal(dev.window.localStorage.getItem("qimu_payload_v1"), storedBefore, "the commits did not wait for a save");
  await written(dev);
  assert.equal(host.writes, before + 1);
  const doc = JSON.stringify(dev.store.read());
  assert.equal(dev.window.localStorage.getItem("qimu_payload_v1"), doc);
  assert.equal(JSON.stringify(JSON.parse(host.file).payload), doc);
  dev.page.close();
});

test("the save that is due is written at once when the page is hidden or left", async () => {
  const leave = {
    pagehide: (w) => w.dispatchEvent(new w.Event("pagehide")),
    beforeunload: (w) => w.dispatchEvent(new w.Event("beforeunload")),
    "visibilitychange to hidden": (w) => {
      Object.defineProperty(w.document, "visibilityState", { value: "hidden", configurable: true });
      w.document.dispatchEvent(new w.Event("visibilitychange"));
    },
  };
  for (const [name, fire] of Object.entries(leave)) {
    const host = fakeHost();
    const dev = device(host);
    await dev.store.ready();
    dev.actions.addTodo({ title: "走之前记下" });
    fire(dev.window);
    assert.equal(JSON.parse(dev.window.localStorage.getItem("qimu_payload_v1")).todos[0].title, "走之前记下", name);
    await settle();
    assert.equal(JSON.parse(host.file).payload.todos[0].title, "走之前记下", name);
    dev.page.close();
  }
});

test("a long copy reaches the host in pieces and is joined intact, also when the page is left", async () => {
  const host = fakeHost();
  const dev = device(host);
  await dev.store.ready();
  // Characters outside the BMP across the cut between two pieces, at both offsets.
  const long = (title) => [{ id: "t1", title, note: "😀".repeat(150000) }, { id: "t2", title: "第二" }];
  for (const title of ["a", "ab"]) {
    dev.store.commit({ todos: long(title) });
    await written(dev);
    assert.equal(JSON.stringify(JSON.parse(host.file).payload), JSON.stringify(dev.store.read()), title);
  }
  assert.ok(host.pieces >= 4, `${host.pieces} pieces`);

  // Leaving: the copy goes at once, whole, waiting for no answer and no other turn.
  const pieces = host.pieces;
  dev.store.commit({ todos: long("走之前") });
  dev.window.dispatchEvent(new dev.window.Event("pagehide"));
  for (let i = 0; i < 4; i++) await settle();
  assert.equal(JSON.parse(host.file).payload.todos[0].title, "走之前");
  assert.equal(host.pieces, pieces);
  dev.page.close();

  // A host without pieces (an older one) refuses the first and gets the copy whole.
  const older = fakeHost();
  older.whole = true;
  const again = device(older);
  await again.store.ready();
  again.store.commit({ todos: long("整份") });
  await written(again);
  assert.deepEqual([older.writes, older.pieces], [1, 0]);
  assert.equal(JSON.parse(older.file).payload.todos[0].title, "整份");
  again.page.close();
});

test("an upload leaves only once the save naming it is written (its answer may never come)", async () => {
  const server = createServer();
  const dev = createDevice({ server });
  await dev.store.hydrate();
  dev.actions.addTodo({ title: "要上传的" });
  server.hold = true;
  const flushing = dev.store.flush();
  await server.deliver(); // the pull
  assert.equal(server.queue[0].kind, "push", "the upload is on its way");
  // What a process killed now leaves: read without asking the store to save first.
  const stored = dev.window.localStorage;
  const meta = JSON.parse(stored.getItem("qimu_sync_meta_v1"));
  assert.equal(meta.writes.length, 1);
  assert.equal(JSON.parse(stored.getItem("qimu_payload_v1")).todos[0].title, "要上传的");
  await server.deliver();
  assert.equal((await flushing).ok, true);
  dev.page.close();
});

test("a save that cannot be made is dropped and reported; the next one is written", async () => {
  const host = fakeHost();
  const dev = device(host);
  await dev.store.ready();
  const loop = { id: "x", title: "环" };
  loop.self = loop;
  dev.store.commit({ todos: [loop] });
  await written(dev);
  assert.ok(dev.logged.some((l) => String(l[0]).startsWith("[mirror] the save could not be made")));
  dev.store.commit({ todos: [{ id: "y", title: "好的" }] });
  await written(dev);
  assert.equal(JSON.parse(dev.window.localStorage.getItem("qimu_payload_v1")).todos[0].title, "好的");
  assert.equal(JSON.parse(host.file).payload.todos[0].title, "好的");
  dev.page.close();
});

test("asked to quit, the page answers once the host holds its last change, or has refused it", async () => {
  const host = fakeHost();
  const listeners = {};
  host.event = { listen: async (name, fn) => { listeners[name] = fn; return () => {}; } };
  // The host's copy as it was when each answer came; writes wait for `gate` while one is set.
  const answers = [];
  let gate = null;
  const invoke = host.invoke;
  host.invoke = async (cmd, args) => {
    if (cmd === "app_quit_ready") return void answers.push(host.file && JSON.parse(host.file).payload.todos.map((t) => t.title));
    if (gate && cmd === "mirror_write") await gate;
    return invoke(cmd, args);
  };
  const quit = async () => {
    listeners["qm:quitting"]({ name: "qm:quitting", payload: {} });
    for (let i = 0; i < 6; i++) await settle();
  };
  const dev = device(host);
  await dev.store.ready();
  assert.ok(listeners["qm:quitting"], "the page hears the host quit");

  // One write on its way (held), one commit whose save is not made yet.
  let release;
  gate = new Promise((resolve) => { release = resolve; });
  dev.actions.addTodo({ id: "a", title: "在路上" });
  await dev.page.clock.tickAsync(100);
  dev.actions.addTodo({ id: "b", title: "最后一条" });
  await quit();
  assert.deepEqual(answers, [], "no answer while the host has not written");
  release();
  gate = null;
  for (let i = 0; i < 6; i++) await settle();
  assert.equal(answers.length, 1);
  assert.deepEqual(answers[0].sort(), ["在路上", "最后一条"]);

  // A host that cannot write still gets its answer: it would otherwise wait for the bound.
  host.fail.write = "写入本机副本失败：磁盘已满";
  dev.actions.addTodo({ id: "c", title: "写不进去" });
  await quit();
  assert.equal(answers.length, 2);
  dev.page.close();
});
