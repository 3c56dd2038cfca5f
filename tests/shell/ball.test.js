"use strict";
// The floating ball's window in the real qimu under openbox: round with and without a
// compositing manager (never a square with black corners), on top, out of the task bar, no focus
// when created, moved by the window manager, hidden by a close and shown again as the same
// window; its page may use only what the ball needs. Uses stand-in pages (ball-pages/), not ui/.
// QIMU_SHOT_DIR=folder keeps screenshots of the ball for a look.

const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { spawn } = require("node:child_process");
const { Desktop, waitFor, sleep, QIMU_XTOOL } = require("./lib/desktop");
const { WebDriver } = require("./lib/webdriver");

const BALL = 56;
const GREEN = [0x00, 0xc8, 0x53]; // the main page behind the ball
const VIOLET = [0x59, 0x00, 0xfe]; // the ball

async function startProcess(desktop, command, args, ready, what) {
  const proc = spawn(command, args, { env: desktop.env, stdio: "ignore" });
  desktop.children.push(proc);
  await waitFor(ready, what);
  return proc;
}

async function geometry(desktop, win) {
  const out = await desktop.x("xwininfo", ["-id", win]);
  const num = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(out)[1]);
  return { x: num("Absolute upper-left X"), y: num("Absolute upper-left Y"), width: num("Width"), height: num("Height") };
}

// RGB pixels of a screen rectangle, as the user would see it.
async function grab(desktop, { x, y, width, height }) {
  const { stdout } = await new Promise((resolve, reject) => {
    require("node:child_process").execFile("import", ["-window", "root", "-crop", `${width}x${height}+${x}+${y}`,
      "-depth", "8", "rgb:-"], { env: desktop.env, encoding: "buffer", maxBuffer: 1 << 24 },
    (error, out) => (error ? reject(error) : resolve({ stdout: out })));
  });
  return (px, py) => Array.from(stdout.subarray((py * width + px) * 3, (py * width + px) * 3 + 3));
}

const near = (rgb, expected) => rgb.every((v, i) => Math.abs(v - expected[i]) <= 24);

async function screenshot(desktop, box, name) {
  if (!process.env.QIMU_SHOT_DIR) return;
  fs.mkdirSync(process.env.QIMU_SHOT_DIR, { recursive: true });
  const pad = 24;
  await desktop.x("import", ["-window", "root", "-crop", `${box.width + 2 * pad}x${box.height + 2 * pad}+${box.x - pad}+${box.y - pad}`,
    path.join(process.env.QIMU_SHOT_DIR, name)]);
}

// The ball shows its circle and the page behind it in every corner of its window.
async function assertRound(desktop, ballWin, name) {
  const box = await geometry(desktop, ballWin);
  assert.deepEqual([box.width, box.height], [BALL, BALL]);
  await screenshot(desktop, box, name);
  await waitFor(async () => {
    const pixel = await grab(desktop, box);
    const corners = [pixel(1, 1), pixel(BALL - 2, 1), pixel(1, BALL - 2), pixel(BALL - 2, BALL - 2)];
    const centre = pixel(BALL / 2, BALL / 2 + 12);
    return near(centre, VIOLET) && corners.every((c) => near(c, GREEN)) ? true : JSON.stringify({ centre, corners });
  }, `a round ball (${name})`, 5000);
}

// Whether the window itself is cut (more than one rectangle in its bounding shape).
async function shaped(desktop, win) {
  const [, bounding, input] = /bounding (\d+) input (\d+)/.exec(await desktop.x(QIMU_XTOOL, ["shape", win]));
  assert.ok(Number(input) > 1, "clicks beside the circle always go through");
  return Number(bounding) > 1;
}

test("the floating ball's window", async (t) => {
  const desktop = await Desktop.start();
  t.after(() => desktop.stop());
  desktop.env.QIMU_UI_DIR = path.join(__dirname, "ball-pages");
  await startProcess(desktop, "openbox", ["--sm-disable"],
    async () => /window id/.test(await desktop.x("xprop", ["-root", "_NET_SUPPORTING_WM_CHECK"])), "openbox");
  const driver = await WebDriver.start(desktop);
  const session = await driver.newSession();
  t.after(() => session.delete());
  const mainWin = await waitFor(() => desktop.findWindow("栖木待办"), "the main window");
  const mainBox = await geometry(desktop, mainWin);
  const activeBefore = await desktop.x("xprop", ["-root", "_NET_ACTIVE_WINDOW"]);

  const created = await session.executeAsync(`
    const ball = await QM_HOST.webview.create("ball", { url: "ball.html", title: "栖木悬浮球", width: ${BALL}, height: ${BALL},
      x: ${mainBox.x + 400}, y: ${mainBox.y + 300}, decorations: false, transparent: true, alwaysOnTop: true,
      skipTaskbar: true, resizable: false, focus: false, shadow: false });
    return ball.label;`);
  assert.equal(created.value, "ball");
  const ballWin = await waitFor(() => desktop.findWindow("栖木悬浮球"), "the ball window");
  const mainHandle = await session.cmd("GET", "/window");
  const ballHandle = await waitFor(async () => (await session.cmd("GET", "/window/handles")).find((h) => h !== mainHandle), "the ball's handle");

  await t.test("window options: on top, out of task bar and pager, undecorated, fixed size, no focus", async () => {
    const props = await desktop.x("xprop", ["-id", ballWin, "_NET_WM_STATE", "_MOTIF_WM_HINTS", "WM_NORMAL_HINTS", "_NET_WM_NAME"]);
    assert.match(props, /_NET_WM_STATE_ABOVE/);
    assert.match(props, /_NET_WM_STATE_SKIP_TASKBAR/);
    assert.match(props, /_NET_WM_STATE_SKIP_PAGER/);
    assert.match(props, /_MOTIF_WM_HINTS\(_MOTIF_WM_HINTS\) = 0x2, 0x0/);
    assert.match(props, /minimum size: 56 by 56/);
    assert.match(props, /maximum size: 56 by 56/);
    assert.match(props, /"栖木悬浮球"/);
    assert.equal(await desktop.x("xprop", ["-root", "_NET_ACTIVE_WINDOW"]), activeBefore, "the ball took no focus");
  });

  await t.test("round without a compositing manager: the window is cut to the circle", async () => {
    assert.equal(await shaped(desktop, ballWin), true);
    await assertRound(desktop, ballWin, "ball-plain-wm.png");
  });

  await t.test("round with a compositing manager: blended through the transparent visual", async () => {
    const compositor = await startProcess(desktop, "xcompmgr", [], async () => !(await shaped(desktop, ballWin)),
      "the ball to notice the compositor");
    await assertRound(desktop, ballWin, "ball-compositor.png");
    compositor.kill("SIGTERM");
    await waitFor(() => shaped(desktop, ballWin), "the ball to be cut again when the compositor stops");
    await assertRound(desktop, ballWin, "ball-compositor-stopped.png");
  });

  await t.test("the ball page may not use the main page's rights", async () => {
    await session.cmd("POST", "/window", { handle: ballHandle });
    await waitFor(() => session.execute("return document.readyState === 'complete' && !!window.QM_HOST"), "the ball page");
    assert.deepEqual(await session.invoke("secure_get", { key: "cloud-token" }), { error: "未授权的命令：secure_get" });
    assert.deepEqual(await session.invoke("write_export_file", { path: "/tmp/x", contents: "x" }),
      { error: "未授权的命令：write_export_file" });
    const window = await session.executeAsync("return await QM_HOST.window.get('main');");
    assert.deepEqual(window, { error: "未授权的操作：window.get" });
    await session.execute("window.__marker = 'same page'; return null;");
    await session.cmd("POST", "/window", { handle: mainHandle });
    assert.deepEqual(await session.invoke("secure_get", { key: "cloud-token" }), { value: null });
  });

  await t.test("a frame inside the page cannot reach the host, even with the key", async () => {
    const answers = await session.executeAsync(`
      // Steal the key the way a script of the page could, then post from a frame.
      const stringify = JSON.stringify;
      let key = null;
      JSON.stringify = function (value, ...rest) { if (value && value.key) key = value.key; return stringify.call(this, value, ...rest); };
      await QM_HOST.app.getName();
      JSON.stringify = stringify;
      const frame = document.createElement("iframe");
      document.body.appendChild(frame);
      const message = JSON.stringify({ key, op: "app.getName" });
      const post = (target) => new Promise((resolve) => target.__qimuPost(message, null, (text) => resolve(JSON.parse(text))));
      const result = { top: await post(window), frame: await post(frame.contentWindow) };
      frame.remove();
      return result;`);
    assert.deepEqual(answers.value, {
      top: { ok: true, value: "栖木待办" },
      frame: { ok: false, error: "拒绝访问：页面不属于本应用" },
    });
  });

  await t.test("the window manager moves the ball when its page starts a drag", async () => {
    const before = await geometry(desktop, ballWin);
    await desktop.x("xdotool", ["mousemove", String(before.x + BALL / 2), String(before.y + BALL / 2)]);
    await sleep(100);
    await desktop.x("xdotool", ["mousedown", "1"]);
    await sleep(150);
    for (let i = 1; i <= 6; i++) {
      await desktop.x("xdotool", ["mousemove_relative", "--", "-10", "8"]);
      await sleep(60);
    }
    await desktop.x("xdotool", ["mouseup", "1"]);
    await waitFor(async () => {
      const after = await geometry(desktop, ballWin);
      return after.x < before.x - 20 && after.y > before.y + 15;
    }, "the ball to move");
  });

  await t.test("a close hides the ball; showing it again brings back the same window and page", async () => {
    await desktop.x(QIMU_XTOOL, ["close", ballWin]);
    await waitFor(async () => !(await desktop.isMapped(ballWin)), "the ball to hide");
    const shown = await session.executeAsync(`
      const ball = await QM_HOST.window.get("ball");
      await ball.setSize(${BALL}, ${BALL});
      await ball.show();
      return [(await QM_HOST.window.list()).length, await QM_HOST.webview.create("ball", {}).catch((e) => e)];`);
    assert.deepEqual(shown.value, [2, "窗口已存在：ball"]);
    await waitFor(() => desktop.isMapped(ballWin), "the same ball window to show");
    await session.cmd("POST", "/window", { handle: ballHandle });
    assert.equal(await session.execute("return window.__marker"), "same page");
    await session.cmd("POST", "/window", { handle: mainHandle });
    await assertRound(desktop, ballWin, "ball-shown-again.png");
  });

  await t.test("a main window shown by its page after a close is back in the task bar", async () => {
    // While hidden the window has no state to read: it is checked once the page shows it again.
    await desktop.x(QIMU_XTOOL, ["close", mainWin]);
    await waitFor(async () => !(await desktop.isMapped(mainWin)), "the close to hide the main window");
    await session.executeAsync("const main = QM_HOST.window.current(); await main.show(); await main.unminimize(); await main.setFocus();");
    await waitFor(() => desktop.isMapped(mainWin), "the page to show the main window");
    await sleep(300);
    assert.doesNotMatch(await desktop.x("xprop", ["-id", mainWin, "_NET_WM_STATE"]), /SKIP_TASKBAR/);
  });
});
