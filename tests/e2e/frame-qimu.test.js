"use strict";
// The same page inside the real qimu (WebKitGTK under Xvfb, driven by WebKitWebDriver), with the
// host bridge present: every script loads, the frame boots and pulls from a real qimu-server,
// appearance switches, and the settings and kit reach the desktop through the bridge (launch at
// login, clipboard). The page is loaded from ui/ on disk (QIMU_UI_DIR), so it tests this checkout.
const test = require("node:test");
const assert = require("node:assert");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { spawnSync } = require("node:child_process");
const { startServer } = require("../support/server");
const { startQimuDesktop, runIn, waitFor } = require("../support/qimu");

const SHOTS = process.env.QIMU_SHOTS || fs.mkdtempSync(path.join(os.tmpdir(), "qimu-frame-shots-"));
const have = (cmd) => spawnSync("sh", ["-c", `command -v ${cmd}`]).status === 0;

test("the frame boots inside qimu with the host bridge", async (t) => {
  const { desktop, driver, stop } = await startQimuDesktop();
  t.after(stop);
  const server = await startServer();
  t.after(() => server.stop());

  const session = await driver.newSession();
  t.after(() => session.delete());
  const run = (body, args) => runIn(session, body, args);

  // Point the page at the test server and start it again.
  // (reload after the script returns: a navigation inside the script would hold the command)
  await session.execute("localStorage.setItem('qimu_api_base', arguments[0]); setTimeout(() => location.reload(), 0);",
    [server.apiBase]);
  await waitFor(() => session.execute(
    "return !!(window.QM_SHELL && window.QM_STORE && window.QM_STORE.isHydrated() && window.QM_SHELL.getCurrent() === 'todo')"),
  "the frame to boot and pull");

  const boot = await run(`
    const names = ["QM_CLOUD", "QM_LUNAR", "QM_STORE", "QM_THEME", "QM_UI", "QM_DD", "QM_ACTIONS", "QM_SETTINGS",
      "QM_NLP", "QM_TITLEBAR", "QM_LOGIN", "QM_AVATAR", "QM_SHELL"];
    return {
      missing: names.filter((n) => !window[n]),
      bridge: typeof QM_HOST.invoke,
      url: location.href,
      dock: [...document.querySelectorAll("#dock .dock-item")].map((b) => b.dataset.id),
      platform: document.body.className,
      sync: document.getElementById("tb-sync").textContent,
      theme: document.documentElement.getAttribute("data-theme"),
      brand: document.documentElement.style.getPropertyValue("--brand"),
      version: document.querySelector('meta[name="app-version"]').content,
      width: Math.round(document.querySelector(".app").getBoundingClientRect().width),
      titlebar: Math.round(document.getElementById("titlebar").getBoundingClientRect().height),
      drag: document.getElementById("titlebar").hasAttribute("data-qm-drag-region"),
    };`);
  assert.deepEqual(boot.missing, [], "every script of the page loaded");
  assert.equal(boot.bridge, "function");
  assert.equal(boot.url, "qimu://app/index.html");
  assert.deepEqual(boot.dock, ["todo", "calendar", "memo", "matrix", "pomodoro"]);
  assert.match(boot.platform, /platform-win/);
  assert.equal(boot.sync, "", "synced with the server: no status text");
  assert.equal(boot.theme, "light");
  assert.equal(boot.brand, "#5900FE");
  assert.equal(boot.version, "v0.2.8");
  assert.equal(boot.titlebar, 72);
  assert.equal(boot.drag, true);
  assert.equal(boot.width, await session.execute("return innerWidth"));

  // Screenshots through X (WebKitWebDriver's own screenshot does not answer under Xvfb).
  const windowId = await desktop.findWindow("栖木待办");
  const shoot = async (name) => {
    if (have("import") && windowId) await desktop.x("import", ["-window", windowId, path.join(SHOTS, name)]);
  };
  await shoot("frame-qimu-light.png");

  const dark = await run(`
    document.getElementById("tb-appearance").click();
    return [document.documentElement.getAttribute("data-theme"),
      getComputedStyle(document.getElementById("main-content")).backgroundColor];`);
  assert.deepEqual(dark, ["dark", "rgb(27, 30, 41)"]);
  await new Promise((r) => setTimeout(r, 300)); // let the toast and colours settle
  await shoot("frame-qimu-dark.png");

  // Text zoom in WebKit: the zoomed frame still fills the window exactly (probed by hit testing,
  // since WebKit reports a zoomed element's box in its own unzoomed units).
  for (const size of [12, 18]) {
    const edges = await run(`
      QM_SETTINGS.set({ fontSize: ${size} });
      const at = (x, y) => { const n = document.elementFromPoint(x, y); return n ? (n.id || n.className || n.tagName) : null; };
      const out = [document.querySelector(".app").style.zoom,
        at(innerWidth - 2, innerHeight / 2), at(innerWidth / 2, innerHeight - 2), at(innerWidth + 40, innerHeight / 2)];
      return out;`);
    await shoot(`frame-qimu-font${size}.png`);
    assert.deepEqual(edges, [size === 12 ? "0.86" : "1.29", "workspace", "workspace", null], `font size ${size}`);
  }
  await run("QM_SETTINGS.set({ fontSize: 14 });");

  // Launch at login goes through the bridge to an XDG autostart entry.
  const autostartDir = path.join(desktop.env.XDG_CONFIG_HOME, "autostart");
  const entries = () => (fs.existsSync(autostartDir) ? fs.readdirSync(autostartDir) : []);
  assert.deepEqual(await run("return await QM_SETTINGS.applyAutoStart(true);"), { ok: true });
  assert.equal(entries().length, 1, "an autostart entry was written");
  assert.deepEqual(await run("return [await QM_HOST.autostart.isEnabled(), await QM_SETTINGS.applyAutoStart(false)];"), [true, { ok: true }]);
  assert.equal(await run("return await QM_HOST.autostart.isEnabled();"), false);

  // The kit's clipboard copy takes the shell's clipboard first.
  const copied = await run(`
    const ok = await QM_UI.copyText("栖木 <copy> 测试", "已复制链接");
    return [ok, await QM_HOST.clipboard.readText(), document.getElementById("toast").textContent];`);
  assert.deepEqual(copied, [true, "栖木 <copy> 测试", "已复制链接"]);
});
