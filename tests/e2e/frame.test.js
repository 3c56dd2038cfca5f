"use strict";
// The real page in Chromium, served over HTTP and synced to a real qimu-server: boot without
// errors, the frame geometry, the dock and routing, light/dark and accent tokens, text zoom, and
// stacked dialogs closed with Escape. Screenshots of the light and dark frame go to QIMU_SHOTS.
const test = require("node:test");
const assert = require("node:assert");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { serveUi, launchBrowser, newPage } = require("../support/browser");
const { startServer } = require("../support/server");

const SHOTS = process.env.QIMU_SHOTS || fs.mkdtempSync(path.join(os.tmpdir(), "qimu-frame-shots-"));
const W = 1200;
const H = 800;

// Stand-in modules for the dock entries whose real modules are not part of the page yet. A real
// module loaded later replaces its stand-in (it writes its own registry entry).
function standIns() {
  const reg = (window.QM_MODULES = window.QM_MODULES || {});
  const names = { calendar: "日历", memo: "笔记", matrix: "四象限", pomodoro: "番茄" };
  Object.keys(names).forEach((id) => {
    reg[id] = {
      id,
      name: names[id],
      mount(body, api) {
        api.setTop({ title: names[id], sub: "stand-in", actions: [{ label: "新建", icon: "plus", primary: true }] });
        body.innerHTML = window.QM_UI.empty("这里还没有内容", "stand-in " + id, "note");
      },
    };
  });
  // A module with a two-group sidebar, for the sidebar's layout; reached by QM_SHELL.go only.
  reg.__sidebarProbe = {
    id: "__sidebarProbe",
    mount() {},
    mountSidebar(side) { side.innerHTML = "<div>上</div><div>下</div>"; },
  };
}

// `prepare(ui)` runs before the server starts (it reads its data folder at start).
async function openApp(t, { dataDir, extra, prepare } = {}) {
  const ui = await serveUi({ extra });
  if (prepare) prepare(ui);
  const server = await startServer({ dataDir });
  const browser = await launchBrowser();
  t.after(async () => {
    await browser.close();
    await ui.close();
    await server.stop();
  });
  const page = await newPage(browser, { width: W, height: H });
  const failed = [];
  page.on("response", (r) => { if (r.status() >= 400) failed.push(new URL(r.url()).pathname); });
  page.on("requestfailed", (r) => failed.push(new URL(r.url()).pathname));
  await page.addInitScript((base) => localStorage.setItem("qimu_api_base", base), server.apiBase);
  await page.addInitScript(standIns);
  await page.goto(ui.url + "/index.html");
  await page.waitForFunction(() => window.QM_STORE && window.QM_STORE.isHydrated());
  await page.waitForFunction(() => window.QM_SHELL.getCurrent() === "todo");
  return { page, server, failed, ui };
}

const box = (page, sel) => page.locator(sel).first().boundingBox();

test("the page boots against a real server, with the frame geometry and the default dock", async (t) => {
  const { page, failed } = await openApp(t);
  await page.waitForTimeout(300);
  // Optional server content (catalogues) may be missing on the server; UI assets may not.
  assert.deepEqual(failed.filter((p) => !p.startsWith("/api/catalog/")), []);
  assert.deepEqual(page.problems.filter((p) => !p.startsWith("Failed to load resource")), []);
  assert.equal(await page.getAttribute("html", "data-theme"), "light");
  assert.equal(await page.getAttribute('meta[name="app-version"]', "content"), "v0.2.8");
  assert.deepEqual(await page.$$eval("#dock .dock-item", (b) => b.map((x) => x.textContent.trim())),
    ["清单", "日历", "笔记", "四象限", "番茄"]);
  assert.equal(await page.textContent("#tb-sync"), "");
  assert.equal(await page.isHidden("#tb-sync"), true);

  const tb = await box(page, "#titlebar");
  assert.deepEqual([tb.x, tb.y, tb.width, tb.height], [0, 0, W, 72]);
  const rail = await box(page, ".rail");
  assert.deepEqual([rail.x, rail.y, rail.width], [24, 88, 80]);
  assert.equal(rail.y + rail.height, H - 16);
  const dock = await box(page, "#dock");
  assert.equal(dock.width, 62);
  assert.equal(dock.x, 24 + 9, "the dock is centred in the rail");
  assert.equal(dock.y, 88, "top-aligned");
  const item = await box(page, "#dock .dock-item");
  assert.deepEqual([item.width, item.height, item.y], [48, 48, 88 + 14]);
  const avatar = await box(page, "#user-avatar");
  assert.deepEqual([avatar.width, avatar.height], [52, 52]);
  assert.equal(avatar.y + avatar.height, H - 16, "the avatar sits at the bottom of the rail");
  const side = await box(page, "#sub-sidebar");
  assert.deepEqual([side.x, side.y, side.width], [24 + 80 + 16, 88, 248]);
  const main = await box(page, "#main-content");
  assert.deepEqual([main.x, main.y], [side.x + 248 + 16, 88]);
  assert.equal(main.x + main.width, W - 16);
  assert.equal(main.y + main.height, H - 16);
  const css = await page.evaluate(() => {
    const cs = (sel) => getComputedStyle(document.querySelector(sel));
    return {
      dockBg: cs("#dock").backgroundColor,
      dockRadius: cs("#dock").borderTopLeftRadius,
      mainRadius: cs("#main-content").borderTopLeftRadius,
      mainPad: cs("#main-content").paddingTop,
      itemColor: cs("#dock .dock-item:not(.active)").color,
      activeBg: cs("#dock .dock-item.active").backgroundColor,
      label: cs("#dock .dock-label").fontSize,
      avatarBorder: cs("#user-avatar").borderTopWidth + " " + cs("#user-avatar").borderTopColor,
      bodyScroll: document.scrollingElement.scrollHeight <= innerHeight,
    };
  });
  assert.deepEqual(css, {
    dockBg: "rgb(89, 0, 254)", dockRadius: "24px", mainRadius: "24px", mainPad: "24px",
    itemColor: "rgba(255, 255, 255, 0.8)" /* 0.7 is below 4.5:1 for the labels */, activeBg: "rgba(255, 255, 255, 0.24)", label: "11px",
    avatarBorder: "2px rgb(255, 255, 255)", bodyScroll: true,
  });
  await page.screenshot({ path: path.join(SHOTS, "frame-light.png") });
});

test("dock routing, appearance, accent and text zoom in the browser", async (t) => {
  const { page } = await openApp(t);
  await page.click('#dock .dock-item[data-id="calendar"]');
  assert.equal(await page.evaluate(() => window.QM_SHELL.getCurrent()), "calendar");
  await page.waitForSelector("#main-content .cal-head");
  assert.equal(await page.isHidden("#sub-sidebar"), true);
  assert.equal(await page.getAttribute('#dock .dock-item[data-id="calendar"]', "class"), "dock-item active");
  const mainBox = await box(page, "#main-content");
  assert.equal(mainBox.x, 24 + 80 + 16, "without a sidebar the work area takes its place");
  await page.evaluate(() => window.QM_SHELL.go("__sidebarProbe"));
  const groups = await page.$$eval("#sub-sidebar > div", (d) => d.map((x) => x.getBoundingClientRect().top));
  assert.ok(groups[1] - groups[0] > 500, "upper and lower sidebar groups are pushed apart");

  const tokens = () => page.evaluate(() => {
    const r = getComputedStyle(document.documentElement);
    return ["--bg-window", "--bg-card", "--text-main", "--border-light"].map((k) => r.getPropertyValue(k).trim())
      .concat(getComputedStyle(document.querySelector("#main-content")).backgroundColor);
  });
  assert.deepEqual(await tokens(), ["#F2F4F7", "#FFFFFF", "#272636", "#E5E6EB", "rgb(255, 255, 255)"]);
  await page.click("#tb-appearance");
  assert.equal(await page.getAttribute("html", "data-theme"), "dark");
  assert.deepEqual(await tokens(), ["#13151C", "#1B1E29", "#E9EBF2", "#2A2E3C", "rgb(27, 30, 41)"]);
  await page.click('#dock .dock-item[data-id="todo"]');
  await page.waitForTimeout(200);
  await page.screenshot({ path: path.join(SHOTS, "frame-dark.png") });

  await page.evaluate(() => window.QM_THEME.setAccent("amber"));
  const accent = await page.evaluate(() => {
    const cs = getComputedStyle(document.documentElement);
    return [cs.getPropertyValue("--primary-purple").trim(), cs.getPropertyValue("--brand-on").trim(),
      getComputedStyle(document.querySelector("#dock")).backgroundColor];
  });
  assert.deepEqual(accent, ["#FBAE43", "#10131A", "rgb(251, 174, 67)"]);

  await page.evaluate(() => window.QM_SETTINGS.set({ fontSize: 18 }));
  const zoomed = await page.evaluate(() => {
    const app = document.querySelector(".app");
    const r = app.getBoundingClientRect();
    return [app.style.zoom, Math.round(r.width), Math.round(r.height), Math.round(document.querySelector("#titlebar").getBoundingClientRect().height)];
  });
  assert.deepEqual(zoomed, ["1.29", W, H, Math.round(72 * 1.29)], "the zoomed frame still fills the window");
  await page.setViewportSize({ width: 1000, height: 700 });
  await page.waitForFunction(() => Math.round(document.querySelector(".app").getBoundingClientRect().width) === 1000);
  await page.evaluate(() => window.QM_SETTINGS.set({ fontSize: 14 }));
  assert.equal(await page.evaluate(() => document.querySelector(".app").style.zoom), "");
  // Reloading keeps appearance, accent and settings.
  await page.reload();
  await page.waitForFunction(() => window.QM_SHELL && window.QM_SHELL.getCurrent() === "todo");
  assert.equal(await page.getAttribute("html", "data-theme"), "dark");
  assert.equal(await page.evaluate(() => document.documentElement.style.getPropertyValue("--brand")), "#FBAE43");
});

test("dialogs stack and Escape closes one layer at a time; popovers close first", async (t) => {
  const { page } = await openApp(t);
  await page.evaluate(() => {
    window.__closed = [];
    window.QM_UI.openModal({ title: "下层", bodyHtml: '<input class="lower-field">', onCancel: () => window.__closed.push("lower") });
  });
  assert.equal(await page.evaluate(() => document.activeElement.className), "lower-field");
  await page.keyboard.type("一半");
  await page.evaluate(() => {
    window.QM_UI.confirm({ title: "上层", body: "继续？" }).then((v) => window.__closed.push("upper " + v));
  });
  assert.equal(await page.locator("#modal-root > .modal-mask").count(), 2);
  await page.screenshot({ path: path.join(SHOTS, "frame-dialogs.png") });
  await page.keyboard.press("Escape");
  await page.waitForFunction(() => window.__closed.length === 1);
  assert.deepEqual(await page.evaluate(() => window.__closed), ["upper false"]);
  assert.equal(await page.locator("#modal-root > .modal-mask").count(), 1);
  assert.equal(await page.inputValue(".lower-field"), "一半");
  // A popover inside the dialog takes the first Escape.
  await page.evaluate(() => {
    const b = document.createElement("button");
    b.id = "dd-btn";
    b.textContent = "···";
    document.querySelector(".modal-body").appendChild(b);
    window.QM_DD.open(b, [{ key: "a", label: "甲" }], {});
  });
  await page.keyboard.press("Escape");
  assert.equal(await page.evaluate(() => window.QM_DD.isOpen()), false);
  assert.equal(await page.locator("#modal-root > .modal-mask").count(), 1);
  await page.keyboard.press("Escape");
  assert.equal(await page.locator("#modal-root > .modal-mask").count(), 0);
  assert.deepEqual(await page.evaluate(() => window.__closed), ["upper false", "lower"]);
});


test("fonts of the server's catalogue are offered, registered and applied", async (t) => {
  const FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
  if (!fs.existsSync(FONT)) return t.skip("no DejaVu font on this machine");
  const dataDir = fs.mkdtempSync(path.join(os.tmpdir(), "qimu-frame-fonts-"));
  t.after(() => fs.rmSync(dataDir, { recursive: true, force: true }));
  const extra = { "/test-fonts/dejavu.ttf": { type: "font/ttf", body: fs.readFileSync(FONT) } };
  const { page } = await openApp(t, {
    dataDir,
    extra,
    prepare: (ui) => fs.writeFileSync(path.join(dataDir, "catalog.json"), JSON.stringify({
      fonts: {
        fonts: [
          { id: "dejavu", name: "DejaVu 粗体", family: "QM DejaVu", url: ui.url + "/test-fonts/dejavu.ttf", desc: "测试" },
          { id: "nofile", name: "没有文件的字体" },
        ],
      },
    })),
  });
  const fonts = await page.evaluate(async () => (await window.QM_SETTINGS.loadFonts()).map((f) => [f.id, f.name]));
  assert.deepEqual(fonts.slice(5), [["dejavu", "DejaVu 粗体"]], "a font without a file is not offered");
  assert.match(await page.textContent("#qm-font-faces"), /font-family: "QM DejaVu"; src: url\("http:\/\/127\.0\.0\.1:\d+\/test-fonts\/dejavu\.ttf"\)/);
  await page.evaluate(() => window.QM_SETTINGS.set({ fontFamily: "dejavu" }));
  const applied = await page.evaluate(async () => {
    await document.fonts.load('16px "QM DejaVu"');
    return [getComputedStyle(document.body).fontFamily.split(",")[0], document.fonts.check('16px "QM DejaVu"'),
      [...document.fonts].filter((f) => f.family.replace(/"/g, "") === "QM DejaVu").map((f) => f.status)];
  });
  assert.deepEqual(applied, ['"QM DejaVu"', true, ["loaded"]]);
  // After a restart the stored font applies as soon as the catalogue has been read again.
  await page.reload();
  await page.waitForFunction(() => document.fonts.check('16px "QM DejaVu"') && [...document.fonts].some((f) => f.status === "loaded"));
  assert.equal(await page.evaluate(() => getComputedStyle(document.body).fontFamily.split(",")[0]), '"QM DejaVu"');
});
