"use strict";
// WebKitWebDriver drives the real application: the page, QM_HOST, window operations, a second
// window, local storage across restarts and fetch() to the sync server from our own origin.

const test = require("node:test");
const assert = require("node:assert/strict");
const http = require("node:http");
const { Desktop, waitFor } = require("./lib/desktop");
const { WebDriver } = require("./lib/webdriver");

// A stand-in sync server answering CORS the way qimu-server does.
function startApiStub() {
  return new Promise((resolve) => {
    const server = http.createServer((req, res) => {
      res.setHeader("Access-Control-Allow-Origin", req.headers.origin || "*");
      res.setHeader("Access-Control-Allow-Headers", "authorization, content-type");
      res.setHeader("Access-Control-Allow-Methods", "GET, PUT, POST, DELETE");
      if (req.method === "OPTIONS") return res.end();
      res.setHeader("content-type", "application/json");
      res.end(JSON.stringify({ ok: true, origin: req.headers.origin, auth: req.headers.authorization }));
    });
    server.listen(0, "127.0.0.1", () => resolve(server));
  });
}

test("WebDriver drives qimu", async (t) => {
  const desktop = await Desktop.start();
  t.after(() => desktop.stop());
  const driver = await WebDriver.start(desktop);
  const session = await driver.newSession();
  t.after(() => session.delete());

  await t.test("the app page is open with the bridge", async () => {
    assert.equal(await session.cmd("GET", "/title"), "栖木待办");
    assert.equal(await session.cmd("GET", "/url"), "qimu://app/index.html");
    const body = await session.cmd("POST", "/element", { using: "css selector", value: "body" });
    assert.ok(Object.values(body)[0]);
    const app = await session.executeAsync(
      "return [await QM_HOST.app.getVersion(), await QM_HOST.app.getName(), await QM_HOST.app.getIdentifier(), QM_HOST.window.current().label];",
    );
    assert.deepEqual(app.value, ["0.2.8", "栖木待办", "app.qimu.todo", "main"]);
    assert.match(await session.execute("return navigator.userAgent"), /Linux/);
  });

  await t.test("invoke answers JSON or one error string", async () => {
    assert.deepEqual(await session.invoke("shortcut_status", {}), {
      value: [
        { key: "Alt+H", ok: true, reason: "" },
        { key: "Alt+N", ok: true, reason: "" },
        { key: "Alt+B", ok: true, reason: "" },
        { key: "Ctrl+M", ok: true, reason: "" },
      ],
    });
    assert.deepEqual(await session.invoke("no_such_command", {}), { error: "未知的命令：no_such_command" });
    const bad = await session.invoke("secure_get", { key: 42 });
    assert.match(bad.error, /^命令 secure_get 的参数无效：/);
  });

  await t.test("malformed bridge messages are answered and the host keeps running", async () => {
    const answers = await session.executeAsync(`
      const post = (message) => new Promise((resolve) => window.__qimuPost(message, null, resolve));
      const out = [];
      for (const message of ["{", "42", JSON.stringify({ op: "app.getName" }), JSON.stringify({ key: "x", op: "app.getName" })]) {
        out.push(JSON.parse(await post(message)).error);
      }
      try {
        window.__qimuPost(42, null, () => {});
      } catch (e) {
        out.push("thrown");
      }
      out.push(await QM_HOST.window.current().title());
      return out;`);
    assert.equal(answers.value.length, 6, JSON.stringify(answers));
    assert.match(answers.value[0], /^无效的消息/);
    assert.match(answers.value[1], /^无效的消息/);
    assert.equal(answers.value[2], "拒绝访问：消息来源无法验证");
    assert.equal(answers.value[4], "thrown");
    assert.equal(answers.value[5], "栖木待办");
  });

  await t.test("window operations act on the real window", async () => {
    const size = await session.executeAsync(`
      const win = QM_HOST.window.current();
      const seen = [];
      const unlisten = await win.onResized((s) => seen.push(s));
      await win.setSize(1000, 700);
      for (let i = 0; i < 50 && !seen.some((s) => s.width === 1000); i++) await new Promise((r) => setTimeout(r, 100));
      unlisten();
      return { size: await win.outerSize(), seen: seen.some((s) => s.width === 1000 && s.height === 700), visible: await win.isVisible() };`);
    assert.deepEqual(size.value, { size: { width: 1000, height: 700 }, seen: true, visible: true });
    const small = await session.executeAsync(`
      const win = QM_HOST.window.current();
      await win.setSize(400, 300);
      await new Promise((r) => setTimeout(r, 300));
      return await win.outerSize();`);
    assert.deepEqual(small.value, { width: 960, height: 640 }, "never below the minimum size");
    const refused = await session.executeAsync("return await QM_HOST.window.current().setSize('wide', 1);");
    assert.match(refused.error, /参数无效/);
  });

  await t.test("a ball window is created, shares local storage and receives events", async () => {
    const created = await session.executeAsync(`
      localStorage.setItem("qimu_ball_state", JSON.stringify({ count: 7 }));
      const ball = await QM_HOST.webview.create("ball", { url: "ball.html", title: "栖木悬浮球", width: 56, height: 56,
        x: 100, y: 100, decorations: false, transparent: true, alwaysOnTop: true, skipTaskbar: true, resizable: false, focus: false, shadow: false });
      return [ball.label, await QM_HOST.window.list(), await ball.isAlwaysOnTop()];`);
    assert.deepEqual(created.value, ["ball", ["ball", "main"], true]);
    const again = await session.executeAsync("return await QM_HOST.webview.create('ball', { url: 'ball.html' });");
    assert.equal(again.error, "窗口已存在：ball");

    const mainHandle = await session.cmd("GET", "/window");
    let ballHandle;
    await waitFor(async () => {
      const handles = await session.cmd("GET", "/window/handles");
      ballHandle = handles.find((h) => h !== mainHandle);
      return ballHandle;
    }, "the ball window handle");
    await session.cmd("POST", "/window", { handle: ballHandle });
    await waitFor(() => session.execute("return document.readyState === 'complete' && !!window.QM_HOST"), "the ball page");
    assert.equal(await session.execute("return QM_HOST.window.current().label"), "ball");
    assert.equal(await session.execute("return localStorage.getItem('qimu_ball_state')"), JSON.stringify({ count: 7 }));
    await session.executeAsync(`
      window.__got = [];
      await QM_HOST.event.listen("qm:ball", (e) => window.__got.push(e.payload));`);

    await session.cmd("POST", "/window", { handle: mainHandle });
    await session.executeAsync("await QM_HOST.event.emitTo('ball', 'qm:ball', { count: 8 }); await (await QM_HOST.window.get('ball')).close();");
    await session.cmd("POST", "/window", { handle: ballHandle });
    await waitFor(async () => (await session.execute("return window.__got.length")) === 1, "the event in the ball");
    assert.deepEqual(await session.execute("return window.__got"), [{ count: 8 }]);
    await session.cmd("POST", "/window", { handle: mainHandle });
    assert.equal((await session.executeAsync("return await (await QM_HOST.window.get('ball')).isVisible();")).value, false,
      "closing the ball hides it");
  });

  await t.test("clipboard text and launch at login", async () => {
    const clip = await session.executeAsync(`
      await QM_HOST.clipboard.writeText("栖木 clipboard");
      return await QM_HOST.clipboard.readText();`);
    assert.equal(clip.value, "栖木 clipboard");

    const entry = require("node:path").join(desktop.env.XDG_CONFIG_HOME, "autostart", "app.qimu.todo.desktop");
    const toggled = await session.executeAsync(`
      const before = await QM_HOST.autostart.isEnabled();
      await QM_HOST.autostart.enable();
      return [before, await QM_HOST.autostart.isEnabled()];`);
    assert.deepEqual(toggled.value, [false, true]);
    const text = require("node:fs").readFileSync(entry, "utf8");
    assert.match(text, /^Exec="[^"]*\/qimu"$/m);
    assert.match(text, /^Type=Application$/m);
    const off = await session.executeAsync("await QM_HOST.autostart.disable(); return await QM_HOST.autostart.isEnabled();");
    assert.equal(off.value, false);
    assert.equal(require("node:fs").existsSync(entry), false);
  });

  await t.test("navigation away from the app's origin is refused", async () => {
    await session.execute("location.href = 'https://example.invalid/'; return null;");
    await new Promise((r) => setTimeout(r, 500));
    assert.equal(await session.cmd("GET", "/url"), "qimu://app/index.html");
  });

  await t.test("the page can fetch the sync server on loopback", async () => {
    const api = await startApiStub();
    t.after(() => api.close());
    const url = `http://127.0.0.1:${api.address().port}/api/sync/doc`;
    const result = await session.executeAsync(`
      const r = await fetch(args[0], { headers: { authorization: "Bearer t", "content-type": "application/json" } });
      return await r.json();`, [url]);
    assert.deepEqual(result.value, { ok: true, origin: "qimu://app", auth: "Bearer t" });
  });
});

test("local storage survives 退出 and a restart", async (t) => {
  const desktop = await Desktop.start();
  t.after(() => desktop.stop());
  const driver = await WebDriver.start(desktop);
  const first = await driver.newSession();
  await first.execute("localStorage.setItem('qimu_payload_v1', JSON.stringify({ todos: ['栖木'] })); return null;");
  // Quit the way the user does, right after the write.
  const names = await desktop.gdbus("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.ListNames");
  const item = /org\.kde\.StatusNotifierItem-\d+-1/.exec(names)[0];
  await desktop.gdbus(item, "/MenuBar", "com.canonical.dbusmenu.Event", "2", "clicked", "<0>", "0");
  await waitFor(async () => !/StatusNotifierItem/.test(await desktop.gdbus("org.freedesktop.DBus", "/org/freedesktop/DBus",
    "org.freedesktop.DBus.ListNames")), "qimu to quit");
  await first.delete();

  const second = await driver.newSession();
  t.after(() => second.delete());
  assert.equal(await second.execute("return localStorage.getItem('qimu_payload_v1')"), JSON.stringify({ todos: ["栖木"] }));
  const dataDir = require("node:path").join(desktop.env.XDG_DATA_HOME, "qimu");
  assert.ok(require("node:fs").readdirSync(dataDir).length > 0, "website data lives under $XDG_DATA_HOME/qimu");
});
