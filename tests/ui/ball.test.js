"use strict";
// The floating ball: the controller in the main page (QM_BALL) against a stand-in host bridge,
// and the ball's own page (ball.html) painting, fitting, dropping a stale timer, and telling a
// click from a drag.
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { createPage, loaded, BASE_SCRIPTS, UI_DIR } = require("./harness");
const { fakeHost } = require("./ball-host");

const NOW = new Date(2026, 2, 4, 10, 0, 0).getTime();
const flush = () => new Promise((resolve) => setImmediate(resolve));

function mainPage({ storage = {}, host = fakeHost(), screen = { availWidth: 1920, availHeight: 1050 } } = {}) {
  const page = createPage({
    scripts: [...BASE_SCRIPTS, "ball/ball.js"],
    now: NOW,
    host,
    storage: { qimu_cloud_off: "1", ...storage },
    setup(w) {
      for (const [k, v] of Object.entries(screen)) Object.defineProperty(w.screen, k, { value: v });
    },
  });
  return { page, w: page.window, host };
}

const todos = (open, done = 0) => JSON.stringify({
  todos: [
    ...Array.from({ length: open }, (_, i) => ({ id: "o" + i, title: "t", done: false })),
    ...Array.from({ length: done }, (_, i) => ({ id: "d" + i, title: "t", done: true })),
    { title: "没有 id 的不算", done: false },
  ],
});

test("countFor: unfinished tasks with an id, or the task list's published count", () => {
  const { page, w } = mainPage({ storage: { qimu_payload_v1: todos(100, 7) } });
  assert.equal(w.QM_BALL.countFor("smart"), 100);
  assert.equal(w.QM_BALL.countFor("current"), 100, "no published scope: the total");
  w.QM_TODO_SCOPE = { key: "today", label: "今天要做的事", count: "3" };
  assert.equal(w.QM_BALL.countFor("current"), 100, "a count that is not a number is not used");
  w.QM_TODO_SCOPE = { key: "today", label: "今天要做的事", count: 3 };
  assert.equal(w.QM_BALL.countFor("current"), 3);
  assert.equal(w.QM_BALL.countFor("smart"), 100);
  page.close();
});

test("pushState stores and sends the state, with the stopwatch's extra and safe settings", () => {
  const { page, w, host } = mainPage({
    storage: { qimu_payload_v1: todos(2), qimu_settings_v1: JSON.stringify({ ballSize: 5000, ballNumber: "current", workMode: 7 }) },
  });
  w.document.documentElement.style.setProperty("--brand", " #FF6464 ");
  const state = JSON.parse(JSON.stringify(w.QM_BALL.pushState()));
  assert.deepEqual(state, { count: 2, source: "current", size: 56, mode: "window", brand: "#FF6464", at: NOW });
  assert.deepEqual(JSON.parse(w.localStorage.getItem("qimu_ball_state")), state);
  assert.deepEqual(host.emitted.at(-1), { name: "qm:ball", payload: state, to: "ball" }, "sent to the ball alone");

  w.QM_BALL.setExtra({ timer: { on: true, text: "12:34", running: true } });
  assert.deepEqual(host.emitted.at(-1).payload.timer, { on: true, text: "12:34", running: true });
  w.QM_BALL.setExtra(null);
  assert.equal("timer" in host.emitted.at(-1).payload, false);
  page.close();
});

test("open creates the ball once, at the lower right, and shows the same window again", async () => {
  const { page, w, host } = mainPage({ storage: { qimu_settings_v1: JSON.stringify({ ballSize: 64 }) } });
  assert.equal(await w.QM_BALL.open(), true);
  assert.deepEqual(host.created, [{
    url: "ball.html", title: "栖木悬浮球", width: 64, height: 64, x: 1920 - 64 - 48, y: 1050 - 64 - 160,
    decorations: false, transparent: true, alwaysOnTop: true, skipTaskbar: true,
    resizable: false, maximizable: false, minimizable: false, shadow: false, focus: false,
  }]);
  const pushes = host.emitted.length;
  page.clock.tick(300);
  assert.equal(host.emitted.length, pushes + 1, "pushed again once the new page is up");

  await w.QM_BALL.close();
  w.QM_SETTINGS.set({ ballSize: 40 }); // in window mode this sync closes the ball (again)
  assert.equal(await w.QM_BALL.open(), true);
  assert.deepEqual(host.log, ["create:ball", "close:ball", "close:ball", "setSize:ball:40x40", "show:ball"]);
  page.close();
});

test("unknown screen size places the ball as on a 1280 × 800 screen", async () => {
  const { page, w, host } = mainPage({ screen: { availWidth: 0, availHeight: 0 } });
  await w.QM_BALL.open();
  assert.deepEqual([host.created[0].x, host.created[0].y], [1280 - 56 - 48, 800 - 56 - 160]);
  page.close();
});

test("work modes: floating minimizes the main window, window mode brings it back focused", async () => {
  const { page, w, host } = mainPage();
  assert.equal(await w.QM_BALL.enterFloat(), true);
  assert.equal(await w.QM_BALL.enterFloat(), true);
  assert.equal(await w.QM_BALL.enterWindow(), true);
  assert.deepEqual(host.log, [
    "create:ball", "minimize:main",
    "setSize:ball:56x56", "show:ball", "minimize:main",
    "close:ball", "show:main", "unminimize:main", "setFocus:main",
  ]);
  page.close();
});

test("without the window capability or when creation fails, floating mode is refused", async () => {
  const bare = createPage({ scripts: [...BASE_SCRIPTS, "ball/ball.js"], now: NOW, storage: { qimu_cloud_off: "1" } });
  assert.equal(await bare.window.QM_BALL.open(), false);
  assert.equal(await bare.window.QM_BALL.enterFloat(), false);
  assert.equal(await bare.window.QM_BALL.enterWindow(), true);
  bare.close();

  const { page, w, host } = mainPage();
  host.fail.add("create");
  assert.equal(await w.QM_BALL.enterFloat(), false);
  assert.deepEqual(host.log, ["create:ball"], "the main window is left alone");
  host.fail.delete("create");
  assert.equal(await w.QM_BALL.enterFloat(), true, "a later try creates it");
  page.close();
});

test("sync follows the settings; calls during a sync are folded into one more round", async () => {
  const { page, w, host } = mainPage();
  // Ctrl+M stores the mode (which syncs) and then enters floating mode at once: one ball.
  w.QM_SETTINGS.set({ workMode: "float" });
  assert.equal(await w.QM_BALL.enterFloat(), true);
  await flush();
  assert.equal(host.log.filter((l) => l === "create:ball").length, 1);

  host.log.length = 0;
  w.QM_SETTINGS.set({ ballSize: 60 });
  w.QM_SETTINGS.set({ ballSize: 70 });
  w.QM_SETTINGS.set({ ballSize: 80 });
  for (let i = 0; i < 10; i++) await flush();
  assert.equal(host.log.at(-2), "setSize:ball:80x80", "the newest size wins");
  assert.ok(host.log.filter((l) => l.startsWith("setSize")).length <= 2, host.log.join());

  host.log.length = 0;
  w.QM_SETTINGS.set({ workMode: "window" });
  for (let i = 0; i < 10; i++) await flush();
  assert.deepEqual(host.log, ["close:ball"]);
  page.close();
});

test("the stopwatch keeps its ball through settings changes in window mode", async () => {
  const { page, w, host } = mainPage();
  assert.equal(await w.QM_BALL.open(), true);
  w.QM_BALL.setExtra({ timer: { on: true, text: "00:05", running: true } });
  host.log.length = 0;
  w.QM_SETTINGS.set({ fontSize: 16 });
  for (let i = 0; i < 10; i++) await flush();
  assert.deepEqual(host.log, ["setSize:ball:56x56", "show:ball"]);
  w.QM_BALL.setExtra(null);
  w.QM_SETTINGS.set({ fontSize: 14 });
  for (let i = 0; i < 10; i++) await flush();
  assert.equal(host.log.at(-1), "close:ball");
  page.close();
});

test("init answers the ball's request by showing the main window", async () => {
  const { page, w, host } = mainPage();
  w.QM_BALL.init();
  w.QM_BALL.init();
  await flush();
  await host.event.emit("qm:ball-open-main", {});
  for (let i = 0; i < 5; i++) await flush();
  assert.deepEqual(host.log, ["show:main", "unminimize:main", "setFocus:main"], "once, in this order");
  page.close();
});

// ---- the ball's page ----

const BALL_HTML = fs.readFileSync(path.join(UI_DIR, "ball.html"), "utf8").replace(/<script\b[^>]*><\/script>/g, "");

async function ballPage({ state, now = NOW } = {}) {
  const host = fakeHost();
  host.currentLabel = "ball";
  const storage = state === undefined ? {} : { qimu_ball_state: typeof state === "string" ? state : JSON.stringify(state) };
  const page = createPage({ html: BALL_HTML, url: "http://localhost/ball.html", now, host, storage,
    scripts: ["ball/ball-view.js", "ball/ball-page.js"] });
  await loaded(page);
  const ball = page.document.getElementById("ball");
  const shown = () => ({ text: page.document.getElementById("ball-text").textContent, tip: ball.title });
  return { page, w: page.window, host, ball, shown };
}

test("what the ball shows for a state", () => {
  const page = createPage({ scripts: ["ball/ball-view.js"] });
  const V = page.window.QM_BALL_VIEW;
  const hint = "\n按住可以拖走，点一下打开栖木待办";
  const cases = [
    [{ count: 100, source: "smart" }, "99+", "智能清单未完成 100 条" + hint],
    [{ count: 99, source: "current" }, "99", "当前清单未完成 99 条" + hint],
    [{ count: -4 }, "0", "智能清单未完成 0 条" + hint],
    [{ count: "many" }, "0", "智能清单未完成 0 条" + hint],
    [{}, "0", "智能清单未完成 0 条" + hint],
    [{ count: 5, timer: { on: true, text: "125:07", running: true } }, "125:07", "正时钟计时 125:07（进行中）" + hint],
    [{ count: 5, timer: { on: true, running: false } }, "00:00", "正时钟计时 00:00（已暂停 / 已归零）" + hint],
    [{ count: 5, timer: { on: false, text: "01:00" } }, "5", "智能清单未完成 5 条" + hint],
  ];
  for (const [state, text, tip] of cases) {
    const d = V.display(state);
    assert.deepEqual([d.text, d.tip], [text, tip], JSON.stringify(state));
  }
  assert.equal(V.display(null), null);
  assert.equal(V.display([1]), null);
  assert.equal(V.display({ brand: " #41CCAE " }).brand, "#41CCAE");
  assert.equal(V.display({ brand: "" }).brand, "#5900FE");
  page.close();
});

test("font sizes follow the ball's size and what it shows", () => {
  const page = createPage({ scripts: ["ball/ball-view.js"] });
  const V = page.window.QM_BALL_VIEW;
  const cases = [
    [40, 40, "count", 14], [80, 80, "count", 29], [56, 56, "count", 20], [56, 56, "timer", 13],
    [40, 40, "timer", 10], [80, 60, "count", 22], [0, 0, "count", 20], [20, 20, "count", 10],
  ];
  for (const [wd, ht, mode, px] of cases) assert.equal(V.fontSize(wd, ht, mode), px, `${wd}x${ht} ${mode}`);
  page.close();
});

test("the ball page paints the stored state at once and every pushed one", async () => {
  const { page, host, ball, shown } = await ballPage({ state: { count: 100, source: "smart", brand: "#FF6464", at: NOW } });
  assert.deepEqual(shown(), { text: "99+", tip: "智能清单未完成 100 条\n按住可以拖走，点一下打开栖木待办" });
  assert.equal(ball.style.backgroundColor, "rgb(255, 100, 100)");
  assert.equal(page.document.getElementById("ball-text").style.fontSize, Math.round(768 * 0.36) + "px");
  await flush();
  await host.event.emit("qm:ball", { count: 3, source: "current", at: NOW + 1, timer: { on: true, text: "00:07", running: true } });
  assert.equal(shown().text, "00:07");
  assert.equal(ball.classList.contains("timer"), true);
  assert.equal(page.document.getElementById("ball-text").style.fontSize, Math.round(768 * 0.24) + "px");
  // The poll paints whatever is stored (an event may have been missed).
  page.window.localStorage.setItem("qimu_ball_state", JSON.stringify({ count: 8, at: NOW + 2 }));
  page.clock.tick(4000);
  assert.equal(shown().text, "8");
  page.close();
});

test("a timer left in storage more than 15 s ago is not shown until a fresh push", async () => {
  const timer = { on: true, text: "42:00", running: true };
  const fresh = await ballPage({ state: { count: 2, at: NOW - 15000, timer } });
  assert.equal(fresh.shown().text, "42:00", "15 s old is still fresh");
  fresh.page.close();

  const { page, host, shown } = await ballPage({ state: { count: 2, at: NOW - 15001, timer } });
  assert.equal(shown().text, "2");
  page.clock.tick(8000);
  assert.equal(shown().text, "2", "the poll does not bring the old timer back");
  await host.event.emit("qm:ball", { count: 2, at: NOW + 8000, timer: { ...timer, text: "00:01" } });
  assert.equal(shown().text, "00:01");
  page.close();
});

test("a corrupt stored state paints nothing and breaks nothing", async () => {
  for (const bad of ["{oops", "[1,2]", "null", "\"text\""]) {
    const { page, shown } = await ballPage({ state: bad });
    assert.equal(shown().text, "");
    page.clock.tick(4000);
    assert.deepEqual(page.errors, [], bad);
    page.close();
  }
});

test("a press that moves at most 4 px opens the main window; 5 px drags", async () => {
  const cases = [
    { move: [0, 0], opens: true },
    { move: [2, -2], opens: true },
    { move: [4, 0], opens: true },
    { move: [3, -2], opens: false },
    { move: [0, 5], opens: false },
  ];
  for (const { move, opens } of cases) {
    const { page, w, host, ball } = await ballPage({ state: { count: 1, at: NOW } });
    const mouse = (type, target, x, y, button = 0) =>
      target.dispatchEvent(new w.MouseEvent(type, { bubbles: true, cancelable: true, button, screenX: x, screenY: y }));
    const down = mouse("mousedown", ball, 500, 500);
    assert.equal(down, false, "the press's default is prevented");
    assert.equal(ball.classList.contains("pressed"), true);
    mouse("mousemove", w, 500 + move[0], 500 + move[1]);
    mouse("mouseup", w, 500 + move[0], 500 + move[1]);
    await flush();
    assert.equal(ball.classList.contains("pressed"), false);
    const asked = host.emitted.filter((e) => e.name === "qm:ball-open-main");
    assert.deepEqual(asked.map((e) => e.payload), opens ? [{}] : [], `moved ${move}`);
    assert.deepEqual(host.log, opens ? [] : ["startDragging:ball"], `moved ${move}`);
    // Other buttons do nothing; the context menu is suppressed.
    mouse("mousedown", ball, 0, 0, 2);
    mouse("mouseup", w, 0, 0, 2);
    assert.equal(ball.dispatchEvent(new w.MouseEvent("contextmenu", { bubbles: true, cancelable: true })), false);
    assert.equal(host.emitted.filter((e) => e.name === "qm:ball-open-main").length, opens ? 1 : 0);
    page.close();
  }
});
