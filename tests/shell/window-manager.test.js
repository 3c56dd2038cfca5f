"use strict";
// Under a real window manager (openbox): the undecorated main window resizes from its edges, never
// below 960 × 640, and Alt+H brings a minimized main window back instead of hiding it.

const test = require("node:test");
const assert = require("node:assert/strict");
const { spawn } = require("node:child_process");
const { Desktop, waitFor, sleep } = require("./lib/desktop");

async function dragFrom(desktop, win, x, y, dx, dy) {
  await desktop.x("xdotool", ["mousemove", "--window", win, String(x), String(y)]);
  await sleep(100);
  await desktop.x("xdotool", ["mousedown", "1"]);
  await sleep(100);
  for (let i = 1; i <= 5; i++) {
    await desktop.x("xdotool", ["mousemove_relative", "--", String(Math.round(dx / 5)), String(Math.round(dy / 5))]);
    await sleep(60);
  }
  await desktop.x("xdotool", ["mouseup", "1"]);
  await sleep(300);
}

test("qimu under a window manager", async (t) => {
  const desktop = await Desktop.start({ keyring: false });
  t.after(() => desktop.stop());
  const wm = spawn("openbox", ["--sm-disable"], { env: desktop.env, stdio: "ignore" });
  desktop.children.push(wm);
  await waitFor(async () => /window id/.test(await desktop.x("xprop", ["-root", "_NET_SUPPORTING_WM_CHECK"])), "openbox");
  const qimu = await desktop.launch();
  const win = qimu.windowId;
  await waitFor(async () => (await desktop.geometry(win)).width === 1200, "the initial size");

  await t.test("dragging the bottom-right corner grows the window", async () => {
    await dragFrom(desktop, win, 1198, 798, 100, 50);
    await waitFor(async () => {
      const g = await desktop.geometry(win);
      return g.width >= 1290 && g.height >= 840;
    }, "the window to grow");
  });

  await t.test("shrinking stops at 960 × 640", async () => {
    const { width, height } = await desktop.geometry(win);
    await dragFrom(desktop, win, width - 2, height - 2, -800, -600);
    await waitFor(async () => {
      const g = await desktop.geometry(win);
      return g.width < width && g.height < height;
    }, "the window to shrink");
    assert.deepEqual(await desktop.geometry(win), { width: 960, height: 640 });
  });

  await t.test("a press inside the page does not resize", async () => {
    await dragFrom(desktop, win, 400, 300, 100, 100);
    assert.deepEqual(await desktop.geometry(win), { width: 960, height: 640 });
  });

  await t.test("Alt+H shows a minimized main window", async () => {
    const state = () => desktop.x("xprop", ["-id", win, "_NET_WM_STATE"]);
    await desktop.x("xdotool", ["windowminimize", "--sync", win]);
    await waitFor(async () => /HIDDEN/.test(await state()), "the window to minimize");
    await desktop.key("alt+h");
    await waitFor(async () => !/HIDDEN/.test(await state()) && (await desktop.isMapped(win)), "Alt+H to bring it back");
    await desktop.key("alt+h");
    await waitFor(async () => !(await desktop.isMapped(win)), "Alt+H to hide it again");
  });
});
