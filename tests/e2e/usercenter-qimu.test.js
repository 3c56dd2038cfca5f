"use strict";
// Shortcuts and the user center in the real qimu under Xvfb with a window manager: Alt+N brings
// the hidden window back with quick add focused, Alt+B opens a new note, Ctrl+M enters and leaves
// floating mode, the launch-at-login switch writes and removes the XDG autostart entry, and a new
// avatar uploaded to a real server is still shown after a restart. QIMU_SHOTS=folder keeps the
// screenshots.
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { spawn } = require("node:child_process");
const { startServer } = require("../support/server");
const { startQimuDesktop, runIn, waitFor } = require("../support/qimu");

const SHOTS = process.env.QIMU_SHOTS || fs.mkdtempSync(path.join(os.tmpdir(), "qimu-usercenter-shots-"));

test("shortcuts and the user center in the real application", async (t) => {
  const { desktop, driver, stop } = await startQimuDesktop();
  t.after(stop);
  const server = await startServer();
  t.after(() => server.stop());
  const wm = spawn("openbox", ["--sm-disable"], { env: desktop.env, stdio: "ignore" });
  desktop.children.push(wm);
  await waitFor(async () => /window id/.test(await desktop.x("xprop", ["-root", "_NET_SUPPORTING_WM_CHECK"])), "openbox");

  let session = await driver.newSession();
  let run = (body, args) => runIn(session, body, args);
  await session.execute("localStorage.setItem('qimu_api_base', arguments[0]); setTimeout(() => location.reload(), 0);", [server.apiBase]);
  const booted = () => waitFor(() => session.execute(
    "return !!(window.QM_STORE && QM_STORE.isHydrated() && QM_CLOUD.status().uid && QM_SHELL.getCurrent())"), "the first pull", 20000);
  await booted();
  const mainWin = await waitFor(() => desktop.findWindow("栖木待办"), "the main window");
  const shoot = (name) => desktop.x("import", ["-window", mainWin, path.join(SHOTS, name)]);
  const toast = () => session.execute("return document.getElementById('toast').textContent");

  await t.test("Alt+N from another window shows the main window with quick add focused", async () => {
    await run("QM_SHELL.go('usercenter'); await QM_HOST.window.current().hide();");
    await waitFor(async () => !(await desktop.isMapped(mainWin)), "the window to hide");
    await desktop.key("alt+n");
    await waitFor(() => desktop.isMapped(mainWin), "the window to come back");
    await waitFor(() => session.execute("return document.activeElement && document.activeElement.id === 'q-add'"), "quick add focused");
    assert.equal(await session.execute("return QM_SHELL.getCurrent()"), "todo");
    assert.equal(await toast(), "输入一句就行，时间词会自动认出来（如「明天下午3点开会」）");
  });

  await t.test("Alt+B opens a new note", async () => {
    const before = await session.execute("return QM_STORE.field('memos').length");
    await run("await QM_HOST.window.current().minimize();");
    await desktop.key("alt+b");
    await waitFor(() => session.execute("return QM_STORE.field('memos').length === arguments[0] && QM_SHELL.getCurrent() === 'memo'", [before + 1]), "a new note");
    await waitFor(() => desktop.isMapped(mainWin), "the window back from minimized");
    assert.equal(await toast(), "已新建一条笔记");
    assert.equal(await session.execute("return document.activeElement.value === QM_STORE.field('memos')[0].title"), true, "its title focused");
  });

  await t.test("Ctrl+M enters floating mode and leaves it again", async () => {
    await desktop.key("ctrl+m");
    const ballWin = await waitFor(() => desktop.findWindow("栖木悬浮球"), "the ball");
    await waitFor(async () => !(await desktop.isMapped(mainWin)), "the main window minimized");
    assert.equal(await session.execute("return QM_SETTINGS.getOne('workMode')"), "float");
    await desktop.key("ctrl+m");
    await waitFor(() => desktop.isMapped(mainWin), "the main window back");
    await waitFor(async () => !(await desktop.isMapped(ballWin)), "the ball hidden");
    assert.equal(await session.execute("return QM_SETTINGS.getOne('workMode')"), "window");
    assert.equal(await toast(), "已切回窗口模式");
  });

  await t.test("the launch-at-login switch writes and removes the XDG autostart entry", async () => {
    const dir = path.join(desktop.env.XDG_CONFIG_HOME, "autostart");
    const entries = () => (fs.existsSync(dir) ? fs.readdirSync(dir) : []);
    await run("QM_MODULES.usercenter.open('general');");
    const flip = () => session.execute("document.querySelector(\"[data-set='autoStart']\").click();");
    await flip();
    await waitFor(() => entries().length === 1, "the autostart entry");
    await waitFor(async () => (await toast()) === "已加入开机启动项", "the toast");
    assert.match(fs.readFileSync(path.join(dir, entries()[0]), "utf8"), /^\[Desktop Entry\]/m);
    assert.equal(await session.execute("return QM_SETTINGS.getOne('autoStart')"), true);
    await shoot("uc-qimu-general.png");
    await flip();
    await waitFor(() => entries().length === 0, "the entry removed");
    await waitFor(async () => (await toast()) === "已从开机启动项移除", "the toast");
    assert.equal(await session.execute("return QM_SETTINGS.getOne('autoStart')"), false);
  });

  await t.test("a new avatar is uploaded to the server and shown again after a restart", async () => {
    await run(`
      QM_MODULES.usercenter.open("myinfo");
      const c = document.createElement("canvas");
      c.width = 1000;
      c.height = 700;
      const g = c.getContext("2d");
      g.fillStyle = "#2FA681";
      g.fillRect(0, 0, 1000, 700);
      g.fillStyle = "#FBAE43";
      g.beginPath();
      g.arc(500, 350, 250, 0, Math.PI * 2);
      g.fill();
      const blob = await new Promise((resolve) => c.toBlob(resolve, "image/png"));
      const ctx = { mine: () => QM_STORE.field("mine"), focusLater() {} };
      QM_UC_AVATAR.fromFile(new File([blob], "photo.png", { type: "image/png" }), ctx);`);
    await waitFor(() => session.execute("return !!document.querySelector('.uc-crop canvas')"), "the crop dialog");
    await shoot("uc-qimu-crop.png");
    await session.execute("document.querySelector(\".uc-crop [data-act='ok']\").click();");
    const avatar = await waitFor(() => session.execute("return QM_STORE.field('mine').avatar"), "the new avatar", 20000);
    assert.match(avatar, /^\/uploads\/avatars\/[0-9a-f]{32}\.png/);
    assert.equal((await run("return await QM_STORE.flush();")).ok, true, "pushed to the server");

    await session.delete();
    session = await driver.newSession();
    run = (body, args) => runIn(session, body, args);
    await booted();
    const shown = await waitFor(() => session.execute(`
      const img = document.querySelector("#user-avatar img");
      return img && img.complete && img.naturalWidth ? [img.getAttribute("src"), img.naturalWidth, img.naturalHeight] : null;`),
    "the avatar in the rail after the restart", 20000);
    assert.deepEqual(shown, [server.origin + avatar, 512, 512]);
    await run("QM_MODULES.usercenter.open('myinfo');");
    await waitFor(() => session.execute("const i = document.querySelector('.uc-avatar-img'); return !!(i && i.naturalWidth === 512);"),
      "the avatar in the user center");
    await shoot("uc-qimu-myinfo.png");
  });
  t.after(() => session.delete());
});
