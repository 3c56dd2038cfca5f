"use strict";
// The floating ball in the real qimu under a window manager (openbox): the work-mode switch
// creates the ball at the lower right and minimizes the main window, a click on the ball brings
// the main window back focused, a drag moves the ball and opens nothing, switching twice reuses
// the one ball window, the stopwatch keeps advancing on the ball while another module is shown,
// and the ball's page cannot use the main page's rights. QIMU_SHOTS=folder keeps the screenshots.
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { spawn, execFile } = require("node:child_process");
const { startQimuDesktop, runIn, waitFor } = require("../support/qimu");
const { sleep } = require("../shell/lib/desktop");

const SHOTS = process.env.QIMU_SHOTS || fs.mkdtempSync(path.join(os.tmpdir(), "qimu-ball-shots-"));
const VIOLET = [0x59, 0x00, 0xfe];
const near = (rgb, expected) => rgb.every((v, i) => Math.abs(v - expected[i]) <= 30);

async function geometry(desktop, win) {
  const out = await desktop.x("xwininfo", ["-id", win]);
  const num = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(out)[1]);
  return { x: num("Absolute upper-left X"), y: num("Absolute upper-left Y"), width: num("Width"), height: num("Height") };
}

/** Pixels of a screen rectangle as the user sees it: (x, y) → [r, g, b]. */
function grab(desktop, { x, y, width, height }) {
  return new Promise((resolve, reject) => {
    execFile("import", ["-window", "root", "-crop", `${width}x${height}+${x}+${y}`, "-depth", "8", "rgb:-"],
      { env: desktop.env, encoding: "buffer", maxBuffer: 1 << 24 }, (error, out) => {
        if (error) return reject(error);
        return resolve((px, py) => Array.from(out.subarray((py * width + px) * 3, (py * width + px) * 3 + 3)));
      });
  });
}

async function shoot(desktop, box, name) {
  const pad = 16;
  await desktop.x("import", ["-window", "root", "-crop",
    `${box.width + 2 * pad}x${box.height + 2 * pad}+${box.x - pad}+${box.y - pad}`, path.join(SHOTS, name)]);
}

const activeWindow = async (desktop) =>
  parseInt(/0x[0-9a-f]+/i.exec(await desktop.x("xprop", ["-root", "_NET_ACTIVE_WINDOW"]))[0], 16);

test("the floating ball in the real application", async (t) => {
  const { desktop, driver, stop } = await startQimuDesktop();
  t.after(stop);
  const wm = spawn("openbox", ["--sm-disable"], { env: desktop.env, stdio: "ignore" });
  desktop.children.push(wm);
  await waitFor(async () => /window id/.test(await desktop.x("xprop", ["-root", "_NET_SUPPORTING_WM_CHECK"])), "openbox");

  const session = await driver.newSession();
  t.after(() => session.delete());
  const run = (body, args) => runIn(session, body, args);
  // No sync server here: the page works from its local copy.
  await session.execute("localStorage.setItem('qimu_cloud_off', '1'); setTimeout(() => location.reload(), 0);");
  await waitFor(() => session.execute("return !!(window.QM_SHELL && window.QM_SHELL.getCurrent() === 'todo')"), "the frame");
  await run(`for (const title of ["写周报", "买菜", "读书"]) QM_ACTIONS.addTodo({ title });`);

  const mainWin = Number(await waitFor(() => desktop.findWindow("栖木待办"), "the main window"));
  const mainHandle = await session.cmd("GET", "/window");
  let ballHandle = null;
  // Runs a script in the ball's page, then returns to the main page.
  async function inBall(script) {
    await session.cmd("POST", "/window", { handle: ballHandle });
    try {
      return await session.execute(script);
    } finally {
      await session.cmd("POST", "/window", { handle: mainHandle });
    }
  }
  const ballText = () => inBall("return document.getElementById('ball-text').textContent");
  let ballWin = null;

  await t.test("the work-mode switch creates the ball at the lower right and minimizes the main window", async () => {
    // What the work-mode switch and Ctrl+M do: store the mode, then enter floating mode.
    const entered = await run(`QM_SETTINGS.set({ workMode: "float" }); return await QM_BALL.enterFloat();`);
    assert.equal(entered, true);
    ballWin = Number(await waitFor(() => desktop.findWindow("栖木悬浮球"), "the ball window"));
    const screen = await run("return { w: screen.availWidth, h: screen.availHeight };");
    await waitFor(async () => {
      const box = await geometry(desktop, ballWin);
      return box.x === screen.w - 56 - 48 && box.y === screen.h - 56 - 160 && box.width === 56 && box.height === 56
        ? true : JSON.stringify(box);
    }, "the ball at its place");
    await waitFor(async () => !(await desktop.isMapped(mainWin)), "the main window to be minimized");
    ballHandle = await waitFor(async () => (await session.cmd("GET", "/window/handles")).find((h) => h !== mainHandle), "the ball's page");
    await waitFor(async () => (await ballText()) === "3", "the ball to show the three open tasks");
    assert.match(await inBall("return document.getElementById('ball').title"), /^智能清单未完成 3 条\n/);
  });

  await t.test("the ball is round, with and without a compositing manager", async () => {
    const box = await geometry(desktop, ballWin);
    const check = async (name) => {
      await sleep(300);
      await shoot(desktop, box, name);
      const pixel = await grab(desktop, box);
      // Inside the circle (left of the text) the accent; the window's corners show what is behind it.
      assert.ok(near(pixel(8, 28), VIOLET), `${name}: accent inside, got ${pixel(8, 28)}`);
      for (const [x, y] of [[1, 1], [54, 1], [1, 54], [54, 54]]) {
        assert.ok(!near(pixel(x, y), VIOLET), `${name}: corner ${x},${y} is ${pixel(x, y)}`);
      }
    };
    await check("ball-plain-wm.png");
    const compositor = spawn("xcompmgr", [], { env: desktop.env, stdio: "ignore" });
    desktop.children.push(compositor);
    await sleep(1000);
    await check("ball-compositor.png");
    compositor.kill("SIGTERM");
    await sleep(500);
  });

  await t.test("a click on the ball brings the main window back, focused", async () => {
    const box = await geometry(desktop, ballWin);
    await desktop.x("xdotool", ["mousemove", String(box.x + 28), String(box.y + 28), "click", "1"]);
    await waitFor(() => desktop.isMapped(mainWin), "the main window to show");
    await waitFor(async () => (await activeWindow(desktop)) === mainWin, "the main window to have the focus");
    assert.equal(await desktop.isMapped(ballWin), true, "the ball stays");
  });

  await t.test("a drag moves the ball and does not open the main window", async () => {
    await run("await QM_HOST.window.current().minimize();");
    await waitFor(async () => !(await desktop.isMapped(mainWin)), "the main window minimized again");
    const before = await geometry(desktop, ballWin);
    await desktop.x("xdotool", ["mousemove", String(before.x + 28), String(before.y + 28)]);
    await sleep(100);
    await desktop.x("xdotool", ["mousedown", "1"]);
    await sleep(150);
    for (let i = 0; i < 8; i++) {
      await desktop.x("xdotool", ["mousemove_relative", "--", "-12", "-10"]);
      await sleep(60);
    }
    await desktop.x("xdotool", ["mouseup", "1"]);
    await waitFor(async () => {
      const after = await geometry(desktop, ballWin);
      return after.x < before.x - 40 && after.y < before.y - 30;
    }, "the ball to move");
    await sleep(800);
    assert.equal(await desktop.isMapped(mainWin), false, "the main window stays minimized");
  });

  await t.test("switching back and forth reuses the one ball window", async () => {
    assert.equal(await run(`QM_SETTINGS.set({ workMode: "window" }); return await QM_BALL.enterWindow();`), true);
    await waitFor(async () => !(await desktop.isMapped(ballWin)), "the ball to hide");
    await waitFor(() => desktop.isMapped(mainWin), "the main window back");
    await run(`QM_SETTINGS.set({ workMode: "float", ballSize: 64 }); return await QM_BALL.enterFloat();`);
    await waitFor(() => desktop.isMapped(ballWin), "the same ball window again");
    assert.deepEqual((await run("return await QM_HOST.window.list();")).sort(), ["ball", "main"]);
    assert.equal((await session.cmd("GET", "/window/handles")).length, 2);
    await waitFor(async () => (await geometry(desktop, ballWin)).width === 64, "resized to the new size");
    await run(`await QM_HOST.window.current().show(); await QM_HOST.window.current().setFocus();`);
  });

  await t.test("the stopwatch on the ball advances while another module is shown", async () => {
    await run(`
      QM_SHELL.go("pomodoro");
      const body = document.getElementById("main-content");
      body.querySelector('[data-mode="stopwatch"]').click();
      const toggle = body.querySelector('[data-act="float"]');
      toggle.checked = true;
      toggle.dispatchEvent(new Event("change", { bubbles: true }));
      for (let i = 0; i < 100 && !QM_MODULES.pomodoro.state.floatOn; i++) await new Promise((resolve) => setTimeout(resolve, 100));
      if (!QM_MODULES.pomodoro.state.floatOn) throw new Error("the stopwatch did not go onto the ball");
      body.querySelector('[data-act="primary"]').click();
      QM_SHELL.go("todo");`);
    const seconds = (text) => {
      const m = /^(\d\d+):(\d\d)$/.exec(text);
      assert.ok(m, `a clock on the ball: ${text}`);
      return Number(m[1]) * 60 + Number(m[2]);
    };
    const first = seconds(await waitFor(async () => {
      const text = await ballText();
      return /:/.test(text) ? text : null;
    }, "the stopwatch on the ball"));
    await sleep(2500);
    const later = seconds(await ballText());
    assert.ok(later >= first + 2, `${first} s, then ${later} s`);
    assert.equal(await run("return QM_SHELL.getCurrent();"), "todo");
    assert.match(await inBall("return document.getElementById('ball').title"), /^正时钟计时 \d\d:\d\d（进行中）/);
    const box = await geometry(desktop, ballWin);
    await shoot(desktop, box, "ball-stopwatch.png");
  });

  await t.test("the ball's page is refused what only the main page may do", async () => {
    await session.cmd("POST", "/window", { handle: ballHandle });
    try {
      assert.deepEqual(await session.invoke("secure_get", { key: "cloud-token" }), { error: "未授权的命令：secure_get" });
      assert.deepEqual(await session.executeAsync("return await QM_HOST.event.emit('qm:hotkey', 'quick-task');"),
        { error: "未授权的事件：qm:hotkey" });
    } finally {
      await session.cmd("POST", "/window", { handle: mainHandle });
    }
    assert.ok("value" in (await session.invoke("secure_get", { key: "cloud-token" })), "the main page's call works");
  });
});
