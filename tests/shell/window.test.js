"use strict";
// The real qimu under Xvfb: its main window, close handling, Alt+H and the tray.

const test = require("node:test");
const assert = require("node:assert/strict");
const { spawnSync } = require("node:child_process");
const { Desktop, waitFor, QIMU_BIN, QIMU_XTOOL } = require("./lib/desktop");

const ITEM = "org.kde.StatusNotifierItem";

test("qimu window, close, hotkey and tray", async (t) => {
  const desktop = await Desktop.start({ keyring: false });
  t.after(() => desktop.stop());
  const watcher = desktop.xtool(["watcher"]);
  await waitFor(() => watcher.output.includes("watching"), "the StatusNotifierWatcher");

  const qimu = await desktop.launch();
  const win = qimu.windowId;
  const itemName = `${ITEM}-${qimu.pid}-1`;

  await t.test("the main window is 1200 × 800, titled and undecorated", async () => {
    assert.deepEqual(await desktop.geometry(win), { width: 1200, height: 800 });
    const hints = await desktop.x("xprop", ["-id", win, "_MOTIF_WM_HINTS", "_NET_WM_NAME"]);
    // flags 0x2 (decorations given) with decorations 0
    assert.match(hints, /_MOTIF_WM_HINTS\(_MOTIF_WM_HINTS\) = 0x2, 0x0/);
    assert.match(hints, /"栖木待办"/);
    const normal = await desktop.x("xprop", ["-id", win, "WM_NORMAL_HINTS"]);
    assert.match(normal, /minimum size: 960 by 640/);
  });

  await t.test("the tray item registered with the watcher", async () => {
    await waitFor(() => watcher.output.includes(itemName), "the tray registration");
    const props = await desktop.gdbus(itemName, "/StatusNotifierItem", "org.freedesktop.DBus.Properties.GetAll", ITEM);
    assert.match(props, /'ItemIsMenu': <false>/);
    assert.match(props, /'Title': <''>/);
    assert.match(props, /'Menu': <objectpath '\/MenuBar'>/);
    const layout = await desktop.gdbus(itemName, "/MenuBar", "com.canonical.dbusmenu.GetLayout", "--", "0", "-1", "[]");
    assert.ok(layout.indexOf("显示主窗口") >= 0 && layout.indexOf("显示主窗口") < layout.indexOf("退出"), layout);
  });

  await t.test("a close request hides the window and the process keeps running", async () => {
    await desktop.x(QIMU_XTOOL, ["close", win]);
    await waitFor(async () => !(await desktop.isMapped(win)), "the window to hide");
    assert.equal(qimu.exitCode, null);
  });

  await t.test("Alt+H shows and hides the main window", async () => {
    await desktop.key("alt+h");
    await waitFor(() => desktop.isMapped(win), "Alt+H to show the window");
    await desktop.key("alt+h");
    await waitFor(async () => !(await desktop.isMapped(win)), "Alt+H to hide the window");
  });

  await t.test("a second launch shows the running instance's window and ends", async () => {
    const second = spawnSync(QIMU_BIN, [], { env: desktop.env, encoding: "utf8", timeout: 20000 });
    assert.equal(second.status, 0);
    await waitFor(() => desktop.isMapped(win), "the first instance to show its window");
    assert.equal(qimu.exitCode, null);
    await desktop.key("alt+h");
    await waitFor(async () => !(await desktop.isMapped(win)), "Alt+H to hide it again");
  });

  await t.test("the tray's Activate toggles the main window", async () => {
    await desktop.gdbus(itemName, "/StatusNotifierItem", `${ITEM}.Activate`, "0", "0");
    await waitFor(() => desktop.isMapped(win), "Activate to show the window");
    await desktop.gdbus(itemName, "/StatusNotifierItem", `${ITEM}.Activate`, "0", "0");
    await waitFor(async () => !(await desktop.isMapped(win)), "Activate to hide the window");
    await desktop.gdbus(itemName, "/MenuBar", "com.canonical.dbusmenu.Event", "1", "clicked", "<0>", "0");
    await waitFor(() => desktop.isMapped(win), "显示主窗口 to show the window");
  });

  await t.test("退出 ends the process with exit code 0", async () => {
    await desktop.gdbus(itemName, "/MenuBar", "com.canonical.dbusmenu.Event", "2", "clicked", "<0>", "0");
    assert.deepEqual(await qimu.exited, { code: 0, signal: null });
  });

  await t.test("without a display the start fails with the fatal message", () => {
    const env = { ...desktop.env };
    delete env.DISPLAY;
    delete env.WAYLAND_DISPLAY;
    const result = spawnSync(QIMU_BIN, [], { env, encoding: "utf8", timeout: 20000 });
    assert.equal(result.status, 1);
    assert.match(result.stderr, /^启动栖木待办时出错：.+/m);
  });
});
