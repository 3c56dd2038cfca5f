"use strict";
// The frame controller: dock order, routing and the module contract, the title row, the avatar,
// the sync-status table, the context-menu rule, the start sequence and identity changes.
// Parts of other engineers are stand-ins here where the test needs to see the calls; the browser
// test loads the real ones.
const test = require("node:test");
const assert = require("node:assert");
const { createPage, indexHtml, REGISTRY } = require("./harness");

const KIT = [...REGISTRY, "kit/icons.js", "kit/ui/", "kit/scope.js", "kit/dropdown.js", "frame/app.js"];

// A module stand-in that records its life cycle in `log`.
function fakeModule(id, log, { sidebar = false, top = null } = {}) {
  const m = {
    id,
    mount(body, api) {
      log.push(`mount ${id}`);
      body.innerHTML = `<div class="fake-${id}">${id}</div>`;
      m.api = api;
      if (top) api.setTop(top);
    },
    unmount() { log.push(`unmount ${id}${m.api.scope.disposed ? " (scope already gone)" : ""}`); },
  };
  if (sidebar) m.mountSidebar = (side, api) => { log.push(`sidebar ${id}`); side.innerHTML = "<b>side</b>"; m.sideApi = api; };
  return m;
}

// The page starts on DOMContentLoaded, which jsdom fires after the scripts have run.
async function framePage({ storage, setup, now = 0, scripts = KIT } = {}) {
  const log = [];
  const page = createPage({
    html: indexHtml(),
    now,
    storage,
    setup: (w) => {
      w.QM_MODULES = {
        todo: fakeModule("todo", log, { sidebar: true }),
        calendar: fakeModule("calendar", log),
        memo: fakeModule("memo", log),
      };
      if (setup) setup(w, log);
    },
    scripts,
  });
  if (page.document.readyState === "loading") {
    await new Promise((resolve) => page.document.addEventListener("DOMContentLoaded", resolve));
  }
  const $ = (id) => page.document.getElementById(id);
  const dockIds = () => [...$("dock").querySelectorAll(".dock-item")].map((b) => b.dataset.id);
  return { page, log, $, dockIds, S: page.window.QM_SHELL, W: page.window };
}

test("dock order: stored order, unknown ids dropped, corrupt values give the default dock", async () => {
  const DEFAULT = ["todo", "calendar", "memo", "matrix", "pomodoro"];
  const cases = [
    [undefined, DEFAULT],
    ["not json", DEFAULT],
    ['{"todo":1}', DEFAULT],
    ["[]", DEFAULT],
    ["null", DEFAULT],
    ['["stats","usercenter","nope"]', DEFAULT],
    ['["course"]', ["course"]],
    ['["quote","todo",7,null,"trace","todo"]', ["quote", "todo", "trace"]],
    ['["todo","calendar","memo","matrix","pomodoro","checkin","countdown","themeline","quote","trace","course"]',
      ["todo", "calendar", "memo", "matrix", "pomodoro", "checkin", "countdown", "themeline", "quote", "trace", "course"]],
  ];
  for (const [raw, want] of cases) {
    const { page, S, dockIds } = await framePage({ storage: raw === undefined ? {} : { qimu_dock_modules: raw } });
    assert.deepEqual(S.getDockIds(), want, String(raw));
    assert.deepEqual(dockIds(), want, String(raw));
    page.close();
  }
  const { page, S, $, dockIds } = await framePage();
  const first = $("dock").querySelector(".dock-item");
  assert.equal(first.title, "清单");
  assert.equal(first.querySelector(".dock-label").textContent, "清单");
  assert.equal(first.querySelector("svg").getAttribute("width"), "20");
  S.setDockIds(["memo", "todo"]);
  assert.deepEqual(dockIds(), ["memo", "todo"]);
  assert.equal(page.window.localStorage.getItem("qimu_dock_modules"), '["memo","todo"]');
  page.close();
});

test("go mounts one module at a time; the same id re-mounts; unknown ids are ignored", async () => {
  const { page, S, log, $ } = await framePage();
  assert.equal(S.getCurrent(), "todo", "the start mounts the task list");
  assert.deepEqual(log, ["sidebar todo", "mount todo"]);
  assert.equal($("sub-sidebar").hidden, false);
  assert.ok($("dock").querySelector('[data-id="todo"]').classList.contains("active"));
  $("main-content").scrollTop = 50;
  $("dock").querySelector('[data-id="calendar"] .dock-label').click();
  assert.deepEqual(log.slice(2), ["unmount todo", "mount calendar"]);
  assert.equal($("sub-sidebar").hidden, true, "a module without a sidebar hides it");
  assert.equal($("sub-sidebar").innerHTML, "");
  assert.equal($("main-content").querySelectorAll(".fake-todo").length, 0);
  assert.equal($("main-content").querySelectorAll(".fake-calendar").length, 1);
  assert.equal($("main-content").scrollTop, 0);
  assert.deepEqual([...$("dock").querySelectorAll(".active")].map((b) => b.dataset.id), ["calendar"]);
  $("dock").querySelector('[data-id="calendar"]').click();
  assert.deepEqual(log.slice(4), ["unmount calendar", "mount calendar"], "choosing the current module re-mounts it");
  assert.equal($("main-content").querySelectorAll(".fake-calendar").length, 1);
  S.go("nope");
  S.go("matrix"); // in the dock but not loaded
  S.go(undefined);
  assert.equal(S.getCurrent(), "calendar");
  assert.equal(log.length, 6);
  page.close();
});

test("title row: title, sub text, action buttons; an empty object hides it; stale modules cannot write", async () => {
  const { page, S, $ } = await framePage();
  const api = page.window.QM_MODULES.todo.api;
  const head = () => $("main-content").querySelector(".main-top");
  assert.equal(head().hidden, true, "hidden until a module sets a title");
  let clicked = 0;
  api.setTop({
    title: "<清单>",
    sub: "3 项 & 更多",
    headCls: "todo-head",
    actions: [{ label: "新建", icon: "plus", primary: true, cls: "new-btn", onClick: () => clicked++ }, { label: "<i>导出</i>" }],
  });
  assert.equal(head().hidden, false);
  assert.ok(head().classList.contains("todo-head"));
  assert.equal(head().querySelector(".main-title").textContent, "<清单>");
  assert.equal(head().querySelector(".main-sub").textContent, "3 项 & 更多");
  const buttons = [...head().querySelectorAll(".main-actions button")];
  assert.deepEqual(buttons.map((b) => b.textContent), ["新建", "<i>导出</i>"]);
  assert.ok(buttons[0].classList.contains("btn-primary") && buttons[0].classList.contains("new-btn"));
  assert.equal(buttons[0].querySelector("svg").getAttribute("width"), "15");
  buttons[0].click();
  buttons[1].click();
  assert.equal(clicked, 1);
  api.setTop({});
  assert.equal(head().hidden, true);
  assert.equal(head().children.length, 0);
  api.setTop({ title: "回来" });
  S.go("memo");
  api.setTop({ title: "旧模块的异步回调" });
  assert.equal(head().hidden, true, "the old module's api no longer writes into the new page");
  api.go("calendar");
  assert.equal(S.getCurrent(), "calendar", "api.go switches modules");
  page.close();
});

test("sync status text: first matching row wins; every shown text is marked bad", async () => {
  const rows = [
    [null, null, "云同步不可用"],
    [{ isConfigured: false }, { hydrated: true }, "未连接服务端"],
    [{}, { pushing: true, hydrated: false, reason: "no-base" }, ""],
    [{}, { pending: true, hydrated: false }, ""],
    [{}, { hydrated: false }, "尚未拉到云端数据"],
    [{}, { hydrated: true, reason: "no-base", ok: false, at: 5 }, "云端读取失败，已跳过同步"],
    [{}, { hydrated: true, reason: "rebase-failed", ok: false, at: 5 }, "推送前对齐云端失败，已暂缓上传"],
    [{}, { hydrated: true, at: 5, ok: false, reason: "<b>磁盘已满</b>" }, "同步失败：<b>磁盘已满</b>"],
    [{}, { hydrated: true, at: 0, ok: false, reason: "x" }, ""],
    [{}, { hydrated: true, at: 5, ok: true }, ""],
  ];
  for (const [cloud, state, want] of rows) {
    let notifySync = null;
    const { page, $ } = await framePage({
      setup: (w) => {
        if (cloud) {
          w.QM_CLOUD = {
            isConfigured: () => cloud.isConfigured !== false, isAccount: () => false,
            init: async () => ({}),
          };
        }
        if (state) {
          w.QM_STORE = {
            syncState: () => state, field: () => ({}), subscribe: () => () => {},
            onSync: (fn) => { notifySync = fn; return () => {}; }, hydrate: async () => false,
          };
        }
      },
    });
    await page.clock.tickAsync(3000); // through the first pull
    const box = $("tb-sync");
    assert.equal(box.textContent, want, JSON.stringify(state));
    assert.equal(box.hidden, !want);
    assert.equal(box.classList.contains("bad"), !!want);
    assert.equal(box.children.length, 0, "the reason is shown as text");
    if (notifySync) {
      state.hydrated = false;
      state.pushing = false;
      state.pending = false;
      notifySync(state);
      if (cloud && cloud.isConfigured !== false) assert.equal(box.textContent, "尚未拉到云端数据", "redrawn on sync notifications");
    }
    page.close();
  }
});

test("context menu: suppressed on plain content, allowed in fields, editors and custom areas", async () => {
  const { page, $ } = await framePage();
  const main = $("main-content");
  main.insertAdjacentHTML("beforeend",
    '<p id="plain">文字</p><input id="inp"><textarea id="ta"></textarea>' +
    '<div contenteditable="true"><span id="rich">富文本</span></div><div contenteditable="false" id="ro">只读</div>' +
    '<ul data-custom-context-menu><li id="own">自有菜单</li></ul>');
  const rightClick = (node) => {
    const e = new page.window.MouseEvent("contextmenu", { bubbles: true, cancelable: true });
    node.dispatchEvent(e);
    return e.defaultPrevented;
  };
  const cases = [["plain", true], ["inp", false], ["ta", false], ["rich", false], ["ro", true], ["own", false], ["dock", true]];
  for (const [id, blocked] of cases) assert.equal(rightClick($(id)), blocked, id);
  page.close();
});

test("avatar: tooltip by account state, picture, initial or icon, and the menu toggle", async () => {
  const variants = [
    [{ account: true, user: "alice" }, { avatar: "/uploads/a.png", nickname: "小明" }, "alice", "img"],
    [{ account: true, user: "" }, { nickname: "  🐱猫  " }, "账号", "🐱"],
    [{ account: false }, { nickname: "" }, "未登录 · 点击登录", "svg"],
  ];
  for (const [who, me, title, content] of variants) {
    const toggles = [];
    let docClicks = 0;
    const { page, $ } = await framePage({
      setup: (w) => {
        w.QM_CLOUD = {
          isConfigured: () => true, isAccount: () => who.account, getAccountUser: () => who.user,
          getEnv: () => "http://127.0.0.1:3000/api", init: () => new Promise(() => {}),
        };
        w.QM_STORE = { field: (k) => (k === "mine" ? me : null), subscribe: () => () => {}, onSync: () => () => {}, syncState: () => ({}) };
        w.QM_AVATAR = { toggle: (anchor) => toggles.push(anchor), refreshLabels: () => {} };
      },
    });
    const btn = $("user-avatar");
    assert.equal(btn.title, title);
    if (content === "img") {
      const img = btn.querySelector("img");
      assert.equal(img.getAttribute("src"), "http://127.0.0.1:3000/uploads/a.png");
      img.dispatchEvent(new page.window.Event("error"));
      assert.equal(btn.querySelector("img"), null, "a broken picture removes itself");
      assert.equal(btn.textContent, "小", "and the initial takes its place");
    } else if (content === "svg") {
      assert.equal(btn.querySelector("svg").getAttribute("width"), "22");
    } else {
      assert.equal(btn.textContent, content, "first character of the trimmed nickname");
    }
    page.document.addEventListener("click", () => docClicks++);
    btn.click();
    assert.deepEqual(toggles, [btn]);
    assert.equal(docClicks, 0, "the click does not reach the document");
    page.close();
  }
});

// Stand-ins for every part the start sequence calls, recording the order of the calls.
function allParts(w, log, { hydrateOk = true, initFails = false, refresh = false } = {}) {
  const listeners = { store: [], sync: [] };
  // A module that brings itself up to date in place is not mounted anew by the first pull.
  if (refresh) w.QM_MODULES.todo.refresh = () => log.push("refresh todo");
  w.QM_THEME = { apply: () => log.push("theme") };
  w.QM_SETTINGS = { boot: () => log.push("settings") };
  w.QM_BALL = { init: () => log.push("ball"), pushState: () => log.push("ball state") };
  w.QM_SHORTCUTS = { init: () => log.push("shortcuts") };
  w.QM_TITLEBAR = {
    bind: () => log.push("titlebar"),
    refreshUserPoints: async () => log.push("points"),
    updateUserPointsDisplay: (p, t) => log.push(`display ${p} ${t}`),
  };
  w.QM_UPDATE = { checkSilently: async () => log.push("update check") };
  w.QM_AVATAR = { toggle: () => {}, refreshLabels: () => log.push("avatar labels") };
  w.QM_CLOUD = {
    isConfigured: () => true, isAccount: () => false,
    init: async () => { log.push("cloud init"); if (initFails) throw new Error("offline"); return {}; },
  };
  w.QM_STORE = {
    field: () => ({}),
    syncState: () => ({ hydrated: true }),
    subscribe: (fn) => { listeners.store.push(fn); return () => {}; },
    onSync: (fn) => { listeners.sync.push(fn); return () => {}; },
    hydrate: async () => { log.push("hydrate"); if (hydrateOk === "throw") throw new Error("x"); return hydrateOk; },
    adoptIdentity: async () => { log.push("adopt"); return true; },
    reset: async () => { log.push("reset"); },
  };
  return listeners;
}

test("start sequence runs in order, pulls, re-mounts (or refreshes) and checks for updates 2500 ms later", async () => {
  for (const variant of [{}, { hydrateOk: "throw" }, { initFails: true }, { refresh: true }]) {
    let listeners;
    const { page, log, S, W } = await framePage({ now: 1000, setup: (w, l) => { listeners = allParts(w, l, variant); } });
    await page.clock.tickAsync(0);
    const again = variant.refresh ? ["refresh todo"] : ["unmount todo", "sidebar todo", "mount todo"];
    assert.deepEqual(log, [
      "theme", "settings", "ball", "shortcuts", "titlebar", "sidebar todo", "mount todo",
      "cloud init", "hydrate", ...again, "points",
    ], JSON.stringify(variant));
    await page.clock.tickAsync(2499);
    assert.ok(!log.includes("update check"));
    await page.clock.tickAsync(1);
    assert.equal(log[log.length - 1], "update check");
    log.length = 0;
    listeners.store.forEach((fn) => fn({}));
    assert.deepEqual(log, ["ball state"], "a store change pushes the ball state");
    log.length = 0;
    W.updateUserPointsDisplay(12, -3);
    S.refreshUserPoints();
    assert.deepEqual(log, ["display 12 -3", "points"], "points hand over to the title bar");
    page.close();
  }
});

test("identity changes: sign-in merges, sign-out and address change clear and pull again", async () => {
  const cases = [
    ["login", ["adopt"]],
    ["logout", ["reset", "hydrate"]],
    ["env", ["reset", "hydrate"]],
  ];
  for (const [reason, storeCalls] of cases) {
    const { page, log, S } = await framePage({ now: 0, setup: (w, l) => allParts(w, l) });
    await page.clock.tickAsync(3000);
    S.go("calendar");
    log.length = 0;
    await S.afterAuthChange(reason);
    assert.deepEqual(log, [...storeCalls, "points", "avatar labels", "unmount calendar", "mount calendar"], reason);
    page.close();
  }
});

test("the frame boots with no other part loaded", async () => {
  const { page, S, $, dockIds } = await framePage({ scripts: KIT });
  assert.deepEqual(page.errors, []);
  assert.equal(S.getCurrent(), "todo");
  assert.deepEqual(dockIds(), ["todo", "calendar", "memo", "matrix", "pomodoro"]);
  assert.equal($("tb-sync").textContent, "云同步不可用");
  assert.equal($("user-avatar").title, "未登录 · 点击登录");
  assert.doesNotThrow(() => page.window.updateUserPointsDisplay(1, 2));
  page.close();
});

test("a module that fails to mount leaves the frame usable", async () => {
  const { page, S, $ } = await framePage({
    now: 0,
    setup: (w) => {
      w.QM_MODULES.memo = {
        mount(body, api) {
          api.scope.on(w.document, "keydown", () => w.__keys++);
          api.scope.every(1000, () => w.__ticks++);
          throw new Error("boom");
        },
      };
      w.__keys = 0;
      w.__ticks = 0;
      w.console.error = () => {};
    },
  });
  const w = page.window;
  S.go("memo");
  assert.equal(S.getCurrent(), "memo");
  assert.ok($("main-content").querySelector(".empty"));
  w.document.dispatchEvent(new w.KeyboardEvent("keydown", { key: "a" }));
  page.clock.tick(3000);
  assert.deepEqual([w.__keys, w.__ticks], [0, 0], "what the failed mount set up was released at once");
  S.go("calendar");
  assert.equal(S.getCurrent(), "calendar");
  page.close();
});

test("each mount gets its own scope: one for sidebar and body, released after the module's unmount", async () => {
  const { page, S, log } = await framePage();
  const todo = page.window.QM_MODULES.todo;
  const first = todo.api.scope;
  assert.equal(todo.sideApi.scope, first, "mountSidebar and mount share the mount's scope");
  assert.equal(first.disposed, false);
  S.go("todo");
  assert.equal(first.disposed, true);
  assert.notEqual(todo.api.scope, first, "a re-mount gets a fresh scope");
  assert.equal(log[2], "unmount todo", "unmount runs while the scope still holds");
  page.close();
});
