"use strict";
// The real qimu on a Wayland desktop (headless weston): through XWayland when the session has it,
// natively without it, and natively with a desktop portal that offers global shortcuts. In each:
// the page loads and syncs with a real server, the tray and the page show and hide the window,
// the hotkey report tells the truth, and floating mode does what host/README.md says.

const test = require("node:test");
const assert = require("node:assert/strict");
const path = require("node:path");
const { spawn } = require("node:child_process");
const { Desktop, waitFor } = require("./lib/desktop");
const { WebDriver } = require("./lib/webdriver");
const { startServer } = require("../support/server");
const { runIn } = require("../support/qimu");

const ITEM = "org.kde.StatusNotifierItem";
const NO_HOTKEYS = "当前桌面（Wayland）不允许应用注册全局快捷键";
const KEYS = ["Alt+H", "Alt+N", "Alt+B", "Ctrl+M"];

let server;
test.before(async () => { server = await startServer(); });
test.after(() => server.stop());

// A desktop with a StatusNotifierWatcher, and qimu in it under WebDriver.
async function openQimu(t, display) {
  const desktop = await Desktop.start({ display });
  t.after(() => desktop.stop());
  const watcher = desktop.xtool(["watcher"]);
  await waitFor(() => watcher.output.includes("watching"), "the StatusNotifierWatcher");
  return desktop;
}

async function startSession(t, desktop) {
  const driver = await WebDriver.start(desktop);
  const session = await driver.newSession();
  t.after(() => session.delete());
  return { session, run: (body, args) => runIn(session, body, args) };
}

// Shared by every mode: the page syncs with the server, the tray and the page toggle the window.
async function syncsAndToggles(t, desktop, { session, run }) {
  await t.test("the main page loads and syncs with a real server", async () => {
    await session.execute("localStorage.setItem('qimu_api_base', arguments[0]); setTimeout(() => location.reload(), 0);",
      [server.apiBase]);
    await waitFor(() => session.execute(
      "return !!(window.QM_STORE && QM_STORE.isHydrated() && QM_CLOUD.status().uid)"), "the first pull", 30000);
    const title = `Wayland ${desktop.env.DISPLAY ? "XWayland" : "native"}`;
    const pushed = await run("QM_ACTIONS.addTodo({ title: arguments[0] }); return await QM_STORE.flush();", [title]);
    assert.equal(pushed.ok, true, JSON.stringify(pushed));
    const token = await run("return await QM_HOST.invoke('secure_get', { key: 'cloud-token' });");
    const doc = await (await fetch(server.apiBase + "/sync/doc", { headers: { authorization: "Bearer " + token } })).json();
    assert.ok(doc.data.todos.some((x) => x.title === title), "the commit reached the server");
  });

  await t.test("the tray and the page show, hide and toggle the main window", async () => {
    const visible = () => run("return await QM_HOST.window.current().isVisible();");
    const names = await desktop.gdbus("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.ListNames");
    const item = new RegExp(`${ITEM}-\\d+-1`).exec(names)[0];
    assert.equal(await visible(), true);
    await desktop.gdbus(item, "/StatusNotifierItem", `${ITEM}.Activate`, "0", "0");
    await waitFor(async () => !(await visible()), "the tray to hide the window");
    await desktop.gdbus(item, "/StatusNotifierItem", `${ITEM}.Activate`, "0", "0");
    await waitFor(visible, "the tray to show the window");
    await run("await QM_HOST.window.current().hide();");
    await waitFor(async () => !(await visible()), "the page to hide its window");
    await run("await QM_HOST.window.current().show();");
    await waitFor(visible, "the page to show its window");
  });
}

const floatMode = (run) => run(`
  const r = await QM_SHORTCUTS.setWorkMode("float");
  const ball = await QM_HOST.window.get("ball");
  const mode = QM_SETTINGS.getOne("workMode");
  await QM_SHORTCUTS.setWorkMode("window");
  return { ok: r.ok, message: r.message || "", ball: !!ball, mode };`);

test("under weston through XWayland: as on X11", async (t) => {
  const desktop = await openQimu(t, "weston-xwayland");
  const app = await startSession(t, desktop);
  await t.test("qimu chose XWayland: its window is an X11 window", async () => {
    assert.ok(await waitFor(() => desktop.findWindow("栖木待办"), "the X11 window"));
  });
  await syncsAndToggles(t, desktop, app);

  await t.test("the hotkeys are registered and Alt+H toggles the window", async () => {
    assert.deepEqual(await app.run("return await QM_HOST.invoke('shortcut_status', {});"),
      KEYS.map((key) => ({ key, ok: true, reason: "" })));
    const visible = () => app.run("return await QM_HOST.window.current().isVisible();");
    await desktop.key("alt+h");
    await waitFor(async () => !(await visible()), "Alt+H to hide the window");
    await desktop.key("alt+h");
    await waitFor(visible, "Alt+H to show the window");
  });

  await t.test("floating mode shows the ball", async () => {
    assert.deepEqual(await floatMode(app.run), { ok: true, message: "", ball: true, mode: "float" });
  });
});

test("under weston without XWayland: natively, saying what it cannot do", async (t) => {
  const desktop = await openQimu(t, "weston");
  assert.equal(desktop.env.DISPLAY, undefined);
  const app = await startSession(t, desktop);
  await syncsAndToggles(t, desktop, app);

  await t.test("no portal offers global shortcuts: every row says so", async () => {
    const unregistered = KEYS.map((key) => ({ key, ok: false, reason: NO_HOTKEYS }));
    assert.deepEqual(await app.run("return await QM_HOST.invoke('shortcut_status', {});"), unregistered);
    assert.deepEqual(await app.run("return await QM_HOST.invoke('reset_shortcuts', {});"), unregistered);
  });

  await t.test("floating mode stays off with the reason", async () => {
    const r = await floatMode(app.run);
    assert.equal(r.ok, false);
    assert.equal(r.ball, false);
    assert.equal(r.mode, "window");
    assert.match(r.message, /^悬浮球打不开：.*Wayland.*，已留在窗口模式$/);
  });
});

test("natively on Wayland with a portal that offers global shortcuts", async (t) => {
  const desktop = await openQimu(t, "weston");
  // The portal binds every hotkey but Ctrl+M, as a desktop whose user declined one would.
  // Debian's own Python, which has the D-Bus bindings of its packages.
  const portal = spawn("/usr/bin/python3", [path.join(__dirname, "lib", "portal_shortcuts.py"), "--refuse", "CTRL+m"],
    { env: desktop.env, stdio: ["ignore", "pipe", "inherit"] });
  desktop.children.push(portal);
  portal.output = "";
  portal.stdout.on("data", (d) => (portal.output += d));
  await waitFor(() => portal.output.includes("ready"), "the portal");
  const app = await startSession(t, desktop);

  await t.test("the rows the desktop bound are registered, the refused one says why", async () => {
    const status = () => app.run("return await QM_HOST.invoke('shortcut_status', {});");
    await waitFor(async () => (await status())[0].ok, "the portal's answer");
    assert.deepEqual(await status(), [
      ...KEYS.slice(0, 3).map((key) => ({ key, ok: true, reason: "" })),
      { key: "Ctrl+M", ok: false, reason: "桌面没有为这个快捷键分配按键" },
    ]);
    assert.match(portal.output, /bind ALT\+h=ALT\+h ALT\+n=ALT\+n ALT\+b=ALT\+b CTRL\+m=CTRL\+m/);
  });

  await t.test("a shortcut the portal reports pressed reaches the page; Alt+H toggles the window", async () => {
    await app.run(`window.__hotkeys = []; await QM_HOST.event.listen("qm:hotkey", (e) => window.__hotkeys.push(e.payload));`);
    const press = (id) => desktop.gdbus("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
      "org.qimu.test.Portal.Press", id);
    await press("ALT+b");
    await waitFor(() => app.run("return window.__hotkeys.includes('quick-note');"), "quick-note");
    const visible = () => app.run("return await QM_HOST.window.current().isVisible();");
    await press("ALT+h");
    await waitFor(async () => !(await visible()), "Alt+H to hide the window");
    await press("ALT+h");
    await waitFor(visible, "Alt+H to show the window");
  });

  await t.test("a reset binds again in a new session", async () => {
    const rows = await app.run("return await QM_HOST.invoke('reset_shortcuts', {});");
    assert.deepEqual(rows.map((r) => [r.ok, r.reason]), KEYS.map(() => [false, "正在等待桌面确认全局快捷键"]));
    await waitFor(() => /^bind [^]*^closed [^]*^bind /m.test(portal.output), "the old session closed, a new binding");
    await waitFor(async () => (await app.run("return await QM_HOST.invoke('shortcut_status', {});"))[1].ok,
      "the new session's answer");
  });
});
