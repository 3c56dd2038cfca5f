"use strict";
// The cloud session inside the real qimu: requests from the app's own scheme pass the server's
// CORS, a commit made in the page reaches the server, and the anonymous identity (its token in
// the Secret Service, never in local storage) survives quitting from the tray and a restart.
const test = require("node:test");
const assert = require("node:assert");
const { spawnSync } = require("node:child_process");
const { startServer } = require("../support/server");
const { startQimuDesktop, runIn, waitFor } = require("../support/qimu");

test("qimu syncs with the server and keeps its identity across a restart", async (t) => {
  const { desktop, driver, stop } = await startQimuDesktop();
  t.after(stop);
  const server = await startServer();
  t.after(() => server.stop());

  const open = async () => {
    const session = await driver.newSession();
    return { session, run: (body, args) => runIn(session, body, args) };
  };
  const hydrated = (session) => waitFor(() => session.execute(
    "return !!(window.QM_STORE && QM_STORE.isHydrated() && QM_CLOUD.status().uid)"), "the first pull", 20000);
  const keyringToken = () => {
    const r = spawnSync("secret-tool", ["lookup", "service", "app.qimu.todo", "account", "cloud-token"],
      { env: desktop.env, encoding: "utf8" });
    return r.stdout.trim();
  };

  // First run: point the page at the test server (the setting a user makes) and start over.
  const first = await open();
  await first.session.execute("localStorage.setItem('qimu_api_base', arguments[0]); setTimeout(() => location.reload(), 0);",
    [server.apiBase]);
  await hydrated(first.session);
  const uid = await first.run("return QM_CLOUD.status().uid;");
  assert.ok(uid, "an anonymous identity was created");

  const pushed = await first.run(`
    QM_ACTIONS.addTodo({ title: "栖木同步测试" });
    return await QM_STORE.flush();`);
  assert.equal(pushed.ok, true, JSON.stringify(pushed));

  const token = await waitFor(keyringToken, "the token in the keyring");
  const res = await fetch(server.apiBase + "/sync/doc", { headers: { authorization: "Bearer " + token } });
  const doc = await res.json();
  assert.equal(doc.ok, true);
  assert.deepEqual(doc.data.todos.map((x) => x.title), ["栖木同步测试"], "the commit reached the server");
  assert.equal(await first.session.execute("return localStorage.getItem('qimu_cloud_token')"), null,
    "the token is never kept in local storage");

  // Quit from the tray menu, as the user does, then start again.
  const names = () => desktop.gdbus("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.ListNames");
  const item = /org\.kde\.StatusNotifierItem-\d+-1/.exec(await names())[0];
  await desktop.gdbus(item, "/MenuBar", "com.canonical.dbusmenu.Event", "2", "clicked", "<0>", "0");
  await waitFor(async () => !/StatusNotifierItem/.test(await names()), "qimu to quit");
  await first.session.delete();

  const second = await open();
  t.after(() => second.session.delete());
  await hydrated(second.session);
  const after = await second.run(`
    return { uid: QM_CLOUD.status().uid, titles: QM_STORE.field("todos").map((x) => x.title),
      sync: document.getElementById("tb-sync").textContent };`);
  assert.deepEqual(after, { uid, titles: ["栖木同步测试"], sync: "" }, "same identity and data after the restart");
});
