"use strict";
// The task list while the first pull of a start lands from a real qimu-server: what the user is
// doing meanwhile (quick-add text, an open editor with edits, a scrolled list) stays as it is,
// and the pulled tasks appear.
const test = require("node:test");
const assert = require("node:assert");
const { startServer } = require("../support/server");
const { createAppPage } = require("./harness");
const { cloudPage, closeAll } = require("./cloud-helpers");

const SCRIPTS = ["data/fields.js", "data/merge.js", "data/mirror.js", "data/store.js", "data/actions.js", "data/actions/"];

let server;
test.before(async () => { server = await startServer(); });
test.after(async () => { await server.stop(); });
test.afterEach(closeAll);

const until = async (what, ok) => {
  for (let i = 0; i < 400 && !ok(); i++) await new Promise((r) => setTimeout(r, 10));
  assert.ok(ok(), what);
};

test("the first pull keeps the quick-add text, the open editor and the scroll position", async () => {
  // Another device of the account: the tasks this one already holds, then one it has not seen.
  const other = cloudPage({ apiBase: server.apiBase, scripts: SCRIPTS });
  const O = other.window;
  await O.QM_CLOUD.init();
  await O.QM_STORE.hydrate();
  for (let i = 0; i < 30; i++) O.QM_ACTIONS.addTodo({ title: `任务${i}`, id: `t${i}` });
  assert.equal((await O.QM_STORE.flush()).ok, true);
  const storage = other.storageSnapshot();
  O.QM_ACTIONS.addTodo({ title: "别处新加的", id: "t-new" });
  assert.equal((await O.QM_STORE.flush()).ok, true);

  // This device starts from that copy; its first pull waits until the user has started work.
  let release;
  const gate = new Promise((r) => { release = r; });
  let w;
  const started = createAppPage({
    storage: { ...storage, qimu_cloud_off: "" },
    setup(win) {
      w = win;
      // Node's fetch, with the page's own abort signals (the frame's scopes need jsdom's).
      win.fetch = async (url, init = {}) => {
        if (String(url).endsWith("/sync/doc") && (!init.method || init.method === "GET")) await gate;
        const abort = new AbortController();
        if (init.signal) init.signal.addEventListener("abort", () => abort.abort());
        return globalThis.fetch(url, { ...init, signal: abort.signal });
      };
      win.Headers = globalThis.Headers;
      win.Response = globalThis.Response;
    },
  });
  await until("the task list is mounted", () => w && w.document.querySelector("#q-add"));
  const $ = (sel) => w.document.querySelector(sel);
  const cards = () => [...w.document.querySelectorAll(".todo-list .todo-card")].map((c) => c.dataset.id);
  assert.ok(!cards().includes("t-new"));

  $("#q-add").value = "明天下午3点开会";
  w.QM_MODULES.todo.edit("t3");
  const title = $(".todo-editor .te-title");
  title.value = "任务3 改过";
  const main = $("#main-content");
  main.scrollTop = 240;

  release();
  const page = await started;
  await until("the pulled task is listed", () => cards().includes("t-new"));

  assert.equal($("#q-add").value, "明天下午3点开会", "quick-add text");
  assert.equal($(".todo-editor .te-title"), title, "the same editor is open");
  assert.equal(title.value, "任务3 改过", "its edits");
  assert.equal(main.scrollTop, 240, "scroll position");
  page.close();
});
