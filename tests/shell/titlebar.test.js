"use strict";
// The title bar inside the real qimu under Xvfb with a window manager (openbox): the window
// buttons minimise, maximise and hide the real window, a press-and-move on the bar drags it (a
// press on a button does not), double-click maximises, and the pin survives a restart.

const test = require("node:test");
const assert = require("node:assert/strict");
const { spawn } = require("node:child_process");
const { Desktop, waitFor, sleep } = require("./lib/desktop");
const { WebDriver } = require("./lib/webdriver");

async function startWindowManager(desktop) {
  const wm = spawn("openbox", ["--sm-disable"], { env: desktop.env, stdio: "ignore" });
  desktop.children.push(wm);
  await waitFor(async () => /window id/.test(await desktop.x("xprop", ["-root", "_NET_SUPPORTING_WM_CHECK"])), "openbox");
}

const netState = async (desktop, win) => desktop.x("xprop", ["-id", win, "_NET_WM_STATE"]);

async function position(desktop, win) {
  const out = await desktop.x("xwininfo", ["-id", win]);
  return { x: Number(/Absolute upper-left X:\s+(-?\d+)/.exec(out)[1]), y: Number(/Absolute upper-left Y:\s+(-?\d+)/.exec(out)[1]) };
}

/** Centre of an element of the page, in window coordinates. */
async function centre(session, selector) {
  return session.execute(
    "const r = document.querySelector(arguments[0]).getBoundingClientRect(); return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };",
    [selector],
  );
}

async function pressAndMove(desktop, win, at, dx, dy) {
  await desktop.x("xdotool", ["mousemove", "--window", win, String(at.x), String(at.y)]);
  await sleep(100);
  await desktop.x("xdotool", ["mousedown", "1"]);
  await sleep(150);
  for (let i = 1; i <= 5; i++) {
    await desktop.x("xdotool", ["mousemove_relative", "--", String(Math.round(dx / 5)), String(Math.round(dy / 5))]);
    await sleep(60);
  }
  await desktop.x("xdotool", ["mouseup", "1"]);
  await sleep(300);
}

const click = (session, selector) => session.execute("document.querySelector(arguments[0]).click(); return null;", [selector]);
const attr = (session, selector, name) => session.execute("return document.querySelector(arguments[0]).getAttribute(arguments[1]);", [selector, name]);

async function quitFromTray(desktop) {
  const list = () => desktop.gdbus("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.ListNames");
  const item = /org\.kde\.StatusNotifierItem-\d+-1/.exec(await list())[0];
  await desktop.gdbus(item, "/MenuBar", "com.canonical.dbusmenu.Event", "2", "clicked", "<0>", "0");
  await waitFor(async () => !/StatusNotifierItem/.test(await list()), "qimu to quit");
}

test("the title bar controls the real window", async (t) => {
  const desktop = await Desktop.start();
  t.after(() => desktop.stop());
  const driver = await WebDriver.start(desktop);
  const session = await driver.newSession();
  t.after(() => session.delete());
  // Started after the first session: WebKitWebDriver's first session never completes when a window
  // manager is already running on this fresh display.
  await startWindowManager(desktop);
  const win = await waitFor(() => desktop.findWindow("栖木待办"), "the main window");
  // the window manager has taken the window over once it gave it frame extents
  await waitFor(async () => /_NET_FRAME_EXTENTS\(CARDINAL\) =/.test(await desktop.x("xprop", ["-id", win, "_NET_FRAME_EXTENTS"])), "openbox to manage the window");
  await waitFor(() => session.execute("return document.body.classList.contains('platform-win')"), "the title bar");

  await t.test("Linux shows the right-hand window buttons, not the macOS dots", async () => {
    const shown = await session.execute(
      "return ['win-min','win-max','win-close','mac-close'].map((id) => getComputedStyle(document.getElementById(id)).display !== 'none');");
    assert.deepEqual(shown, [true, true, true, false]);
  });

  await t.test("maximise and restore through the button; the icon follows the window", async () => {
    await click(session, "#win-max");
    await waitFor(async () => /MAXIMIZED_VERT.*MAXIMIZED_HORZ|MAXIMIZED_HORZ.*MAXIMIZED_VERT/.test(await netState(desktop, win)), "maximised");
    await waitFor(async () => (await attr(session, "#win-max", "title")) === "还原", "the restore icon");
    await click(session, "#win-max");
    await waitFor(async () => !/MAXIMIZED/.test(await netState(desktop, win)), "restored");
    await waitFor(async () => (await attr(session, "#win-max", "title")) === "最大化", "the maximise icon");
  });

  await t.test("a maximise from elsewhere reaches the button through the resize notification", async () => {
    // not through the title bar: only the resize notification can tell the button
    await session.executeAsync("await QM_HOST.window.current().toggleMaximize();");
    await waitFor(async () => /MAXIMIZED/.test(await netState(desktop, win)), "maximised");
    await waitFor(async () => (await attr(session, "#win-max", "title")) === "还原", "the restore icon");
    await session.executeAsync("await QM_HOST.window.current().toggleMaximize();");
    await waitFor(async () => !/MAXIMIZED/.test(await netState(desktop, win)), "restored");
    await waitFor(async () => (await attr(session, "#win-max", "title")) === "最大化", "the maximise icon");
  });

  await t.test("pressing on the bar and moving drags the window; a press on a button does not", async () => {
    const before = await position(desktop, win);
    const bar = await centre(session, ".tb-fill");
    await pressAndMove(desktop, win, bar, 120, 80);
    const after = await waitFor(async () => {
      const p = await position(desktop, win);
      return p.x !== before.x || p.y !== before.y ? p : null;
    }, "the window to move");
    assert.ok(Math.abs(after.x - before.x - 120) <= 10 && Math.abs(after.y - before.y - 80) <= 10,
      `moved by ${after.x - before.x}, ${after.y - before.y}`);

    const refresh = await centre(session, "#tb-refresh");
    await pressAndMove(desktop, win, refresh, 120, 80);
    assert.deepEqual(await position(desktop, win), after);
  });

  await t.test("double-click on the bar maximises and shows the restore icon", async () => {
    const bar = await centre(session, ".tb-fill");
    await desktop.x("xdotool", ["mousemove", "--window", win, String(bar.x), String(bar.y)]);
    await desktop.x("xdotool", ["click", "--repeat", "2", "--delay", "80", "1"]);
    await waitFor(async () => /MAXIMIZED/.test(await netState(desktop, win)), "maximised by double-click");
    await waitFor(async () => (await attr(session, "#win-max", "title")) === "还原", "the restore icon");
    await click(session, "#win-max");
    await waitFor(async () => !/MAXIMIZED/.test(await netState(desktop, win)), "restored");
  });

  await t.test("minimise iconifies the window", async () => {
    await click(session, "#win-min");
    await waitFor(async () => /HIDDEN/.test(await netState(desktop, win)), "minimised");
    await desktop.x("xdotool", ["windowactivate", "--sync", win]);
    await waitFor(async () => !/HIDDEN/.test(await netState(desktop, win)), "shown again");
  });

  await t.test("close hides the window to the tray; the process keeps running", async () => {
    await click(session, "#win-close");
    await waitFor(async () => !(await desktop.isMapped(win)), "the window to hide");
    await desktop.key("alt+h");
    await waitFor(() => desktop.isMapped(win), "Alt+H to show it again");
    assert.equal(await session.execute("return !!window.QM_TITLEBAR"), true, "same page, still running");
  });

  await t.test("the pin keeps the window on top and survives a restart", async () => {
    assert.doesNotMatch(await netState(desktop, win), /ABOVE/);
    await click(session, "#tb-pin");
    await waitFor(async () => /ABOVE/.test(await netState(desktop, win)), "always on top");
    assert.equal(await session.execute("return localStorage.getItem('qimu_win_pinned')"), "1");
    assert.equal(await attr(session, "#tb-pin", "title"), "取消置顶");

    await quitFromTray(desktop);
    await session.delete();
    const again = await driver.newSession();
    t.after(() => again.delete());
    const win2 = await waitFor(() => desktop.findWindow("栖木待办"), "the main window after the restart");
    await waitFor(async () => /ABOVE/.test(await netState(desktop, win2)), "pinned again at start");
    await waitFor(async () => (await attr(again, "#tb-pin", "title")) === "取消置顶", "the pin painted as pinned");

    await click(again, "#tb-pin");
    await waitFor(async () => !/ABOVE/.test(await netState(desktop, win2)), "unpinned");
    assert.equal(await again.execute("return localStorage.getItem('qimu_win_pinned')"), "0");
  });
});
